// Whole runs on the simulated PC: how calls, keys and modem text end a watch.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/sim/machine.h"
#include "support/sim_support.h"

namespace ringsift {
namespace {

using sim::Machine;
using sim::RunResult;
using sim::seconds;
using sim::Time;
using test::sentAt;

constexpr Time kTick = sim::kPeriodsPerTick;
constexpr std::string_view kInit = "ATS0=0 X3 V1\r";
constexpr std::string_view kAnswer = "ATS0=1\r";
const std::string kBothCommands = std::string(kInit) + std::string(kAnswer);

// The six mark cells: Watch row 21, RingWindow row 22, HoldOff row 23.
std::string marks(const sim::Screen& s) {
  return {static_cast<char>(s.character(21, 27)), static_cast<char>(s.character(21, 53)),
          static_cast<char>(s.character(22, 20)), static_cast<char>(s.character(22, 61)),
          static_cast<char>(s.character(23, 18)), static_cast<char>(s.character(23, 62))};
}
const std::string kWatchMarks = "\x10\x11    ";
const std::string kRingWindowMarks = "  \x10\x11  ";
const std::string kHoldOffMarks = "    \x10\x11";

// A countdown field read as a number of seconds.
double countdown(const sim::Screen& s, int row, int column) {
  return std::stod(s.text(row, column, 5));
}

// Whether `at` lies within one tick of `expected`.
::testing::AssertionResult withinATick(std::optional<Time> at, Time expected) {
  if (!at) return ::testing::AssertionFailure() << "never happened";
  const double off = sim::inSeconds(*at) - sim::inSeconds(expected);
  if (*at + kTick < expected || *at > expected + kTick) {
    return ::testing::AssertionFailure()
           << "at " << sim::inSeconds(*at) << " s, " << off << " s from the expected time";
  }
  return ::testing::AssertionSuccess();
}

// Other modem text before the ring costs only its settle delay: the ring at
// 5 s is read at 5.5 s, in tick 100, and the 10 s window from that tick is
// over on the 183rd tick after it.
TEST(CallScenario, OneRingThenSilenceIsACallForTheMachine) {
  Machine m;
  m.modemSends(seconds(1), "\r\nOK\r\n");    // no keyword
  m.modemSends(seconds(3), "\r\nring\r\n");  // wrong case
  const Time ring = seconds(5);
  m.modemSends(ring, "RING\r\n");
  m.snapshotAt(seconds(4.9));
  m.snapshotAt(seconds(8.5));
  const RunResult r = m.run();
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(m.sentText(), kBothCommands);
  ASSERT_EQ(m.portOpenings().size(), 1u);
  EXPECT_EQ(m.portOpenings()[0].deviceString, "COM1:2400,N,8,1,CS,DS,CD");
  EXPECT_EQ(m.portOpenings()[0].biosPortIndex, 0);
  EXPECT_EQ(m.portOpenings()[0].biosParameter, 0xA3);
  EXPECT_LT(*sentAt(m, kInit), seconds(1));
  EXPECT_EQ(sentAt(m, kAnswer), sim::ticks(100 + 183));

  const sim::Screen watching = test::snapshotAt(m, seconds(4.9))->screen;
  EXPECT_EQ(marks(watching), kWatchMarks);
  const sim::Screen window = test::snapshotAt(m, seconds(8.5))->screen;
  EXPECT_EQ(marks(window), kRingWindowMarks);
  EXPECT_NEAR(countdown(window, 22, 47), 7.0, 0.06);  // 3 s into the window
  EXPECT_FALSE(window.cursorVisible);

  // Two tones of 500 Hz for a tick, 0.2 s apart, after the answer string and
  // before the port is closed.
  ASSERT_EQ(m.tones().size(), 2u);
  for (const sim::Tone& t : m.tones()) {
    EXPECT_EQ(t.hertz, 500);
    EXPECT_EQ(t.ticks, 1);
    EXPECT_GE(t.at, *sentAt(m, kAnswer));
    EXPECT_TRUE(t.portOpen);
  }
  const Time gap = m.tones()[1].at - m.tones()[0].at;
  EXPECT_GE(gap, seconds(0.2));
  EXPECT_LE(gap, seconds(0.2) + kTick);
  EXPECT_GE(r.endedAt, m.tones()[1].at + kTick);  // the program let the last tone end

  const sim::Screen s = m.screen();
  EXPECT_EQ(s.cursor.row, 1);
  EXPECT_EQ(s.cursor.column, 1);
  EXPECT_TRUE(s.cursorVisible);
  for (int row = 1; row <= 25; ++row) {
    ASSERT_EQ(s.text(row), std::string(80, ' ')) << "row " << row;
    for (int column = 1; column <= 80; ++column) ASSERT_EQ(s.attributeAt(row, column), 0x07);
  }
  EXPECT_FALSE(m.portOpen());
}

// A call that rings every 6 s: the second ring falls in the window, so the
// line is held off for W; the rings meanwhile are thrown away, the next ring
// opens a new window and the one after it a new hold-off.
TEST(CallScenario, ACallThatRingsOnIsHeldOffAndThenWatchedAgain) {
  Machine m;
  for (int k = 0; k <= 11; ++k) m.modemSends(seconds(2 + 6 * k), "RING\r\n");  // 2 .. 68 s
  m.modemSends(seconds(130), "RING\r\n");  // a lone ring for the machine at last
  // Window 2.5..12.5, hold-off 8.5..56.5, watch, window 62.5, hold-off
  // 68.5..116.5, watch, window 130.5..140.5.
  const std::vector<std::pair<double, std::string>> expected = {
      {1, kWatchMarks},       {5, kRingWindowMarks}, {30, kHoldOffMarks}, {60, kWatchMarks},
      {65, kRingWindowMarks}, {90, kHoldOffMarks},   {120, kWatchMarks},  {135, kRingWindowMarks}};
  for (const auto& [at, _] : expected) m.snapshotAt(seconds(at));

  const RunResult r = m.run();
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(m.sentText(), kBothCommands);
  EXPECT_TRUE(withinATick(sentAt(m, kAnswer), seconds(140.5)));

  for (const auto& [at, wanted] : expected) {
    const sim::Snapshot* snap = test::snapshotAt(m, seconds(at));
    ASSERT_NE(snap, nullptr) << at;
    const sim::Screen& s = snap->screen;
    EXPECT_EQ(marks(s), wanted) << "at " << at << " s";
    if (wanted == kRingWindowMarks) {
      const double start = at < 60 ? 2.5 : at < 130 ? 62.5 : 130.5;
      EXPECT_NEAR(countdown(s, 22, 47), start + 10 - at, 0.06) << "at " << at << " s";
    } else if (at > 5) {  // before its first use the field shows the picture
      EXPECT_EQ(s.text(22, 47, 5), "##.##") << "at " << at << " s";
    }
    if (wanted == kHoldOffMarks) {
      const double start = at < 60 ? 8.5 : 68.5;
      EXPECT_NEAR(countdown(s, 23, 48), start + 48 - at, 0.06) << "at " << at << " s";
    } else if (at > 30) {
      EXPECT_EQ(s.text(23, 48, 5), "##.##") << "at " << at << " s";
    }
  }
}

struct KeyCase {
  const char* name;
  std::vector<double> rings;
  std::vector<double> keys;
  int status;
  double answerAt;
  std::size_t keysRead;  // the others were thrown away unread
};

void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.name;
}

class KeyScenario : public ::testing::TestWithParam<KeyCase> {};

// Only a key seen while waiting for a first ring ends the watch; one that
// comes in a settle delay, a ring window or a hold-off is thrown away at the
// next entry to the watch. The answer string is sent either way.
TEST_P(KeyScenario, EndsTheWatchOnlyWhileWaitingForAFirstRing) {
  const KeyCase& c = GetParam();
  Machine m;
  for (double at : c.rings) m.modemSends(seconds(at), "RING\r\n");
  for (double at : c.keys) m.pressKey(seconds(at));
  const RunResult r = m.run();
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(m.keysRead(), c.keysRead);
  EXPECT_EQ(m.sentText(), kBothCommands);
  EXPECT_TRUE(withinATick(sentAt(m, kAnswer), seconds(c.answerAt)));
  EXPECT_EQ(m.tones().size(), 2u);
  EXPECT_EQ(m.screen().text(1), std::string(80, ' '));
  EXPECT_FALSE(m.portOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyScenario,
    ::testing::Values(KeyCase{"WhileWatching", {}, {3}, 1, 3, 1},
                      KeyCase{"AfterAWindowThatWasHeldOff", {2, 8}, {60}, 1, 60, 1},
                      KeyCase{"InTheRingWindow", {2}, {5}, 0, 12.5, 0},
                      KeyCase{"InTheSettleDelayOfARing", {2}, {2.2}, 0, 12.5, 0},
                      KeyCase{"InTheHoldOff", {2, 8, 70}, {30}, 0, 80.5, 0},
                      // A call ringing every 6 s from 2 s to 56 s, held off from
                      // 8.5 s to 56.5 s: only the key after that ends the watch.
                      KeyCase{"InTheHoldOffOfACallThatRingsOn",
                              {2, 8, 14, 20, 26, 32, 38, 44, 50, 56},
                              {30, 70},
                              1,
                              70,
                              1}),
    [](const auto& param) { return std::string(param.param.name); });

struct TextCase {
  const char* name;
  std::string tail;
  std::vector<std::pair<double, std::string>> modem;
  int status;
  double answerAt;
  double replyDelay = 0;  // of the modem's OK to a command
};

void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}

class ModemTextScenario : public ::testing::TestWithParam<TextCase> {};

// A key at 20 s ends every watch that is still waiting for a first ring. The
// modem echoes each command and replies OK, as a real one does.
TEST_P(ModemTextScenario, OnlyAReadHoldingTheKeywordCountsAsARing) {
  const TextCase& c = GetParam();
  Machine m;
  m.commandTail = c.tail;
  m.repliesLikeAModem(seconds(c.replyDelay));
  for (const auto& [at, text] : c.modem) m.modemSends(seconds(at), text);
  m.pressKey(seconds(20));
  const RunResult r = m.run();
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, c.status);
  EXPECT_TRUE(withinATick(sentAt(m, kAnswer), seconds(c.answerAt)));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ModemTextScenario,
    ::testing::Values(
        TextCase{"OtherTextOpensNoWindow", "", {{2, "OK\r\n"}, {5, "CONNECT 2400\r\n"}}, 1, 20},
        TextCase{"LowerCaseRingIsNoRing", "", {{2, "ring\r\n"}}, 1, 20},
        // Read at 2.5 s and 3.3 s: one ring, whose window opens at 3.3 s.
        TextCase{"KeywordSplitOverTwoReadsIsOneRing", "", {{2, "RI"}, {2.8, "NG\r\n"}}, 0, 13.33},
        // North American caller ID, between the first ring and the second.
        TextCase{"CallerIdNameHoldingTheKeywordIsNoRing",
                 "",
                 {{2, "\r\nRING\r\n"},
                  {3,
                   "\r\nDATE = 1220\r\nTIME = 0816\r\nNMBR = 5551234\r\n"
                   "NAME = SPRINGFIELD CLINIC\r\n"}},
                 0,
                 12.5},
        TextCase{"OtherTextInTheWindowChangesNothing",
                 "",
                 {{2, "RING\r\n"}, {6, "NO CARRIER\r\n"}, {8, "ring\r\n"}},
                 0,
                 12.5},
        TextCase{
            "TwoRingsInOneSettleDelayAreOne", "", {{2, "RING\r\n"}, {2.3, "RING\r\n"}}, 0, 12.5},
        TextCase{"KeywordInsideALongerWord", "", {{2, "RINGING\r\n"}}, 0, 12.5},
        TextCase{
            "ChosenKeywordInUpperCase", "K:call", {{2, "RING\r\n"}, {4, "CALLER\r\n"}}, 0, 14.5},
        // The modem's reply to the initialisation string is thrown away when
        // it is waiting as the watch begins; one that comes later is read as
        // any text is (and holds the keyword OK here).
        TextCase{"InitReplyWaitingAtTheStartIsThrownAway", "K:OK", {}, 1, 20, 0},
        TextCase{"InitReplyComingAfterTheStartIsRead", "K:OK", {}, 0, 10.6, 0.1}),
    [](const auto& param) { return std::string(param.param.name); });

