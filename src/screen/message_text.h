// Message texts: fixed console lines stored plain (up to 6 bytes) or packed,
// eight 7-bit characters in seven bytes, with "~" run escapes.
//
// A packed group b0..b6 gives b0..b6 with bit 7 cleared, then an eighth
// character made of their seven bit 7s (b0's is its bit 6). Tail bytes keep
// all eight bits. Code 127 comes out as code 34 ('"'). One trailing code 0
// (the pad) is dropped. "~C" repeats the previous character (C - 32) times:
//   "-~%~%" expands to eleven dashes.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "base/text.h"

namespace ringsift {

inline constexpr std::size_t kMessageCapacity = 255;

using MessageText = std::string_view;  // the stored bytes
using DisplayText = Text<kMessageCapacity>;

// The printable form of a stored text. Faulty stored data (empty, a "~" at
// the end or first, a count below 32, a result beyond kMessageCapacity) is
// fault 5.
DisplayText expandMessage(MessageText stored);

// Unpacks a work text that starts with one zero byte per group, in place.
void unpackInPlace(DisplayText& work);

}  // namespace ringsift
