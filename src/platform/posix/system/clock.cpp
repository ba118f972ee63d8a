// The clock is CLOCK_MONOTONIC counted in BIOS ticks from the local time of
// day at start-up, so a change of the wall clock never stretches or cuts a
// window; the tick count still wraps at midnight as the BIOS one does.
#include "platform/clock.h"
#include "platform/posix/system/clock.h"

#include <time.h>

#include <cstdint>
#include <ctime>

#include "platform/posix/system/signals.h"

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

// Taken at the first reading of the clock; one thread reads it.
ClockBase theBase{};
bool baseTaken = false;

const ClockBase& base() {
  if (!baseTaken) {
    theBase = {monotonicMicroseconds(), localTickOfDay()};
    baseTaken = true;
  }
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

std::int64_t monotonicMicrosecondsAtTick(std::uint32_t tickOfDay, std::int64_t now) {
  constexpr std::int64_t kDay = clock::kTicksPerDay;
  const std::int64_t tick = ticksIn(now - base().startMicros);
  const std::int64_t reading = (base().startTickOfDay + tick) % kDay;
  const std::int64_t ahead = (tickOfDay + kDay - reading) % kDay;
  // A reading behind the clock (the phase is over) is "now", not tomorrow.
  if (ahead == 0 || ahead > kDay / 2) return now;
  return base().startMicros + microsFor(tick + ahead);
}

std::int64_t monotonicMicrosecondsOfNextTick(std::int64_t now) {
  const std::int64_t next = base().startMicros + microsFor(ticksIn(now - base().startMicros) + 1);
  return next > now ? next : now + 1;
}

}  // namespace ringsift::platform::posix

namespace ringsift::platform::clock {

using namespace ringsift::platform::posix;

std::uint32_t ticksOfDay() {
  noticeSignal();
  const std::int64_t ticks = base().startTickOfDay + ticksIn(elapsedMicros());
  return static_cast<std::uint32_t>(ticks % kTicksPerDay);
}

}  // namespace ringsift::platform::clock
