// The Linux program's own time, beside the clock seam it implements: the
// monotonic clock in microseconds, which every deadline of the program is
// counted in.
#pragma once

#include <cstdint>

namespace ringsift::platform::posix {

std::int64_t monotonicMicroseconds();
// Microseconds until the tick count moves on, at least 1.
std::int64_t microsecondsToNextTick();
// The monotonic microsecond at which ticksOfDay() first reads `tickOfDay`;
// now, if it reads it already or has just passed it.
std::int64_t monotonicMicrosecondsAtTick(std::uint32_t tickOfDay);

}  // namespace ringsift::platform::posix
