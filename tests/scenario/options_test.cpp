// Whole runs on the simulated PC: the command tail as it reaches the serial
// line and the modem.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/machine.h"
#include "support/sim_support.h"

namespace ringsift {
namespace {

using sim::Machine;
using sim::seconds;

struct LineCase {
  std::string tail;
  std::string deviceString;
  std::uint8_t biosParameter;
  std::string sent;  // init string and terminator, then answer string and terminator
};

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << '"' << c.tail << '"';
}

class OptionsOnTheLine : public ::testing::TestWithParam<LineCase> {};

// A key ends each run at once; what matters is how the port was opened and
// what the modem was sent.
TEST_P(OptionsOnTheLine, TailSetsThePortAndTheModemTexts) {
  const LineCase& c = GetParam();
  Machine m;
  m.commandTail = c.tail;
  m.pressKey(seconds(1));
  const sim::RunResult r = m.run();
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 1);
  ASSERT_EQ(m.portOpenings().size(), 1u);
  const sim::PortOpening& open = m.portOpenings()[0];
  EXPECT_EQ(open.deviceString, c.deviceString);
  EXPECT_EQ(open.biosPortIndex, c.deviceString[3] == '2' ? 1 : 0);
  EXPECT_EQ(open.biosParameter, c.biosParameter);
  EXPECT_EQ(m.sentText(), c.sent);
}

const std::string kDefaultTexts = "ATS0=0 X3 V1\rATS0=1\r";

INSTANTIATE_TEST_SUITE_P(
    Tails, OptionsOnTheLine,
    ::testing::Values(
        LineCase{"", "COM1:2400,N,8,1,CS,DS,CD", 0xA3, kDefaultTexts},
        LineCase{"   ", "COM1:2400,N,8,1,CS,DS,CD", 0xA3, kDefaultTexts},
        LineCase{"C:2 B:300 D:7 P:2", "COM2: 300,E,7,1,CS,DS,CD", 0x5A, kDefaultTexts},
        LineCase{"B:4800 P:1", "COM1:4800,O,8,1,CS,DS,CD", 0xCB, kDefaultTexts},
        // Commas, slashes and semicolons separate; case does not matter.
        LineCase{"c:2,b:1200", "COM2:1200,N,8,1,CS,DS,CD", 0x83, kDefaultTexts},
        LineCase{"/C:2/B:1200", "COM2:1200,N,8,1,CS,DS,CD", 0x83, kDefaultTexts},
        LineCase{"C:2;B:1200", "COM2:1200,N,8,1,CS,DS,CD", 0x83, kDefaultTexts},
        LineCase{"(C:2)", "COM2:2400,N,8,1,CS,DS,CD", 0xA3, kDefaultTexts},
        LineCase{"BAUD:1200 COM:2", "COM2:1200,N,8,1,CS,DS,CD", 0x83, kDefaultTexts},
        LineCase{"C:2 H", "COM2:2400,N,8,1,CS,DS,CD", 0xA3, kDefaultTexts},
        // Values are rounded half to even and may be written in another base.
        LineCase{"C:1.5 B:1199.6", "COM2:1200,N,8,1,CS,DS,CD", 0x83, kDefaultTexts},
        LineCase{"C:2.5 B:&H12C0", "COM2:4800,N,8,1,CS,DS,CD", 0xC3, kDefaultTexts},
        // Values outside their sets, and words that are no options, change nothing.
        LineCase{"C:3 B:600 D:6 P:3 R:5 R:31 W:9 W:121 L:256 C2 C: X:1", "COM1:2400,N,8,1,CS,DS,CD",
                 0xA3, kDefaultTexts},
        LineCase{"C:2 C:1", "COM1:2400,N,8,1,CS,DS,CD", 0xA3, kDefaultTexts},
        LineCase{"C:2 C:3", "COM2:2400,N,8,1,CS,DS,CD", 0xA3, kDefaultTexts},
        LineCase{"P:2 P:E", "COM1:2400,N,8,1,CS,DS,CD", 0xA3, kDefaultTexts},
        LineCase{"P:2 P:-1", "COM1:2400,E,8,1,CS,DS,CD", 0xBB, kDefaultTexts},
        // A tab does not end a word: D:7<tab>P:1 is one option D with value 7.
        LineCase{"D:7\tP:1", "COM1:2400,N,7,1,CS,DS,CD", 0xA2, kDefaultTexts},
        // The modem texts: upper-cased, cut at a word end, any terminator.
        LineCase{"A:ata L:10", "COM1:2400,N,8,1,CS,DS,CD", 0xA3, "ATS0=0 X3 V1\nATA\n"},
        LineCase{"A:ATS0=1", "COM1:2400,N,8,1,CS,DS,CD", 0xA3, "ATS0=0 X3 V1\rATS0\r"},
        LineCase{"N:at&f L:0", "COM1:2400,N,8,1,CS,DS,CD", 0xA3, std::string("AT&F\0ATS0=1\0", 12)},
        LineCase{"  c:2 b:1200 d:7 p:1 n:atz l:10", "COM2:1200,O,7,1,CS,DS,CD", 0x8A,
                 "ATZ\nATS0=1\n"},
        // Not an option letter: the number is never read, so no overflow.
        LineCase{"X:1E5", "COM1:2400,N,8,1,CS,DS,CD", 0xA3, kDefaultTexts}),
    [](const auto& p) { return test::caseName(p.index, p.param.tail); });

}  // namespace
}  // namespace ringsift

