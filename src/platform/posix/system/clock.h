// The Linux program's own time, beside the clock seam it implements: the
// monotonic clock in microseconds, which every deadline of the program is
// counted in.
#pragma once

#include <cstdint>

namespace ringsift::platform::posix {

std::int64_t monotonicMicroseconds();
// The monotonic microsecond at which ticksOfDay() first reads `tickOfDay`,
// from a reading `now` of monotonicMicroseconds(); `now` itself, if it reads
// it already or has just passed it.
std::int64_t monotonicMicrosecondsAtTick(std::uint32_t tickOfDay, std::int64_t now);
// The monotonic microsecond at which the tick count next moves on, from `now`.
std::int64_t monotonicMicrosecondsOfNextTick(std::int64_t now);

}  // namespace ringsift::platform::posix
