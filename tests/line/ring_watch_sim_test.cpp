// The watch and the hand-over on the simulated PC, run on their own: the
// port opened with the defaults, then RingWatch and HandOver.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "control/settings.h"
#include "line/hand_over.h"
#include "line/modem_port.h"
#include "line/ring_watch.h"
#include "platform/sim/machine.h"

namespace ringsift {
namespace {

using sim::seconds;
using sim::ticks;

constexpr char kLeftMark = 16;
constexpr char kRightMark = 17;

sim::RunResult watchAndHandOver(sim::Machine& m, char terminator = '\r') {
  return m.runFunction([terminator] {
    setDefaults();
    settings().terminator = terminator;
    ModemPort::open(1, 2400, 8, 0);
    HandOver(RingWatch());
  });
}

// The marks of one phase row: left and right character.
std::string marks(const sim::Screen& s, int row, int left, int right) {
  return {static_cast<char>(s.character(row, left)), static_cast<char>(s.character(row, right))};
}

double countdown(const sim::Screen& s, int row, int column) {
  return std::stod(s.text(row, column, 5));
}

TEST(RingWatchSim, SingleRingIsRecognisedWhenTheWindowRunsOut) {
  sim::Machine m;
  m.modemSends(seconds(1), "\r\nOK\r\n");    // no keyword: costs its settle delay only
  m.modemSends(seconds(3), "\r\nring\r\n");  // wrong case
  m.modemSends(seconds(5), "\r\nRING\r\n");
  m.snapshotAt(seconds(4.9));
  m.snapshotAt(seconds(8.5));
  const sim::RunResult r = watchAndHandOver(m);

  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(m.portOpen());
  // Read after the settle delay at 5.5 s, in tick 100; the 10 s window is
  // over on the 183rd tick after it.
  ASSERT_FALSE(m.sent().empty());
  EXPECT_EQ(m.sentText(), "ATS0=1\r");
  EXPECT_EQ(m.sent().front().at, ticks(100 + 183));

  const sim::Screen watching = m.snapshots().at(0).screen;
  EXPECT_EQ(marks(watching, 21, 27, 53), std::string({kLeftMark, kRightMark}));
  EXPECT_EQ(marks(watching, 22, 20, 61), "  ");

  const sim::Screen window = m.snapshots().at(1).screen;
  EXPECT_EQ(marks(window, 21, 27, 53), "  ");
  EXPECT_EQ(marks(window, 22, 20, 61), std::string({kLeftMark, kRightMark}));
  EXPECT_NEAR(countdown(window, 22, 47), 7.0, 0.06);  // 3 s into the window
  EXPECT_FALSE(window.cursorVisible);

  // The hand-over: two 500 Hz tones of one tick, 0.2 s apart; the screen
  // cleared with the cursor shown at the top left.
  ASSERT_EQ(m.tones().size(), 2u);
  for (const sim::Tone& tone : m.tones()) {
    EXPECT_EQ(tone.hertz, 500);
    EXPECT_EQ(tone.ticks, 1);
  }
  EXPECT_EQ(m.tones()[1].at - m.tones()[0].at, seconds(0.2));
  const sim::Screen end = m.screen();
  EXPECT_EQ(end.text(22), std::string(80, ' '));
  EXPECT_EQ(end.cursor.row, 1);
  EXPECT_EQ(end.cursor.column, 1);
  EXPECT_TRUE(end.cursorVisible);
}

TEST(RingWatchSim, RingingOnIsHeldOffAndItsRingsThrownAway) {
  sim::Machine m;
  // A call ringing every 6 s from 2 s to 56 s; its second ring (8.5 s) falls
  // in the window, and the hold-off lasts past its last ring.
  for (int ring = 0; ring < 10; ++ring) m.modemSends(seconds(2 + 6 * ring), "\r\nRING\r\n");
  m.pressKey(seconds(30));  // during the hold-off: no effect, discarded later
  m.pressKey(seconds(70));
  m.snapshotAt(seconds(30.5));
  m.snapshotAt(seconds(65));
  const sim::RunResult r = watchAndHandOver(m);

  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(m.keysRead(), 1u);
  EXPECT_EQ(m.sentText(), "ATS0=1\r");
  // The key at 70 s ends the watch, not the one at 30 s nor a new window.
  ASSERT_FALSE(m.sent().empty());
  EXPECT_GE(m.sent().front().at, seconds(70));
  EXPECT_LT(m.sent().front().at, seconds(70) + ticks(1));

  const sim::Screen holding = m.snapshots().at(0).screen;
  EXPECT_EQ(marks(holding, 22, 20, 61), "  ");
  EXPECT_EQ(holding.text(22, 47, 5), "##.##");
  EXPECT_EQ(marks(holding, 23, 18, 62), std::string({kLeftMark, kRightMark}));
  EXPECT_NEAR(countdown(holding, 23, 48), 48.0 - (30.5 - 8.5), 0.06);

  // Back in Watch after the hold-off (8.5 s + 48 s): row 21 marked, the
  // countdown fields showing their picture again.
  const sim::Screen watching = m.snapshots().at(1).screen;
  EXPECT_EQ(marks(watching, 21, 27, 53), std::string({kLeftMark, kRightMark}));
  EXPECT_EQ(marks(watching, 23, 18, 62), "  ");
  EXPECT_EQ(watching.text(23, 48, 5), "##.##");
  EXPECT_EQ(marks(watching, 22, 20, 61), "  ");
}

TEST(RingWatchSim, KeyEndsTheWatchAndTheAnswerStringIsStillSent) {
  sim::Machine m;
  m.pressKey(seconds(3));
  const sim::RunResult r = watchAndHandOver(m, '\0');
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(m.sentText(), std::string("ATS0=1\0", 7));
  EXPECT_EQ(m.tones().size(), 2u);
  EXPECT_FALSE(m.portOpen());
}

// A ring at 2 s is read at 2.5 s, in tick 45; the 10 s window is over on
// tick 228. A pass held up past that end (the process stopped, or starved)
// searches what came in before it judges the window over; passes that come
// in time keep the rule that the time test comes first.
TEST(RingWatchSim, APassHeldUpPastTheWindowsEndSearchesWhatCameInFirst) {
  struct Case {
    const char* what;
    std::optional<sim::Machine::HoldUp> heldUp;
    std::optional<sim::Time> secondRing;
    std::optional<sim::Time> otherText;  // modem text without the keyword
    int status;
    sim::Time sentAt;
  };
  const std::vector<Case> cases{
      {"held up 7 s to 17 s, rang again at 8 s: held off, then the key at 70 s",
       sim::Machine::HoldUp{seconds(7), seconds(10)}, seconds(8), std::nullopt, 1, seconds(70)},
      {"held up 7 s to 17 s, no further ring: recognised when it goes on",
       sim::Machine::HoldUp{seconds(7), seconds(10)}, std::nullopt, std::nullopt, 0, seconds(17)},
      {"not held up, a ring just after the end: recognised at the end", std::nullopt,
       ticks(228) + 1, std::nullopt, 0, ticks(228)},
      // Text seen in tick 222 is read after its settle delay in tick 231,
      // past the end; the pass after it comes in time and ends the window.
      {"a read that outlasts the end, a ring in the next tick: recognised", std::nullopt,
       ticks(232), sim::Time{14'550'000}, 0, ticks(232)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::Machine m;
    m.heldUp = c.heldUp;
    m.modemSends(seconds(2), "\r\nRING\r\n");
    if (c.secondRing) m.modemSends(*c.secondRing, "\r\nRING\r\n");
    if (c.otherText) m.modemSends(*c.otherText, "\r\nOK\r\n");
    m.pressKey(seconds(70));
    const sim::RunResult r = watchAndHandOver(m);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, c.status);
    ASSERT_FALSE(m.sent().empty());
    EXPECT_EQ(m.sentText(), "ATS0=1\r");
    EXPECT_GE(m.sent().front().at, c.sentAt);
    EXPECT_LT(m.sent().front().at, c.sentAt + ticks(1));
  }
}

}  // namespace
}  // namespace ringsift

