// Which calls the user asked for: by time, caller number and device.
//
//   readWhen("2026-12-20", WhenEnd::Start)       -> 2026-12-20 00:00 local time
//   readWhen("2026-12-20", WhenEnd::End)         -> 2026-12-21 00:00 local time (all of the 20th)
//   readWhen("2026-12-20T08:15+01:00", End)      -> 07:16 UTC (all of that minute)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "calls.h"

namespace ringsift::calls {

enum class WhenEnd : std::uint8_t { Start, End };

// A date, or a date and time ("T" or a blank between), to the minute or the
// second, with an offset ("Z", "+01:00") or in local time. Start gives the
// first moment it names, End the moment after its last one. Milliseconds
// since 1970 in UTC; empty when it is no such time.
std::optional<std::int64_t> readWhen(std::string_view text, WhenEnd end);

struct Filters {
  std::optional<std::int64_t> since;  // first ring at or after
  std::optional<std::int64_t> until;  // first ring before
  std::optional<std::string> number;  // the caller number holds this
  std::optional<std::string> device;  // "/dev/ttyACM0" or "ttyACM0"

  [[nodiscard]] bool matches(const Call& call) const;
};

}  // namespace ringsift::calls
