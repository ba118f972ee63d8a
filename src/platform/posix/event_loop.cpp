// The one loop every wait of the Linux program runs in: poll() on the
// signal pipe, the serial port and (when asked) the keyboard, drawing what
// changed on the screen between two polls.
#include <poll.h>

#include <array>
#include <cstdint>

#include "exit/fault.h"
#include "platform/clock.h"
#include "platform/posix/posix_platform.h"

namespace ringsift::platform::posix {

void pollInputs(std::int64_t microseconds, bool withKeyboard) {
  std::array<pollfd, 3> fds{};
  nfds_t count = 0;
  const auto add = [&](int fd) {
    if (fd < 0) return -1;
    fds[count] = pollfd{fd, POLLIN, 0};
    return static_cast<int>(count++);
  };
  const int signalAt = add(signalFd());
  const int serialAt = add(serialFd());
  const int keyboardAt = withKeyboard ? add(keyboardFd()) : -1;

  // poll() counts in milliseconds: round up, so a wait is never cut short.
  const int timeout = static_cast<int>((microseconds + 999) / 1000);
  const int ready = ::poll(fds.data(), count, timeout);
  if (ready <= 0) return;  // time up, or a signal (noticed by the caller)

  if (serialAt >= 0 && fds[static_cast<std::size_t>(serialAt)].revents != 0) serialReadable();
  if (keyboardAt >= 0) {
    const short events = fds[static_cast<std::size_t>(keyboardAt)].revents;
    if ((events & POLLIN) != 0) {
      keyboardReadable();
    } else if ((events & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      keyboardClosed();
    }
  }
  (void)signalAt;
}

}  // namespace ringsift::platform::posix

namespace ringsift::platform::clock {

using namespace ringsift::platform::posix;

namespace {

// The watch does not read the port during the hold-off; a line that breaks
// then must still end the run at once instead of waking poll() for ever.
void reportFailedLine() {
  if (!serialFailed()) return;
  raiseFault(Fault::DeviceIoError, FaultSite::PlatformSerial);
}

}  // namespace

void waitMicroseconds(std::uint32_t microseconds) {
  const std::int64_t deadline = monotonicMicroseconds() + microseconds;
  for (;;) {
    noticeSignal();
    drawScreen();
    const std::int64_t left = deadline - monotonicMicroseconds();
    if (left <= 0) return;
    // Keys wait in the terminal; the port is drained so its buffer keeps
    // the text and poll() never spins on it.
    pollInputs(left, false);
  }
}

void idle() {
  noticeSignal();
  drawScreen();
  reportFailedLine();
  if (keyPending()) return;
  pollInputs(microsecondsToNextTick(), true);
  noticeSignal();
  reportFailedLine();
}

}  // namespace ringsift::platform::clock