namespace ringsift {
namespace {

std::vector<std::string> journalEvents(const sim::Machine& m) {
  std::vector<std::string> events;
  for (const sim::JournalEntry& e : m.journal()) events.push_back(e.event);
  return events;
}

// The journal hears every read and every phase, in the order they happen: a
// ringing call held off, then a single ring recognised.
TEST(WatchJournal, TellsEachReadAndPhaseInOrder) {
  sim::Machine m;
  m.modemSends(seconds(0.1), "OK\r\n");
  m.modemSends(seconds(2), "RING\r\n");
  m.modemSends(seconds(8), "RING\r\n");
  m.modemSends(seconds(20), "RING\r\n");  // during the hold-off: thrown away
  m.modemSends(seconds(70), "RING\r\n");
  const sim::RunResult r = m.run();
  ASSERT_EQ(r.status, 0);
  const std::vector<std::string> expected{"start",
                                          "enter Watch",
                                          "searched 4",
                                          "ring 6",
                                          "leave Watch",
                                          "enter RingWindow",
                                          "ring 6",
                                          "leave RingWindow",
                                          "enter HoldOff",
                                          "leave HoldOff",
                                          "enter Watch",
                                          "discarded 6",
                                          "ring 6",
                                          "leave Watch",
                                          "enter RingWindow",
                                          "leave RingWindow",
                                          "end CallRecognised"};
  EXPECT_EQ(journalEvents(m), expected);
}

}  // namespace
}  // namespace ringsift