// The clock wraps at midnight; a window or hold-off that spans it still
// lasts its length.
TEST(CallScenario, WindowsThatSpanMidnightLastTheirLength) {
  Machine m;
  m.startTickOfDay = platform::clock::kTicksPerDay - 100;  // midnight 5.5 s in
  m.modemSends(seconds(2), "RING\r\n");
  RunResult r = m.run();
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(withinATick(sentAt(m, kAnswer), seconds(12.5)));

  Machine held;
  held.startTickOfDay = platform::clock::kTicksPerDay - 300;  // midnight 16.5 s in
  for (double at : {2.0, 8.0, 70.0}) held.modemSends(seconds(at), "RING\r\n");
  held.pressKey(seconds(40));  // in the hold-off 8.5 .. 56.5: thrown away
  r = held.run();
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(withinATick(sentAt(held, kAnswer), seconds(80.5)));
}

// A read that begins inside the ring window and ends after it is searched
// all the same: the window (2.5 s to its 183rd tick, 12.52 s) ends only
// once the read is over, at 12.8 s, and a ring in it holds the call off.
TEST(CallScenario, AReadThatStraddlesTheWindowsEndStillCounts) {
  struct Case {
    const char* text;
    int status;
    double answerAt;
  };
  for (const Case c : {Case{"NO CARRIER\r\n", 0, 12.8}, Case{"RING\r\n", 1, 70}}) {
    Machine m;
    m.modemSends(seconds(2), "RING\r\n");
    m.modemSends(seconds(12.3), c.text);
    m.pressKey(seconds(70));  // after the hold-off a ring would start
    const RunResult r = m.run();
    ASSERT_FALSE(r.timedOut) << c.text;
    EXPECT_EQ(r.status, c.status) << c.text;
    const std::optional<Time> answered = sentAt(m, kAnswer);
    ASSERT_TRUE(answered) << c.text;
    EXPECT_GE(*answered, seconds(c.answerAt)) << c.text;
    EXPECT_TRUE(withinATick(answered, seconds(c.answerAt))) << c.text;
  }
}

