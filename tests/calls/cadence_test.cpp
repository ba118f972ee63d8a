// The cadence: measured from calls, given as a pattern or a country, and
// the ring reports rebuilt from a logged call.
#include "cadence.h"

#include <gtest/gtest.h>

namespace ringsift::calls {
namespace {

Call heldOffCall(std::vector<std::int64_t> rings, std::uint32_t thrownAway,
                 std::int64_t holdOffEnd) {
  Call c;
  c.rings = std::move(rings);
  c.outcome = Outcome::People;
  HoldOff h;
  h.afterRing = 1;
  h.startMillis = c.rings[1];
  h.endMillis = holdOffEnd;
  h.discarded = thrownAway;
  c.holdOffs.push_back(h);
  return c;
}

TEST(Cadence, TheMedianOfTheWatchsOwnGapsAndTheirSpread) {
  std::vector<Call> calls;
  for (const std::int64_t gap : {5900, 6000, 6100, 6000, 12000}) {
    calls.push_back(heldOffCall({0, gap}, 0, gap + 48'000));
  }
  Call lost = heldOffCall({0, 3000}, 0, 51'000);
  lost.linesLost = true;  // not a decided call: left out
  calls.push_back(lost);
  const Cadence c = measureCadence(calls);
  EXPECT_DOUBLE_EQ(c.period, 6.0);
  EXPECT_EQ(c.samples, 5u);
  EXPECT_EQ(c.outliers, 1u);  // the 12 s gap: a report lost
  EXPECT_NEAR(c.spread, 0.0816, 0.001);

  const Cadence none = measureCadence({});
  EXPECT_EQ(none.samples, 0u);
  EXPECT_DOUBLE_EQ(none.period, 6.0);
}

TEST(Cadence, RingsThrownAwayArePlacedInTheCallsCadenceInsideTheHoldOff) {
  // Read at 0 and 6 s; the hold-off from 6 s to 54.05 s threw away 3 rings.
  EXPECT_EQ(ringReports(heldOffCall({0, 6000}, 3, 54'050), Cadence{}),
            (std::vector<std::int64_t>{0, 6000, 12000, 18000, 24000}));
  // Rings after the hold-off stay where they were read.
  Call on = heldOffCall({0, 6000, 60'000}, 1, 54'050);
  EXPECT_EQ(ringReports(on, Cadence{}), (std::vector<std::int64_t>{0, 6000, 12000, 60'000}));
  // More rings than the cadence fits before the hold-off's end (it ends
  // 0.5 s after the rings' times): spread over what there is.
  EXPECT_EQ(ringReports(heldOffCall({0, 6000}, 4, 10'000), Cadence{}),
            (std::vector<std::int64_t>{0, 6000, 7100, 8200, 9300, 10'400}));
}

TEST(Cadence, PatternsTheUserGives) {
  const auto p = readPattern("2/4");
  ASSERT_TRUE(p);
  EXPECT_DOUBLE_EQ(p->cycle(), 6.0);
  EXPECT_EQ(patternReports(*p, 3, DoubleRing::One), (std::vector<std::int64_t>{0, 6000, 12000}));
  const auto uk = readPattern("0.4/0.2/0.4/2");
  ASSERT_TRUE(uk);
  EXPECT_EQ(patternReports(*uk, 2, DoubleRing::One), (std::vector<std::int64_t>{0, 3000}));
  EXPECT_EQ(patternReports(*uk, 2, DoubleRing::Two),
            (std::vector<std::int64_t>{0, 600, 3000, 3600}));
  for (const char* bad : {"", "2", "2/", "/4", "2/4/1", "2/4/1/1/1", "0/4", "2/31", "a/b", "2 /4",
                          "1e1/4", "-2/4", "2/4x"}) {
    EXPECT_FALSE(readPattern(bad)) << bad;
  }
}

TEST(Cadence, CountriesByTheirCodes) {
  ASSERT_NE(countryCadence("US"), nullptr);
  EXPECT_EQ(countryCadence("us")->pattern, "2/4");
  EXPECT_EQ(countryCadence("gb")->pattern, "0.4/0.2/0.4/2");
  EXPECT_EQ(countryCadence("de")->pattern, "1/4");
  EXPECT_EQ(countryCadence("xx"), nullptr);
  for (const CountryCadence& c : countryCadences()) {
    EXPECT_TRUE(readPattern(c.pattern)) << c.code;
    EXPECT_FALSE(c.source.empty()) << c.code;
  }
}

}  // namespace
}  // namespace ringsift::calls
