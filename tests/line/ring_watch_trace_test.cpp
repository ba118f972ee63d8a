// The watch's phases as scripts of modem text and keys on the simulated PC
// and the traces they must produce: every phase against every event it can
// meet, run through the real watcher.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/settings.h"
#include "control/options.h"
#include "control/status_screen.h"
#include "line/hand_over.h"
#include "line/modem_port.h"
#include "line/ring_watch.h"
#include "platform/sim/machine.h"
#include "support/sim_support.h"

namespace ringsift {
namespace {

using Trace = std::vector<std::string>;

// Modem text from `at` seconds, each byte `spacing` seconds after the one
// before (0: all at once).
struct Says {
  double at;
  std::string text;
  double spacing = 0;
};

struct Script {
  const char* name;
  std::vector<Says> modem;
  std::vector<double> keys;  // seconds
  int status;
  Trace trace;
};

void PrintTo(const Script& s, std::ostream* os) {
  *os << s.name;
}

// The watch with the default settings (R 10 s, W 48 s, keyword RING) on an
// open port, and the hand-over after it.
Trace traceOf(sim::Machine& m, int& status) {
  const sim::RunResult r = m.runFunction([] {
    setDefaults();
    const Settings& s = settings();
    ModemPort::open(s.port, s.speed, s.dataBits, s.parityIndex);
    StatusScreenView view;
    HandOver(RingWatch(s, view), s);
  });
  EXPECT_FALSE(r.timedOut);
  status = r.status;
  Trace trace;
  for (const sim::JournalEntry& e : m.journal()) trace.push_back(e.event);
  return trace;
}

class WatchScript : public ::testing::TestWithParam<Script> {};

TEST_P(WatchScript, GivesItsTrace) {
  const Script& c = GetParam();
  sim::Machine m;
  for (const Says& s : c.modem) m.modemSends(sim::seconds(s.at), s.text, sim::seconds(s.spacing));
  for (const double at : c.keys) m.pressKey(sim::seconds(at));
  int status = -1;
  EXPECT_EQ(traceOf(m, status), c.trace);
  EXPECT_EQ(status, c.status);
}

constexpr double k2400 = 1.0 / 240;  // one character at 2400 bit/s

const Trace kWindowRunsOut = {"leave Watch", "enter RingWindow", "leave RingWindow",
                              "end CallRecognised"};

Trace operator+(Trace a, const Trace& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, WatchScript,
    ::testing::Values(
        // Watch: a key ends it; other text is searched and changes nothing.
        Script{"KeyInWatch",
               {},
               {1},
               1,
               {"start", "enter Watch", "key read", "leave Watch", "end KeyPressed"}},
        Script{"OtherTextInWatch",
               {{1, "OK\r\n"}, {3, "ring\r\n"}},
               {6},
               1,
               {"start", "enter Watch", "searched 4", "searched 6", "key read", "leave Watch",
                "end KeyPressed"}},
        // A key and a ring both waiting in one pass: the key is looked at first.
        Script{"KeyAndRingInOneWatchPass",
               {{2, "RING\r\n"}},
               {2},
               1,
               {"start", "enter Watch", "key read", "leave Watch", "end KeyPressed"}},
        // Watch: a ring opens the window; RingWindow: time up ends it.
        Script{"RingInWatch",
               {{1, "RING\r\n"}},
               {},
               0,
               Trace{"start", "enter Watch", "ring 6"} + kWindowRunsOut},
        // RingWindow: keys are not read and other text changes nothing.
        Script{"KeyAndOtherTextInTheWindow",
               {{1, "RING\r\n"}, {5, "NO CARRIER\r\n"}},
               {3},
               0,
               {"start", "enter Watch", "ring 6", "leave Watch", "enter RingWindow", "searched 12",
                "leave RingWindow", "end CallRecognised"}},
        // RingWindow: a ring starts the hold-off; HoldOff: nothing is read,
        // not keys, not rings, not other text, until its time is up and
        // Watch throws away what came meanwhile.
        Script{"RingInTheWindowThenEverythingInTheHoldOff",
               {{1, "RING\r\n"}, {7, "RING\r\n"}, {20, "RING\r\n"}, {30, "OK\r\n"}},
               {25, 70},
               1,
               {"start", "enter Watch", "ring 6", "leave Watch", "enter RingWindow", "ring 6",
                "leave RingWindow", "enter HoldOff", "leave HoldOff", "enter Watch", "discarded 10",
                "keys discarded 1", "key read", "leave Watch", "end KeyPressed"}},
        // A call held off, then a single ring recognised: each read and phase
        // in the order they happen.
        Script{
            "HeldOffThenRecognised",
            {{0.1, "OK\r\n"}, {2, "RING\r\n"}, {8, "RING\r\n"}, {20, "RING\r\n"}, {70, "RING\r\n"}},
            {},
            0,
            Trace{"start", "enter Watch", "searched 4", "ring 6", "leave Watch", "enter RingWindow",
                  "ring 6", "leave RingWindow", "enter HoldOff", "leave HoldOff", "enter Watch",
                  "discarded 6", "ring 6"} +
                kWindowRunsOut},
        // Caller ID at 2400 bit/s that starts 0.48 s before the second ring:
        // its read ends inside the ring's keyword ("\r\nRIN" of it), and the
        // next read, "G\r\n", completes the report: the call rang again.
        Script{"RingCutByTheReadThatCallerIdStarted",
               {{1, "\r\nRING\r\n"},
                {7.52, "\r\nNMBR = 5551234\r\n", k2400},
                {8, "\r\nRING\r\n", k2400}},
               {70},
               1,
               {"start", "enter Watch", "ring 8", "leave Watch", "enter RingWindow", "searched 23",
                "ring 3", "leave RingWindow", "enter HoldOff", "leave HoldOff", "enter Watch",
                "key read", "leave Watch", "end KeyPressed"}},
        // The same cut in the watch ("\r\nOK\r\n" and "\r\nRIN", then "G\r\n"):
        // the first ring is heard one read later.
        Script{"RingCutInTheWatch",
               {{1.52, "\r\nOK\r\n", k2400}, {2, "\r\nRING\r\n", k2400}},
               {},
               0,
               Trace{"start", "enter Watch", "searched 11", "ring 3"} + kWindowRunsOut},
        // A caller name that holds the keyword, cut by the read that opened
        // the window: the field goes on into the window's read, and stays no
        // ring. A report right after a field, in the same read, still is.
        Script{"NameHoldingTheKeywordCutByTheWindowsStart",
               {{1, "\r\nRING\r\n"}, {1.3, "\r\nNAME = SP"}, {1.6, "RINGFIELD CLINIC\r\n"}},
               {},
               0,
               Trace{"start", "enter Watch", "ring 19", "leave Watch", "enter RingWindow",
                     "searched 18", "leave RingWindow", "end CallRecognised"}},
        Script{"RingRightAfterAFieldInOneRead",
               {{1, "\r\nRING\r\n"}, {6, "\r\nNAME = JOHN DOE\r\n\r\nRING\r\n"}},
               {70},
               1,
               {"start", "enter Watch", "ring 8", "leave Watch", "enter RingWindow", "ring 27",
                "leave RingWindow", "enter HoldOff", "leave HoldOff", "enter Watch", "key read",
                "leave Watch", "end KeyPressed"}},
        // Thrown away on entering the watch, "RI" of a report starts nothing.
        Script{"HalfAReportThrownAwayIsNoRing",
               {{1, "RING\r\n"}, {7, "RING\r\n"}, {55.4, "\r\nRI", k2400}, {56.6, "NG\r\n"}},
               {60},
               1,
               {"start", "enter Watch", "ring 6", "leave Watch", "enter RingWindow", "ring 6",
                "leave RingWindow", "enter HoldOff", "leave HoldOff", "enter Watch", "discarded 4",
                "searched 4", "key read", "leave Watch", "end KeyPressed"}}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace ringsift
