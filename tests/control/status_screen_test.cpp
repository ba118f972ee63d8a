/*
 * Checks where the settings appear on the status screen and that nothing else is written. Each
 * test runs the whole chain from tail to showSettings inside a fresh simulated machine, then reads
 * the finished screen cell by cell. The machine starts blank, so any text outside the expected
 * cells must have come from the call under test.
 */
#include "control/status_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "control/command_words.h"
#include "control/options.h"
#include "platform/sim/machine.h"

namespace ringsift {
namespace {

std::string trimmedRow(const sim::Screen& screen, int row) {
  std::string text = screen.text(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

struct SettingsCells {
  std::string port, speed, format, ringWindow, holdOff;
};

SettingsCells showSettingsFor(sim::Machine& m, std::string_view tail) {
  // showSettings takes no arguments and draws the shared settings, so the defaults and options
  // have to be in place before it runs.
  const sim::RunResult r = m.runFunction([tail] {
    commandTail().assign(tail);
    splitCommandTail();
    setDefaults();
    applyOptions(commandWords());
    showSettings();
  });
  EXPECT_TRUE(r.returned) << tail;
  const sim::Screen s = m.screen();
  // Arguments are row, first column and width, with rows and columns counted from 1.
  return {s.text(16, 32, 1), s.text(16, 57, 4), s.text(17, 50, 3), s.text(18, 57, 2),
          s.text(19, 56, 4)};
}

TEST(ShowSettings, ValuesStandInTheirCells) {
  struct Case {
    std::string_view tail;
    SettingsCells expected;
  };
  // The last case joins both extremes: two values padded on the left and a hold-off too wide for
  // its two places, which must not disturb one another.
  const Case cases[] = {
      {"", {"1", "2400", "8N1", "10", "48  "}},
      {"C:2 D:7 P:2", {"2", "2400", "7E1", "10", "48  "}},
      {"B:300 R:6 P:1", {"1", " 300", "8O1", " 6", "48  "}},
      {"W:120 R:30", {"1", "2400", "8N1", "30", "%120"}},
      {"W:10 B:4800", {"1", "4800", "8N1", "10", "10  "}},
      {"W:120 B:300 R:6", {"1", " 300", "8N1", " 6", "%120"}},
  };
  for (const Case& c : cases) {
    sim::Machine m;
    const SettingsCells got = showSettingsFor(m, c.tail);
    EXPECT_EQ(got.port, c.expected.port) << c.tail;
    EXPECT_EQ(got.speed, c.expected.speed) << c.tail;
    EXPECT_EQ(got.format, c.expected.format) << c.tail;
    EXPECT_EQ(got.ringWindow, c.expected.ringWindow) << c.tail;
    EXPECT_EQ(got.holdOff, c.expected.holdOff) << c.tail;
  }
}

TEST(ShowSettings, LeavesCursorAtRowTwentyAndTouchesNothingElse) {
  sim::Machine m;
  showSettingsFor(m, "");
  const sim::Screen s = m.screen();
  EXPECT_EQ(s.cursor.row, 20);
  EXPECT_EQ(s.cursor.column, 1);
  // On a blank screen only the five values are written.
  EXPECT_EQ(trimmedRow(s, 16), std::string(31, ' ') + "1" + std::string(24, ' ') + "2400");
  // 49 blanks before the text put it at column 50, the cell read above. The rows are compared
  // whole, so a stray character to the left would fail as well.
  EXPECT_EQ(trimmedRow(s, 17), std::string(49, ' ') + "8N1");
  EXPECT_EQ(trimmedRow(s, 18), std::string(56, ' ') + "10");
  // The blanks after 48 are trimmed, so this row ends at the digits.
  EXPECT_EQ(trimmedRow(s, 19), std::string(55, ' ') + "48");
  for (int row = 1; row <= 25; ++row) {
    // Row 20 is among the rows that must stay empty: the cursor is left there, but nothing is
    // written.
    if (row < 16 || row > 19) {
      EXPECT_EQ(trimmedRow(s, row), "") << "row " << row;
    }
  }
}

}  // namespace
}  // namespace ringsift
