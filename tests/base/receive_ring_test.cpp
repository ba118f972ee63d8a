#include "base/receive_ring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace ringsift {
namespace {

template <std::size_t N>
std::string takeAll(ReceiveRing<N>& ring) {
  std::string out;
  while (!ring.empty()) out.push_back(static_cast<char>(ring.take()));
  return out;
}

template <std::size_t N>
std::string putAll(ReceiveRing<N>& ring, std::string_view bytes) {
  std::string dropped;
  for (const char c : bytes) {
    if (!ring.put(static_cast<std::uint8_t>(c))) dropped.push_back(c);
  }
  return dropped;
}

// Full, the ring keeps what it holds and drops what comes; once read from,
// it takes bytes again, and they come out after the older ones, also when
// the ring has wrapped round its end.
TEST(ReceiveRing, KeepsTheOldestBytesWhenFull) {
  ReceiveRing<4> ring;
  EXPECT_EQ(putAll(ring, "ABCDEF"), "EF");
  EXPECT_EQ(ring.size(), 4u);
  EXPECT_EQ(ring.take(), 'A');
  EXPECT_EQ(ring.take(), 'B');
  EXPECT_EQ(putAll(ring, "GHI"), "I");
  EXPECT_EQ(takeAll(ring), "CDGH");

  // Round the end many times, never holding more than it can.
  for (char round = 'a'; round < 'h'; ++round) {
    const std::string kept = std::string(1, round) + "xyz";
    EXPECT_EQ(putAll(ring, kept + "!"), "!") << round;
    EXPECT_EQ(takeAll(ring), kept) << round;
  }

  EXPECT_EQ(putAll(ring, "12"), "");
  ring.clear();
  EXPECT_TRUE(ring.empty());
  EXPECT_EQ(putAll(ring, "3456"), "");
  EXPECT_EQ(takeAll(ring), "3456");
}

// take() hands the counter's update to its caller, once per byte, and the
// update is what makes room.
TEST(ReceiveRing, TakeLetsTheCallerHoldThePuttingSideOffForTheCounter) {
  ReceiveRing<2> ring;
  putAll(ring, "ab");
  int heldOff = 0;
  std::size_t sizeInside = 0;
  const std::uint8_t first = ring.take([&](auto update) {
    ++heldOff;
    update();
    sizeInside = ring.size();
  });
  EXPECT_EQ(first, 'a');
  EXPECT_EQ(heldOff, 1);
  EXPECT_EQ(sizeInside, 1u);
  EXPECT_TRUE(ring.put('c'));
  EXPECT_EQ(takeAll(ring), "bc");
}

}  // namespace
}  // namespace ringsift
