// Whole runs on the simulated PC: what the main screen shows while the line
// is watched.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "platform/sim/machine.h"
#include "support/sim_support.h"

namespace ringsift {
namespace {

using sim::Machine;
using sim::RunResult;
using sim::seconds;
using sim::Time;

constexpr Time kSettle = 596'591;  // 0.5 s of timer periods

// During the watch the main screen shows the picture with the title lines
// over it (how it gets there, mode by mode, is tests/screen's), and a
// second run of the same machine shows the same titles: the stored lines
// are restored in a copy, not in place.
TEST(MainScreen, ShowsThePictureAndTitleLinesInEveryRun) {
  Machine m;
  m.snapshotAt(seconds(1));
  m.pressKey(seconds(2));
  const std::vector<std::uint8_t> image = test::screenPicture();
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(m.run().status, 1);
    const sim::Snapshot* snap = test::snapshotAt(m, seconds(1));
    ASSERT_NE(snap, nullptr);
    const sim::Screen& s = snap->screen;
    for (int line = 0; line < 3; ++line) {
      const std::string title = test::plainTitleLine(line);
      const int start = 40 - static_cast<int>(title.size()) / 2;
      EXPECT_EQ(s.text(line + 1, start, static_cast<int>(title.size())), title) << "run " << run;
    }
    // Rows no value is written to show the picture byte for byte.
    for (int row : {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 24, 25}) {
      for (std::size_t i = (row - 1) * 160; i < static_cast<std::size_t>(row) * 160; ++i) {
        ASSERT_EQ(s.bytes[i], image[i]) << "run " << run << " row " << row << " byte " << i % 160;
      }
    }
  }
}

// The console takes over the attribute DOS used in column 1 of the cursor's
// row; the screen is cleared in it and every value is written in it.
TEST(StatusScreen, ValuesAndClearingUseTheColoursDosWasUsing) {
  Machine m;
  m.initialScreen.setAttribute(0x1E);
  m.initialScreen.clear();
  m.initialScreen.setAttribute(0x4F);
  m.initialScreen.setCursor({10, 20});
  m.initialScreen.write("    ");  // the cell under the cursor is in another colour
  m.initialScreen.setCursor({10, 20});
  m.snapshotAt(seconds(1));
  m.pressKey(seconds(2));
  const RunResult r = m.run();
  ASSERT_EQ(r.status, 1);
  const sim::Snapshot* snap = test::snapshotAt(m, seconds(1));
  ASSERT_NE(snap, nullptr);
  const sim::Screen& s = snap->screen;
  // The settings stand in their cells during the watch (what each option
  // shows there is tests/control's), in the colours DOS used.
  const std::tuple<int, int, std::string> cells[] = {
      {16, 32, "1"}, {16, 57, "2400"}, {17, 50, "8N1"}, {18, 57, "10"}, {19, 56, "48"}};
  for (const auto& [row, column, text] : cells) {
    EXPECT_EQ(s.text(row, column, static_cast<int>(text.size())), text) << row << "," << column;
    EXPECT_EQ(s.attributeAt(row, column), 0x1E) << row << "," << column;
  }
  EXPECT_EQ(s.attributeAt(21, 27), 0x1E) << "the Watch mark";
  const sim::Screen end = m.screen();
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(end.attributeAt(row, column), 0x1E) << row << "," << column;
    }
  }
}

struct CountdownCase {
  std::string tail;
  std::vector<double> rings;
  double at;  // seconds after the last ring has been read
  int row;
  int column;
  std::string form;  // '#' stands for a digit
  double value;
  double tolerance;  // 0 when the value is exact; a tick and rounding otherwise
};

bool hasForm(std::string_view text, std::string_view form) {
  if (text.size() != form.size()) return false;
  for (std::size_t i = 0; i < form.size(); ++i) {
    const bool ok = form[i] == '#' ? text[i] >= '0' && text[i] <= '9' : text[i] == form[i];
    if (!ok) return false;
  }
  return true;
}

void PrintTo(const CountdownCase& c, std::ostream* os) {
  *os << '"' << c.tail << "\" " << c.at << " s in: " << c.value;
}

class Countdown : public ::testing::TestWithParam<CountdownCase> {};

// Each countdown starts from its full length right when its phase begins;
// values of 100 and more take the overflow form.
TEST_P(Countdown, ShowsTheTimeLeftInItsPicture) {
  const CountdownCase& c = GetParam();
  Machine m;
  m.commandTail = c.tail;
  for (double ring : c.rings) m.modemSends(seconds(ring), "RING\r\n");
  const Time at = seconds(c.rings.back()) + kSettle + seconds(c.at);
  m.snapshotAt(at);
  m.limit = at + seconds(1);  // the snapshot is all this needs
  m.run();
  const sim::Snapshot* snap = test::snapshotAt(m, at);
  ASSERT_NE(snap, nullptr);
  const std::string shown = snap->screen.text(c.row, c.column, static_cast<int>(c.form.size()));
  ASSERT_TRUE(hasForm(shown, c.form)) << "\"" << shown << "\" for " << c.form;
  const double value = std::stod(shown[0] == '%' ? shown.substr(1) : shown);
  EXPECT_NEAR(value, c.value, c.tolerance + 1e-9) << shown;
}

INSTANTIATE_TEST_SUITE_P(
    Fields, Countdown,
    ::testing::Values(CountdownCase{"", {2}, 0, 22, 47, "##.##", 10, 0},
                      CountdownCase{"R:6", {2}, 0, 22, 47, " #.##", 6, 0},
                      CountdownCase{"R:30", {2}, 0, 22, 47, "##.##", 30, 0},
                      CountdownCase{"", {2}, 3.5, 22, 47, " #.##", 6.5, 0.06},
                      CountdownCase{"", {2, 8}, 0, 23, 48, "##.##", 48, 0},
                      CountdownCase{"W:120", {2, 8}, 0, 23, 48, "%###.##", 120, 0},
                      CountdownCase{"W:120", {2, 8}, 19.5, 23, 48, "%###.##", 100.5, 0.06},
                      // Below 100 the field is five columns again: the two columns the
                      // overflow form took are blank, so no stale digits read as part of it.
                      CountdownCase{"W:120", {2, 8}, 20.5, 23, 48, "##.##  ", 99.5, 0.06}),
    [](const auto& p) { return test::caseName(p.index, p.param.tail); });

}  // namespace
}  // namespace ringsift
