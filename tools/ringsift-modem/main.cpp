// ringsift-modem: a Hayes-compatible modem on a pseudo-terminal, for
// trying and testing ringsift without a telephone line. Its options and the
// command language of its standard input are in kHelp below and in
// ringsift-modem(1).
//
// Data-terminal-ready is read from the pseudo-terminal: up while a program
// has the device open, down when it has closed it.
#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "modem.h"
#include "platform/posix/system/path_walk.h"

namespace {

using ringsift::modem::Call;
using ringsift::modem::Modem;
using ringsift::modem::Seconds;

// Written by the signal handler as well as by control(), hence the type a handler may write.
// Simulator::loop() tests it at the top of each turn.
volatile std::sig_atomic_t stopRequested = 0;

void onStop(int) {
  stopRequested = 1;
}

// The monotonic clock does not jump when the time of day is set, so ring times and delays keep
// their lengths.
Seconds monotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<Seconds>(now.tv_sec) + static_cast<Seconds>(now.tv_nsec) / 1e9;
}

struct Options {
  // Empty means that no link is made; an empty logPath likewise means no log.
  std::string link;
  std::string logPath;
  // Only reported in CONNECT; the pseudo-terminal itself is set to B2400 whatever this says.
  int speed = 2400;
  bool callerId = false;
};

constexpr const char* kUsage =
    "usage: ringsift-modem [--link=PATH] [--log=FILE] [--speed=N] [--caller-id]\n";

constexpr const char* kHelp =
    "ringsift-modem: a Hayes-compatible modem on a pseudo-terminal.\n"
    "\n"
    "It prints the device path of the computer's side (e.g. /dev/pts/7) on the\n"
    "first line, then one line per event (commands, rings, answers, DTR changes).\n"
    "\n"
    "  --link=PATH    also make PATH a symbolic link to the device\n"
    "  --log=FILE     append the event lines to FILE as well\n"
    "  --speed=N      the speed CONNECT reports (default 2400)\n"
    "  --caller-id    report caller ID after the first ring, as +VCID=1 does\n"
    "  -h, --help     this text;  -V, --version  the version\n"
    "\n"
    "Commands: AT, ATZ, AT&F, AT&W, AT&V, AT&Dn, ATEn, ATVn, ATQn, ATXn, ATSr=n,\n"
    "ATSr?, ATA, ATH, ATO, ATIn, AT+VCID=n, AT+VCID?, A/, several on one line.\n"
    "It answers by itself at the S0th ring while DTR is up (always under &D0).\n"
    "\n"
    "Lines on standard input place calls and steer the modem:\n"
    "  call rings=1 on=2 off=4 after=3   one ring (2 s on, 4 s off) 3 s from now,\n"
    "                                    then the caller gives up\n"
    "  call rings=0 talk=5               rings until answered, stays 5 s\n"
    "  call ... nmbr=5551234 name=JOHN_DOE date=1220 time=0816\n"
    "                                    with caller ID, fields in this order\n"
    "                                    (\"_\" is a blank; any tag in capitals,\n"
    "                                    MESG=0102); cid=line: on one line,\n"
    "                                    cid=before: before the first ring,\n"
    "                                    cid=tight: no blanks around \"=\"\n"
    "  hangup                            the caller hangs up\n"
    "  when-open COMMAND                 runs COMMAND when the port is next opened\n"
    "  at SECONDS COMMAND                runs COMMAND that many seconds from now\n"
    "  show                              prints \"state S0=.. S1=.. E1 V1 ...\"\n"
    "  unplug                            closes the line under the computer, ends\n"
    "  quit                              ends (as do SIGTERM, SIGINT and SIGHUP)\n";

// Exit status 2 is also what run() returns when the log or the pseudo-terminal cannot be set up.
[[noreturn]] void refuse(const std::string& why) {
  std::fprintf(stderr, "ringsift-modem: %s\n%s", why.c_str(), kUsage);
  std::exit(2);
}

int speedOf(const char* text) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  // The four tests catch a number too large for long, text without digits ("fast"), trailing text
  // ("2400x") and a speed out of range. The upper bound also makes the cast to int exact.
  if (errno != 0 || end == text || *end != '\0' || value < 50 || value > 1'000'000) {
    refuse(std::string("--speed takes bits per second, not \"") + text + "\"");
  }
  return static_cast<int>(value);
}

