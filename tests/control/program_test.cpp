// Whole runs and the console-phase requests on the simulated PC.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "control/checksum.h"
#include "control/command_words.h"
#include "control/settings.h"
#include "control/status_screen.h"
#include "platform/sim/machine.h"
#include "screen/message_text.h"
#include "screen/stored_texts.h"

namespace ringsift {
namespace {

using sim::Machine;
using sim::seconds;

// The row of the screen that holds `text`, or 0.
int rowHolding(const sim::Screen& screen, const std::string& text) {
  // Rows count from 1, which leaves 0 free to mean that no row holds the text.
  for (int row = 1; row <= 25; ++row) {
    if (screen.text(row).find(text) != std::string::npos) return row;
  }
  return 0;
}

std::string trimmedRow(const sim::Screen& screen, int row) {
  std::string text = screen.text(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// ---- status screen -----------------------------------------------------

struct SettingsCells {
  std::string port, speed, format, ringWindow, holdOff;
};

// Sets up and draws inside the simulated machine, then picks the five values out of the screen by
// row, column and width. The widths are fixed, so padding is part of what is compared.
SettingsCells showSettingsFor(Machine& m, std::string_view tail) {
  const sim::RunResult r = m.runFunction([tail] {
    commandTail().assign(tail);
    splitCommandTail();
    setDefaults();
    applyOptions(commandWords());
    showSettings();
  });
  EXPECT_TRUE(r.returned) << tail;
  const sim::Screen s = m.screen();
  return {s.text(16, 32, 1), s.text(16, 57, 4), s.text(17, 50, 3), s.text(18, 57, 2),
          s.text(19, 56, 4)};
}

TEST(ShowSettings, ValuesStandInTheirCells) {
  struct Case {
    std::string_view tail;
    SettingsCells expected;
  };
  // Short numbers are padded on the left, as " 300" and " 6" show. The hold-off has two places: 48
  // leaves the two cells after it blank, while 120 does not fit and is shown with a leading
  // percent sign, which takes all four cells.
  const Case cases[] = {
      {"", {"1", "2400", "8N1", "10", "48  "}},
      {"C:2 D:7 P:2", {"2", "2400", "7E1", "10", "48  "}},
      {"B:300 R:6 P:1", {"1", " 300", "8O1", " 6", "48  "}},
      {"W:120 R:30", {"1", "2400", "8N1", "30", "%120"}},
      {"W:10 B:4800", {"1", "4800", "8N1", "10", "10  "}},
  };
  for (const Case& c : cases) {
    Machine m;
    const SettingsCells got = showSettingsFor(m, c.tail);
    EXPECT_EQ(got.port, c.expected.port) << c.tail;
    EXPECT_EQ(got.speed, c.expected.speed) << c.tail;
    EXPECT_EQ(got.format, c.expected.format) << c.tail;
    EXPECT_EQ(got.ringWindow, c.expected.ringWindow) << c.tail;
    EXPECT_EQ(got.holdOff, c.expected.holdOff) << c.tail;
  }
}

TEST(ShowSettings, LeavesCursorAtRowTwentyAndTouchesNothingElse) {
  Machine m;
  showSettingsFor(m, "");
  const sim::Screen s = m.screen();
  EXPECT_EQ(s.cursor.row, 20);
  EXPECT_EQ(s.cursor.column, 1);
  // On a blank screen only the five values are written.
  EXPECT_EQ(trimmedRow(s, 16), std::string(31, ' ') + "1" + std::string(24, ' ') + "2400");
  EXPECT_EQ(trimmedRow(s, 17), std::string(49, ' ') + "8N1");
  EXPECT_EQ(trimmedRow(s, 20), "");
}

// ---- requests ------------------------------------------------------------

std::vector<std::string> expectedHelp() {
  std::vector<std::string> lines;
  // Rebuilds the screen from the stored lines and two that are not stored: a blank after index 5
  // and "ex:" before index 16. They land on rows 7 and 18, and bring the total to 20.
  for (std::size_t i = 0; i < stored::helpLines.size(); ++i) {
    if (i == 16) lines.emplace_back("ex:");
    lines.emplace_back(expandMessage(stored::helpLines[i]).view());
    if (i == 5) lines.emplace_back("");
  }
  // Trailing blanks go here because trimmedRow drops them from the screen rows too; otherwise
  // padded lines would never match.
  for (std::string& line : lines) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
  }
  return lines;
}

TEST(Help, FirstWordInAnyCaseShowsTheTwentyLines) {
  const std::vector<std::string> help = expectedHelp();
  // Must stop the test on a mismatch, since the loop below indexes 20 entries.
  ASSERT_EQ(help.size(), 20u);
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
    // Help has to be answered before the serial port is touched, whatever options follow the word.
    EXPECT_TRUE(m.portOpenings().empty()) << tail;
  }
}

TEST(Help, OnlyTheWholeFirstWordIsARequest) {
  // None of these is a request: the run goes on to the watch, a key ends it.
  for (std::string_view tail :
       {"C:2 H", "HELP:1", "HELPME", "HE", "EX", "C:2 E", "?", "C:2 /?", "//?"}) {
    Machine m;
    m.commandTail = tail;
    // Without a key the watch would have nothing to end it. Status 1 then tells this ending from
    // help, which gives 0, and from a fault, which gives 2.
    m.pressKey(seconds(1));
    const sim::RunResult r = m.run();
    EXPECT_EQ(r.status, 1) << tail;
    EXPECT_EQ(m.portOpenings().size(), 1u) << tail;
  }
}

std::vector<std::uint8_t> programFileWithChecksum() {
  std::vector<std::uint8_t> file(3000);
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i * 7 + 3);
  const auto magic = checksumMagic();
  const std::size_t at = 1234;
  std::copy(magic.begin(), magic.end(), file.begin() + at);
  // The sum is taken over the whole file with the four value bytes at zero, so the value does not
  // depend on itself. Filling the field after summing would give a sum that does not match.
  std::fill_n(file.begin() + at + kChecksumMagicSize, 4, 0);
  const std::uint32_t sum = crc32Finish(crc32Update(crc32Start(), file));
  // The lowest byte goes first: a sum of 0x11223344 is stored as 44 33 22 11.
  for (int k = 0; k < 4; ++k) file[at + kChecksumMagicSize + k] = (sum >> (8 * k)) & 0xFF;
  return file;
}

TEST(Examine, ReportsPassedOrFailedWithItsStatus) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    int status;
    const char* word;
  };
  std::vector<std::uint8_t> changed = programFileWithChecksum();
  // Byte 2500 lies well past the record, which takes 1234 to 1245, so the record is still found
  // and only the sum is wrong.
  changed[2500] ^= 0x01;
  // The last two cases never get as far as comparing a sum, yet must end like a damaged file:
  // "failed" and status 2.
  const Case cases[] = {
      {"intact", programFileWithChecksum(), 0, "passed"},
      {"changed", changed, 2, "failed"},
      {"no record", std::vector<std::uint8_t>(500, 0x90), 2, "failed"},
      {"unreadable", {}, 2, "failed"},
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
      EXPECT_EQ(trimmedRow(s, 2), "") << c.name;
      EXPECT_EQ(s.cursor.row, 2) << c.name;
      EXPECT_TRUE(m.portOpenings().empty()) << c.name;
    }
  }
}

