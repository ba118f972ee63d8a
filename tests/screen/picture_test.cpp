/*
 * Checks how a scaled integer is written into a picture of # signs. The scale says how many of the
 * value's digits are decimals, so 650 with scale 2 is 6.50; the picture sets the width and the
 * decimals shown. A result that does not fit is written in full after a percent sign.
 */
#include "screen/picture.h"

#include <gtest/gtest.h>

#include <limits>

namespace ringsift {
namespace {

TEST(FormatPicture, RightAlignedRoundedToThePicture) {
  struct Case {
    std::int32_t value;
    int scale;
    std::string_view picture;
    std::string_view expected;
  };
  // Whether a value fits is decided after rounding: 99.99 in "##.#" becomes 100.0, five characters
  // for a picture of four, hence "%100.0".
  const Case cases[] = {
      {2400, 0, "####", "2400"},
      {300, 0, "####", " 300"},
      {6, 0, "##", " 6"},
      {1, 0, "#", "1"},
      {0, 0, "##", " 0"},
      {650, 2, "##.##", " 6.50"},
      {50, 2, "##.##", " 0.50"},
      {5, 2, "##.##", " 0.05"},
      {-5, 2, "##.##", "-0.05"},
      {-50, 2, "#.##", "-.50"},  // no room for the zero
      {5, 1, ".##", ".50"},
      {6, 0, "##.##", " 6.00"},  // fewer decimals given than shown
      {4800, 2, "##.##", "48.00"},
      {1000, 3, "##.#", " 1.0"},
      // Rounding to the picture: halves away from zero.
      {655, 3, "##.##", " 0.66"},
      {-655, 3, "##.##", "-0.66"},
      {654, 3, "##.##", " 0.65"},
      {125, 1, "##", "13"},
      {-125, 1, "###", "-13"},
      {-4, 1, "##", " 0"},  // rounds to zero: no sign
      {9999, 2, "##.#", "%100.0"},
      {999, 1, "##", "%100"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatPicture(c.value, c.scale, c.picture).view(), c.expected)
        << c.value << " scale " << c.scale << " in " << c.picture;
  }
}

TEST(FormatPicture, TooWideIsWrittenInFullAfterPercent) {
  EXPECT_EQ(formatPicture(120, 0, "##").view(), "%120");
  EXPECT_EQ(formatPicture(100, 0, "##").view(), "%100");
  EXPECT_EQ(formatPicture(99, 0, "##").view(), "99");
  EXPECT_EQ(formatPicture(10000, 2, "##.##").view(), "%100.00");
  EXPECT_EQ(formatPicture(9999, 2, "##.##").view(), "99.99");
  // -1.00 needs five characters where the picture has four, and its 1 cannot be left out as the
  // zero of -0.50 can.
  EXPECT_EQ(formatPicture(-100, 2, "#.##").view(), "%-1.00");
  EXPECT_EQ(formatPicture(15, 0, "").view(), "%15");
}

TEST(FormatPicture, ExtremeValuesNeitherOverflowNorCut) {
  // The minimum has no positive counterpart in 32 bits, and dropping ten decimals, as scale 12
  // does here, divides by a power of ten beyond that range.
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  EXPECT_EQ(formatPicture(kMin, 0, "##").view(), "%-2147483648");
  EXPECT_EQ(formatPicture(kMax, 2, "##.##").view(), "%21474836.47");
  EXPECT_EQ(formatPicture(kMax, 12, "##.##").view(), " 0.00");
  EXPECT_EQ(formatPicture(kMin, 11, "##.##").view(), "-0.02");
}

}  // namespace
}  // namespace ringsift
