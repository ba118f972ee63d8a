// A week of telephone traffic on one line, made from a seed: calls for the
// machine (one ring), calls for people (ringing on at cadences of 3, 4.5, 5
// and 6 s), doubled ring reports 0.2..1 s apart, caller-ID lines between
// rings, line noise and now and then a key. Times are timer periods from
// the start of the week, which begins at 06:00 so that seven midnights fall
// inside it.
//
//   Week w = generateWeek(7);
//   w.bytes   // every byte the modem reports, in order
//   w.calls   // what each call was, for the figures
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/ring_model.h"

namespace ringsift::model {

enum class CallKind { Single, SingleWithCallerId, Ringing, RingingWithCallerId };

struct WeekCall {
  Periods at;  // the first report
  CallKind kind;
  int rings;        // rings the caller lets the line ring
  Periods cadence;  // between rings
  bool doubled;     // every ring reported twice
};

struct Week {
  Periods length = 0;
  std::uint32_t startTickOfDay = 0;  // clock reading at the start of the week
  Periods byteSpacing = 0;           // one character at the line speed
  std::vector<Arrival> bytes;
  std::vector<Periods> keys;
  std::vector<WeekCall> calls;
  std::size_t noiseBursts = 0;
};

inline constexpr Periods kWeekLength = 7ULL * 24 * 3600 * kPerSecond;

Week generateWeek(std::uint64_t seed, Periods length = kWeekLength);

// A small deterministic generator (splitmix64) so that a seed gives the same
// week with any standard library.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  // Uniform in lo..hi, both included.
  std::uint64_t between(std::uint64_t lo, std::uint64_t hi);
  bool chance(int percent) { return between(1, 100) <= static_cast<std::uint64_t>(percent); }

 private:
  std::uint64_t state_;
};

}  // namespace ringsift::model
