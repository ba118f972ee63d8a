/*
 * Checks the toggle that scrambles plain text and restores scrambled text, choosing the direction
 * by the marker byte in front. Scrambling drops what is not printable, puts the marker first and
 * shifts each character by an amount that depends on its position and the length of the text.
 * Restoring needs that same length, and faults on bytes that scrambling cannot have made.
 */
#include "screen/scramble.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/sim/machine.h"
#include "support/sim_support.h"

namespace ringsift {
namespace {

std::string toggled(std::string_view text) {
  ScrambledText t(text);
  toggleScramble(t);
  return std::string(t.view());
}

TEST(ToggleScramble, EmptyAndMarkerOnly) {
  EXPECT_EQ(toggled(""), "");
  EXPECT_EQ(toggled("\xFE"), "");
  EXPECT_EQ(toggled("\x01\x7F\x80\xFF\x1F"), "\xFE");  // nothing printable survives
}

TEST(ToggleScramble, RoundTripsEveryLength) {
  // The longest plain text is one short of the capacity, because the marker takes a place.
  for (std::size_t m = 0; m < kScrambledCapacity; ++m) {
    std::string plain;
    for (std::size_t i = 0; i < m; ++i) plain += static_cast<char>(32 + (i * 41) % 95);
    const std::string scrambled = toggled(plain);
    if (m > 0) {
      ASSERT_EQ(scrambled.size(), m + 1);
      EXPECT_EQ(static_cast<std::uint8_t>(scrambled[0]), kScrambleMarker);
      EXPECT_NE(scrambled.substr(1), plain) << "length " << m;
    }
    EXPECT_EQ(toggled(scrambled), plain) << "length " << m;
    // A stored text toggled twice is the stored text again.
    EXPECT_EQ(toggled(toggled(scrambled)), scrambled) << "length " << m;
  }
}

TEST(ToggleScramble, DropsControlAndHighCharactersWhereverTheyStand) {
  EXPECT_EQ(toggled(toggled("\x7F"
                            "A\tB\x80"
                            "C\xFF")),
            "ABC");
  // Equality with the scrambled "ABC" shows that the length behind the sequence is counted after
  // the dropping: 3, not 7.
  EXPECT_EQ(toggled("\x7F"
                    "A\tB\x80"
                    "C\xFF"),
            toggled("ABC"));
}

TEST(ToggleScramble, OddPositionsMoveUpEvenOnesDown) {
  // The same plain character everywhere: each odd position ends above each
  // even one, since both get the same offset and the draws are at least 1.
  const std::string scrambled = toggled(std::string(40, 'M'));
  for (std::size_t i = 1; i + 1 < scrambled.size(); i += 2) {
    EXPECT_GT(static_cast<std::uint8_t>(scrambled[i]), static_cast<std::uint8_t>(scrambled[i + 1]))
        << "position " << i;
  }
}

TEST(ToggleScramble, TheSequenceDependsOnTheLengthOnly) {
  const std::string a = toggled("AAAA");
  const std::string b = toggled("BBBB");
  // A and B are neighbours, so a constant difference of 1 means both texts got the same shift at
  // each position.
  for (std::size_t i = 1; i < a.size(); ++i) EXPECT_EQ(b[i] - a[i], 1);
  EXPECT_NE(toggled("AAAAA").substr(1, 4), a.substr(1)) << "a new length, a new sequence";
}

TEST(ToggleScramble, DataItDidNotMakeIsFault5) {
  // The explicit length 2 keeps the zero byte, at which a plain C string would end. Control
  // characters are dropped from plain text, but after the marker they are a fault.
  for (const std::string& bad : {std::string("\xFE\x00", 2), std::string("\xFE"
                                                                         "ab\x05")}) {
    sim::Machine m;
    const sim::RunResult r = m.runFunction([&] {
      ScrambledText t(bad);
      toggleScramble(t);
    });
    EXPECT_EQ(r.status, 2);
    const auto report = test::reportLineAtCursor(m.screen());
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->number, 5);
    EXPECT_EQ(report->location, static_cast<std::uint32_t>(FaultSite::ScrambleData));
  }
}

}  // namespace
}  // namespace ringsift
