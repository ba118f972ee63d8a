// Calls built from event logs: each outcome, caller ID before and between
// the rings, the older and the newer form of the log, lost lines, two units
// in one journal, and a log of many days.
#include "calls.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "log_line.h"

namespace ringsift::calls {
namespace {

// Lines of a log, their times in seconds after 2026-12-20 08:00:00 +01:00.
class Log {
 public:
  Log& at(double seconds, const std::string& event) {
    const auto millis = static_cast<long long>(seconds * 1000 + 0.5) + 8 * 3'600'000;
    const long long day = millis / 86'400'000;
    const long long inDay = millis % 86'400'000;
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "2026-12-%02lldT%02lld:%02lld:%02lld.%03lld+01:00", 20 + day,
                  inDay / 3'600'000, inDay / 60'000 % 60, inDay / 1000 % 60, inDay % 1000);
    lines_.push_back(std::string(stamp) + " " + event);
    return *this;
  }
  Log& raw(const std::string& line) {
    lines_.push_back(line);
    return *this;
  }
  [[nodiscard]] const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

const std::string kStart =
    "start device=\"/dev/ttyACM0\" port=COM1 speed=2400 format=8N1 ring-window=10 hold-off=48 "
    "keyword=\"RING\" init=\"ATS0=0 X3 V1\" answer=\"ATS0=1\"";

std::vector<Call> callsOf(const Log& log, ReadTally* tally = nullptr) {
  CallBuilder b;
  std::size_t n = 0;
  for (const std::string& line : log.lines())
    b.add(readLogLine(line), "log:" + std::to_string(++n));
  std::vector<Call> calls = b.finish();
  if (tally != nullptr) *tally = b.tally();
  return calls;
}

// A run with one call that rings twice: window, hold-off, rings thrown away.
Log heldOff(double t0, int thrownAway) {
  Log log;
  log.at(t0, kStart).at(t0, "watching");
  log.at(t0 + 2, "ring").at(t0 + 2, "ring-window-opened seconds=10");
  log.at(t0 + 8, "ring").at(t0 + 8, "hold-off-started seconds=48");
  log.at(t0 + 56.05, "hold-off-ended").at(t0 + 56.05, "watching");
  log.at(t0 + 56.05, "discarded bytes=" + std::to_string(8 * thrownAway) +
                         " rings=" + std::to_string(thrownAway));
  return log;
}

TEST(Calls, AMachineCallAndAPeoplesCall) {
  Log log;
  log.at(0, kStart).at(0, "watching").at(0.5, "modem-text text=\"OK\"");
  log.at(3, "ring").at(3, "ring-window-opened seconds=10");
  log.at(13.05, "outcome call-recognised").at(13.2, "end status=0");
  const Log second = heldOff(100, 3);
  for (const std::string& line : second.lines()) log.raw(line);
  const std::vector<Call> calls = callsOf(log);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].outcome, Outcome::Machine);
  EXPECT_EQ(calls[0].number, 1u);
  EXPECT_EQ(calls[0].device, "/dev/ttyACM0");
  EXPECT_EQ(calls[0].ringWindow, 10);
  EXPECT_EQ(calls[0].holdOff, 48);
  EXPECT_EQ(calls[0].rings, (std::vector<std::int64_t>{0}));
  EXPECT_EQ(calls[0].decidedAfter, 10'050);
  EXPECT_EQ(calls[0].start.text, "2026-12-20T08:00:03.000+01:00");
  EXPECT_TRUE(calls[0].decided());

  EXPECT_EQ(calls[1].outcome, Outcome::People);
  EXPECT_EQ(calls[1].rings, (std::vector<std::int64_t>{0, 6000}));
  EXPECT_EQ(calls[1].discardedRings(), 3u);
  EXPECT_EQ(calls[1].totalRings(), 5u);
  EXPECT_EQ(calls[1].decidedAfter, 6000);
  EXPECT_EQ(calls[1].windowGaps(), (std::vector<std::int64_t>{6000}));
  ASSERT_EQ(calls[1].holdOffs.size(), 1u);
  EXPECT_EQ(calls[1].holdOffs[0].endMillis, 54'050);
}

TEST(Calls, ARunThatEndsDuringACallGivesItsEnding) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, std::string>> after;  // after the call was held off
    Outcome outcome;
    std::int64_t decidedAfter;
  };
  const Case cases[] = {
      {"a key while it still rings",
       {{57, "outcome key-pressed"}, {57.1, "end status=1"}},
       Outcome::Key,
       55'000},
      {"a key long after it",
       {{300, "outcome key-pressed"}, {300.1, "end status=1"}},
       Outcome::People,
       6'000},
      {"a fault",
       {{57, "fault report=\"Error 57  at pgm-ctr: 902 \" reason=\"gone\""}, {57, "end status=2"}},
       Outcome::Fault,
       55'000},
      {"a signal", {{57, "end signal=SIGTERM"}}, Outcome::Stopped, 55'000},
      {"the log just ends", {}, Outcome::People, 6'000},
  };
  for (const Case& c : cases) {
    // It rang on through the hold-off: eight rings thrown away.
    Log log = heldOff(0, 8);
    for (const auto& [t, event] : c.after) log.at(t, event);
    const std::vector<Call> calls = callsOf(log);
    ASSERT_EQ(calls.size(), 1u) << c.name;
    EXPECT_EQ(calls[0].outcome, c.outcome) << c.name;
    EXPECT_EQ(calls[0].decidedAfter, c.decidedAfter) << c.name;
    EXPECT_EQ(calls[0].decided(), c.outcome == Outcome::People) << c.name;
  }
  // A fault or a stop in the ring window, and a log that ends there.
  Log inWindow;
  inWindow.at(0, kStart).at(0, "watching").at(2, "ring").at(2, "ring-window-opened seconds=10");
  Log faulted = inWindow;
  faulted.at(4, "fault report=\"Error 57  at pgm-ctr: 902 \"").at(4, "end status=2");
  EXPECT_EQ(callsOf(faulted)[0].outcome, Outcome::Fault);
  EXPECT_EQ(callsOf(faulted)[0].fault, "Error 57  at pgm-ctr: 902 ");
  Log stopped = inWindow;
  stopped.at(4, "end signal=SIGINT");
  EXPECT_EQ(callsOf(stopped)[0].signal, "SIGINT");
  EXPECT_EQ(callsOf(inWindow)[0].outcome, Outcome::Unfinished);
  // A new run before the old one said how it ended.
  Log restarted = inWindow;
  restarted.at(5, kStart);
  EXPECT_EQ(callsOf(restarted)[0].outcome, Outcome::Unfinished);
}

TEST(Calls, RingsAfterAHoldOffGoOnWithTheCallOrStartANewOne) {
  // The Linux program's own log of a people's call of 4 rings 6 s apart at
  // R:6 W:10: its 4th ring came after the hold-off and was taken for the
  // machine. Times as it wrote them.
  Log log;
  log.raw(
         "2026-12-21T00:54:15.267+00:00 start device=\"/dev/pts/0\" port=COM1 speed=2400 "
         "format=8N1 ring-window=6 hold-off=10 keyword=\"RING\" init=\"ATS0=0 X3 V1\" "
         "answer=\"ATS0=1\"")
      .raw("2026-12-21T00:54:15.267+00:00 watching")
      .raw("2026-12-21T00:54:15.772+00:00 modem-text text=\"ATS0=0 X3 V1\"")
      .raw("2026-12-21T00:54:15.772+00:00 modem-text text=\"OK\"")
      .raw("2026-12-21T00:54:17.764+00:00 ring")
      .raw("2026-12-21T00:54:17.764+00:00 ring-window-opened seconds=6")
      .raw(
          "2026-12-21T00:54:20.265+00:00 caller-id number=\"5551234\" name=\"JOHN DOE\" "
          "date=\"1220\" time=\"0816\"")
      .raw("2026-12-21T00:54:23.765+00:00 ring")
      .raw("2026-12-21T00:54:23.765+00:00 hold-off-started seconds=10")
      .raw("2026-12-21T00:54:33.802+00:00 hold-off-ended")
      .raw("2026-12-21T00:54:33.802+00:00 watching")
      .raw("2026-12-21T00:54:33.802+00:00 discarded bytes=8 rings=1")
      .raw("2026-12-21T00:54:35.768+00:00 ring")
      .raw("2026-12-21T00:54:35.768+00:00 ring-window-opened seconds=6")
      .raw("2026-12-21T00:54:41.766+00:00 outcome call-recognised")
      .raw("2026-12-21T00:54:42.022+00:00 end status=0");
  const std::vector<Call> one = callsOf(log);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].rings, (std::vector<std::int64_t>{0, 6001, 18004}));
  EXPECT_EQ(one[0].totalRings(), 4u);
  EXPECT_EQ(one[0].outcome, Outcome::Machine);
  ASSERT_TRUE(one[0].callerId);
  EXPECT_EQ(one[0].callerId->number, "5551234");
  EXPECT_EQ(one[0].callerId->name, "JOHN DOE");

  // A ring a minute after the hold-off is the next caller's.
  Log two = heldOff(0, 0);
  two.at(120, "ring")
      .at(120, "ring-window-opened seconds=10")
      .at(130.05, "outcome call-recognised");
  const std::vector<Call> calls = callsOf(two);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].outcome, Outcome::People);
  EXPECT_EQ(calls[1].outcome, Outcome::Machine);
  EXPECT_EQ(calls[1].rings.size(), 1u);
}

TEST(Calls, CallerIdBeforeTheFirstRingAndBetweenTheRings) {
  Log log;
  log.at(0, kStart).at(0, "watching");
  // Sent before the first ring (a software modem does so).
  log.at(2, "caller-id number=\"5550001\" name=\"EARLY\"");
  log.at(3, "ring").at(3, "ring-window-opened seconds=10").at(13.05, "outcome call-recognised");
  log.at(13.1, "end status=0");
  log.at(500, kStart).at(500, "watching");
  // A caller ID with nothing after it is no call.
  log.at(502, "caller-id number=\"5550002\"");
  log.at(600, "ring").at(600, "ring-window-opened seconds=10");
  log.at(601.5, "caller-id number=\"5550003\"");  // between the rings (North America)
  log.at(606, "ring").at(606, "hold-off-started seconds=48");
  const std::vector<Call> calls = callsOf(log);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].callerId->number, "5550001");
  EXPECT_EQ(calls[0].callerId->name, "EARLY");
  EXPECT_EQ(calls[1].callerId->number, "5550003");
}

