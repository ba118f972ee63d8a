// The line's ring cadence: measured from the calls of a log, or given as
// the ringing pattern of a country or of the user's own line, and the ring
// reports a call makes in it.
//
//   readPattern("2/4")             -> 2 s on, 4 s off: a report every 6 s
//   readPattern("0.4/0.2/0.4/2")   -> a double ring in a 3 s cycle
//   countryCadence("gb")->pattern  -> "0.4/0.2/0.4/2"
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "calls.h"

namespace ringsift::calls {

struct Cadence {
  double period = 6.0;  // seconds from one ring report to the next
  double spread = 0.0;  // how much the periods measured differ from it (standard deviation)
  std::size_t samples = 0;
  std::size_t outliers = 0;  // periods far from the rest (a report lost, say)
};

// From the gaps the watch itself measured: a ring that opened a window and
// the ring that ended it. The period is their median (the lower middle one); gaps off by more than
// a third of it are outliers, left out of the spread.
Cadence measureCadence(std::span<const Call> calls);

// A call's ring reports rebuilt, in ms after the first: the rings the watch
// read at their times, and the rings a hold-off threw away placed in the
// call's cadence after the ring that started it (before the hold-off's end).
std::vector<std::int64_t> ringReports(const Call& call, const Cadence& cadence);

// A ringing pattern: seconds on, off, and for a double ring on, off again.
struct RingPattern {
  std::vector<double> parts;
  [[nodiscard]] double cycle() const;
};

// "ON/OFF" or "ON/OFF/ON/OFF", each in seconds (0.05 to 30); empty when it
// is not such a pattern.
std::optional<RingPattern> readPattern(std::string_view text);

// How a modem reports a double ring: one RING for the pair, or one for each.
enum class DoubleRing : std::uint8_t { One, Two };

// The reports of a call that rings `rings` cycles of the pattern.
std::vector<std::int64_t> patternReports(const RingPattern& pattern, int rings, DoubleRing dr);

struct CountryCadence {
  std::string_view code;  // ISO 3166 code, lower case
  std::string_view country;
  std::string_view pattern;
  std::string_view source;
};

std::span<const CountryCadence> countryCadences();
const CountryCadence* countryCadence(std::string_view code);

}  // namespace ringsift::calls
