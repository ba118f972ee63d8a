#include "platform/posix/terminal/look.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace ringsift::platform::posix {

namespace {

constexpr std::uint8_t kBlink = 0x80;
constexpr std::uint8_t kBright = 0x08;

// The adapter's colour order is blue-green-red, the terminal's red-green-blue.
constexpr std::array<std::int8_t, 8> kTerminalColour{0, 4, 2, 6, 1, 5, 3, 7};

Look colourLook(std::uint8_t attribute, Palette palette) {
  const bool bright = (attribute & kBright) != 0;
  const std::int8_t base = kTerminalColour[attribute & 7U];
  Look look;
  look.foreground =
      static_cast<std::int8_t>(bright && palette == Palette::Sixteen ? base + 8 : base);
  look.bold = bright && palette == Palette::Eight;
  look.background = kTerminalColour[(attribute >> 4) & 7U];
  look.blink = (attribute & kBlink) != 0;
  return look;
}

// A monochrome display (the MDA and its kind) knows four renderings of the
// foreground and background bits: black on black is not shown, black on
// the brightest background is reverse video, blue on black is underlined,
// the rest is normal; bit 3 makes it bright and bit 7 makes it blink.
Look monochromeLook(std::uint8_t attribute) {
  const unsigned foreground = attribute & 7U;
  const unsigned background = (attribute >> 4) & 7U;
  Look look;
  if (foreground == 0 && background == 0) {
    look.hidden = true;
    return look;
  }
  look.blink = (attribute & kBlink) != 0;
  if (foreground == 0 && background == 7) {
    look.reverse = true;
    return look;
  }
  look.underline = foreground == 1 && background == 0;
  look.bold = (attribute & kBright) != 0;
  return look;
}

}  // namespace

Palette paletteFor(int colours, const char* noColor) {
  // NO_COLOR counts when it is set to anything but the empty text.
  if (noColor != nullptr && *noColor != '\0') return Palette::Monochrome;
  if (colours >= 16) return Palette::Sixteen;
  if (colours >= 8) return Palette::Eight;
  return Palette::Monochrome;
}

Look lookOf(std::uint8_t attribute, Palette palette) {
  return palette == Palette::Monochrome ? monochromeLook(attribute)
                                        : colourLook(attribute, palette);
}

bool needsReset(const Look& from, const Look& to) {
  const auto dropped = [](bool was, bool is) { return was && !is; };
  return dropped(from.bold, to.bold) || dropped(from.underline, to.underline) ||
         dropped(from.reverse, to.reverse) || dropped(from.blink, to.blink) ||
         (from.foreground != kOwnColour && to.foreground == kOwnColour) ||
         (from.background != kOwnColour && to.background == kOwnColour);
}

}  // namespace ringsift::platform::posix
