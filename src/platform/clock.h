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

// Whether a pause is for the serial line as well: the ring window reads it,
// the hold-off leaves it alone.
enum class Line : std::uint8_t { Read, LeftUnread };

// How a pause came back. Late: after the tick it was due to return on, by
// any amount, because the process could not run then (stopped, or starved
// by a busy machine); text waiting now may have come before that tick.
enum class Return : std::uint8_t { InTime, Late };

// The pause between two passes of a countdown (the ring window, the
// hold-off): returns as soon as serial input arrives while the line is
// read, and at the latest once the tick count reads `dueTick` (a
// ticksOfDay() reading: the tick on which the phase is over). Where the time
// is shown meanwhile (a countdown on a screen) it returns at each tick as
// well. Keys are no reason to return: the countdowns read none, and the
// watch throws away what came at its next start. Text that comes while the
// line is left unread is kept for the next serial::waiting(). It may return
// earlier; callers must not rely on it waiting at all. Lets real machines
// sleep and the simulated one jump over time. A machine that cannot tell
// says InTime.
Return idle(std::uint32_t dueTick, Line line);

// The pause of a polling loop that has nothing counting down (the watch for
// a first ring): it need not return at a tick, only when a key or serial
// input arrives or is already waiting. Lets a real machine
// sleep until something happens. Callers must not rely on it waiting.
void idleUntilInput();

}  // namespace ringsift::platform::clock
