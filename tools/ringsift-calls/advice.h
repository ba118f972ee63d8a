// What each ring window and hold-off would have done with the calls, and
// the setting to choose.
//
//   Advice a = advise(calls, {10, 48}, cadence, true);
//   a.wrongAt({10, 48})   // the calls the current setting decides otherwise than meant
//   a.recommended         // the shortest window and hold-off that decide all of them right
//
// What a caller meant is read from the rings: a call that rang once was for
// the machine, a call that rang more was for people. Each call is replayed
// through the program's own watch for every setting (replay.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cadence.h"
#include "replay.h"

namespace ringsift::calls {

// One clock tick of the watch, in seconds.
inline constexpr double kTickSeconds = 65536.0 / 1193182.0;
// The watch reads a ring this long after its text begins to come.
inline constexpr double kSettleSeconds = 0.5;

struct AdviceCall {
  std::size_t number = 0;             // as the listing numbers it
  std::vector<std::int64_t> reports;  // ring reports, ms after the first
  bool forMachine = false;            // it rang once
  std::string label;                  // the call in a message: "3 (2026-12-20 08:16, 5551234)"
  std::optional<bool> loggedMachine;  // what the log says ringsift decided, under loggedSetting
  std::optional<Setting> loggedSetting;
};

enum class Why : std::uint8_t {
  Right,
  OutsideWindow,  // a people's call whose next ring came after the window ran out
  PastHoldOff,    // a people's call that rang on past the hold-off and then stopped
  SecondReport,   // a call that rang once showed a second ring inside the window
};

Why judge(const AdviceCall& call, Verdict verdict);

struct Margins {
  // The least time by which a people's call rang again before its ring
  // window ran out, and the same less the half second the watch waits
  // before it reads a ring (what is left without counting on that wait).
  std::optional<double> window;
  std::optional<double> windowWithoutSettle;
  std::size_t windowCall = 0;
  // The least time between a people's call's last ring and the end of the
  // hold-off that threw it away.
  std::optional<double> holdOff;
  std::size_t holdOffCall = 0;
  // The most a people's call rang on after its first hold-off ended.
  std::optional<double> pastHoldOff;
  std::size_t pastHoldOffCall = 0;
};

struct Advice {
  Cadence cadence;
  bool cadenceMeasured = false;  // from the log (else given)
  Setting current;
  std::vector<AdviceCall> calls;
  std::vector<std::vector<Verdict>> verdicts;  // [call][settingIndex]
  std::vector<std::size_t> wrongCount;         // [settingIndex]
  Margins currentMargins;
  std::optional<Setting> recommended;
  std::vector<std::string> reasons;
  Margins recommendedMargins;
  std::vector<std::string> warnings;
  std::size_t replays = 0;
  std::vector<Trace> currentTraces;  // each call under the current setting

  [[nodiscard]] Verdict verdict(std::size_t call, Setting s) const {
    return verdicts[call][settingIndex(s)];
  }
  [[nodiscard]] Why why(std::size_t call, Setting s) const {
    return judge(calls[call], verdict(call, s));
  }
  // Positions in `calls` of those the setting decides otherwise than meant.
  [[nodiscard]] std::vector<std::size_t> wrongAt(Setting s) const;
  // Positions of those it decides otherwise than the current setting does.
  [[nodiscard]] std::vector<std::size_t> changedAt(Setting s) const;
};

Advice advise(std::vector<AdviceCall> calls, Setting current, const Cadence& cadence,
              bool cadenceMeasured);

// What went wrong with a call, in words.
std::string describeWhy(Why why);

}  // namespace ringsift::calls
