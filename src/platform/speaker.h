// The PC speaker: one tone at a time, played in the background.
#pragma once

#include <cstdint>

namespace ringsift::platform::speaker {

// Starts a tone of the given frequency for the given number of clock ticks
// and returns at once; the speaker stops by itself when the time is up.
void startTone(std::uint16_t hertz, std::uint16_t ticks);

// Returns when no tone is sounding any more.
void waitForToneEnd();

// Silences the speaker now.
void off();

}  // namespace ringsift::platform::speaker
