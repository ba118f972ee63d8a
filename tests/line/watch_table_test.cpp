/*
 * Checks the watch's transition function on its own, with no simulated machine or clock: a table
 * gives the expected step for each pairing of phase and event, and one test feeds every row to
 * nextWatchStep and compares the result.
 */
#include <gtest/gtest.h>

#include <string>

#include "line/ring_watch.h"

namespace ringsift {
namespace {

using P = WatchPhase;
using E = WatchEvent;
using O = WatchOutcome;

struct Row {
  WatchPhase phase;
  WatchEvent event;
  WatchPhase next;
  // True just for the step that enters Ended: Watch on KeyWaiting has it, while Ended on
  // KeyWaiting stays put with false.
  bool ends;
  WatchOutcome outcome;  // checked only when ends
};

// Every phase against every event: what a phase does not look at leaves it
// where it is.
constexpr Row kTable[] = {
    {P::Watch, E::KeyWaiting, P::Ended, true, O::KeyPressed},
    {P::Watch, E::RingRead, P::RingWindow, false, {}},
    {P::Watch, E::OtherTextRead, P::Watch, false, {}},
    {P::Watch, E::TimeUp, P::Watch, false, {}},
    {P::RingWindow, E::KeyWaiting, P::RingWindow, false, {}},
    {P::RingWindow, E::RingRead, P::HoldOff, false, {}},
    {P::RingWindow, E::OtherTextRead, P::RingWindow, false, {}},
    {P::RingWindow, E::TimeUp, P::Ended, true, O::CallRecognised},
    {P::HoldOff, E::KeyWaiting, P::HoldOff, false, {}},
    {P::HoldOff, E::RingRead, P::HoldOff, false, {}},
    {P::HoldOff, E::OtherTextRead, P::HoldOff, false, {}},
    {P::HoldOff, E::TimeUp, P::Watch, false, {}},
    {P::Ended, E::KeyWaiting, P::Ended, false, {}},
    {P::Ended, E::RingRead, P::Ended, false, {}},
    {P::Ended, E::OtherTextRead, P::Ended, false, {}},
    {P::Ended, E::TimeUp, P::Ended, false, {}},
};

TEST(WatchTable, EveryPhaseAndEvent) {
  for (const Row& row : kTable) {
    const std::string where =
        std::string(watchPhaseName(row.phase)) + " on " + std::string(watchEventName(row.event));
    const WatchStep step = nextWatchStep(row.phase, row.event);
    // Compared by name so that a failure prints words; this relies on watchPhaseName giving each
    // phase a different one.
    EXPECT_EQ(watchPhaseName(step.next), watchPhaseName(row.next)) << where;
    EXPECT_EQ(step.ends, row.ends) << where;
    // Other rows hold a value-initialised {} as filler, which says nothing about the step.
    if (row.ends) {
      EXPECT_EQ(step.outcome, row.outcome) << where;
    }
  }
}

}  // namespace
}  // namespace ringsift