// A ring at 2 s is read at 2.5 s, in tick 45; the 10 s window is over on
// tick 228 (12.52 s). A pass held up past that end (the process stopped, or
// starved), by however little, searches what came in before it judges the
// window over; passes that come in time keep the rule that the time test
// comes first.
TEST(CallScenario, APassHeldUpPastTheWindowsEndSearchesWhatCameInFirst) {
  constexpr Time kEnd = 228 * kTick;
  struct Case {
    const char* what;
    std::optional<Machine::HoldUp> heldUp;
    std::optional<Time> secondRing;
    std::optional<Time> otherText;  // modem text without the keyword
    int status;
    Time answerAt;
  };
  auto heldFrom9sTo = [](Time resumes) {
    return Machine::HoldUp{seconds(9), resumes - seconds(9)};
  };
  const std::vector<Case> cases{
      {"held up 7 s to 17 s, rang again at 8 s: held off, then the key at 70 s",
       Machine::HoldUp{seconds(7), seconds(10)}, seconds(8), std::nullopt, 1, seconds(70)},
      {"held up 7 s to 17 s, no further ring: recognised when it goes on",
       Machine::HoldUp{seconds(7), seconds(10)}, std::nullopt, std::nullopt, 0, seconds(17)},
      // Going on less than a tick after the end: the clock already reads the
      // end's tick, and the ring that came at 10 s is read all the same.
      {"rang at 10 s, held up 9 s to a quarter tick past the end", heldFrom9sTo(kEnd + kTick / 4),
       seconds(10), std::nullopt, 1, seconds(70)},
      {"rang at 10 s, held up 9 s to half a tick past the end", heldFrom9sTo(kEnd + kTick / 2),
       seconds(10), std::nullopt, 1, seconds(70)},
      {"rang at 10 s, held up 9 s to 3/4 tick past the end", heldFrom9sTo(kEnd + kTick * 3 / 4),
       seconds(10), std::nullopt, 1, seconds(70)},
      {"rang at 10 s, held up 9 s to just short of a tick past the end",
       heldFrom9sTo(kEnd + kTick - 1), seconds(10), std::nullopt, 1, seconds(70)},
      {"rang at 10 s, held up 9 s to a tick past the end", heldFrom9sTo(kEnd + kTick), seconds(10),
       std::nullopt, 1, seconds(70)},
      {"rang at 10 s, held up 9 s to 3 s past the end", heldFrom9sTo(kEnd + seconds(3)),
       seconds(10), std::nullopt, 1, seconds(70)},
      {"rang just before the end, held up from 12 s to just past it",
       Machine::HoldUp{seconds(12), kEnd + kTick / 4 - seconds(12)}, kEnd - kTick / 2, std::nullopt,
       1, seconds(70)},
      // Stopped in the window's last tick, a ring meanwhile, going on in the
      // tick after: the pass is on the next tick, yet its pause came late.
      {"rang in the last tick, held up from within it to a quarter tick past the end",
       Machine::HoldUp{kEnd - kTick / 2, kTick * 3 / 4}, kEnd - kTick / 4, std::nullopt, 1,
       seconds(70)},
      {"held up 9 s to a quarter tick past the end, no further ring: recognised",
       heldFrom9sTo(kEnd + kTick / 4), std::nullopt, std::nullopt, 0, kEnd + kTick / 4},
      {"held up 9 s to a quarter tick past the end, other text: recognised",
       heldFrom9sTo(kEnd + kTick / 4), std::nullopt, seconds(10), 0,
       kEnd + kTick / 4 + seconds(0.5)},
      {"held up 9 s to 11 s, inside the window: the ring read when it goes on",
       heldFrom9sTo(seconds(11)), seconds(10), std::nullopt, 1, seconds(70)},
      {"not held up, a ring just after the end: recognised at the end", std::nullopt, kEnd + 1,
       std::nullopt, 0, kEnd},
      {"not held up, a ring at the end: recognised at the end", std::nullopt, kEnd, std::nullopt, 0,
       kEnd},
      // Text seen in tick 222 is read after its settle delay in tick 231,
      // past the end; the pass after it comes in time and ends the window.
      {"a read that outlasts the end, a ring in the next tick: recognised", std::nullopt,
       232 * kTick, Time{14'550'000}, 0, 232 * kTick},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Machine m;
    m.heldUp = c.heldUp;
    m.modemSends(seconds(2), "\r\nRING\r\n");
    if (c.secondRing) m.modemSends(*c.secondRing, "\r\nRING\r\n");
    if (c.otherText) m.modemSends(*c.otherText, "\r\nOK\r\n");
    m.pressKey(seconds(70));
    const RunResult r = m.run();
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(m.sentText(), kBothCommands);
    const std::optional<Time> answered = sentAt(m, kAnswer);
    ASSERT_TRUE(answered);
    EXPECT_GE(*answered, c.answerAt);
    EXPECT_LT(*answered, c.answerAt + kTick);
  }
}

