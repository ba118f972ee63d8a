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

// Runs until the outcome is known, keeping the marks and countdowns of the
// status screen up to date. Reads the ring keyword, the ring window and the
// hold-off of the settings.
WatchOutcome RingWatch(const Settings& settings);

}  // namespace ringsift