TEST(Calls, ReadsTheOlderAndTheNewerFormOfTheLog) {
  // Version 1: no version=, the modem's P and O for a withheld number.
  Log v1;
  v1.at(0, kStart).at(0, "watching").at(2, "ring").at(2, "ring-window-opened seconds=10");
  v1.at(3, "caller-id number=\"P\"");
  v1.at(12.05, "outcome call-recognised");
  // Version 2: version= first, words for a withheld number, more fields,
  // new events, unknown fields; all read or passed over.
  v1.at(100,
        "start version=2 device=\"/dev/ttyACM0\" port=COM1 speed=2400 format=8N1 "
        "ring-window=12 hold-off=60 keyword=\"RING\" init=\"ATS0=0\" answer=\"ATS0=1\" "
        "colour=\"blue\"");
  v1.at(100, "init-reply text=\"OK\"").at(100, "watching");
  v1.at(101, "warning text=\"the modem forgot +VCID\"");
  v1.at(102, "ring seen-by=\"modem\"").at(102, "ring-window-opened seconds=12");
  v1.at(103, "caller-id number=\"unavailable\" mesg=\"0A0B\" ddn_nmbr=\"5550009\"");
  v1.at(104, "modem-text-suppressed lines=3 bytes=90");
  v1.at(105, "a-new-event of=\"tomorrow\"");
  v1.at(114.05, "outcome call-recognised").at(114.1, "answer-reply text=\"OK\"");
  ReadTally tally;
  const std::vector<Call> calls = callsOf(v1, &tally);
  EXPECT_EQ(tally.unreadable, 0u);
  EXPECT_EQ(tally.newestVersion, 2);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].logVersion, 1);
  EXPECT_EQ(calls[0].callerId->number, "private");
  EXPECT_EQ(calls[1].logVersion, 2);
  EXPECT_EQ(calls[1].ringWindow, 12);
  EXPECT_EQ(calls[1].holdOff, 60);
  EXPECT_EQ(calls[1].callerId->number, "unavailable");
  const auto& fields = calls[1].callerId->fields;
  EXPECT_NE(std::find(fields.begin(), fields.end(),
                      std::make_pair(std::string("ddn_nmbr"), std::string("5550009"))),
            fields.end());
  EXPECT_EQ(calls[1].outcome, Outcome::Machine);
}

