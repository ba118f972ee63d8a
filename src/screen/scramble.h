// Scrambled texts: a marker (code 254) and characters moved by a seeded
// pseudo-random sequence that depends on the text's length alone.
//
// toggleScramble("\xFE...") gives the plain text back; toggleScramble on a
// plain text drops characters outside 32..126 and scrambles the rest, so
// applying it twice to a stored text leaves the stored bytes as they were.
#pragma once

#include <cstddef>

#include "base/text.h"

namespace ringsift {

inline constexpr std::size_t kScrambledCapacity = 96;
using ScrambledText = Text<kScrambledCapacity>;

inline constexpr std::uint8_t kScrambleMarker = 254;

// A value outside 0..255 on unscrambling (data this did not make) is fault 5.
void toggleScramble(ScrambledText& text);

}  // namespace ringsift
