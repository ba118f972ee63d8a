// The adviser against cases worked by hand: the reports of each call, what
// each setting makes of them, the margins and the setting it recommends.
#include "advice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ringsift::calls {
namespace {

// A machine call and people's calls of 2..rings rings in a cadence.
std::vector<AdviceCall> cadenceCalls(const char* pattern, int rings,
                                     DoubleRing dr = DoubleRing::One) {
  std::vector<AdviceCall> calls;
  for (int n = 1; n <= rings; ++n) {
    AdviceCall c;
    c.number = static_cast<std::size_t>(n);
    c.reports = patternReports(*readPattern(pattern), n, dr);
    c.forMachine = n == 1;
    c.label = std::to_string(n);
    calls.push_back(c);
  }
  return calls;
}

Cadence given(double period) {
  Cadence c;
  c.period = period;
  return c;
}

bool anyWarningHas(const Advice& a, const std::string& words) {
  return std::any_of(a.warnings.begin(), a.warnings.end(),
                     [&](const std::string& w) { return w.find(words) != std::string::npos; });
}

TEST(Advice, TwoOnFourOffWithR6RestsOnTheReadsHalfSecond) {
  // 2 s on 4 s off: a ring every 6 s. R:6 still holds the people's calls
  // off, since the window opens when the first ring has been read, half a
  // second after it came: 0.5 s to spare, none without that wait.
  const Advice a = advise(cadenceCalls("2/4", 8), {6, 48}, given(6.0), false);
  EXPECT_TRUE(a.wrongAt({6, 48}).empty());
  ASSERT_TRUE(a.currentMargins.window);
  EXPECT_NEAR(*a.currentMargins.window, 0.5, 0.06);
  EXPECT_NEAR(*a.currentMargins.windowWithoutSettle, 0.0, 1e-6);
  EXPECT_TRUE(anyWarningHas(a, "R:6 holds people's calls off only by the half second"));
  // 6 s, a tick and no spread need 7 s.
  ASSERT_TRUE(a.recommended);
  EXPECT_EQ(a.recommended->ringWindow, 7);
  // 8 rings: the last comes 36 s after the second, which starts the hold-off.
  EXPECT_EQ(a.recommended->holdOff, 37);
  EXPECT_TRUE(a.wrongAt(*a.recommended).empty());
  EXPECT_NEAR(*a.recommendedMargins.windowWithoutSettle, 1.0, 1e-6);
  // A window a second longer than needed warns of nothing.
  const Advice r7 = advise(cadenceCalls("2/4", 8), {7, 48}, given(6.0), false);
  EXPECT_FALSE(anyWarningHas(r7, "half second"));
}

TEST(Advice, APeoplesCallOfEightRingsTakenForTheMachineAtW10) {
  // A call of 8 rings 2 s apart (a fast internal ring). At W:10 the hold-off
  // from 2.5 s to 12.5 s throws away the rings at 4..12 s; the 8th, at 14 s,
  // opens a window that runs out: taken for the machine.
  AdviceCall c;
  c.number = 1;
  c.reports = {0, 2000, 4000, 6000, 8000, 10000, 12000, 14000};
  // Moved in, not assigned from "1": GCC 12 at -O3 takes the assignment of a
  // one-letter literal for an overlapping copy (a false -Wrestrict).
  c.label = std::string{"1"};
  const Advice a = advise({c}, {10, 10}, given(2.0), false);
  EXPECT_EQ(a.verdict(0, {10, 10}), Verdict::MachineAfterHoldOff);
  EXPECT_EQ(a.why(0, {10, 10}), Why::PastHoldOff);
  EXPECT_EQ(a.wrongAt({10, 10}), std::vector<std::size_t>{0});
  ASSERT_TRUE(a.currentMargins.pastHoldOff);
  EXPECT_NEAR(*a.currentMargins.pastHoldOff, 1.45, 0.06);  // 14 s, past 12.55 s
  // Two seconds more take the 8th ring in: every hold-off from 12 s on.
  for (int w = 10; w <= 120; ++w) {
    EXPECT_EQ(a.why(0, {10, w}) == Why::Right, w >= 12) << w;
  }
  EXPECT_EQ(a.changedAt({10, 12}), std::vector<std::size_t>{0});
  ASSERT_TRUE(a.recommended);
  EXPECT_EQ(a.recommended->holdOff, 13);  // 12 s after the 2nd ring, and a tick
  EXPECT_TRUE(a.wrongAt(*a.recommended).empty());
}

TEST(Advice, APeoplesCallWhoseNextRingComesAfterTheWindow) {
  // Rings 8 s apart: R:6 and R:7 take the call for the machine at its first
  // ring; from R:8 on the window opens half a second after the ring and
  // catches the next one; 8 s, a tick and the spread need R:9.
  AdviceCall people;
  people.number = 1;
  people.reports = {0, 8000, 16000};
  AdviceCall machine;
  machine.number = 2;
  machine.reports = {0};
  machine.forMachine = true;
  Cadence cadence = given(8.0);
  cadence.spread = 0.2;
  const Advice a = advise({people, machine}, {6, 48}, cadence, true);
  for (int r = 6; r <= 30; ++r) {
    EXPECT_EQ(a.why(0, {r, 48}), r <= 7 ? Why::OutsideWindow : Why::Right) << r;
    EXPECT_EQ(a.why(1, {r, 48}), Why::Right) << r;  // a call that rang once, whatever R
  }
  EXPECT_EQ(a.wrongCount[settingIndex({6, 48})], 1u);
  EXPECT_EQ(a.wrongCount[settingIndex({8, 48})], 0u);
  ASSERT_TRUE(a.recommended);
  EXPECT_EQ(a.recommended->ringWindow, 9);
  EXPECT_EQ(a.recommended->holdOff, 10);
}

TEST(Advice, ADoubleRingReportedBurstByBurstGetsAWarningNotASetting) {
  const Advice a =
      advise(cadenceCalls("0.4/0.2/0.4/2", 6, DoubleRing::Two), {10, 48}, given(0.6), false);
  EXPECT_FALSE(a.recommended);
  EXPECT_TRUE(anyWarningHas(a, "each burst of a double ring"));
  // Whatever the setting, the call that rang once is held off.
  for (std::size_t s = 0; s < kSettings; ++s) {
    EXPECT_EQ(judge(a.calls[0], a.verdicts[0][s]), Why::SecondReport);
  }
  // Reported one RING a cycle, the same line is told apart.
  const Advice one = advise(cadenceCalls("0.4/0.2/0.4/2", 6), {10, 48}, given(3.0), false);
  ASSERT_TRUE(one.recommended);
  EXPECT_EQ(one.recommended->ringWindow, 6);
  EXPECT_EQ(one.recommended->holdOff, 13);
}

TEST(Advice, RingsFartherApartThanAnyWindowAreSaidSo) {
  AdviceCall c;
  c.number = 1;
  c.reports = {0, 31000};
  c.label = std::string{"1"};  // moved in: see above
  const Advice a = advise({c}, {10, 48}, given(31.0), true);
  ASSERT_TRUE(a.recommended);
  EXPECT_EQ(a.recommended->ringWindow, 30);
  EXPECT_TRUE(anyWarningHas(a, "longer than the longest ring window"));
  EXPECT_TRUE(anyWarningHas(a, "still decides call 1 otherwise"));
}

TEST(Advice, AReplayThatDisagreesWithTheLogIsSaidSo) {
  AdviceCall c;
  c.number = 1;
  c.reports = {0, 6000};
  c.loggedSetting = Setting{10, 48};
  c.loggedMachine = true;  // the log says the window ran out; its rings say otherwise
  const Advice a = advise({c}, {10, 48}, given(6.0), true);
  EXPECT_TRUE(anyWarningHas(a, "1 calls were decided otherwise in the log"));
  c.loggedMachine = false;
  EXPECT_FALSE(anyWarningHas(advise({c}, {10, 48}, given(6.0), true), "in the log"));
}

}  // namespace
}  // namespace ringsift::calls
