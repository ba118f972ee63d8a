// Floods on the simulated PC: modem text at the full 4800 bit/s for a whole
// 120 s hold-off or a whole watch, and bursts larger than the receive
// buffer. The buffer never holds more than its capacity, nothing overruns
// (the sanitizer build runs these too), and the next real ring is seen with
// the timing the reference model gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "model/ring_model.h"
#include "model/week.h"
#include "platform/serial.h"
#include "platform/sim/machine.h"

namespace ringsift {
namespace {

using model::Periods;
using platform::serial::kReceiveCapacity;

constexpr Periods kAt4800 = model::kPerSecond / 480;  // ten bits a character
constexpr Periods at(double s) {
  return static_cast<Periods>(s * model::kPerSecond);
}
constexpr std::string_view kRing = "\r\nRING\r\n";

// Printable modem text without the keyword's letters, as long as asked.
std::string chatter(std::size_t n, std::uint64_t seed) {
  model::Random random(seed);
  static constexpr std::string_view kAlphabet = "ABCDEFHJKLMOPQSTUVWXYZ0123456789 ,.\r\n";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += kAlphabet[random.between(0, kAlphabet.size() - 1)];
  return s;
}

// Random bytes of any value, the keyword's letters left out.
std::string noise(std::size_t n, std::uint64_t seed) {
  model::Random random(seed);
  std::string s;
  while (s.size() < n) {
    const char c = static_cast<char>(random.between(0, 255));
    if (c != 'R' && c != 'I' && c != 'N' && c != 'G') s += c;
  }
  return s;
}

struct Flooded {
  sim::RunResult result;
  model::ModelRun predicted;
  Periods answeredAt = 0;
  std::size_t peak = 0;
  std::size_t dropped = 0;
};

// Runs the program with the given line traffic; the model predicts it.
Flooded runWith(const std::string& tail, int window, int holdOff,
                const std::vector<std::pair<Periods, std::string>>& traffic, Periods spacing,
                const std::vector<Periods>& keys = {}) {
  sim::Machine m;
  m.commandTail = tail;
  model::ModelInput in;
  in.ringWindow = window;
  in.holdOff = holdOff;
  in.keys = keys;
  for (const auto& [when, text] : traffic) {
    m.modemSends(when, text, spacing);
    for (const model::Arrival& a : model::arrivals(text, when, spacing)) in.bytes.push_back(a);
  }
  for (Periods k : keys) m.pressKey(k);
  m.limit = at(3600);
  Flooded f;
  f.predicted = model::predictWatch(in, m.limit);
  f.result = m.run();
  const std::size_t init = std::string_view("ATS0=0 X3 V1\r").size();
  if (m.sent().size() > init) f.answeredAt = m.sent()[init].at;
  f.peak = m.peakReceiveBuffer();
  f.dropped = m.receiveOverflow();
  std::printf("flood: %s: %zu bytes sent by the modem, peak buffer %zu of %zu, %zu dropped\n",
              tail.c_str(), in.bytes.size(), f.peak, kReceiveCapacity, f.dropped);
  return f;
}

void expectRecognisedAsModelled(const Flooded& f) {
  ASSERT_FALSE(f.result.timedOut);
  ASSERT_TRUE(f.predicted.ended);
  EXPECT_EQ(f.predicted.prediction.outcome, model::Outcome::CallRecognised);
  EXPECT_EQ(f.result.status, 0);
  EXPECT_GE(f.answeredAt, f.predicted.prediction.end);
  EXPECT_LT(f.answeredAt, f.predicted.prediction.end + model::kPerTick);
}

TEST(Flood, TextAtFullSpeedThroughAWholeHoldOffIsThrownAwayAndTheNextRingCounts) {
  // Two rings start a 120 s hold-off at 4.5 s; 120 s of text at 4800 bit/s
  // (57600 bytes) pile up unread; a single ring after it is recognised.
  const std::string flood = chatter(120 * 480, 1);
  const Flooded f = runWith(" B:4800 W:120 R:10", 10, 120,
                            {{at(1), std::string(kRing)},
                             {at(4), std::string(kRing)},
                             {at(4.6), flood},
                             {at(135), std::string(kRing)}},
                            kAt4800);
  expectRecognisedAsModelled(f);
  EXPECT_EQ(f.predicted.prediction.ringsRead, 3);
  EXPECT_LE(f.peak, kReceiveCapacity);
  EXPECT_EQ(f.peak, kReceiveCapacity);  // it did fill up
  EXPECT_GT(f.dropped, flood.size() - 2 * kReceiveCapacity - 480);
}

TEST(Flood, TextAtFullSpeedDuringTheWatchIsReadAsItComesAndNeverFillsTheBuffer) {
  // Each read takes what half a second brought; none holds the keyword.
  const std::string flood = chatter(120 * 480, 2);
  const Flooded f =
      runWith(" B:4800", 10, 48, {{at(2), flood}, {at(125), std::string(kRing)}}, kAt4800);
  expectRecognisedAsModelled(f);
  EXPECT_EQ(f.dropped, 0u);
  EXPECT_LE(f.peak, 480u / 2 + 2);
}

TEST(Flood, ABurstLargerThanEveryBufferKeepsTheOldestBytesAndTheNextRingCounts) {
  const std::string burst = noise(10000, 3);
  const Flooded f = runWith(" B:4800", 10, 48, {{at(5), burst}, {at(20), std::string(kRing)}}, 0);
  expectRecognisedAsModelled(f);
  EXPECT_EQ(f.peak, kReceiveCapacity);
  EXPECT_EQ(f.dropped, burst.size() - kReceiveCapacity);
}

TEST(Flood, OnOverflowTheBufferKeepsTheOldestTextAndDropsTheNewest) {
  // A ring near the head of an oversized burst is read; one beyond the
  // capacity is lost with the rest of the burst, and a key ends the watch.
  struct Case {
    std::size_t ringAt;
    int status;
  };
  for (const Case c :
       {Case{100, 0}, Case{kReceiveCapacity - 4, 0}, Case{kReceiveCapacity, 1}, Case{2500, 1}}) {
    std::string burst = noise(3000, 4);
    burst.replace(c.ringAt, 4, "RING");
    sim::Machine m;
    m.modemSends(at(5), burst, 0);
    m.pressKey(at(60));
    m.limit = at(600);
    const sim::RunResult r = m.run();
    EXPECT_EQ(r.status, c.status) << "RING at byte " << c.ringAt;
    EXPECT_EQ(m.receiveOverflow(), burst.size() - kReceiveCapacity);
  }
}

}  // namespace
}  // namespace ringsift
