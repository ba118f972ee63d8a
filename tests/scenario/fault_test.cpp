// Whole runs on the simulated PC that end in a fault.
#include <gtest/gtest.h>

#include <string>

#include "platform/sim/machine.h"
#include "support/sim_support.h"

namespace ringsift {
namespace {

using sim::Machine;
using sim::seconds;

struct FaultCase {
  std::string tail;
  bool com2Present;
  int number;
  std::uint32_t location;
  int row;  // the cursor stood in column 1 of the row above
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << '"' << c.tail << '"';
}

class FaultRun : public ::testing::TestWithParam<FaultCase> {};

// The report is one line in light grey on black, whatever the colours, on a
// line of its own, with the cursor left right after its last blank.
TEST_P(FaultRun, EndsWithTheReportLineAndStatus2) {
  const FaultCase& c = GetParam();
  Machine m;
  m.commandTail = c.tail;
  m.portPresent = {true, c.com2Present};
  m.initialScreen.setAttribute(0x1E);
  m.initialScreen.clear();
  m.pressKey(seconds(1));
  const sim::RunResult r = m.run();
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 2);
  const auto report = test::reportLineAtCursor(m.screen());
  ASSERT_TRUE(report) << '"' << m.screen().text(m.screen().cursor.row) << '"';
  EXPECT_EQ(report->number, c.number);
  EXPECT_EQ(report->location, c.location);
  EXPECT_EQ(report->row, c.row);
  EXPECT_TRUE(m.portOpenings().empty());
  EXPECT_TRUE(m.sentText().empty());
  EXPECT_FALSE(m.portOpen());
  EXPECT_EQ(m.keysRead(), 0u);
}

// A port the machine lacks is found once the settings are shown (the cursor
// on row 20); an option that overflows (for any letter, text options too)
// while the main screen is up, the cursor at its top; a tail too long for
// the program before anything.
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultRun,
    ::testing::Values(FaultCase{"C:2", false, 68, 302, 21}, FaultCase{"c:2", false, 68, 302, 21},
                      FaultCase{"B:1E5", true, 6, 201, 2}, FaultCase{"K:1E5", true, 6, 201, 2},
                      FaultCase{"C:2 A:&H10000", true, 6, 201, 2},
                      FaultCase{std::string(128, 'C'), true, 15, 101, 2}),
    [](const auto& p) { return test::caseName(p.index, p.param.tail.substr(0, 16)); });

// A line that fails during the watch is a fault like any other: reported,
// the port closed, status 2. The watch had hidden the cursor; the prompt
// that follows the report must not be left without one.
TEST(FaultRun, ALineThatFailsWhileWatchedEndsTheRunWithThePortClosed) {
  Machine m;
  m.lineFailsAt = seconds(5);
  m.modemSends(seconds(2), "RING\r\n");  // the window is open when the line fails
  const sim::RunResult r = m.run();
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 2);
  const auto report = test::reportLineAtCursor(m.screen());
  ASSERT_TRUE(report) << '"' << m.screen().text(m.screen().cursor.row) << '"';
  EXPECT_NE(report->number, 68);
  EXPECT_LE(r.endedAt, seconds(5) + sim::kPeriodsPerTick);
  EXPECT_FALSE(m.portOpen());
  EXPECT_EQ(m.sentText(), "ATS0=0 X3 V1\r");
  EXPECT_TRUE(m.screen().cursorVisible);
}

}  // namespace
}  // namespace ringsift

namespace ringsift {
namespace {

// A stop request from outside (Ctrl-C, Ctrl-Break, a signal) before the
// answer string has gone out is fault 72, and the modem is told nothing.
TEST(StopRequest, DuringTheWatchIsFault72WithoutTheAnswerString) {
  for (const double at : {1.0, 2.2 /* settle delay */, 5.0 /* ring window */}) {
    sim::Machine m;
    m.modemSends(sim::seconds(2), "RING\r\n");
    m.stopRequestAt = sim::seconds(at);
    const sim::RunResult r = m.run();
    ASSERT_FALSE(r.timedOut) << at;
    EXPECT_EQ(r.status, 2) << at;
    const auto report = test::reportLineAtCursor(m.screen());
    ASSERT_TRUE(report) << at;
    EXPECT_EQ(report->number, 72) << at;
    EXPECT_EQ(m.sentText(), "ATS0=0 X3 V1\r") << at;
    EXPECT_FALSE(m.portOpen()) << at;
  }
}

// Once the answer string has gone out the modem will answer the next call,
// so a stop then ends the run as the hand-over would, with its status.
TEST(StopRequest, AfterTheAnswerStringEndsWithTheOutcomesStatus) {
  struct Case {
    bool key;
    int status;
  };
  for (const Case c : {Case{false, 0}, Case{true, 1}}) {
    sim::Machine first;
    if (c.key)
      first.pressKey(sim::seconds(1));
    else
      first.modemSends(sim::seconds(2), "RING\r\n");
    first.run();
    const auto answered = test::sentAt(first, "ATS0=1");
    ASSERT_TRUE(answered);

    sim::Machine m;
    if (c.key)
      m.pressKey(sim::seconds(1));
    else
      m.modemSends(sim::seconds(2), "RING\r\n");
    m.stopRequestAt = *answered + sim::seconds(0.1);  // between the two tones
    const sim::RunResult r = m.run();
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(m.sentText(), "ATS0=0 X3 V1\rATS0=1\r");
    EXPECT_EQ(m.tones().size(), 1u);  // the second tone is not waited for
    EXPECT_FALSE(m.portOpen());
    EXPECT_FALSE(test::reportLineAtCursor(m.screen()));
    EXPECT_EQ(m.screen().text(1), std::string(80, ' '));
  }
}

}  // namespace
}  // namespace ringsift
