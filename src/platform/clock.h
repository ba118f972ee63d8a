// The system clock in BIOS timer ticks, and the waits built on it.
//
// A tick is 65536 periods of the 1193182 Hz timer input: 18.2065 per second.
// The tick count of the day wraps to 0 at midnight (after kTicksPerDay
// ticks); callers that measure spans unwrap it themselves.
#pragma once

#include <cstdint>

namespace ringsift::platform::clock {

inline constexpr std::uint32_t kTimerHz = 1193182;
inline constexpr std::uint32_t kTimerPeriodsPerTick = 65536;
inline constexpr std::uint32_t kTicksPerDay = 0x1800B0;

// Ticks since midnight, 0 .. kTicksPerDay - 1.
std::uint32_t ticksOfDay();

// Waits at least this many microseconds, reading nothing meanwhile. Input
// arriving during the wait is kept for later.
void waitMicroseconds(std::uint32_t microseconds);

// The pause between two passes of a polling loop: returns as soon as a key
// or serial input arrives, and at the latest when the tick count has moved
// on by one. It may return earlier; callers must not rely on it waiting at
// all. Lets real machines idle and the simulated one jump over time.
void idle();

// The pause of a polling loop that has nothing counting down (the watch for
// a first ring): as idle(), but it need not return at a tick, only when a
// key or serial input arrives or is already waiting. Lets a real machine
// sleep until something happens. Callers must not rely on it waiting.
void idleUntilInput();

}  // namespace ringsift::platform::clock
