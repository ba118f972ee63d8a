// The clock is CLOCK_MONOTONIC counted in BIOS ticks from the local time of
// day at start-up, so a change of the wall clock never stretches or cuts a
// window; the tick count still wraps at midnight as the BIOS one does.
#include "platform/clock.h"

#include <poll.h>
#include <time.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <ctime>

#include "exit/fault.h"
#include "platform/posix/posix_platform.h"

namespace ringsift::platform::posix {

namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;
constexpr std::int64_t kMicrosPerDay = 86'400 * kMicrosPerSecond;

struct ClockBase {
  std::int64_t startMicros;      // monotonic reading at the first use
  std::uint32_t startTickOfDay;  // the local time of day then, in ticks
};

std::int64_t ticksIn(std::int64_t micros) {
  return micros * clock::kTimerHz / (clock::kTimerPeriodsPerTick * kMicrosPerSecond);
}

// The first microsecond at which `ticks` whole ticks have passed.
std::int64_t microsFor(std::int64_t ticks) {
  const std::int64_t scaled = ticks * clock::kTimerPeriodsPerTick * kMicrosPerSecond;
  return (scaled + clock::kTimerHz - 1) / clock::kTimerHz;
}

std::uint32_t localTickOfDay() {
  timespec wall{};
  ::clock_gettime(CLOCK_REALTIME, &wall);
  tm local{};
  ::localtime_r(&wall.tv_sec, &local);
  const std::int64_t micros =
      ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * kMicrosPerSecond +
      wall.tv_nsec / 1000;
  return static_cast<std::uint32_t>(ticksIn(micros % kMicrosPerDay) % clock::kTicksPerDay);
}

const ClockBase& base() {
  static const ClockBase theBase{monotonicMicroseconds(), localTickOfDay()};
  return theBase;
}

std::int64_t elapsedMicros() {
  return monotonicMicroseconds() - base().startMicros;
}

}  // namespace

std::int64_t monotonicMicroseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * kMicrosPerSecond + now.tv_nsec / 1000;
}

std::int64_t microsecondsToNextTick() {
  const std::int64_t elapsed = elapsedMicros();
  const std::int64_t left = microsFor(ticksIn(elapsed) + 1) - elapsed;
  return left > 0 ? left : 1;
}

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

std::uint32_t ticksOfDay() {
  noticeSignal();
  const std::int64_t ticks = base().startTickOfDay + ticksIn(elapsedMicros());
  return static_cast<std::uint32_t>(ticks % kTicksPerDay);
}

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
