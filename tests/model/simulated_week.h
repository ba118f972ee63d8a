// Runs a generated week through the real program on the simulated PC, one
// run after another as a batch file would start them, and compares every
// decision and phase start with the reference model.
//
//   WeekTally t = runWeek(generateWeek(7));
//   t.mismatches == 0
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "model/week.h"

namespace ringsift::model {

struct WeekTally {
  std::size_t callsGenerated = 0;
  std::size_t callsWatched = 0;  // whose first report fell inside a run
  std::size_t runs = 0;
  std::size_t recognised = 0;
  std::size_t keyEnds = 0;
  std::size_t holdOffs = 0;
  std::size_t splitRings = 0;        // rings cut by a read boundary
  std::size_t keywordsInFields = 0;  // reads whose keyword stood only in caller-ID fields
  std::size_t phasesCompared = 0;
  std::size_t screenChecks = 0;
  std::size_t midnightsInsideRuns = 0;
  std::size_t mismatches = 0;
  std::vector<std::string> firstMismatches;  // a few, described
  double virtualSeconds = 0;
};

WeekTally runWeek(const Week& week, std::uint64_t seed);

}  // namespace ringsift::model