// The version is tested before any request is looked at, so HELP and E also end with the notice
// and status 2.
TEST(DosVersion, OlderThanThreeShowsTheNoticeFirst) {
  const std::string notice(expandMessage(stored::dosTooOldNotice).view());
  for (std::string_view tail : {"", "HELP", "E"}) {
    Machine m;
    m.dosVersion = 2;
    m.commandTail = tail;
    const sim::RunResult r = m.run();
    EXPECT_EQ(r.status, 2) << tail;
    const sim::Screen s = m.screen();
    EXPECT_EQ(trimmedRow(s, 1), notice.substr(0, notice.find_last_not_of(' ') + 1)) << tail;
    EXPECT_EQ(s.cursor.row, 2) << tail;
    EXPECT_EQ(trimmedRow(s, 2), "") << tail;
  }
}

// ---- whole runs ------------------------------------------------------------

TEST(Run, OptionOverflowEndsWithFaultSix) {
  // 1E5 is 100000 and &H10000 is 65536, both beyond 16 bits. The number is read for text options
  // too, so K: and A: fault although they would only use the text. The fault comes before the port
  // is opened.
  for (std::string_view tail : {"B:1E5", "K:1E5", "C:2 A:&H10000"}) {
    Machine m;
    m.commandTail = tail;
    const sim::RunResult r = m.run();
    EXPECT_EQ(r.status, 2) << tail;
    EXPECT_NE(rowHolding(m.screen(), "Error 6  at pgm-ctr: 201 "), 0) << tail;
    EXPECT_TRUE(m.portOpenings().empty()) << tail;
  }
  // Not an option letter: the number is never read, the run goes on.
  Machine m;
  m.commandTail = "X:1E5";
  m.pressKey(seconds(1));
  EXPECT_EQ(m.run().status, 1);
}

TEST(Run, OpensThePortFromTheOptionsAndSendsTheInitString) {
  Machine m;
  // Each option changes one part of the outcome: c:2 gives COM2, p:1 the O for parity, and l:10
  // the line feed that ends the init string. The lower-case atz is sent in capitals.
  m.commandTail = "  c:2 b:1200 d:7 p:1 n:atz l:10";
  m.pressKey(seconds(2));
  const sim::RunResult r = m.run();
  EXPECT_EQ(r.status, 1);
  ASSERT_EQ(m.portOpenings().size(), 1u);
  EXPECT_EQ(m.portOpenings()[0].deviceString, "COM2:1200,O,7,1,CS,DS,CD");
  EXPECT_EQ(m.sentText().substr(0, 4), "ATZ\n");
}

TEST(Run, EachRunStartsFromTheDefaults) {
  {
    Machine m;
    m.commandTail = "C:2 B:300 W:120";
    m.pressKey(seconds(1));
    EXPECT_EQ(m.run().status, 1);
  }
  // A second machine in the same process, with no tail: a value left from the first run would show
  // as COM2 or 300 in the device string.
  Machine m;
  m.pressKey(seconds(1));
  EXPECT_EQ(m.run().status, 1);
  ASSERT_EQ(m.portOpenings().size(), 1u);
  EXPECT_EQ(m.portOpenings()[0].deviceString, "COM1:2400,N,8,1,CS,DS,CD");
  // The 12 characters of the default init string and the carriage return after them.
  EXPECT_EQ(m.sentText().substr(0, 13), "ATS0=0 X3 V1\r");
}

TEST(Run, TailBeyond127BytesIsAFault) {
  Machine m;
  // One byte more than the 127 a tail may hold.
  m.commandTail = std::string(128, 'C');
  EXPECT_EQ(m.run().status, 2);
  EXPECT_NE(rowHolding(m.screen(), "Error 15  at pgm-ctr:"), 0);
}

}  // namespace
}  // namespace ringsift
