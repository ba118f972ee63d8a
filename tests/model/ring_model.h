// A reference model of the ring decision, written from the rules of the
// watch alone and sharing no code with it: given when each modem byte and
// each key arrives, it says when every phase starts and how the watch ends.
//
// Time is counted in periods of the 1193182 Hz timer from the start of the
// run, which lies on a clock tick (65536 periods). The rules it follows:
//   - entering Watch throws away every byte and key that has arrived;
//   - in Watch a waiting key ends the watch (KeyPressed); else a waiting
//     byte starts a read that takes every byte arrived by 0.5 s later;
//   - a read is a ring when the text its phase has read so far holds the
//     keyword where no byte of it lies in a caller-ID field: a line (between
//     carriage returns and line feeds) that starts with DATE, TIME, NMBR,
//     NAME, MESG, DDN_NMBR, ANID, CDID, NDID, USER or PASS, blanks or none, then "=";
//     a line not yet ended that could still become one counts as one;
//   - a ring opens the ring window (Watch) or starts the hold-off
//     (RingWindow), stamped with the clock tick at the read's end;
//   - a span of s seconds from tick t0 is over at the first tick t with
//     (t - t0) * 65536 > s * 1193182; a read begun before that still counts;
//   - the hold-off reads nothing and then enters Watch again.
//
//   ModelInput in{.bytes = arrivals("RING\r\n", 2 s), .ringWindow = 10, ...};
//   predictWatch(in) -> phases Watch@0, RingWindow@tick(2.5 s),
//                       end CallRecognised at tick(2.5 s) + 183 ticks
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ringsift::model {

using Periods = std::uint64_t;
inline constexpr Periods kPerTick = 65536;
inline constexpr Periods kPerSecond = 1193182;
inline constexpr Periods kSettle = kPerSecond / 2;  // 0.5 s: 596591 periods exactly

enum class Phase { Watch, RingWindow, HoldOff };
enum class Outcome { CallRecognised, KeyPressed };

struct Arrival {
  Periods at;
  char byte;
};

struct ModelInput {
  std::vector<Arrival> bytes;  // in order of arrival
  std::vector<Periods> keys;   // in order
  Periods watchStart = 0;      // when the watch is first entered
  int ringWindow = 10;         // seconds
  int holdOff = 48;            // seconds
  std::string keyword = "RING";
};

struct PhaseStart {
  Phase phase;
  Periods at;
  Periods stampTick = 0;  // RingWindow and HoldOff: the tick their span counts from
};

struct Prediction {
  std::vector<PhaseStart> phases;
  Outcome outcome = Outcome::CallRecognised;
  Periods end = 0;  // when the watch decides
  int ringsRead = 0;
  int splitRings = 0;        // rings whose keyword began in an earlier read of the phase
  int keywordsInFields = 0;  // searched reads whose keyword stood only in caller-ID fields
};

// The first tick at which a span of `seconds` from tick `startTick` is over.
Periods spanEndTick(Periods startTick, int seconds);

// Whether the keyword stands in `text` from `from` on, outside caller-ID
// fields and lines that may still become one; the lines are those of the
// whole text, which begins at the start of a line.
bool holdsKeywordOutsideFields(std::string_view text, std::size_t from, std::string_view keyword);

// Bytes of `text`, the first at `at`, each further one `spacing` later.
std::vector<Arrival> arrivals(std::string_view text, Periods at, Periods spacing);

// Runs the rules until the watch ends. `horizon`: give up (end = horizon,
// outcome meaningless, `ended` false) when nothing ends the watch before it.
struct ModelRun {
  Prediction prediction;
  bool ended = false;
};
ModelRun predictWatch(const ModelInput& input, Periods horizon);

const char* phaseName(Phase phase);

}  // namespace ringsift::model
