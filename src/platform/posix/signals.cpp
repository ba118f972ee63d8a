// SIGINT, SIGTERM, SIGHUP and SIGQUIT stop the run as a fault (72, status
// 2) so that it ends in the one place that closes the port and restores the
// terminal. The handler only records the signal and wakes poll(); the next
// wait or idle pass reports it.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <string>

#include "exit/exit_status.h"
#include "exit/fault.h"
#include "platform/posix/posix_platform.h"

namespace ringsift::platform::posix {

namespace {

volatile std::sig_atomic_t caughtSignal = 0;
volatile std::sig_atomic_t resized = 0;
std::array<int, 2> wakePipe{-1, -1};
bool reported = false;

constexpr std::array<int, 4> kStoppingSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void onStoppingSignal(int number) {
  caughtSignal = number;
  if (wakePipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wakePipe[1], &byte, 1);
  }
}

// Ours rather than curses' own, so that a resize wakes poll() and is drawn
// in every phase, not only when the watch next reads a key.
void onResize(int) {
  resized = 1;
  if (wakePipe[1] >= 0) {
    const char byte = 2;
    [[maybe_unused]] const ssize_t ignored = ::write(wakePipe[1], &byte, 1);
  }
}

std::string signalName(int number) {
  switch (number) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGQUIT:
      return "SIGQUIT";
    default:
      return "signal " + std::to_string(number);
  }
}

}  // namespace

void installSignalHandlers() {
  if (::pipe2(wakePipe.data(), O_NONBLOCK | O_CLOEXEC) != 0) wakePipe = {-1, -1};
  struct sigaction action {};
  action.sa_handler = onStoppingSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int number : kStoppingSignals) sigaction(number, &action, nullptr);
  action.sa_handler = onResize;
  sigaction(SIGWINCH, &action, nullptr);
}

bool takeResize() {
  if (resized == 0) return false;
  resized = 0;
  std::array<char, 16> drained{};
  while (wakePipe[0] >= 0 && caughtSignal == 0 &&
         ::read(wakePipe[0], drained.data(), drained.size()) > 0) {
  }
  return true;
}

int signalFd() {
  return wakePipe[0];
}

void noticeSignal() {
  if (caughtSignal == 0 || reported) return;
  reported = true;
  explainAtEnd("ringsift: stopped by " + signalName(caughtSignal));
  stopRun();
}

}  // namespace ringsift::platform::posix