TEST(Calls, CutAndGarbledLinesAreCountedAndNamed) {
  Log log = heldOff(0, 2);
  log.raw("2026-12-20T08:01:00.000+01:00 caller-id number=\"55");  // cut by a full disk
  log.raw("2026-12-20T08:01:00.0");
  log.raw("\x01\x02 noise");
  log.at(61, "discarded bytes=8");                                  // no count of rings
  log.at(62, "start device=\"/dev/x\" ring-window=5 hold-off=48");  // no setting ringsift takes
  log.at(70, "ring").at(70, "ring-window-opened seconds=10").at(80.05, "outcome call-recognised");
  ReadTally tally;
  const std::vector<Call> calls = callsOf(log, &tally);
  EXPECT_EQ(tally.unreadable, 5u);
  ASSERT_EQ(tally.firstUnreadable.size(), 3u);
  EXPECT_EQ(tally.firstUnreadable[0], "log:10: a quoted value that does not end (the line is cut)");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].discardedRings(), 2u);
  EXPECT_EQ(calls[1].outcome, Outcome::Machine);
}

TEST(Calls, LostLinesMarkTheCall) {
  Log log = heldOff(0, 1);
  log.at(60, "log-lines-lost count=4");
  const std::vector<Call> calls = callsOf(log);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].linesLost);
  EXPECT_FALSE(calls[0].decided());
}