// Without a screen (a machine that shows no countdown, as the Linux program
// writing to a file) the ring window and the hold-off sleep until input or
// the tick they end on: every read, phase and decision comes on the same
// tick as with a countdown drawn each tick, and the hold-off, which leaves
// the line unread, sleeps through the text that comes meanwhile in one
// pause. (Two ties differ: a ring that arrives on the very tick a window
// ends is searched before the window is judged over, as the pass that comes
// then is the first for a while, as a held-up pass is; and a read that
// outlasts the window's end ends it at once, not at the next tick.)
TEST(CallScenario, WithoutACountdownShownTheWatchDecidesTheSameOnTheSameTicks) {
  struct Case {
    const char* what;
    std::function<void(Machine&)> script;
  };
  const std::vector<Case> cases{
      {"one ring after other text",
       [](Machine& m) {
         m.modemSends(seconds(1), "\r\nOK\r\n");
         m.modemSends(seconds(5), "RING\r\n");
       }},
      {"a call that rings on, chatter in the hold-off, then a lone ring",
       [](Machine& m) {
         for (int k = 0; k <= 11; ++k) m.modemSends(seconds(2 + 6 * k), "RING\r\n");
         m.modemSends(seconds(20), std::string(600, 'x'), seconds(0.05));
         m.modemSends(seconds(130), "RING\r\n");
       }},
      {"a key in the hold-off, then one in the watch",
       [](Machine& m) {
         for (double at : {2.0, 8.0}) m.modemSends(seconds(at), "RING\r\n");
         m.pressKey(seconds(30));
         m.pressKey(seconds(60));
       }},
      {"windows across midnight",
       [](Machine& m) {
         m.startTickOfDay = platform::clock::kTicksPerDay - 300;
         for (double at : {2.0, 8.0, 70.0}) m.modemSends(seconds(at), "RING\r\n");
       }},
      {"held up across the window's end after a second ring",
       [](Machine& m) {
         m.heldUp = Machine::HoldUp{seconds(9), 228 * kTick + kTick / 4 - seconds(9)};
         m.modemSends(seconds(2), "RING\r\n");
         m.modemSends(seconds(10), "RING\r\n");
         m.pressKey(seconds(70));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Machine shown;
    Machine dark;
    dark.countdownShown = false;
    for (Machine* m : {&shown, &dark}) c.script(*m);
    const RunResult withScreen = shown.run();
    const RunResult without = dark.run();
    ASSERT_FALSE(withScreen.timedOut);
    ASSERT_FALSE(without.timedOut);
    EXPECT_EQ(without.status, withScreen.status);
    EXPECT_EQ(dark.sentText(), shown.sentText());
    EXPECT_EQ(sentAt(dark, kAnswer), sentAt(shown, kAnswer));
    ASSERT_EQ(dark.journal().size(), shown.journal().size());
    for (std::size_t i = 0; i < shown.journal().size(); ++i) {
      EXPECT_EQ(dark.journal()[i].event, shown.journal()[i].event) << i;
      EXPECT_EQ(dark.journal()[i].at, shown.journal()[i].at) << shown.journal()[i].event;
    }
    EXPECT_LT(dark.pauses().size() * 20, shown.pauses().size());
  }
}

// The hold-off reads nothing, so text that comes in it ends no pause: as
// many pauses as in a quiet hold-off, each to a tick boundary; with no
// countdown shown the whole hold-off is one pause.
TEST(CallScenario, TextInTheHoldOffEndsNoPause) {
  const Time holdOffStarts = seconds(5.5);
  const Time holdOffEnds = holdOffStarts + seconds(48);
  for (const bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "countdown shown" : "no countdown shown");
    std::vector<std::size_t> counts;
    for (const bool text : {false, true}) {
      Machine m;
      m.countdownShown = shown;
      for (double at : {2.0, 5.0}) m.modemSends(seconds(at), "RING\r\n");
      if (text) m.modemSends(seconds(10), std::string(2000, '.'), seconds(0.01));
      m.pressKey(seconds(60));
      ASSERT_EQ(m.run().status, 1);
      std::size_t inHoldOff = 0;
      for (const sim::Pause& p : m.pauses()) {
        if (p.from < holdOffStarts || p.from >= holdOffEnds - kTick) continue;
        ++inHoldOff;
        EXPECT_FALSE(p.lineRead);
        if (shown) {
          EXPECT_EQ(p.to % kTick, 0u);
        } else {
          EXPECT_TRUE(withinATick(p.to, holdOffEnds));
        }
      }
      counts.push_back(inHoldOff);
    }
    EXPECT_EQ(counts[1], counts[0]);
    if (!shown) {
      EXPECT_EQ(counts[1], 1u);
    }
  }
}

// With nothing on the line the watch waits for ever, on an idle machine:
// a day of virtual time passes without a spin.
TEST(CallScenario, WithoutRingsOrKeysTheWatchWaits) {
  Machine m;
  m.limit = seconds(3600);
  const RunResult r = m.run();
  EXPECT_TRUE(r.timedOut);
  EXPECT_FALSE(r.spinning);
  EXPECT_EQ(m.sentText(), kInit);
  EXPECT_TRUE(m.portOpen());
}

}  // namespace
}  // namespace ringsift
