// The reference model against cases worked out by hand from the rules, so
// that the week's comparison rests on a model that is itself right.
#include "model/ring_model.h"

#include <gtest/gtest.h>

#include <string_view>

namespace ringsift::model {
namespace {

constexpr Periods kSpacing = kPerSecond / 240;
constexpr Periods secondsAt(double s) {
  return static_cast<Periods>(s * kPerSecond);
}

ModelInput rings(std::initializer_list<double> at, int window = 10, int holdOff = 48) {
  ModelInput in;
  in.ringWindow = window;
  in.holdOff = holdOff;
  for (double t : at) {
    for (const Arrival& a : arrivals("RING\r\n", secondsAt(t), kSpacing)) in.bytes.push_back(a);
  }
  return in;
}

TEST(RingModel, SpanEndsOnTheFirstTickStrictlyPastItsLength) {
  EXPECT_EQ(spanEndTick(0, 10), 183u);  // 182.06 ticks in 10 s
  EXPECT_EQ(spanEndTick(5, 6), 5u + 110u);
  EXPECT_EQ(spanEndTick(0, 120), 2185u);  // 2184.77
}

TEST(RingModel, OneRingThenSilenceIsRecognisedAWindowAfterItsRead) {
  const ModelRun r = predictWatch(rings({2.0}), secondsAt(3600));
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r.prediction.outcome, Outcome::CallRecognised);
  const Periods read = secondsAt(2.0) + kSettle;
  ASSERT_EQ(r.prediction.phases.size(), 2u);
  EXPECT_EQ(r.prediction.phases[1].phase, Phase::RingWindow);
  EXPECT_EQ(r.prediction.phases[1].at, read);
  EXPECT_EQ(r.prediction.end, (read / kPerTick + 183) * kPerTick);
}

TEST(RingModel, ARingEverySixSecondsIsHeldOffThenWatchedAfresh) {
  // Rings at 1, 7, ... 67: the hold-off from 7.5 s ends at about 55.5 s and
  // so swallows the ring at 55; the ring at 61 opens a new window, the one
  // at 67 a new hold-off, and after it the watch waits on.
  const ModelRun r =
      predictWatch(rings({1, 7, 13, 19, 25, 31, 37, 43, 49, 55, 61, 67}, 10, 48), secondsAt(300));
  const auto& ph = r.prediction.phases;
  ASSERT_EQ(ph.size(), 7u);
  EXPECT_EQ(ph[2].phase, Phase::HoldOff);
  EXPECT_EQ(ph[2].at, secondsAt(7) + kSettle);
  EXPECT_EQ(ph[3].phase, Phase::Watch);
  EXPECT_EQ(ph[3].at, spanEndTick(ph[2].stampTick, 48) * kPerTick);
  EXPECT_EQ(ph[4].phase, Phase::RingWindow);
  EXPECT_EQ(ph[4].at, secondsAt(61) + kSettle);
  EXPECT_EQ(ph[5].phase, Phase::HoldOff);
  EXPECT_EQ(ph[6].phase, Phase::Watch);
  EXPECT_FALSE(r.ended);
}

TEST(RingModel, AReportDoubledWithinTheSettleDelayIsOneRingButLaterIsTwo) {
  const ModelRun once = predictWatch(rings({2.0, 2.3}), secondsAt(600));
  EXPECT_EQ(once.prediction.ringsRead, 1);
  EXPECT_EQ(once.prediction.outcome, Outcome::CallRecognised);
  const ModelRun twice = predictWatch(rings({2.0, 2.7}), secondsAt(600));
  EXPECT_EQ(twice.prediction.ringsRead, 2);
  EXPECT_EQ(twice.prediction.phases[2].phase, Phase::HoldOff);
}

TEST(RingModel, KeysEndOnlyTheWatchPhase) {
  // A key in the ring window is not read there and is thrown away when the
  // watch is entered again; a key in the watch ends it at once.
  ModelInput in = rings({1, 7});
  in.keys = {secondsAt(3), secondsAt(200)};
  const ModelRun r = predictWatch(in, secondsAt(600));
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r.prediction.outcome, Outcome::KeyPressed);
  EXPECT_EQ(r.prediction.end, secondsAt(200));
  // A key pressed during a settle whose read holds no ring is seen after it.
  ModelInput noise;
  noise.bytes = arrivals("NO CARRIER", secondsAt(5), kSpacing);
  noise.keys = {secondsAt(5.2)};
  EXPECT_EQ(predictWatch(noise, secondsAt(60)).prediction.end, secondsAt(5) + kSettle);
}