TEST(Calls, AClockSetBackOrAWindowThatCannotBeOpenStillAreReadSafely) {
  // The clock stepped back an hour between two rings of a call.
  Log stepped;
  stepped.at(3600, kStart).at(3600, "watching").at(3602, "ring");
  stepped.at(3602, "ring-window-opened seconds=10").at(8, "ring");
  stepped.at(8, "hold-off-started seconds=48");
  const std::vector<Call> back = callsOf(stepped);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_TRUE(back[0].clockWentBack);
  EXPECT_FALSE(back[0].decided());
  // A ring ten minutes after a window opened (its end was never logged) is
  // another call, not the one that closes the window.
  Log lost;
  lost.at(0, kStart).at(0, "watching").at(2, "ring").at(2, "ring-window-opened seconds=10");
  lost.at(600, "ring").at(600, "ring-window-opened seconds=10");
  lost.at(610.05, "outcome call-recognised");
  const std::vector<Call> two = callsOf(lost);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].outcome, Outcome::Unfinished);
  EXPECT_EQ(two[1].outcome, Outcome::Machine);
  EXPECT_EQ(two[1].rings.size(), 1u);
}

TEST(Calls, TwoUnitsInOneJournalAreKeptApart) {
  // journalctl -u ringsift@ttyACM0 -u ringsift@ttyUSB0 -o short-iso: the
  // lines of two loops interleave, told apart by their process.
  const auto unit = [](const char* stream, const std::string& line) {
    return std::string("2026-12-20T08:00:00+0100 host ") + stream + ": " + line;
  };
  Log a = heldOff(0, 0);
  Log b;
  b.at(0.5,
       "start device=\"/dev/ttyUSB0\" port=COM1 speed=2400 format=8N1 ring-window=6 "
       "hold-off=20 keyword=\"RING\" init=\"\" answer=\"\"");
  b.at(0.5, "watching").at(2.5, "ring").at(2.5, "ring-window-opened seconds=6");
  b.at(8.55, "outcome call-recognised");
  Log merged;
  for (std::size_t i = 0; i < std::max(a.lines().size(), b.lines().size()); ++i) {
    if (i < a.lines().size()) merged.raw(unit("ringsift-loop[100]", a.lines()[i]));
    if (i < b.lines().size()) merged.raw(unit("ringsift-loop[200]", b.lines()[i]));
  }
  merged.raw("2026-12-20T08:00:09+0100 host ringsift-loop[200]: ringsift-loop: starting host");
  ReadTally tally;
  const std::vector<Call> calls = callsOf(merged, &tally);
  EXPECT_EQ(tally.unreadable, 0u);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].device, "/dev/ttyACM0");
  EXPECT_EQ(calls[0].outcome, Outcome::People);
  EXPECT_EQ(calls[0].rings.size(), 2u);
  EXPECT_EQ(calls[1].device, "/dev/ttyUSB0");
  EXPECT_EQ(calls[1].outcome, Outcome::Machine);
}

TEST(Calls, ALogOfManyDaysAcrossMidnight) {
  // A week of runs as ringsift-loop makes them: each day a call for the
  // machine at 23:59:58 whose window runs past midnight, and a people's call.
  Log log;
  std::size_t machine = 0;
  std::size_t people = 0;
  for (int day = 0; day < 7; ++day) {
    const double midnight = day * 86400.0 + 16 * 3600.0;  // from 08:00
    log.at(midnight - 10, kStart).at(midnight - 10, "watching");
    log.at(midnight - 2, "ring").at(midnight - 2, "ring-window-opened seconds=10");
    log.at(midnight + 8.05, "outcome call-recognised").at(midnight + 8.2, "end status=0");
    ++machine;
    const Log call = heldOff(midnight + 3600, day % 3);
    for (const std::string& line : call.lines()) log.raw(line);
    log.at(midnight + 7200, "end signal=SIGTERM");
    ++people;
  }
  const std::vector<Call> calls = callsOf(log);
  ASSERT_EQ(calls.size(), machine + people);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].number, i + 1);
    EXPECT_EQ(calls[i].outcome, i % 2 == 0 ? Outcome::Machine : Outcome::People) << i;
    if (i > 0) {
      EXPECT_GT(calls[i].start.utcMillis, calls[i - 1].start.utcMillis);
    }
  }
  EXPECT_EQ(calls[0].decidedAfter, 10'050);  // across midnight
  EXPECT_EQ(calls[13].start.text.substr(0, 10), "2026-12-27");
}

}  // namespace
}  // namespace ringsift::calls
