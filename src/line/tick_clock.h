// Time for the watch: BIOS ticks unwrapped over midnight, and spans measured
// exactly in whole numbers (no floating point).
//
// A span of s seconds has ended when elapsed ticks * 65536 > s * 1193182:
// 10 s ends on the 183rd tick after its start.
#pragma once

#include <cstdint>

namespace ringsift {

// Ticks since the first reading of this run; never goes back, also across
// midnight.
using Ticks = std::uint32_t;

void startTickClock();
Ticks now();

// Whether more than `seconds` have passed from `start` to `at`.
bool isLaterThan(Ticks at, Ticks start, std::uint32_t seconds);

// What is left of a span of `seconds` from `start` at `at`, in hundredths of
// a second, rounded to nearest; negative once the span has passed.
std::int32_t hundredthsLeft(Ticks at, Ticks start, std::uint32_t seconds);

// Waits the given number of milliseconds.
void waitMilliseconds(std::uint32_t milliseconds);

}  // namespace ringsift