TEST(RingModel, AKeywordSplitBetweenTwoReadsOfAPhaseCountsOnceWhereItEnds) {
  // "RI" read at 1.5 s, "NG" at 2.3 s: one ring, read at 2.3 s.
  ModelInput in;
  in.bytes = arrivals("RI", secondsAt(1), kSpacing);
  for (const Arrival& a : arrivals("NG", secondsAt(1.8), kSpacing)) in.bytes.push_back(a);
  const ModelRun r = predictWatch(in, secondsAt(60));
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r.prediction.ringsRead, 1);
  ASSERT_EQ(r.prediction.phases.size(), 2u);
  EXPECT_EQ(r.prediction.phases[1].at, secondsAt(1.8) + kSettle);
  // Split between the read that opened the window and the next: the
  // window's text begins after the first ring, so "NG" alone is no ring.
  ModelInput across;
  across.bytes = arrivals("RING\r\nRI", secondsAt(1), kSpacing);
  for (const Arrival& a : arrivals("NG", secondsAt(1.8), kSpacing)) across.bytes.push_back(a);
  EXPECT_EQ(predictWatch(across, secondsAt(60)).prediction.ringsRead, 1);
  // Split between two reads of the window: the call rang again.
  ModelInput window = rings({1.0});
  for (const Arrival& a : arrivals("\r\nRI", secondsAt(3), kSpacing)) window.bytes.push_back(a);
  for (const Arrival& a : arrivals("NG\r\n", secondsAt(3.6), kSpacing)) window.bytes.push_back(a);
  const ModelRun held = predictWatch(window, secondsAt(60));
  EXPECT_EQ(held.prediction.ringsRead, 2);
  ASSERT_GE(held.prediction.phases.size(), 3u);
  EXPECT_EQ(held.prediction.phases[2].phase, Phase::HoldOff);
  EXPECT_EQ(held.prediction.phases[2].at, secondsAt(3.6) + kSettle);
}

TEST(RingModel, CallerIdFieldsAreNoRings) {
  // Lines as the model takes them: a field, a line that may become one, text.
  struct Case {
    std::string_view text;
    bool ring;
  };
  for (const Case c : {Case{"\r\nNAME = SPRINGFIELD\r\n", false},
                       Case{"\r\nNAME=SPRINGFIELD\r\n", false}, Case{"NDID   =RING", false},
                       Case{"\r\nNAMES RING\r\n", true}, Case{"\r\nNAME RING\r\n", true},
                       Case{"\r\nNMBR = 1\r\n\r\nRING\r\n", true}, Case{"X NAME = RING", true}}) {
    EXPECT_EQ(holdsKeywordOutsideFields(c.text, 0, "RING"), c.ring) << c.text;
  }
  EXPECT_FALSE(holdsKeywordOutsideFields("\r\nNAM", 0, "NAM"));  // not known yet
  EXPECT_TRUE(holdsKeywordOutsideFields("\r\nNAMX", 0, "NAM"));
  EXPECT_FALSE(holdsKeywordOutsideFields("\r\nNAME", 0, "NAME"));
  EXPECT_FALSE(holdsKeywordOutsideFields("\r\nNAME  ", 0, "NAME"));

  // A one-ring call whose name holds the keyword is a call for the machine,
  // also when the name is split between reads, and when the field began in
  // text thrown away on entering the watch.
  ModelInput in = rings({2.0});
  for (const Arrival& a : arrivals("\r\nNAME = SP", secondsAt(3), kSpacing)) in.bytes.push_back(a);
  for (const Arrival& a : arrivals("RINGFIELD\r\n", secondsAt(3.6), kSpacing))
    in.bytes.push_back(a);
  const ModelRun r = predictWatch(in, secondsAt(600));
  EXPECT_EQ(r.prediction.ringsRead, 1);
  EXPECT_EQ(r.prediction.outcome, Outcome::CallRecognised);
}

TEST(RingModel, ARingWhoseReadBeganBeforeTheWindowEndedStillCounts) {
  const Periods read = secondsAt(1) + kSettle;
  const Periods over = spanEndTick(read / kPerTick, 10) * kPerTick;
  ModelInput in = rings({1});
  for (Periods at : {over - 10, over + 10}) {
    ModelInput i = in;
    for (const Arrival& a : arrivals("RING", at, kSpacing)) i.bytes.push_back(a);
    const ModelRun r = predictWatch(i, secondsAt(600));
    EXPECT_EQ(r.prediction.ringsRead, at < over ? 2 : 1) << at;
  }
}

TEST(RingModel, AReadWithoutARingThatOutlastsTheWindowEndsItAtTheReadsEnd) {
  // Noise just before the window is over: its read is finished first, and
  // the window is found over at the read's end, not at its own.
  ModelInput in = rings({1});
  const Periods read = secondsAt(1) + kSettle;
  const Periods over = spanEndTick(read / kPerTick, 10) * kPerTick;
  for (const Arrival& a : arrivals("NO CARRIER", over - secondsAt(0.2), kSpacing)) {
    in.bytes.push_back(a);
  }
  const ModelRun r = predictWatch(in, secondsAt(600));
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r.prediction.outcome, Outcome::CallRecognised);
  EXPECT_EQ(r.prediction.end, over - secondsAt(0.2) + kSettle);
}

}  // namespace
}  // namespace ringsift::model
