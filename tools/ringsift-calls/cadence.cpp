/*
 * Turns ring timing into lists of report times, in milliseconds after a call's first ring, either
 * rebuilt from a logged call or generated from a ringing pattern. measureCadence takes the usual
 * period from the gaps of decided calls, and ringReports falls back on it to place the rings a
 * hold-off threw away when the call has no gaps of its own. readPattern checks pattern text, and
 * patternReports lays out rings from the result.
 */
#include "cadence.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace ringsift::calls {

namespace {

constexpr double kShortestPart = 0.05;
constexpr double kLongestPart = 30.0;
constexpr double kOutlierShare = 1.0 / 3.0;
// Rings placed in a hold-off stay this far before its end: they were
// thrown away, so they came before it.
constexpr std::int64_t kBeforeHoldOffEnd = 100;
// The log gives the times rings were read, half a second after they came;
// a hold-off's end is the time it ended.
constexpr std::int64_t kSettleMillis = 500;
// More reports than a hold-off can hold at two a second are no rings.
constexpr std::uint32_t kMostPlaced = 240;

constexpr std::string_view kTelcordia = "Telcordia GR-506 (ringing pattern 1)";
constexpr std::string_view kItu = "ITU-T E.180 supplement (national tone listings)";
constexpr std::string_view kEtsi = "ETSI TR 101 041-2 and the ITU-T E.180 supplement";

constexpr std::array<CountryCadence, 13> kCountries{{
    {"us", "United States", "2/4", kTelcordia},
    {"ca", "Canada", "2/4", kTelcordia},
    {"gb", "United Kingdom", "0.4/0.2/0.4/2", kItu},
    {"uk", "United Kingdom", "0.4/0.2/0.4/2", kItu},
    {"ie", "Ireland", "0.4/0.2/0.4/2", kItu},
    {"au", "Australia", "0.4/0.2/0.4/2", kItu},
    {"nz", "New Zealand", "0.4/0.2/0.4/2", kItu},
    {"de", "Germany", "1/4", kEtsi},
    {"fr", "France", "1.5/3.5", kEtsi},
    {"dz", "Algeria", "1.5/3.5", kItu},
    {"ao", "Angola", "1/5", kItu},
    {"al", "Albania", "1.2/4.65", kItu},
    {"jp", "Japan", "1/2", kItu},
}};

// The middle value, the lower of the two middle ones for an even count:
// always one of the periods measured, never a period between two cadences.
double median(std::vector<double> values) {
  // values must not be empty; measureCadence returns before calling this when it has no gaps. Of
  // four values the second is taken.
  std::sort(values.begin(), values.end());
  return values[(values.size() - 1) / 2];
}

}  // namespace

Cadence measureCadence(std::span<const Call> calls) {
  std::vector<double> gaps;
  for (const Call& c : calls) {
    if (!c.decided()) continue;
    for (const std::int64_t g : c.windowGaps()) gaps.push_back(static_cast<double>(g) / 1000.0);
  }
  Cadence cadence;
  if (gaps.empty()) return cadence;
  cadence.period = median(gaps);
  double sum = 0;
  std::size_t inliers = 0;
  for (const double g : gaps) {
    // With gaps of 5.9, 6.0, 6.2 and 12.0 s the period is 6.0, and 12.0 is more than 2 s off, so
    // it is an outlier. The other three give sqrt(0.05 / 2), a spread of about 0.16 s.
    if (std::abs(g - cadence.period) > cadence.period * kOutlierShare) {
      ++cadence.outliers;
      continue;
    }
    sum += (g - cadence.period) * (g - cadence.period);
    ++inliers;
  }
  cadence.samples = gaps.size();
  cadence.spread = inliers > 1 ? std::sqrt(sum / static_cast<double>(inliers - 1)) : 0.0;
  return cadence;
}

