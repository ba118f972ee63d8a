// The backends' promises (conformance/promises.h) on the simulated PC: the
// far end of the line is the machine's scripted modem, a stop its stop
// request.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "conformance/promises.h"
#include "platform/sim/machine.h"
#include "support/sim_support.h"

namespace ringsift {
namespace {

using conformance::Peer;
using conformance::Verdict;

// Turns each request of a check into an event at a time on the machine's own clock, so nothing
// here waits in real time. It keeps only a reference, so the machine must outlive it.
class SimulatedPeer final : public Peer {
 public:
  explicit SimulatedPeer(sim::Machine& machine) : machine_(machine) {}

  void send(std::size_t from, std::size_t count) override {
    std::string text;
    // Indexing by from + i lets a later send continue the sequence of an earlier one: place 27 is
    // 'b' whichever call sends it.
    for (std::size_t i = 0; i < count; ++i) text += conformance::patternByte(from + i);
    machine_.modemSends(machine_.now(), text);
  }
  void sendSoon() override {
    machine_.modemSends(machine_.now() + sim::seconds(0.25),
                        std::string(1, conformance::patternByte(0)));
  }
  void requestStop() override { machine_.stopRequestAt = machine_.now(); }

 private:
  sim::Machine& machine_;
};

TEST(SimulatedBackend, KeepsEveryPromise) {
  for (const conformance::Check& check : conformance::kChecks) {
    SCOPED_TRACE(check.promise);
    // A machine of its own for each check keeps unread text or an open port from reaching the next
    // one.
    sim::Machine machine;
    SimulatedPeer peer(machine);
    // Starts as broken, so a run that ends inside the check still fails with a readable reason.
    Verdict verdict{false, "the check did not return"};
    const sim::RunResult result = machine.runFunction([&] { verdict = check.run(peer); });
    EXPECT_TRUE(result.returned);
    EXPECT_TRUE(verdict.kept) << verdict.broken;
  }
}

TEST(SimulatedBackend, AStopEndsTheRunThroughStopRun) {
  sim::Machine machine;
  SimulatedPeer peer(machine);
  const sim::RunResult result = machine.runFunction([&] { conformance::stopEndsTheRun(peer); });
  // The check comes back only when the promise is broken, so returning at all is the failure.
  EXPECT_FALSE(result.returned);
  EXPECT_EQ(result.status, 2);
  const auto report = test::reportLineAtCursor(machine.screen());
  ASSERT_TRUE(report);
  EXPECT_EQ(report->number, 72);
  EXPECT_EQ(report->location, 903u);
  EXPECT_FALSE(machine.portOpen());
}

}  // namespace
}  // namespace ringsift
