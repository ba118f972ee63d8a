// The watch's phases as scripts of modem text and keys on the simulated PC
// and the traces they must produce: every phase against every event it can
// meet, run through the real watcher.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/settings.h"
#include "control/settings.h"
#include "control/status_screen.h"
#include "line/hand_over.h"
#include "line/modem_port.h"
#include "line/ring_watch.h"
#include "platform/sim/machine.h"
#include "support/sim_support.h"

namespace ringsift {
namespace {

using Trace = std::vector<std::string>;

struct Script {
  const char* name;
  std::vector<std::pair<double, std::string>> modem;  // seconds, text
  std::vector<double> keys;                           // seconds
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
  for (const auto& [at, text] : c.modem) m.modemSends(sim::seconds(at), text);
  for (const double at : c.keys) m.pressKey(sim::seconds(at));
  int status = -1;
  EXPECT_EQ(traceOf(m, status), c.trace);
  EXPECT_EQ(status, c.status);
}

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
                kWindowRunsOut}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace ringsift
