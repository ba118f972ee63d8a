// Code page 437 as Unicode: the glyph each byte shows in text-mode video
// memory, control codes included (1 is a smiling face, 16 a right-pointing
// triangle, 205 a double horizontal line).
//
//   glyphOf(16) == U'\u25BA'    appendUtf8(out, 205) appends "\xE2\x95\x90"
#pragma once

#include <cstdint>
#include <string>

namespace ringsift::platform::posix {

char32_t glyphOf(std::uint8_t code);

// Appends the UTF-8 form of the glyph of code.
void appendUtf8(std::string& out, std::uint8_t code);

}  // namespace ringsift::platform::posix
