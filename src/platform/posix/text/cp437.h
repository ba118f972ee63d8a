// Code page 437 as Unicode: the glyph each byte shows in text-mode video
// memory, control codes included (1 is a smiling face, 16 a right-pointing
// triangle, 205 a double horizontal line), and the way back for text typed
// in UTF-8.
//
//   glyphOf(16) == U'\u25BA'    appendUtf8(out, 205) appends "\xE2\x95\x90"
//   codeOf(U'\u00E4') == 0x84   decodeUtf8("\xC3\xA4x") == {U'\u00E4', 2}
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ringsift::platform::posix {

char32_t glyphOf(std::uint8_t code);

// The byte whose glyph is c. ASCII stands for itself, control codes
// included (a tab typed is a tab); other characters only where code page
// 437 has them.
std::optional<std::uint8_t> codeOf(char32_t c);

struct Utf8Character {
  char32_t code;
  std::size_t length;  // bytes it took, 1 to 4
};

// The character at the front of a non-empty text; nothing when its bytes
// are no well-formed UTF-8 (a stray continuation byte, a cut or overlong
// sequence, a surrogate, beyond U+10FFFF).
std::optional<Utf8Character> decodeUtf8(std::string_view text);

// The UTF-8 form of a code point.
struct Utf8Form {
  std::array<char, 4> bytes;
  std::uint8_t size;
  [[nodiscard]] std::string_view view() const { return {bytes.data(), size}; }
};
Utf8Form utf8Form(char32_t c);

// Appends the UTF-8 form of c to anything with append(string_view).
template <typename Sink>
void appendCodePoint(Sink& out, char32_t c) {
  out.append(utf8Form(c).view());
}

// Appends the UTF-8 form of the glyph of code.
template <typename Sink>
void appendUtf8(Sink& out, std::uint8_t code) {
  appendCodePoint(out, glyphOf(code));
}

}  // namespace ringsift::platform::posix
