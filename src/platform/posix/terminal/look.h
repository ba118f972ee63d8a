// How a cell's attribute looks on the terminal, in the parts terminfo can
// set. With colours, every cell gets the adapter's colours explicitly, the
// blanks in light grey on black included, so that the picture is the same
// whatever colours the terminal has of its own (a light theme, say), as on
// DOS, where every cell has an attribute. Without colours, or when the
// user asks for none (NO_COLOR), it is what a monochrome display makes of
// the attribute: normal, bright, underlined, reverse or not shown at all.
//
//   lookOf(0x07, Palette::Sixteen)    == light grey (7) on black (0)
//   lookOf(0x1E, Palette::Sixteen)    == bright yellow (11) on blue (4)
//   lookOf(0x09, Palette::Monochrome) == bold and underlined
#pragma once

#include <cstdint>

namespace ringsift::platform::posix {

enum class Palette : std::uint8_t {
  Monochrome,  // no colours: the rendering of a monochrome display
  Eight,       // eight colours: bright foregrounds drawn bold
  Sixteen,     // sixteen or more
};

// The palette for a terminal of `colours` colours (terminfo's count, 0 when
// it sets none), and NO_COLOR as the environment has it.
Palette paletteFor(int colours, const char* noColor);

inline constexpr std::int8_t kOwnColour = -1;  // the terminal's own

struct Look {
  std::int8_t foreground = kOwnColour;  // terminal colour 0..15
  std::int8_t background = kOwnColour;  // 0..7
  bool bold = false;
  bool underline = false;
  bool reverse = false;
  bool blink = false;
  bool hidden = false;  // shown as a blank, whatever the character
  bool operator==(const Look&) const = default;
};

Look lookOf(std::uint8_t attribute, Palette palette);

// Whether going from one look to another needs every attribute reset first:
// something on in `from` is off in `to`, which terminfo has no string for
// but the reset of all.
bool needsReset(const Look& from, const Look& to);

}  // namespace ringsift::platform::posix
