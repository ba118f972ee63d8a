// Signals. SIGINT, SIGTERM, SIGHUP and SIGQUIT stop the run (stopRun():
// fault 72 before the hand-over, the outcome's status after it), so that it
// ends in the one place that closes the port and restores the terminal;
// SIGTSTP suspends it with the terminal given back; SIGCONT and SIGWINCH
// have the screen drawn afresh. A handler only records the signal and
// writes a byte into a pipe that every poll() watches; the event loop acts
// on it. No handler uses SA_RESTART: a call that a signal interrupts
// returns EINTR, so no wait outlives a signal. A signal that was ignored
// when the program started (as a shell does for a job in the background)
// stays ignored. SIGPIPE is ignored: a closed pipe is an error to see, not
// a death.
#include "platform/posix/system/signals.h"

#include <fcntl.h>
#include <signal.h>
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

constexpr std::array<int, 4> kStoppingSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void wake() {
  if (wakePipe[1] < 0) return;
  const char byte = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(wakePipe[1], &byte, 1);
}

void onStoppingSignal(int number) {
  caughtSignal = number;
  stopSignals = stopSignals + 1;
  wake();
}

void onResize(int) {
  resized = 1;
  wake();
}

void onSuspend(int) {
  suspendAsked = 1;
  wake();
}

void onContinue(int) {
  continued = 1;
  wake();
}

void handle(int number, void (*handler)(int)) {
  struct sigaction old {};
  if (sigaction(number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(number, &action, nullptr);
}

bool take(volatile std::sig_atomic_t& flag) {
  if (flag == 0) return false;
  flag = 0;
  return true;
}

}  // namespace

void ignoreBrokenPipes() {
  ::signal(SIGPIPE, SIG_IGN);
}

void installSignalHandlers() {
  if (::pipe2(wakePipe.data(), O_NONBLOCK | O_CLOEXEC) != 0) wakePipe = {-1, -1};
  for (const int number : kStoppingSignals) handle(number, onStoppingSignal);
  handle(SIGWINCH, onResize);
  handle(SIGTSTP, onSuspend);
  handle(SIGCONT, onContinue);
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

}  // namespace ringsift::platform::posix
