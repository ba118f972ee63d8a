// The watch and the hand-over on the simulated PC, run on their own: the
// port opened with the defaults, then RingWatch and HandOver.
#include <gtest/gtest.h>

#include <cstdint>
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
    Settings& s = settings();
    s.terminator = terminator;
    ModemPort::open(1, 2400, 8, 0);
    HandOver(RingWatch(s), s);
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

}  // namespace
}  // namespace ringsift
