#include "supervisor.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>  // environ

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "verdict.h"
#include "watch_report.h"

namespace ringsift::loop {

namespace {

constexpr std::array<int, 4> kStoppingSignals{SIGHUP, SIGINT, SIGQUIT, SIGTERM};
constexpr Milliseconds kEndingPatience = 300;  // for the last lines, at the end
constexpr std::size_t kLongestLine = 8192;     // ringsift's lines are far shorter

Milliseconds monotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<Milliseconds>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// A program that cannot be run with these files, whatever is tried again.
bool isPermanentSpawnError(int error) {
  return error == ENOENT || error == EACCES || error == ENOEXEC || error == ENOTDIR ||
         error == ELOOP || error == EISDIR || error == ENAMETOOLONG;
}

class Supervisor {
 public:
  Supervisor(const LoopSettings& settings, const std::string& ringsift, ErrorOutput& out)
      : settings_(settings), ringsift_(ringsift), out_(out) {}

  [[noreturn]] void run();

 private:
  void takeSignalsInHand();
  void readSignals();
  void onStop(int number);
  void reapChild();

  pid_t spawn(const std::vector<std::string>& argv, int output, int errors, int& error) const;
  std::optional<ProcessEnd> watch(WatchReport& report, int& error);
  ProcessEnd waitFor(pid_t pid, bool host, int log, WatchReport* report);
  bool readLog(int log, std::string& partial, WatchReport& report);
  void runHost();
  bool pause(Milliseconds span);

  [[noreturn]] void endWith(int status);
  [[noreturn]] void endByStop(int number, const std::string& why);

