// How attributes look on terminals: the adapter's colours made explicit,
// and a monochrome display's rendering for terminals without colours or
// under NO_COLOR.
#include "platform/posix/terminal/look.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace ringsift::platform::posix {
namespace {

// Only the two colours are set here; bold, underline, reverse, blink and hidden keep the defaults
// of Look, so a test that expects one of them switches it on afterwards.
Look colours(std::int8_t foreground, std::int8_t background) {
  Look look;
  look.foreground = foreground;
  look.background = background;
  return look;
}

TEST(Look, EveryAttributeHasExplicitColoursInTheTerminalsOrder) {
  struct Case {
    std::uint8_t attribute;
    Palette palette;
    Look look;
  };
  // The adapter has blue in bit 0 and red in bit 2, terminals the other way round. Attribute 0x1E
  // has foreground 14 (1110), which becomes 11 (1011); with eight colours the bright bit leaves as
  // bold and 3 remains. Its background 1 becomes 4.
  Look boldYellowOnBlue = colours(3, 4);
  boldYellowOnBlue.bold = true;
  // In 0xCF the high digit 12 is the blink bit (8) plus red (4): red becomes 1, and blinking is a
  // flag of its own, not a bright background.
  Look blinkingWhiteOnRed = colours(15, 1);
  blinkingWhiteOnRed.blink = true;
  for (const Case& c : {
           Case{0x07, Palette::Sixteen, colours(7, 0)},  // the blanks too
           Case{0x00, Palette::Sixteen, colours(0, 0)},
           Case{0x01, Palette::Sixteen, colours(4, 0)},   // blue: 1 on the adapter, 4 here
           Case{0x0C, Palette::Sixteen, colours(9, 0)},   // light red
           Case{0x1E, Palette::Sixteen, colours(11, 4)},  // yellow on blue
           Case{0x1E, Palette::Eight, boldYellowOnBlue},  // bright as bold
           Case{0x70, Palette::Sixteen, colours(0, 7)},
           Case{0xCF, Palette::Sixteen, blinkingWhiteOnRed},
       }) {
    EXPECT_EQ(lookOf(c.attribute, c.palette), c.look) << int{c.attribute};
  }
}

TEST(Look, AMonochromeDisplayShowsNormalBrightUnderlinedReverseOrNothing) {
  struct Case {
    std::uint8_t attribute;
    bool bold, underline, reverse, blink, hidden;
  };
  // Black on black hides the text and wins over the other bits: 0x88 neither blinks nor turns
  // bold. Reverse needs black on 7, so 0x71 is plain text.
  for (const Case& c : {
           Case{0x07, false, false, false, false, false},
           Case{0x0F, true, false, false, false, false},
           Case{0x03, false, false, false, false, false},  // the frame's cyan
           Case{0x01, false, true, false, false, false},
           Case{0x09, true, true, false, false, false},
           Case{0x70, false, false, true, false, false},
           Case{0xF0, false, false, true, true, false},
           Case{0x00, false, false, false, false, true},
           Case{0x08, false, false, false, false, true},  // the leader dots
           Case{0x88, false, false, false, false, true},
           Case{0x71, false, false, false, false, false},  // underline needs black
           Case{0x87, false, false, false, true, false},
       }) {
    const Look look = lookOf(c.attribute, Palette::Monochrome);
    // Both colours stay the terminal's own whatever the attribute says; the five flags carry all
    // of the look.
    EXPECT_EQ(look.foreground, kOwnColour) << int{c.attribute};
    EXPECT_EQ(look.background, kOwnColour) << int{c.attribute};
    EXPECT_EQ(look.bold, c.bold) << int{c.attribute};
    EXPECT_EQ(look.underline, c.underline) << int{c.attribute};
    EXPECT_EQ(look.reverse, c.reverse) << int{c.attribute};
    EXPECT_EQ(look.blink, c.blink) << int{c.attribute};
    EXPECT_EQ(look.hidden, c.hidden) << int{c.attribute};
  }
}

TEST(Look, NoColorSetToAnythingButEmptyMakesTheTerminalMonochrome) {
  // The first argument is the number of colours, the second the value of NO_COLOR, null when it is
  // unset. 256 colours still give the palette of sixteen.
  EXPECT_EQ(paletteFor(256, nullptr), Palette::Sixteen);
  EXPECT_EQ(paletteFor(256, ""), Palette::Sixteen);
  EXPECT_EQ(paletteFor(256, "1"), Palette::Monochrome);
  EXPECT_EQ(paletteFor(8, nullptr), Palette::Eight);
  EXPECT_EQ(paletteFor(0, nullptr), Palette::Monochrome);
}

TEST(Look, OnlyAnAttributeTurnedOffOrAColourGivenBackNeedsAReset) {
  Look bold = colours(7, 0);
  bold.bold = true;
  // The look shown now comes first and the next one second. The order matters: the same pair needs
  // no reset when bold comes on, but one when it goes off.
  EXPECT_FALSE(needsReset(colours(7, 0), colours(8, 0)));  // a colour for a colour
  EXPECT_FALSE(needsReset(colours(7, 0), bold));
  EXPECT_TRUE(needsReset(bold, colours(7, 0)));
  EXPECT_TRUE(needsReset(colours(7, 0), Look{}));  // the terminal's own colours again
  EXPECT_FALSE(needsReset(Look{}, colours(7, 0)));
}

}  // namespace
}  // namespace ringsift::platform::posix
