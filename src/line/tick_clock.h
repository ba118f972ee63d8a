// Time for the watch: BIOS ticks unwrapped over midnight, and spans measured
// exactly in whole numbers (no floating point).
//
// A span of s seconds has ended when elapsed ticks * 65536 > s * 1193182:
// 10 s ends on the 183rd tick after its start.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace ringsift {

// Ticks since the first reading of a clock; never goes back, also across
// midnight.
using Ticks = std::uint32_t;

// Turns tick-of-day readings into ticks since the first reading. A reading
// lower than the one before means midnight has passed.
//   readings 0x1800AE, 0x1800AF, 0, 1  ->  0, 1, 2, 3
struct TickUnwrapper {
  bool started = false;
  std::uint32_t first = 0;  // the first reading
  std::uint32_t last = 0;   // the latest reading
  Ticks days = 0;           // ticks of the midnights passed

  Ticks feed(std::uint32_t tickOfDay);
};

// The platform clock, unwrapped: ticks since this clock's first reading.
class TickClock {
 public:
  Ticks now();
  // The platform clock's reading at `at`, wrapped at midnight as the
  // readings are: what the platform's pauses are due on.
  [[nodiscard]] std::uint32_t tickOfDay(Ticks at) const {
    return (unwrapper_.first + at) % platform::clock::kTicksPerDay;
  }

 private:
  TickUnwrapper unwrapper_;
};

// The ticks a span of `seconds` takes to pass: it is over once that many
// have gone by since its start.   6 s -> 110, 10 s -> 183, 120 s -> 2185
Ticks ticksToPass(std::uint32_t seconds);

// Whether more than `seconds` have passed from `start` to `at`.
inline bool isLaterThan(Ticks at, Ticks start, std::uint32_t seconds) {
  return at - start >= ticksToPass(seconds);
}

// What is left of a span of `seconds` from `start` at `at`, in hundredths of
// a second, rounded to nearest; negative once the span has passed.
//   10 s, 0 ticks gone -> 1000;  10 s, 183 ticks gone -> -5
std::int32_t hundredthsLeft(Ticks at, Ticks start, std::uint32_t seconds);

// Waits the given number of milliseconds.
void waitMilliseconds(std::uint32_t milliseconds);

}  // namespace ringsift
