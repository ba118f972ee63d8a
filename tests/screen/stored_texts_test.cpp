// The generated stored texts against their readable sources in assets/.
#include "screen/stored_texts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "screen/message_text.h"
#include "support/sim_support.h"

namespace ringsift {
namespace {

// A file that cannot be opened fails the expectation and gives no lines; the callers then stop at
// their ASSERT on the line count, before they index anything.
std::vector<std::string> assetLines(const char* name) {
  const auto path = std::filesystem::path(__FILE__).parent_path() / "../../assets" / name;
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(StoredTexts, HelpLinesExpandToTheHelpSource) {
  const auto printed = assetLines("help.txt");
  ASSERT_EQ(printed.size(), 20u);
  EXPECT_EQ(printed[6], "") << "the empty line after line 6";
  EXPECT_EQ(printed[17], "ex:");
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < printed.size(); ++i) {
    if (i != 6 && i != 17) expected.push_back(printed[i]);
  }
  bool someLineUsesARun = false;
  for (std::size_t i = 0; i < stored::helpLines.size(); ++i) {
    const std::string shown(expandMessage(stored::helpLines[i]).view());
    EXPECT_EQ(shown, expected[i]) << "stored help line " << i;
    EXPECT_LE(shown.size(), 79u) << "stored help line " << i;
    // Packing alone brings a text to about 7/8 of its length, so a line counts only if it is more
    // than 8 bytes below that. With 72 characters shown, 7/8 is 63, and the stored line must have
    // at most 54 bytes.
    someLineUsesARun |= stored::helpLines[i].size() + 8 < shown.size() * 7 / 8;
  }
  EXPECT_TRUE(someLineUsesARun) << "a rule or leader should be stored as run escapes";
}

TEST(StoredTexts, NoticeExpandsToItsSource) {
  const auto lines = assetLines("dos_notice.txt");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(std::string(expandMessage(stored::dosTooOldNotice).view()), lines[0]);
}

TEST(StoredTexts, TitleLinesUnscrambleToTheirSourceAndFitTheirRows) {
  const auto lines = assetLines("title.txt");
  ASSERT_EQ(lines.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // Without the marker 254 in front, the toggle would scramble the line instead of restoring it.
    EXPECT_EQ(static_cast<std::uint8_t>(stored::titleLines[static_cast<std::size_t>(i)][0]), 254);
    const std::string plain = test::plainTitleLine(i);
    EXPECT_EQ(plain, lines[static_cast<std::size_t>(i)]);
    EXPECT_LE(plain.size(), i == 0 ? 80u : 78u);
  }
}

// The stored rows expand as the program expands them (screen/title_screen)
// and are packed: together far smaller than the 4000 bytes they stand for.
TEST(StoredTexts, PictureRowsArePackedCountedTextsOfEightyCellsEach) {
  std::string_view rows = stored::screenRows;
  for (int row = 1; row <= 25; ++row) {
    ASSERT_FALSE(rows.empty()) << "row " << row;
    const std::size_t length = static_cast<std::uint8_t>(rows[0]);
    // The count byte does not count itself, so a row takes 1 + length bytes. A length equal to
    // what is left would already run past the end, and remove_prefix below must not go beyond it.
    ASSERT_LT(length, rows.size()) << "row " << row;
    // A cell is a character and its attribute, so 80 cells make 160 bytes.
    EXPECT_EQ(expandMessage(rows.substr(1, length)).size(), 160u) << "row " << row;
    rows.remove_prefix(1 + length);
  }
  EXPECT_TRUE(rows.empty()) << "bytes after the 25 rows";
  EXPECT_LT(stored::screenRows.size(), 1500u);
  // Each legend is pairs: a stand-in or letter (7-bit), then its byte.
  for (const std::string_view legend : {stored::pictureGlyphs, stored::pictureColours}) {
    ASSERT_EQ(legend.size() % 2, 0u);
    for (std::size_t k = 0; k < legend.size(); k += 2) {
      // The keys stay below 126 because a tilde in a row would be taken for a run escape when the
      // row is expanded.
      EXPECT_GT(legend[k], 32);
      EXPECT_LT(legend[k], 126);
    }
  }
}

TEST(StoredTexts, PictureLeavesTheValueCellsFree) {
  const auto picture = test::screenPicture();
  // Turns a one-based row and column into the even offset of the character byte; the attribute
  // follows it. Row 16, column 32 is (15 * 80 + 31) * 2 = 2462.
  auto character = [&](int row, int column) {
    return picture[static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2)];
  };
  struct Cells {
    int row, column, width;
  };
  for (const Cells c :
       {Cells{16, 32, 1}, Cells{16, 57, 4}, Cells{17, 50, 3}, Cells{18, 57, 2}, Cells{19, 56, 4},
        Cells{21, 27, 1}, Cells{21, 53, 1}, Cells{22, 20, 1}, Cells{22, 61, 1}, Cells{22, 47, 5},
        Cells{23, 18, 1}, Cells{23, 62, 1}, Cells{23, 48, 7}}) {
    for (int col = c.column; col < c.column + c.width; ++col) {
      EXPECT_EQ(character(c.row, col), ' ') << "row " << c.row << " column " << col;
    }
  }
  // The port value follows a label ending in "COM".
  EXPECT_EQ(character(16, 29), 'C');
  EXPECT_EQ(character(16, 31), 'M');
}

}  // namespace
}  // namespace ringsift
