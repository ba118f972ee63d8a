// The status screen: the settings and the live state of the watch, written
// at fixed places over the main screen picture in the console colours.
#pragma once

#include "platform/console.h"

namespace ringsift {

namespace place {
inline constexpr platform::console::Position kPort{16, 32};
inline constexpr platform::console::Position kSpeed{16, 57};
inline constexpr platform::console::Position kCharacterFormat{17, 50};
inline constexpr platform::console::Position kRingWindow{18, 57};
inline constexpr platform::console::Position kHoldOff{19, 56};
}  // namespace place

// Writes port, speed, character format, ring window and hold-off; leaves the
// cursor at column 1 of row 20.
void showSettings();

}  // namespace ringsift
