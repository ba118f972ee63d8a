// Whole runs on the simulated PC that end in the console phase: the help,
// the examination of the program file, a DOS too old.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/machine.h"
#include "screen/message_text.h"
#include "screen/stored_texts.h"
#include "support/sim_support.h"

namespace ringsift {
namespace {

using sim::Machine;
using sim::seconds;

// Screen rows come back padded with blanks to the full width, so the trailing ones are dropped
// before comparing. A row of nothing but blanks gives an empty string, which the tests below use
// to show that nothing was printed there.
std::string trimmedRow(const sim::Screen& screen, int row) {
  std::string text = screen.text(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Builds the help as it should stand on the screen, one entry per row. Two rows are not among the
// stored lines: an empty one after index 5 and "ex:" before index 16. With 18 stored lines that
// makes 20 entries, the empty one at index 6 (row 7) and "ex:" at index 17 (row 18).
std::vector<std::string> expectedHelp() {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < stored::helpLines.size(); ++i) {
    if (i == 16) lines.emplace_back("ex:");
    lines.emplace_back(expandMessage(stored::helpLines[i]).view());
    if (i == 5) lines.emplace_back("");
  }
  // Trailing blanks go here too, because the rows are compared through trimmedRow, which has none.
  for (std::string& line : lines) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
  }
  return lines;
}

TEST(Help, FirstWordInAnyCaseShowsTheTwentyLines) {
  const std::vector<std::string> help = expectedHelp();
  // Must stop the test on failure: the loop below indexes help up to 19.
  ASSERT_EQ(help.size(), 20u);
  // B:1E5 would end a run with an overflow fault if it were read as an option, so status 0 for
  // that tail shows that the request is acted on first. No key is pressed, as the help ends the
  // run by itself.
  for (std::string_view tail :
       {"H", "help", "Help", "h", "/H", "-h", "  HELP C:2 B:1E5", "/?", "  /? C:2", "/?E"}) {
    Machine m;
    m.commandTail = tail;
    const sim::RunResult r = m.run();
    EXPECT_EQ(r.status, 0) << tail;
    const sim::Screen s = m.screen();
    for (int i = 0; i < 20; ++i) EXPECT_EQ(trimmedRow(s, i + 1), help[i]) << tail << " line " << i;
    EXPECT_EQ(s.cursor.row, 21) << tail;
    EXPECT_EQ(s.cursor.column, 1) << tail;
    EXPECT_TRUE(m.portOpenings().empty()) << tail;
  }
}

TEST(Help, OnlyTheWholeFirstWordIsARequest) {
  // None of these is a request: the run goes on to the watch, a key ends it.
  for (std::string_view tail :
       {"C:2 H", "HELP:1", "HELPME", "HE", "EX", "C:2 E", "?", "C:2 /?", "//?"}) {
    Machine m;
    m.commandTail = tail;
    m.pressKey(seconds(1));
    const sim::RunResult r = m.run();
    EXPECT_EQ(r.status, 1) << tail;
    // An opened port proves that the run got past the console phase; the help and examination runs
    // open none.
    EXPECT_EQ(m.portOpenings().size(), 1u) << tail;
  }
}

// The help lines follow the DOS prompt in the colours DOS used, scrolling
// the screen up; nothing is cleared.
TEST(HelpRun, PrintedBelowThePromptScrollsInTheConsoleColours) {
  // A reference run from an untouched screen, whose rows 1 to 20 hold the help. The second run is
  // compared with it row by row.
  Machine top;
  top.commandTail = "HELP";
  ASSERT_EQ(top.run().status, 0);

  Machine m;
  m.commandTail = "HELP";
  // The attribute is set before clearing so that every cell starts in it, including those that
  // scrolling moves.
  m.initialScreen.setAttribute(0x1E);
  m.initialScreen.clear();
  for (int row = 1; row <= 24; ++row) {
    m.initialScreen.setCursor({row, 1});
    m.initialScreen.write(row == 24 ? "C>ringsift HELP" : "earlier output " + std::to_string(row));
  }
  m.initialScreen.setCursor({25, 1});
  const sim::RunResult r = m.run();
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0);
  const sim::Screen s = m.screen();
  EXPECT_EQ(s.text(4, 1, 15), "C>ringsift HELP");  // scrolled up by the 20 help lines
  for (int line = 1; line <= 20; ++line) {
    EXPECT_EQ(s.text(4 + line), top.screen().text(line)) << "help line " << line;
    for (int column = 1; column <= 80; ++column) ASSERT_EQ(s.attributeAt(4 + line, column), 0x1E);
  }
  EXPECT_EQ(s.text(25), std::string(80, ' '));
  EXPECT_EQ(s.cursor.row, 25);
  EXPECT_EQ(s.cursor.column, 1);
  EXPECT_TRUE(m.portOpenings().empty());
  EXPECT_EQ(m.videoModeQueries(), 0u);  // no main screen
}

// The examination reads the program file: one line saying whether the file
// is as built, and its status.
TEST(Examine, ReportsPassedOrFailedWithItsStatus) {
  // Both words are checked, one present and the other absent, so a line that named both outcomes
  // would fail.
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    int status;
    const char* word;
    const char* otherWord;
  };
  const std::vector<std::uint8_t> intact = test::programFileWithChecksum(3000);
  std::vector<std::uint8_t> changedBefore = intact;
  changedBefore[100] ^= 0x01;  // before the checksum record (it stands at 1500)
  std::vector<std::uint8_t> changedAfter = intact;
  // One flipped bit on either side of the record must be noticed, so a check that stopped at the
  // record would fail here.
  changedAfter[2500] ^= 0x01;
  const Case cases[] = {
      {"intact", intact, 0, "passed", "failed"},
      {"changed before the record", changedBefore, 2, "failed", "passed"},
      {"changed after the record", changedAfter, 2, "failed", "passed"},
      {"no record", std::vector<std::uint8_t>(500, 0x90), 2, "failed", "passed"},
      {"unreadable", {}, 2, "failed", "passed"},
  };
  for (const Case& c : cases) {
    for (std::string_view tail : {"E", "examine"}) {
      Machine m;
      m.commandTail = tail;
      m.programFile = c.file;
      const sim::RunResult r = m.run();
      EXPECT_EQ(r.status, c.status) << c.name;
      const sim::Screen s = m.screen();
      EXPECT_NE(s.text(1).find(c.word), std::string::npos) << c.name << ": " << s.text(1);
      EXPECT_EQ(s.text(1).find(c.otherWord), std::string::npos) << c.name << ": " << s.text(1);
      EXPECT_EQ(trimmedRow(s, 2), "") << c.name;
      EXPECT_EQ(s.cursor.row, 2) << c.name;
      EXPECT_TRUE(m.portOpenings().empty()) << c.name;
    }
  }
}

TEST(DosVersion, OlderThanThreeShowsTheNoticeFirst) {
  const std::string notice(expandMessage(stored::dosTooOldNotice).view());
  // HELP and E end with status 0 on a newer DOS with an intact file; here they must give the
  // notice and status 2, so the version is tested before the tail is acted on.
  for (std::string_view tail : {"", "HELP", "E"}) {
    Machine m;
    m.dosVersion = 2;
    m.commandTail = tail;
    const sim::RunResult r = m.run();
    EXPECT_EQ(r.status, 2) << tail;
    const sim::Screen s = m.screen();
    // The notice is cut after its last character that is not a blank, to match trimmedRow. For a
    // notice of blanks only, npos + 1 wraps to 0 and the result is empty.
    EXPECT_EQ(trimmedRow(s, 1), notice.substr(0, notice.find_last_not_of(' ') + 1)) << tail;
    EXPECT_EQ(s.cursor.row, 2) << tail;
    EXPECT_EQ(trimmedRow(s, 2), "") << tail;
  }
}

}  // namespace
}  // namespace ringsift
