#include <gtest/gtest.h>

#include <cstdint>

#include "line/tick_clock.h"
#include "platform/clock.h"
#include "platform/sim/machine.h"

namespace ringsift {
namespace {

// The first tick on which a span is over, from 6 s (the shortest ring
// window) to 120 s (the longest hold-off).
TEST(TickClock, SpanEndsOnTheFirstTickPastItsLength) {
  struct Case {
    std::uint32_t seconds;
    Ticks firstLaterTick;
  };
  for (const Case c :
       {Case{6, 110}, Case{10, 183}, Case{30, 547}, Case{48, 874}, Case{120, 2185}}) {
    EXPECT_FALSE(isLaterThan(c.firstLaterTick - 1, 0, c.seconds)) << c.seconds << " s";
    EXPECT_TRUE(isLaterThan(c.firstLaterTick, 0, c.seconds)) << c.seconds << " s";
  }
  // Only the distance from the start counts.
  EXPECT_FALSE(isLaterThan(1000 + 182, 1000, 10));
  EXPECT_TRUE(isLaterThan(1000 + 183, 1000, 10));
  EXPECT_FALSE(isLaterThan(5, 5, 6));
}

// A pause is due on the platform clock's reading of the tick a span ends
// on: for every length the watch uses, and across midnight.
TEST(TickClock, APauseIsDueOnTheReadingOfTheFirstTickPastTheSpan) {
  using platform::clock::kTicksPerDay;
  for (const std::uint32_t first : {std::uint32_t{1000}, kTicksPerDay - 100}) {
    sim::Machine m;
    m.startTickOfDay = first;
    m.runFunction([&] {
      TickClock clock;
      const Ticks start = clock.now();
      for (std::uint32_t seconds = 6; seconds <= 120; ++seconds) {
        const std::uint32_t due = clock.tickOfDay(start + 7 + ticksToPass(seconds));
        const Ticks past = (due + kTicksPerDay - first) % kTicksPerDay;
        EXPECT_FALSE(isLaterThan(past - 1, start + 7, seconds)) << seconds << " s from " << first;
        EXPECT_TRUE(isLaterThan(past, start + 7, seconds)) << seconds << " s from " << first;
      }
    });
  }
}

TEST(TickClock, HundredthsLeftRoundToNearest) {
  struct Case {
    Ticks gone;
    std::uint32_t seconds;
    std::int32_t left;
  };
  for (const Case c :
       {Case{0, 10, 1000}, Case{1, 10, 995}, Case{91, 10, 500}, Case{182, 10, 0}, Case{183, 10, -5},
        Case{0, 6, 600}, Case{0, 120, 12000}, Case{1, 120, 11995}}) {
    EXPECT_EQ(hundredthsLeft(2000 + c.gone, 2000, c.seconds), c.left)
        << c.gone << " ticks into " << c.seconds << " s";
  }
}

TEST(TickClock, UnwrapsReadingsOverMidnight) {
  using platform::clock::kTicksPerDay;
  TickUnwrapper clock;
  EXPECT_EQ(clock.feed(kTicksPerDay - 2), 0u);
  EXPECT_EQ(clock.feed(kTicksPerDay - 2), 0u);  // the same tick read twice
  EXPECT_EQ(clock.feed(kTicksPerDay - 1), 1u);
  EXPECT_EQ(clock.feed(0), 2u);
  EXPECT_EQ(clock.feed(5), 7u);
  // A span begun before midnight ends on time after it.
  EXPECT_FALSE(isLaterThan(clock.feed(179), 0, 10));  // tick 181
  EXPECT_TRUE(isLaterThan(clock.feed(181), 0, 10));   // tick 183
  // A second midnight adds a second day.
  EXPECT_EQ(clock.feed(kTicksPerDay - 1), kTicksPerDay + 1);
  EXPECT_EQ(clock.feed(3), kTicksPerDay + 5);
}

}  // namespace
}  // namespace ringsift
