#include "platform/common/cell_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace ringsift::platform {
namespace {

std::string rowText(const CellScreen& s, int row) {
  std::string out;
  for (int column = 1; column <= CellScreen::kColumns; ++column) {
    out.push_back(static_cast<char>(s.cellAt({row, column}).character));
  }
  return out;
}

TEST(CellScreen, WriteWrapsPastColumn80AndScrollsPastTheLastRow) {
  CellScreen s;
  s.setAttribute(0x1F);
  s.clear();
  s.setCursor({1, 1});
  s.write("top");
  s.setCursor({25, 79});
  s.setAttribute(0x4E);
  s.write("abc");  // a, b in row 25; the wrap scrolls; c in the new row 25
  EXPECT_EQ(s.cellAt({24, 79}).character, 'a');
  EXPECT_EQ(s.cellAt({24, 80}).character, 'b');
  EXPECT_EQ(s.cellAt({24, 80}).attribute, 0x4E);
  EXPECT_EQ(s.cellAt({25, 1}).character, 'c');
  EXPECT_EQ(s.cellAt({25, 2}).character, ' ');
  EXPECT_EQ(s.cellAt({25, 2}).attribute, 0x4E);    // the new row is blank in the console attribute
  EXPECT_EQ(rowText(s, 1), std::string(80, ' '));  // "top" scrolled away
  EXPECT_EQ(s.cursor().row, 25);
  EXPECT_EQ(s.cursor().column, 2);
}

TEST(CellScreen, NewLineGoesToColumn1AndScrollsOnlyAtTheBottom) {
  CellScreen s;
  s.clear();
  s.setCursor({3, 40});
  s.newLine();
  EXPECT_EQ(s.cursor().row, 4);
  EXPECT_EQ(s.cursor().column, 1);
  s.write("x");
  s.setCursor({25, 10});
  s.newLine();
  EXPECT_EQ(s.cursor().row, 25);
  EXPECT_EQ(s.cursor().column, 1);
  EXPECT_EQ(s.cellAt({3, 1}).character, 'x');
}

TEST(CellScreen, TeletypeCharacterKeepsTheCellAttributeAndObeysControls) {
  CellScreen s;
  s.setAttribute(0x07);
  s.clear();
  s.store(((5 - 1) * 80 + (3 - 1)) * 2 + 1, 0x5C);  // cell 5,3 carries attribute 5Ch
  s.setCursor({5, 3});
  s.writeCharacter(' ');
  EXPECT_EQ(s.cellAt({5, 3}).attribute, 0x5C);
  EXPECT_EQ(s.cursor().column, 4);
  for (std::uint8_t c : {std::uint8_t{'\b'}, std::uint8_t{'Q'}, std::uint8_t{'\r'}}) {
    s.writeCharacter(c);
  }
  EXPECT_EQ(s.cellAt({5, 3}).character, 'Q');
  EXPECT_EQ(s.cursor().column, 1);
  s.writeCharacter('\n');
  EXPECT_EQ(s.cursor().row, 6);
  EXPECT_EQ(s.cursor().column, 1);
}

TEST(CellScreen, StoresBeyondTheScreenAndPlacesOffItAreIgnored) {
  CellScreen s;
  s.clear();
  const auto before = s.bytes();
  s.store(CellScreen::kBytes, 'Z');
  s.setCursor({0, 5});
  s.setCursor({10, 81});
  EXPECT_EQ(s.bytes(), before);
  EXPECT_EQ(s.cursor().row, 1);
  EXPECT_EQ(s.cursor().column, 1);
  s.store(CellScreen::kBytes - 2, 'Z');
  EXPECT_EQ(s.cellAt({25, 80}).character, 'Z');
}

}  // namespace
// A painter is told which bytes changed value, so that a countdown written
// again with the same text costs it nothing.
TEST(CellScreen, ChangesAreTheBytesThatTookANewValue) {
  CellScreen s;
  EXPECT_FALSE(s.takeChanges().empty());  // a new screen: all of it
  EXPECT_TRUE(s.takeChanges().empty());
  s.clear();
  s.setCursor({22, 47});
  s.write(" ");  // the blank it held
  EXPECT_TRUE(s.takeChanges().empty());
  s.setCursor({22, 47});
  s.write(" 9.95");
  const CellScreen::Span written = s.takeChanges();
  EXPECT_EQ(written.first, (21u * 80 + 47) * 2);    // the 9, column 48
  EXPECT_EQ(written.end, (21u * 80 + 50) * 2 + 1);  // the 5, column 51
  s.setCursor({22, 47});
  s.write(" 9.95");
  EXPECT_TRUE(s.takeChanges().empty());
  s.setAttribute(0x70);
  s.setCursor({1, 1});
  s.write(" ");  // a new attribute only
  EXPECT_EQ(s.takeChanges().first, 1u);
  s.store(3999, 0x1E);
  EXPECT_EQ(s.takeChanges().end, 4000u);
  s.setCursor({25, 1});
  s.newLine();  // the scroll moves every row
  const CellScreen::Span scrolled = s.takeChanges();
  EXPECT_LT(scrolled.first, 160u);
  EXPECT_EQ(scrolled.end, 4000u);
}

}  // namespace ringsift::platform