namespace ringsift {
namespace {

// Nothing of one run's options is left for the next, in a process that runs
// the program again (the simulated PC).
TEST(Options, EachRunStartsFromTheDefaults) {
  using sim::Machine;
  using sim::seconds;
  {
    Machine m;
    m.commandTail = "C:2 B:300 W:120";
    m.pressKey(seconds(1));
    EXPECT_EQ(m.run().status, 1);
  }
  Machine m;
  m.pressKey(seconds(1));
  EXPECT_EQ(m.run().status, 1);
  ASSERT_EQ(m.portOpenings().size(), 1u);
  EXPECT_EQ(m.portOpenings()[0].deviceString, "COM1:2400,N,8,1,CS,DS,CD");
  EXPECT_EQ(m.sentText().substr(0, 13), "ATS0=0 X3 V1\r");
}

// Every word that sets nothing is told to the journal as typed, in order;
// the words that set an option are not.
TEST(IgnoredWords, ReachTheJournalAsTyped) {
  sim::Machine m;
  m.commandTail = "c:2 baud:9600 X R:5 k:ring W:200 P: N:at";
  m.pressKey(sim::seconds(1));
  ASSERT_EQ(m.run().status, 1);
  std::vector<std::string> ignored;
  for (const sim::JournalEntry& e : m.journal()) {
    if (e.event.rfind("ignored ", 0) == 0) ignored.push_back(e.event.substr(8));
  }
  EXPECT_EQ(ignored, (std::vector<std::string>{"baud:9600", "X", "R:5", "W:200", "P:"}));
}

}  // namespace
}  // namespace ringsift

namespace ringsift {
namespace {

// Words given whole, outside the tail (Linux's --init and --answer): the N:
// and A: options with blanks and "=" kept, applied after the tail's words,
// with a word's capacity, upper case and faults.
TEST(Options, WholeWordsSetTheModemTextsInFull) {
  using sim::Machine;
  using sim::seconds;
  struct Case {
    std::string tail;
    std::vector<std::string> whole;
    std::uint8_t status;
    std::string sent;    // the modem texts, for a run that gets to the line
    std::string report;  // row 2 of the screen, for a run that ends with a fault
  };
  const std::string longest(125, 'X');  // "N:" and 125 bytes: the 127 of a word
  const std::vector<Case> cases{
      {"", {"N:ATS0=0 X3 V1 +VCID=1"}, 1, "ATS0=0 X3 V1 +VCID=1\rATS0=1\r", ""},
      {"", {"N:at#cid=1", "A:ats0=1 s7=60"}, 1, "AT#CID=1\rATS0=1 S7=60\r", ""},
      {"N:ATZ A:ATA", {"N:ATS0=0 &D2"}, 1, "ATS0=0 &D2\rATA\r", ""},
      {"", {"N: "}, 1, "ATS0=0 X3 V1\rATS0=1\r", ""},  // a single blank, as for N:
      {"", {"N:" + longest}, 1, longest + "\rATS0=1\r", ""},
      {"", {"N:" + longest + "X"}, 2, "", "Error 15  at pgm-ctr: 101 "},
      {"", {"A:1E5 X"}, 2, "", "Error 6  at pgm-ctr: 201 "},  // read as a number first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.whole.front());
    Machine m;
    m.commandTail = c.tail;
    m.wholeOptionWords = c.whole;
    m.pressKey(seconds(1));
    const sim::RunResult r = m.run();
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(m.sentText(), c.sent);
    if (!c.report.empty()) {
      EXPECT_EQ(m.screen().text(2, 1, static_cast<int>(c.report.size())), c.report);
    }
  }
}

}  // namespace
}  // namespace ringsift
