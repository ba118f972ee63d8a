/*
 * Translates between code page 437 bytes, Unicode code points and UTF-8. glyphOf indexes two
 * tables by byte and codeOf searches the same tables backwards, so an entry changed there changes
 * both directions. utf8Form and decodeUtf8 work on code points alone and know nothing of the code
 * page; callers chain the two halves.
 */
#include "platform/posix/text/cp437.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ringsift::platform::posix {

namespace {

// 0..31 and 127 are the glyphs the adapter's character generator draws for
// them; 32..126 are ASCII.
constexpr std::array<char32_t, 32> kLow{
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// The position is the meaning: entry i belongs to byte 128 + i, so no entry may be moved or left
// out.
constexpr std::array<char32_t, 128> kHigh{
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

}  // namespace

// Byte 205 reads kHigh[77], which is 0x2550.
char32_t glyphOf(std::uint8_t code) {
  if (code < 32) return kLow[code];
  if (code == 127) return 0x2302;
  if (code < 127) return code;
  return kHigh[code - 128];
}

// Picks the shortest form by range; c is not checked for being a valid code point. The array's
// bytes past size are zero and not part of the text.
Utf8Form utf8Form(char32_t c) {
  const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
  if (c < 0x80) return {{byte(c)}, 1};
  if (c < 0x800) return {{byte(0xC0 | (c >> 6)), byte(0x80 | (c & 0x3F))}, 2};
  if (c < 0x10000) {
    // 0x25BA splits into 0x2, 0x16 and 0x3A, which gives E2 96 BA.
    return {{byte(0xE0 | (c >> 12)), byte(0x80 | ((c >> 6) & 0x3F)), byte(0x80 | (c & 0x3F))}, 3};
  }
  return {{byte(0xF0 | (c >> 18)), byte(0x80 | ((c >> 12) & 0x3F)), byte(0x80 | ((c >> 6) & 0x3F)),
           byte(0x80 | (c & 0x3F))},
          4};
}

std::optional<std::uint8_t> codeOf(char32_t c) {
  // Also answers 0x7F with 127, so that code is reached both from DEL and from the glyph tested
  // next.
  if (c < 0x80) return static_cast<std::uint8_t>(c);
  if (c == 0x2302) return 127;
  // Starts at 1 because entry 0 is a space, already answered as ASCII 32. A printable character
  // may come back as a control code here: 0x00A7 gives 21.
  for (std::size_t i = 1; i < kLow.size(); ++i) {
    if (kLow[i] == c) return static_cast<std::uint8_t>(i);
  }
  for (std::size_t i = 0; i < kHigh.size(); ++i) {
    if (kHigh[i] == c) return static_cast<std::uint8_t>(128 + i);
  }
  return std::nullopt;
}

std::optional<Utf8Character> decodeUtf8(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<std::uint8_t>(text[0]);
  if (lead < 0x80) return Utf8Character{lead, 1};
  // The lead byte gives the length, its payload bits, and the smallest code
  // that needs this length (anything below is an overlong form).
  struct Form {
    std::uint8_t mask, pattern;
    std::size_t length;
    char32_t smallest;
  };
  static constexpr std::array<Form, 3> kForms{
      {{0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}}};
  const Form* form = nullptr;
  // The patterns exclude one another, so at most one form matches.
  for (const Form& f : kForms) {
    if ((lead & f.mask) == f.pattern) form = &f;
  }
  if (form == nullptr) return std::nullopt;  // a continuation byte, or no lead byte at all
  const std::size_t length = form->length;
  const char32_t smallest = form->smallest;
  // The bits outside the mask are the payload: 0xC3 leaves 3.
  char32_t code = lead & static_cast<std::uint8_t>(~form->mask);
  // Must come before the loop, which reads text[i] up to length without a further check.
  if (text.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<std::uint8_t>(text[i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits: 3 followed by 0xA4 gives (3 << 6) | 0x24 = 0xE4.
    code = (code << 6) | (next & 0x3F);
  }
  // C0 80 would decode to 0, below the 0x80 a two-byte form must reach, and is refused. The upper
  // bound is needed too, as four bytes can carry values beyond 0x10FFFF.
  if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return std::nullopt;
  }
  return Utf8Character{code, length};
}

}  // namespace ringsift::platform::posix
