// Signals. Every signal whose default action ends the process stops the
// run (stopRun(): fault 72 before the hand-over, the outcome's status after
// it), so that it ends in the one place that closes the port, removes the
// lock and restores the terminal, and then ends the process by the same
// signal. The exceptions are the kernel's report of a fault of our own (a
// bad address, an illegal instruction, a division by zero, a blocked system
// call) and our own abort(): the program's state can no longer be trusted,
// so the signal takes its default action at once. SIGPIPE and SIGXFSZ are
// ignored: a write they would end is a write that fails, which the writer
// sees. SIGTSTP suspends the run with the terminal given back; SIGCONT and
// SIGWINCH have the screen drawn afresh.
//
// A handler only records the signal and writes a byte into a pipe that
// every poll() watches; the event loop acts on it. No handler uses
// SA_RESTART: a call that a signal interrupts returns EINTR, so no wait
// outlives a signal. A signal that was ignored when the program started (as
// a shell does for a job in the background) stays ignored.
#include "platform/posix/system/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <csignal>

#include "exit/exit_status.h"

namespace ringsift::platform::posix {

namespace {

volatile std::sig_atomic_t caughtSignal = 0;
volatile std::sig_atomic_t stopSignals = 0;  // how many came
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t suspendAsked = 0;
volatile std::sig_atomic_t continued = 0;
std::array<int, 2> wakePipe{-1, -1};
int noticed = 0;

// signal(7): every signal whose default action is to end the process (Term
// or Core), but SIGKILL, which cannot be caught, and SIGPIPE and SIGXFSZ,
// which are ignored. The real-time signals are added at run time.
constexpr std::array kStoppingSignals{
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,    SIGUSR1, SIGSEGV,
    SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT, SIGIO,   SIGXCPU, SIGPROF, SIGVTALRM, SIGPWR,  SIGSYS,
};

// The kernel raises these for the instruction that just ran.
bool reportsOwnFault(int number, const siginfo_t& info) {
  switch (number) {
    case SIGILL:
    case SIGTRAP:
    case SIGBUS:
    case SIGFPE:
    case SIGSEGV:
    case SIGSYS:
      return info.si_code > 0;  // SI_USER, SI_QUEUE, SI_TKILL...: sent by a process
    case SIGABRT:
      return info.si_pid == ::getpid();  // abort() raises it itself
    default:
      return false;
  }
}

void wake() {
  if (wakePipe[1] < 0) return;
  const char byte = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(wakePipe[1], &byte, 1);
}

void onStoppingSignal(int number, siginfo_t* info, void* /*context*/) {
  if (info != nullptr && reportsOwnFault(number, *info)) {
    // Ends the process as soon as this handler returns.
    ::signal(number, SIG_DFL);
    ::raise(number);
    return;
  }
  caughtSignal = number;
  stopSignals = stopSignals + 1;
  wake();
}

void onResize(int /*number*/, siginfo_t* /*info*/, void* /*context*/) {
  resized = 1;
  wake();
}

void onSuspend(int /*number*/, siginfo_t* /*info*/, void* /*context*/) {
  suspendAsked = 1;
  wake();
}

void onContinue(int /*number*/, siginfo_t* /*info*/, void* /*context*/) {
  continued = 1;
  wake();
}

// One call a signal: ours goes in, and one that was ignored is ignored
// again (which also drops it if it came in between: the caller blocks
// every signal meanwhile).
void handle(int number, void (*handler)(int, siginfo_t*, void*)) {
  struct sigaction action {};
  action.sa_sigaction = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO;
  struct sigaction old {};
  if (sigaction(number, &action, &old) == 0 && old.sa_handler == SIG_IGN) {
    sigaction(number, &old, nullptr);
  }
}

bool take(volatile std::sig_atomic_t& flag) {
  if (flag == 0) return false;
  flag = 0;
  return true;
}

}  // namespace

void ignoreWriteSignals() {
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

void installSignalHandlers() {
  if (::pipe2(wakePipe.data(), O_NONBLOCK | O_CLOEXEC) != 0) wakePipe = {-1, -1};
  sigset_t all{};
  sigfillset(&all);
  sigset_t before{};
  sigprocmask(SIG_BLOCK, &all, &before);
  for (const int number : kStoppingSignals) handle(number, onStoppingSignal);
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) handle(number, onStoppingSignal);
  handle(SIGWINCH, onResize);
  handle(SIGTSTP, onSuspend);
  handle(SIGCONT, onContinue);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

int signalFd() {
  return wakePipe[0];
}

void drainSignalPipe() {
  std::array<char, 64> drained{};
  while (wakePipe[0] >= 0 && ::read(wakePipe[0], drained.data(), drained.size()) > 0) {
  }
}

unsigned stopSignalCount() {
  return static_cast<unsigned>(stopSignals);
}

bool stopSignalCame() {
  return caughtSignal != 0;
}

int stopSignalNumber() {
  return caughtSignal;
}

int noticedSignal() {
  return noticed;
}

bool takeResize() {
  return take(resized);
}

bool takeSuspend() {
  return take(suspendAsked);
}

bool takeContinued() {
  return take(continued);
}

void suspendProcess() {
  struct sigaction ours {};
  sigaction(SIGTSTP, nullptr, &ours);
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(SIGTSTP, &standard, nullptr);
  ::raise(SIGTSTP);  // stops here until SIGCONT
  sigaction(SIGTSTP, &ours, nullptr);
  continued = 0;  // the caller takes the terminal back itself
}

void noticeSignal() {
  if (caughtSignal == 0 || noticed != 0) return;
  noticed = caughtSignal;
  stopRun();
}

SignalName signalName(int number) {
  if (number >= SIGRTMIN && number <= SIGRTMAX) {
    return number == SIGRTMIN ? SignalName("SIGRTMIN") : SignalName("SIGRTMIN+", number - SIGRTMIN);
  }
  if (number == SIGIO) return "SIGIO";  // glibc's first name for it is SIGPOLL
  if (const char* name = ::sigabbrev_np(number); name != nullptr) return {"SIG", name};
  return {"signal ", number};
}

void endBySignal(int number) {
  const rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);  // a core handler that ignores the limit, too
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(number, &standard, nullptr);
  sigset_t only{};
  sigemptyset(&only);
  sigaddset(&only, number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(number);
}

}  // namespace ringsift::platform::posix
