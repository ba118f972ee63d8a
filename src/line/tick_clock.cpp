#include "line/tick_clock.h"

#include <cstdint>

#include "platform/clock.h"

namespace ringsift {

namespace {

using platform::clock::kTimerHz;
using platform::clock::kTimerPeriodsPerTick;

// a / b rounded to nearest, halves upwards.
std::uint64_t divideRounded(std::uint64_t a, std::uint32_t b) {
  return (a + b / 2) / b;
}

// Timer periods from start to at; at never lies before start.
std::uint64_t periodsBetween(Ticks at, Ticks start) {
  return static_cast<std::uint64_t>(at - start) * kTimerPeriodsPerTick;
}

}  // namespace

Ticks TickUnwrapper::feed(std::uint32_t tickOfDay) {
  if (!started) {
    started = true;
    first = tickOfDay;
    last = tickOfDay;
  }
  if (tickOfDay < last) days += platform::clock::kTicksPerDay;
  last = tickOfDay;
  return days + tickOfDay - first;
}

Ticks TickClock::now() {
  return unwrapper_.feed(platform::clock::ticksOfDay());
}

Ticks ticksToPass(std::uint32_t seconds) {
  // elapsed * 65536 > seconds * 1193182: the whole ticks within the span,
  // then the one that passes it. A span of the watch (at most 120 s) keeps
  // the product inside 32 bits.
  return seconds * kTimerHz / kTimerPeriodsPerTick + 1;
}

std::int32_t hundredthsLeft(Ticks at, Ticks start, std::uint32_t seconds) {
  // (span - elapsed) in timer periods, times 100, over the timer rate.
  const std::int64_t periodsLeft = static_cast<std::int64_t>(seconds) * kTimerHz -
                                   static_cast<std::int64_t>(periodsBetween(at, start));
  const std::int64_t scaled = periodsLeft * 100;
  // Rounded half away from zero, the same on both sides of the end.
  const auto magnitude = static_cast<std::int64_t>(
      divideRounded(static_cast<std::uint64_t>(scaled >= 0 ? scaled : -scaled), kTimerHz));
  return static_cast<std::int32_t>(scaled >= 0 ? magnitude : -magnitude);
}

void waitMilliseconds(std::uint32_t milliseconds) {
  // In steps that keep the microsecond count inside 32 bits.
  constexpr std::uint32_t kStep = 1'000'000;
  while (milliseconds > kStep) {
    platform::clock::waitMicroseconds(kStep * 1000);
    milliseconds -= kStep;
  }
  platform::clock::waitMicroseconds(milliseconds * 1000);
}

}  // namespace ringsift