Options parseOptions(int argc, char** argv) {
  // Starts at 256 so that the long options cannot collide with the character values 'h', 'V' and
  // ':' in the same switch.
  enum : int { kLink = 256, kLog, kSpeed, kCallerId };
  static const option kOptions[] = {
      {"link", required_argument, nullptr, kLink},
      {"log", required_argument, nullptr, kLog},
      {"speed", required_argument, nullptr, kSpeed},
      {"caller-id", no_argument, nullptr, kCallerId},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  Options options;
  opterr = 0;  // our own message, then the usage
  for (;;) {
    // Taken before the call, because getopt_long() moves optind past what it has read and the
    // messages below quote the argument as typed.
    const int previous = optind;
    // The leading ':' makes a missing value come back as ':' instead of '?', which gives it a
    // message of its own.
    const int c = getopt_long(argc, argv, ":hV", kOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case kLink:
        options.link = optarg;
        break;
      case kLog:
        options.logPath = optarg;
        break;
      case kSpeed:
        options.speed = speedOf(optarg);
        break;
      case kCallerId:
        options.callerId = true;
        break;
      case 'h':
        std::fputs(kHelp, stdout);
        std::exit(0);
      case 'V':
        std::puts("ringsift-modem 1.0");
        std::exit(0);
      case ':':
        refuse(std::string("option ") + argv[previous] + " needs a value");
      default:
        refuse(std::string("unknown option ") + argv[previous]);
    }
  }
  if (optind < argc) refuse(std::string("unexpected argument ") + argv[optind]);
  return options;
}

// A command put off by "when-open" or "at". Its time is on the clock of Simulator::now(), in
// seconds since start_.
struct Pending {
  Seconds at;  // < 0: when the port is next opened
  std::string command;
};

// Joins the Modem to the world: the pseudo-terminal, standard input, the clock and the event
// lines. The Modem has no clock or descriptor here; it is handed the time with each call and
// answers through the two callbacks given to modem_. Everything runs in one thread, in loop(), so
// no member needs a lock.
class Simulator {
 public:
  explicit Simulator(const Options& options) : options_(options) {}

  int run() {
    // The log is opened before the pseudo-terminal, so a bad --log ends the program before a
    // device or link exists. The device path must be printed ahead of the first event, since
    // readers expect it on the first line.
    if (!options_.logPath.empty() && !openLog()) return 2;
    if (!openPty()) return 2;
    std::printf("%s\n", slavePath_.c_str());
    // Flushed by hand, because stdout into a pipe is buffered and a program waiting for the path
    // would not see it.
    std::fflush(stdout);
    start_ = monotonicSeconds();
    modem_.connectSpeed = options_.speed;
    modem_.storeCallerId(options_.callerId);
    loop();
    finish();
    return 0;
  }

 private:
  Seconds now() const { return monotonicSeconds() - start_; }

  void event(const std::string& text) {
    const std::string line = formatTime() + " " + text + "\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    if (log_ >= 0) {
      // A line the log does not take at once is lost: the modem never waits for it.
      const ssize_t written = ::write(log_, line.data(), line.size());
      (void)written;
    }
  }

  // Opened as ringsift opens its own --log: no link followed where others
  // could have planted it (platform/posix/system/path_walk.h).
  bool openLog() {
    const ringsift::platform::posix::OutputFile opened =
        ringsift::platform::posix::openOutputFile(options_.logPath);
    if (opened.fd < 0) {
      std::fprintf(stderr, "ringsift-modem: --log=%s: %s\n", options_.logPath.c_str(),
                   opened.why.c_str());
      return false;
    }
    // From here on event() writes to the log as well; a negative log_ means there is none.
    log_ = opened.fd;
    return true;
  }

  std::string formatTime() const {
    char text[32];
    // Seconds with three decimals, padded to eight places: 12.3456 becomes "  12.346".
    std::snprintf(text, sizeof text, "%8.3f", now());
    return text;
  }

  bool openPty() {
    // O_NOCTTY keeps the device from becoming this process's controlling terminal, which could
    // bring unwanted terminal signals.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      std::perror("ringsift-modem: pseudo-terminal");
      return false;
    }
    // Copied at once into a string, as ptsname() may return a buffer that a later call overwrites.
    slavePath_ = ptsname(master_);
    // Raw from the start: a program that opens the port before it sets its
    // modes must not have our text echoed back to us.
    const int slave = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY);
    // The open and close matter to readDtr() too: on Linux the master reports a hang-up only after
    // the other side has been opened and closed. Before that, an unopened port would look like DTR
    // up.
    if (slave >= 0) {
      termios mode{};
      tcgetattr(slave, &mode);
      cfmakeraw(&mode);
      cfsetispeed(&mode, B2400);
      cfsetospeed(&mode, B2400);
      tcsetattr(slave, TCSANOW, &mode);
      ::close(slave);
    }
    // readComputer() reads until nothing is left and relies on the read failing then; a blocking
    // master would stop the whole loop there.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    // symlink() fails on a name that exists, so whatever stands at PATH, such as a link left by an
    // earlier run, is removed first.
    if (!options_.link.empty()) {
      ::unlink(options_.link.c_str());
      if (::symlink(slavePath_.c_str(), options_.link.c_str()) != 0) {
        std::perror("ringsift-modem: --link");
        return false;
      }
    }
    return true;
  }

  void toComputer(std::string_view bytes) {
    // With the port closed nobody reads the line: a real modem's text would
    // be lost on the wire too.
    if (!dtr_ || master_ < 0) return;
    // A write may take only part of the bytes, so the rest is tried again. When the device is
    // full, poll() waits up to 100 ms at a time for room; on other errors the rest is dropped.
    while (!bytes.empty()) {
      const ssize_t n = ::write(master_, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EAGAIN) {
        pollfd room{master_, POLLOUT, 0};
        ::poll(&room, 1, 100);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        return;
      }
    }
  }

  // Up while some process has the other side open.
  bool readDtr() {
    // A zero timeout makes this a mere look. POLLHUP is reported whether or not it is asked for.
    pollfd probe{master_, POLLIN, 0};
    ::poll(&probe, 1, 0);
    return (probe.revents & POLLHUP) == 0;
  }

  void readComputer() {
    char buffer[512];
    // Ends when the device is empty or the other side has closed. A command split over two reads
    // is no trouble, because the Modem keeps the unfinished line.
    for (;;) {
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) return;
      modem_.fromComputer({buffer, static_cast<std::size_t>(n)}, now());
    }
  }

  // Runs one command, either from standard input or from pending_ through runDue(). Deferred
  // commands may therefore nest: "at 3 when-open hangup" waits 3 s, then for the next opening. A
  // word it does not know gives an event line and nothing else.
  void control(const std::string& text) {
    const std::size_t space = text.find(' ');
    const std::string word = text.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : text.substr(space + 1);
    if (word.empty()) return;
    if (word == "call") {
      // A new Call each time, so values from an earlier command do not carry over and a
      // half-parsed one is dropped.
      Call call;
      if (!ringsift::modem::parseCall(rest, call)) {
        event("control error: " + text);
        return;
      }
      modem_.placeCall(call, now());
    } else if (word == "hangup") {
      modem_.callerHangsUp(now());
    } else if (word == "show") {
      event("state " + modem_.describe());
    } else if (word == "when-open") {
      pending_.push_back({-1, rest});
    } else if (word == "at") {
      const std::size_t gap = rest.find(' ');
      // Text that is no number reads as 0, so the command is due at the next pass. With now() at
      // 10, "at 3 hangup" is stored for 13.
      const double delay = std::atof(rest.substr(0, gap).c_str());
      pending_.push_back({now() + delay, gap == std::string::npos ? "" : rest.substr(gap + 1)});
    } else if (word == "unplug") {
      event("unplugged");
      ::close(master_);
      // The -1 stops toComputer() from writing to the closed descriptor and finish() from closing
      // it twice.
      master_ = -1;
      stopRequested = 1;
    } else if (word == "quit") {
      stopRequested = 1;
    } else {
      event("control error: " + text);
    }
  }

  void readControl() {
    char buffer[512];
    // One read per poll() report: standard input may be blocking, and a second read could wait for
    // the next line typed.
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      controlOpen_ = false;  // no more commands; the modem goes on until stopped
      return;
    }
    controlBuffer_.append(buffer, static_cast<std::size_t>(n));
    // Runs the complete lines; an unfinished one stays in the buffer until its newline comes.
    for (std::size_t end; (end = controlBuffer_.find('\n')) != std::string::npos;) {
      const std::string line = controlBuffer_.substr(0, end);
      controlBuffer_.erase(0, end + 1);
      control(line);
    }
  }

  void runDue(bool opened) {
    for (std::size_t i = 0; i < pending_.size();) {
      const bool due = pending_[i].at < 0 ? opened : pending_[i].at <= now();
      if (!due) {
        ++i;
        continue;
      }
      // Copied and erased before it runs, because control() may add to pending_ and move its
      // entries. The index stays, as the next entry has moved into this place.
      const std::string command = pending_[i].command;
      pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
      control(command);
    }
  }

  int timeoutMs() const {
    // Sleeps until the earliest of the modem's next event and the timed commands, at most about a
    // second.
    Seconds wait = 1.0;
    if (const auto next = modem_.nextEvent()) wait = std::min(wait, *next - now());
    for (const Pending& p : pending_) {
      if (p.at >= 0) wait = std::min(wait, p.at - now());
    }
    // While nobody has the port open the pty reports a hang-up at once, so
    // the opening is looked for every 10 ms instead of by poll().
    if (!dtr_) wait = std::min(wait, 0.01);
    // The added millisecond makes up for the cast, which cuts off fractions; otherwise poll()
    // could return just before the event and the loop would spin. A wait of 0.25 s gives 251.
    return wait <= 0 ? 0 : static_cast<int>(wait * 1000) + 1;
  }

  void loop() {
    while (stopRequested == 0) {
      const bool dtr = readDtr();
      if (dtr != dtr_) {
        // Set before the modem is told, so text it sends because of a drop is discarded by
        // toComputer(). The modem in turn is told before runDue(), so "when-open" commands meet a
        // modem that sees DTR up.
        dtr_ = dtr;
        modem_.setDtr(dtr, now());
        runDue(dtr);
      }
      modem_.tick(now());
      runDue(false);

      std::vector<pollfd> fds;
      // After its end, standard input would be reported ready at once each time, so it leaves the
      // set; so does the master while the port is closed.
      if (controlOpen_) fds.push_back({STDIN_FILENO, POLLIN, 0});
      if (dtr_) fds.push_back({master_, POLLIN, 0});
      const int ready = ::poll(fds.data(), fds.size(), timeoutMs());
      // A timeout or a signal: back to the top, where stopRequested and the due times are looked
      // at.
      if (ready <= 0) continue;
      for (const pollfd& fd : fds) {
        if (fd.revents == 0) continue;
        if (fd.fd == STDIN_FILENO) {
          readControl();
        } else {
          readComputer();
        }
      }
    }
  }

  void finish() {
    event("state " + modem_.describe());
    if (!options_.link.empty()) ::unlink(options_.link.c_str());
    if (master_ >= 0) ::close(master_);
    if (log_ >= 0) ::close(log_);
  }

  Options options_;
  int master_ = -1;
  std::string slavePath_;
  int log_ = -1;
  Seconds start_ = 0;
  bool dtr_ = false;
  bool controlOpen_ = true;
  std::string controlBuffer_;
  std::vector<Pending> pending_;
  // Declared last, so the members its callbacks use are initialised before it. The callbacks hold
  // this object's address, so a Simulator must not be copied or moved.
  Modem modem_{[this](std::string_view bytes) { toComputer(bytes); },
               [this](const std::string& text) { event(text); }};
};

}  // namespace

int main(int argc, char** argv) {
  const Options options = parseOptions(argc, argv);
  struct sigaction action {};
  action.sa_handler = onStop;
  sigemptyset(&action.sa_mask);
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
  // With SIGPIPE ignored, a closed reader of stdout makes a write fail instead of ending the
  // program before finish() can remove the link.
  signal(SIGPIPE, SIG_IGN);
  Simulator simulator(options);
  return simulator.run();
}