std::vector<std::int64_t> ringReports(const Call& call, const Cadence& cadence) {
  std::vector<std::int64_t> reports = call.rings;
  const std::vector<std::int64_t> own = call.windowGaps();
  double period = cadence.period;
  if (!own.empty()) {
    double sum = 0;
    for (const std::int64_t g : own) sum += static_cast<double>(g);
    period = sum / static_cast<double>(own.size()) / 1000.0;
  }
  const auto periodMillis = static_cast<std::int64_t>(std::llround(period * 1000.0));
  for (const HoldOff& h : call.holdOffs) {
    if (h.discarded == 0 || h.afterRing >= call.rings.size()) continue;
    const std::uint32_t count = std::min(h.discarded, kMostPlaced);
    const std::int64_t from = call.rings[h.afterRing];
    // The hold-off's end is moved onto the scale of the read times, which run half a second late.
    // Without a logged end, there is room for the full count at the call's period.
    const std::int64_t until = h.endMillis ? *h.endMillis + kSettleMillis - kBeforeHoldOffEnd
                                           : from + periodMillis * count;
    std::int64_t step = periodMillis;
    // From 6000 to 48400, eight rings 6000 apart would overrun, so the step becomes 42400 / 8 =
    // 5300 and the last lands on 48400. If until is not after from, the period is kept, as the
    // step would otherwise be zero or negative.
    if (from + step * count > until && until > from) {
      step = (until - from) / count;  // a faster cadence than measured: spread them out
    }
    for (std::uint32_t i = 1; i <= count; ++i) reports.push_back(from + step * i);
  }
  // Placed rings were appended after rings read later in the call, so the order has to be
  // restored.
  std::sort(reports.begin(), reports.end());
  return reports;
}

double RingPattern::cycle() const {
  double sum = 0;
  for (const double p : parts) sum += p;
  return sum;
}

std::optional<RingPattern> readPattern(std::string_view text) {
  RingPattern pattern;
  while (!text.empty()) {
    const std::size_t slash = text.find('/');
    const std::string_view part = text.substr(0, slash);
    // Plain decimals only: 2, 0.4, 4.65.
    if (part.empty() || part.find_first_not_of("0123456789.") != std::string_view::npos) {
      return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    // from_chars stops at the first character that does not fit, so 1.2.3 reads as 1.2; comparing
    // end with the part's end refuses it.
    if (error != std::errc() || end != part.data() + part.size() ||
        !(value >= kShortestPart && value <= kLongestPart)) {
      return std::nullopt;
    }
    pattern.parts.push_back(value);
    if (slash == std::string_view::npos) break;
    text.remove_prefix(slash + 1);
    // A slash at the very end would otherwise just end the loop, and 2/4/ would pass as 2/4.
    if (text.empty()) return std::nullopt;
  }
  if (pattern.parts.size() != 2 && pattern.parts.size() != 4) return std::nullopt;
  return pattern;
}

std::vector<std::int64_t> patternReports(const RingPattern& pattern, int rings, DoubleRing dr) {
  std::vector<std::int64_t> reports;
  const double cycle = pattern.cycle();
  const bool eachBurst = dr == DoubleRing::Two && pattern.parts.size() == 4;
  for (int i = 0; i < rings; ++i) {
    // Worked out from the index, so rounding does not add up over many rings. Two rings of
    // 0.4/0.2/0.4/2 with each burst reported give 0, 600, 3000 and 3600.
    const double at = cycle * i;
    reports.push_back(std::llround(at * 1000.0));
    if (eachBurst)
      reports.push_back(std::llround((at + pattern.parts[0] + pattern.parts[1]) * 1000.0));
  }
  return reports;
}

std::span<const CountryCadence> countryCadences() {
  return kCountries;
}

const CountryCadence* countryCadence(std::string_view code) {
  std::string lower;
  for (const char c : code) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  for (const CountryCadence& c : kCountries) {
    if (c.code == lower) return &c;
  }
  return nullptr;
}

}  // namespace ringsift::calls