  const LoopSettings& settings_;
  const std::string& ringsift_;
  ErrorOutput& out_;
  int signals_ = -1;  // the signalfd
  int null_ = -1;     // /dev/null, ringsift's standard output: no screen
  sigset_t childMask_{};
  sigset_t childDefaults_{};
  int stop_ = 0;  // the first stopping signal that came
  int stops_ = 0;
  pid_t child_ = -1;
  bool childIsHost_ = false;
  std::optional<ProcessEnd> childEnd_;
};

// Blocks what we read from the signalfd; the children start with those
// signals unblocked and SIGPIPE and SIGCHLD at their defaults.
void Supervisor::takeSignalsInHand() {
  sigset_t read{};
  sigemptyset(&read);
  sigaddset(&read, SIGCHLD);
  for (const int number : kStoppingSignals) {
    struct sigaction found {};
    // Ignored when we started (nohup, a job in the background): left so,
    // for us and for ringsift.
    if (sigaction(number, nullptr, &found) == 0 && found.sa_handler == SIG_IGN) continue;
    sigaddset(&read, number);
  }
  sigset_t before{};
  sigprocmask(SIG_BLOCK, &read, &before);
  childMask_ = before;
  for (int number = 1; number < NSIG; ++number) {
    if (sigismember(&read, number) == 1) sigdelset(&childMask_, number);
  }
  ::signal(SIGCHLD, SIG_DFL);  // ignored, children would be reaped unseen
  sigemptyset(&childDefaults_);
  sigaddset(&childDefaults_, SIGCHLD);
  sigaddset(&childDefaults_, SIGPIPE);
  signals_ = ::signalfd(-1, &read, SFD_NONBLOCK | SFD_CLOEXEC);
  null_ = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (signals_ < 0 || null_ < 0) {
    out_.say(std::string("cannot set up: ") + std::strerror(errno));
    endWith(kLoopSystemFault);
  }
}

void Supervisor::readSignals() {
  signalfd_siginfo info{};
  while (::read(signals_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    const int number = static_cast<int>(info.ssi_signo);
    if (number == SIGCHLD) {
      reapChild();
    } else {
      onStop(number);
    }
  }
}

// The child gets the signal we got, so that ringsift ends as it does for a
// stop of its own; a host program that outlives one stop does not outlive
// the next.
void Supervisor::onStop(int number) {
  ++stops_;
  if (stop_ == 0) stop_ = number;
  if (child_ < 0 || childEnd_) return;
  ::kill(child_, childIsHost_ && stops_ > 1 ? SIGKILL : number);
}

void Supervisor::reapChild() {
  if (child_ < 0 || childEnd_) return;
  int status = 0;
  if (::waitpid(child_, &status, WNOHANG) != child_) return;  // still running, or stopped
  if (WIFSIGNALED(status)) {
    childEnd_ = ProcessEnd{true, WTERMSIG(status)};
  } else {
    childEnd_ = ProcessEnd{false, WEXITSTATUS(status)};
  }
}

pid_t Supervisor::spawn(const std::vector<std::string>& argv, int output, int errors,
                        int& error) const {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output >= 0) posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
  if (errors >= 0) posix_spawn_file_actions_adddup2(&actions, errors, STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setsigmask(&attributes, &childMask_);
  posix_spawnattr_setsigdefault(&attributes, &childDefaults_);
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& argument : argv) args.push_back(const_cast<char*>(argument.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  error = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

// One run of ringsift, without a screen, its standard error read line by
// line and passed on. Nothing when it could not be started (`error`).
std::optional<ProcessEnd> Supervisor::watch(WatchReport& report, int& error) {
  std::array<int, 2> pipe{-1, -1};
  if (::pipe2(pipe.data(), O_CLOEXEC) != 0) {
    error = errno;
    return std::nullopt;
  }
  ::fcntl(pipe[0], F_SETFL, O_NONBLOCK);
  std::vector<std::string> argv{ringsift_, "--device=" + settings_.device};
  argv.insert(argv.end(), settings_.words.begin(), settings_.words.end());
  const pid_t pid = spawn(argv, null_, pipe[1], error);
  ::close(pipe[1]);
  if (pid < 0) {
    ::close(pipe[0]);
    return std::nullopt;
  }
  const ProcessEnd end = waitFor(pid, false, pipe[0], &report);
  ::close(pipe[0]);
  return end;
}

// Until the child has ended and its log is read to the end; the stops that
// come meanwhile are passed on to it.
ProcessEnd Supervisor::waitFor(pid_t pid, bool host, int log, WatchReport* report) {
  child_ = pid;
  childIsHost_ = host;
  childEnd_.reset();
  std::string partial;
  bool logOpen = log >= 0;
  readSignals();  // a stop that came while it was being started
  while (!childEnd_ || logOpen) {
    if (childEnd_) {
      readLog(log, partial, *report);  // all it wrote is in the pipe by now
      logOpen = false;
      continue;
    }
    std::array<pollfd, 3> fds{};
    nfds_t count = 0;
    fds[count++] = pollfd{signals_, POLLIN, 0};
    const nfds_t logAt = logOpen ? count++ : count;
    if (logOpen) fds[logAt] = pollfd{log, POLLIN, 0};
    const nfds_t outAt = out_.waiting() ? count++ : count;
    if (out_.waiting()) fds[outAt] = pollfd{out_.fd(), POLLOUT, 0};
    if (::poll(fds.data(), count, -1) < 0) continue;
    if (fds[0].revents != 0) readSignals();
    if (logOpen && fds[logAt].revents != 0) logOpen = readLog(log, partial, *report);
    if (outAt < count && fds[outAt].revents != 0) out_.writeSome();
  }
  if (!partial.empty()) {
    report->note(partial);
    out_.passOn(partial);
  }
  child_ = -1;
  return *childEnd_;
}

// What the log holds now; false once it has ended.
bool Supervisor::readLog(int log, std::string& partial, WatchReport& report) {
  std::array<char, 4096> chunk{};
  for (;;) {
    const ssize_t n = ::read(log, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == EAGAIN;
    if (n == 0) return false;
    partial.append(chunk.data(), static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t end; (end = partial.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string_view line(partial.data() + start, end - start);
      report.note(line);
      out_.passOn(line);
    }
    partial.erase(0, start);
    if (partial.size() > kLongestLine) {
      out_.passOn(partial);
      partial.clear();
    }
  }
}

void Supervisor::runHost() {
  std::vector<std::string> argv = settings_.command;
  argv.push_back(settings_.device);
  int error = 0;
  const pid_t pid = spawn(argv, -1, -1, error);
  if (pid < 0) {
    const std::string why =
        "cannot run the host program " + shown(argv[0]) + ": " + std::strerror(error);
    if (isPermanentSpawnError(error)) {
      out_.say(why + "; ending with status " + std::to_string(kLoopCannotWork));
      endWith(kLoopCannotWork);
    }
    out_.say(why + "; watching again");
    return;
  }
  const ProcessEnd end = waitFor(pid, true, -1, nullptr);
  out_.say(end.signalled ? "the host program was ended by " + signalName(end.code)
                         : "the host program ended with status " + std::to_string(end.code));
}

// False when a stop came first.
bool Supervisor::pause(Milliseconds span) {
  const Milliseconds deadline = monotonicMilliseconds() + span;
  for (;;) {
    readSignals();
    if (stop_ != 0) return false;
    const Milliseconds left = deadline - monotonicMilliseconds();
    if (left <= 0) return true;
    std::array<pollfd, 2> fds{pollfd{signals_, POLLIN, 0}, pollfd{out_.fd(), POLLOUT, 0}};
    if (::poll(fds.data(), out_.waiting() ? 2 : 1, static_cast<int>(left)) > 0 &&
        fds[1].revents != 0) {
      out_.writeSome();
    }
  }
}

void Supervisor::endWith(int status) {
  out_.finish(kEndingPatience);
  ::_exit(status);
}

// With the signal's default action, so that the loop ends as killed by it.
// SIGQUIT's default also writes a core file, which a clean end has no use for.
void Supervisor::endByStop(int number, const std::string& why) {
  out_.say(why);
  out_.finish(kEndingPatience);
  if (number == SIGQUIT) {
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
  }
  ::signal(number, SIG_DFL);
  sigset_t only{};
  sigemptyset(&only);
  sigaddset(&only, number);
  ::raise(number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::_exit(128 + number);  // not reached
}

void Supervisor::run() {
  takeSignalsInHand();
  Backoff backoff(settings_.firstDelay, settings_.longestDelay);
  for (;;) {
    readSignals();
    if (stop_ != 0) endByStop(stop_, "stopped by " + signalName(stop_));
    out_.say("watching " + shown(settings_.device));
    WatchReport report;
    int error = 0;
    const std::optional<ProcessEnd> end = watch(report, error);
    if (stop_ != 0) endByStop(stop_, "stopped by " + signalName(stop_));
    Verdict verdict;
    if (!end) {
      verdict.why = "cannot start " + shown(ringsift_) + ": " + std::strerror(error);
      verdict.step = isPermanentSpawnError(error) ? Step::GiveUp : Step::WatchAgain;
    } else {
      verdict = judgeWatch(*end, report);
    }
    if (report.watchRan) backoff.reset();
    switch (verdict.step) {
      case Step::RunHost:
        out_.say(verdict.why);
        runHost();
        backoff.reset();
        break;
      case Step::EndByKey:
        out_.say(verdict.why);
        endWith(kLoopSuccess);
      case Step::EndByStop:
        endByStop(verdict.signal, verdict.why + ": stopping too");
      case Step::GiveUp:
        out_.say(verdict.why + "; ending with status " + std::to_string(kLoopCannotWork));
        endWith(kLoopCannotWork);
      case Step::WatchAgain: {
        const Milliseconds wait = backoff.next();
        out_.say(verdict.why + "; watching again in " + shownSeconds(wait) + " s");
        if (!pause(wait)) endByStop(stop_, "stopped by " + signalName(stop_));
        break;
      }
    }
  }
}

}  // namespace

void superviseLoop(const LoopSettings& settings, const std::string& ringsift, ErrorOutput& out) {
  Supervisor(settings, ringsift, out).run();
}

}  // namespace ringsift::loop
