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
// so a stop then ends the run as the hand-over would, with its status: in
// the first tone (handed over at the end of the gap, so the second tone is
// never started), between the tones, and in the last tone (handed over while
// the end of the run waits for it, which must not end the run a second
// time).
TEST(StopRequest, AfterTheAnswerStringEndsWithTheOutcomesStatus) {
  struct Case {
    const char* when;
    bool key;
    double afterAnswer;  // seconds; a tone lasts one tick (0.055 s), the gap 0.2 s
    std::size_t tones;
    int status;
  };
  const Case cases[] = {
      {"first tone", false, 0.02, 1, 0},      {"between the tones", false, 0.1, 1, 0},
      {"last tone", false, 0.22, 2, 0},       {"first tone", true, 0.02, 1, 1},
      {"between the tones", true, 0.1, 1, 1}, {"last tone", true, 0.22, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.when) + (c.key ? ", a key" : ", a recognised call"));
    auto script = [&c](sim::Machine& m) {
      if (c.key)
        m.pressKey(sim::seconds(1));
      else
        m.modemSends(sim::seconds(2), "RING\r\n");
    };
    sim::Machine first;
    script(first);
    first.run();
    const auto answered = test::sentAt(first, "ATS0=1");
    ASSERT_TRUE(answered);
    ASSERT_EQ(first.tones().size(), 2u);

    sim::Machine m;
    script(m);
    m.stopRequestAt = *answered + sim::seconds(c.afterAnswer);
    const sim::RunResult r = m.run();
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(m.sentText(), "ATS0=0 X3 V1\rATS0=1\r");
    ASSERT_EQ(m.tones().size(), c.tones);
    // The stop came while the tone it names was sounding.
    const sim::Tone& tone = m.tones().back();
    if (c.tones == 2 || c.afterAnswer < 0.05) {
      EXPECT_GE(*m.stopRequestAt, tone.at);
      EXPECT_LT(*m.stopRequestAt, tone.at + sim::ticks(tone.ticks));
    }
    EXPECT_FALSE(m.portOpen());
    EXPECT_FALSE(test::reportLineAtCursor(m.screen()));
    EXPECT_EQ(m.screen().text(1), std::string(80, ' '));
  }
}

}  // namespace
}  // namespace ringsift
