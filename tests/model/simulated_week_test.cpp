// A week of generated traffic through the real program on the simulated PC,
// every decision and phase start compared with the reference model.
// RINGSIFT_WEEK_SEED picks another week.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "model/simulated_week.h"
#include "model/week.h"

namespace ringsift::model {
namespace {

std::uint64_t weekSeed() {
  const char* text = std::getenv("RINGSIFT_WEEK_SEED");
  return text != nullptr ? std::strtoull(text, nullptr, 10) : 20261220;
}

TEST(SimulatedWeek, EveryDecisionAndPhaseStartAgreesWithTheModel) {
  const std::uint64_t seed = weekSeed();
  const Week week = generateWeek(seed);
  const auto began = std::chrono::steady_clock::now();
  const WeekTally t = runWeek(week, seed);
  const double real =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

  std::printf(
      "simulated week (seed %llu): %zu calls generated, %zu watched, %zu runs "
      "(%zu recognised, %zu ended by a key), %zu hold-offs, %zu midnights inside runs\n",
      static_cast<unsigned long long>(seed), t.callsGenerated, t.callsWatched, t.runs, t.recognised,
      t.keyEnds, t.holdOffs, t.midnightsInsideRuns);
  std::printf(
      "simulated week: %zu rings cut by a read boundary, %zu reads with the keyword only in "
      "caller-ID fields\n",
      t.splitRings, t.keywordsInFields);
  std::printf(
      "simulated week: %zu phases, %zu screen checks, %zu mismatches, %.0f s virtual in "
      "%.2f s\n",
      t.phasesCompared, t.screenChecks, t.mismatches, t.virtualSeconds, real);
  for (const std::string& m : t.firstMismatches) std::printf("  mismatch: %s\n", m.c_str());

  EXPECT_EQ(t.mismatches, 0u);
  // The week must really have exercised the watch, not slipped past it.
  EXPECT_GT(t.recognised, 20u);
  EXPECT_GT(t.holdOffs, 100u);
  EXPECT_GT(t.keyEnds, 0u);
  EXPECT_GT(t.midnightsInsideRuns, 0u);
  EXPECT_GT(t.splitRings, 5u);
  EXPECT_GT(t.keywordsInFields, 0u);
}

}  // namespace
}  // namespace ringsift::model
