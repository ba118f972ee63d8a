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
#include <string_view>

namespace ringsift {

enum class WatchOutcome : std::uint8_t { CallRecognised, KeyPressed };

enum class WatchPhase : std::uint8_t { Watch, RingWindow, HoldOff, Ended };

enum class WatchEvent : std::uint8_t { KeyWaiting, RingRead, OtherTextRead, TimeUp };

struct WatchStep {
  WatchPhase next;
  bool ends;             // the watch is over
  WatchOutcome outcome;  // meaningful when ends
};

// The transition table of the watch; events a phase does not look at leave
// it where it is.
WatchStep nextWatchStep(WatchPhase phase, WatchEvent event);

std::string_view watchPhaseName(WatchPhase phase);
std::string_view watchEventName(WatchEvent event);

// Runs until the outcome is known, keeping the marks and countdowns of the
// status screen up to date.
WatchOutcome RingWatch();

}  // namespace ringsift
