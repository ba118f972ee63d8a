// The ring watch: tells a call for the machine (one ring, then silence for
// the ring window) from a call for people (it rings again).
//
//   Watch --key--> end KeyPressed
//   Watch --read holds keyword--> RingWindow
//   RingWindow --read holds keyword--> HoldOff
//   RingWindow --window over--> end CallRecognised
//   HoldOff --hold-off over--> Watch
#pragma once

#include <cstdint>

#include "base/settings.h"

namespace ringsift {

enum class WatchOutcome : std::uint8_t { CallRecognised, KeyPressed };
enum class WatchPhase : std::uint8_t { Watch, RingWindow, HoldOff };

// Where the watch reports how it goes, for a screen to show; the watch
// itself draws nothing. The status screen is the one view of the program.
class WatchView {
 public:
  virtual void phaseEntered(WatchPhase phase) = 0;
  virtual void phaseLeft(WatchPhase phase) = 0;
  // The time left of the ring window or the hold-off, in hundredths of a
  // second, read afresh on every pass (just below zero on the last one).
  virtual void countdown(WatchPhase phase, std::int32_t hundredthsLeft) = 0;

 protected:
  WatchView() = default;
  ~WatchView() = default;
  WatchView(const WatchView&) = default;
  WatchView& operator=(const WatchView&) = default;
};

// Runs until the outcome is known, reporting each phase and countdown to the
// view. Reads the ring keyword, the ring window and the hold-off of the
// settings.
WatchOutcome RingWatch(const Settings& settings, WatchView& view);

}  // namespace ringsift
