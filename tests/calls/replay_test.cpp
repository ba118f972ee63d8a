// Calls replayed through the program's own watch: worked cases at the edges
// of the ring window and the hold-off, and the grid against a replay of
// every setting one by one.
#include "replay.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace ringsift::calls {
namespace {

std::vector<std::int64_t> every(std::int64_t periodMillis, int rings) {
  std::vector<std::int64_t> r;
  for (int i = 0; i < rings; ++i) r.push_back(periodMillis * i);
  return r;
}

TEST(Replay, TheWindowAndTheHoldOffAsTheWatchKeepsThem) {
  // The first ring comes 1 s into the replay, is read 0.5 s later, in tick
  // 27 (a tick is 65536/1193182 s); a window of 6 s is over in tick 137,
  // 7.524 s in: a second ring must come less than 6.524 s after the first.
  struct Case {
    std::int64_t gap;
    Verdict verdict;
  };
  for (const Case& c :
       {Case{6000, Verdict::People}, Case{6500, Verdict::People},
        Case{6550, Verdict::MachineFirstWindow}, Case{7000, Verdict::MachineFirstWindow}}) {
    Replay r({0, c.gap});
    EXPECT_EQ(r.trace({6, 48}).verdict, c.verdict) << c.gap;
  }
  Replay once({0});
  const Trace t = once.trace({10, 48});
  EXPECT_EQ(t.verdict, Verdict::MachineFirstWindow);
  ASSERT_EQ(t.windows.size(), 1u);
  EXPECT_NEAR(t.windows[0].from, 0.5, 1e-6);
  EXPECT_NEAR(t.windows[0].to, 10.55, 0.06);  // the tick after 10 s
  EXPECT_NEAR(t.decidedAt, t.windows[0].to, 1e-6);
  EXPECT_TRUE(t.holdOffs.empty());
}

TEST(Replay, AHoldOffThrowsAwayTheRingsThatComeDuringIt) {
  // Rings every 6 s at W:10: the hold-off runs from 6.5 s to 16.5 s, takes
  // the ring at 12 and leaves the one at 18 to open a new window.
  Replay four(every(6000, 4));
  const Trace t = four.trace({10, 10});
  EXPECT_EQ(t.verdict, Verdict::MachineAfterHoldOff);
  ASSERT_EQ(t.holdOffs.size(), 1u);
  EXPECT_NEAR(t.holdOffs[0].from, 6.5, 1e-6);
  EXPECT_NEAR(t.holdOffs[0].to, 16.55, 0.06);
  ASSERT_EQ(t.windows.size(), 2u);
  EXPECT_NEAR(t.windows[1].from, 18.5, 1e-6);
  // One more ring and the call is held off again; a longer hold-off takes
  // the fourth ring with the third.
  Replay five(every(6000, 5));
  EXPECT_EQ(five.trace({10, 10}).verdict, Verdict::People);
  EXPECT_EQ(four.trace({10, 12}).verdict, Verdict::People);
}

// The grid's shortcut is exact: the same verdicts as replaying each of the
// 2775 settings. Worked cadences, double rings, a lost ring report, rings
// at the margins of the windows, and random calls.
struct GridCall {
  const char* name;
  std::vector<std::int64_t> rings;
};

// The random calls are drawn from one seed, so that every run replays the
// same ones.
std::vector<GridCall> gridCalls() {
  std::vector<GridCall> calls = {
      {"OneRing", {0}},
      {"Every6s", every(6000, 8)},
      {"Every3s", every(3000, 12)},
      {"DoubleRingBurstByBurst", {0, 600, 3000, 3600, 6000, 6600}},
      {"AReportLost", {0, 6000, 18000, 24000}},
      {"JustInsideR6", {0, 6520, 13040, 19560, 26080}},
      {"BeyondMostWindows", {0, 29400, 58900, 88300}},
      {"Every2s", every(2000, 20)},
  };
  std::mt19937 random(20);
  static const char* const kRandomNames[] = {"Random1", "Random2", "Random3", "Random4", "Random5"};
  for (const char* name : kRandomNames) {
    std::vector<std::int64_t> call{0};
    const int rings = 2 + static_cast<int>(random() % 12);
    const std::int64_t period = 1500 + static_cast<std::int64_t>(random() % 9000);
    for (int i = 1; i < rings; ++i) {
      call.push_back(call.back() + period + static_cast<std::int64_t>(random() % 1500) - 750);
    }
    calls.push_back({name, call});
  }
  return calls;
}

// One case a call, so that CTest replays them side by side.
class ReplayGrid : public ::testing::TestWithParam<GridCall> {};

TEST_P(ReplayGrid, IsEverySettingReplayed) {
  const std::vector<std::int64_t>& call = GetParam().rings;
  Replay grid(call);
  const std::vector<Verdict> fast = grid.grid();
  Replay each(call);
  const std::vector<Verdict> slow = each.everySettingReplayed();
  ASSERT_EQ(fast.size(), kSettings);
  for (std::size_t i = 0; i < kSettings; ++i) {
    const Setting s = settingAt(i);
    ASSERT_EQ(fast[i], slow[i]) << "R:" << s.ringWindow << " W:" << s.holdOff << ", a call of "
                                << call.size() << " rings";
  }
  EXPECT_LT(grid.replays(), kSettings / 10) << call.size() << " rings";
}

std::string gridCallName(const ::testing::TestParamInfo<GridCall>& call) {
  return call.param.name;
}

INSTANTIATE_TEST_SUITE_P(Calls, ReplayGrid, ::testing::ValuesIn(gridCalls()), gridCallName);

TEST(Replay, RefusesRingsThatNoCallMakes) {
  EXPECT_THROW(Replay({}), std::invalid_argument);
  EXPECT_THROW(Replay({0, -5000}), std::invalid_argument);
  EXPECT_THROW(Replay({0, 25LL * 3600 * 1000}), std::invalid_argument);
  Replay unordered({6000, 0});  // put in order
  EXPECT_EQ(unordered.decide({10, 48}), Verdict::People);
}

TEST(Replay, SettingsAreNumberedWindowByWindow) {
  EXPECT_EQ(settingIndex({6, 10}), 0u);
  EXPECT_EQ(settingIndex({6, 120}), 110u);
  EXPECT_EQ(settingIndex({7, 10}), 111u);
  EXPECT_EQ(settingIndex({30, 120}), kSettings - 1);
  for (const std::size_t i : {std::size_t{0}, std::size_t{500}, kSettings - 1}) {
    EXPECT_EQ(settingIndex(settingAt(i)), i);
  }
}

}  // namespace
}  // namespace ringsift::calls
