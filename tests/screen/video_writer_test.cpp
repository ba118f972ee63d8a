#include "screen/video_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/machine.h"
#include "platform/video.h"

namespace ringsift {
namespace {

namespace video = platform::video;

struct Placement {
  int row, left, right;
  std::size_t length;
  int firstColumn;
};

TEST(WriteCentred, StartsWhereCentringPutsIt) {
  const std::vector<Placement> cases = {
      {1, 1, 80, 53, 14}, {1, 1, 80, 25, 28}, {2, 2, 79, 25, 28},
      {5, 1, 80, 1, 40},  {7, 1, 80, 2, 39},  {25, 1, 80, 79, 1},
  };
  for (const auto& c : cases) {
    sim::Machine m;
    const std::string text(c.length, 'X');
    m.runFunction([&] { writeCentred(c.row, c.left, c.right, text, 0x1E); });
    const sim::Screen s = m.screen();
    EXPECT_EQ(s.text(c.row, c.firstColumn, static_cast<int>(c.length)), text)
        << c.length << " at row " << c.row;
    if (c.firstColumn > 1) {
      EXPECT_EQ(s.character(c.row, c.firstColumn - 1), ' ');
    }
    const int after = c.firstColumn + static_cast<int>(c.length);
    if (after <= 80) {
      EXPECT_EQ(s.character(c.row, after), ' ');
    }
    EXPECT_EQ(s.attributeAt(c.row, c.firstColumn), 0x1E);
  }
}

// Each character goes in at the start of a retrace: a retrace already under
// way is waited out first, then the next one waited for. Interrupts are off
// once for the whole text.
TEST(WriteCentred, StoresEachCharacterAtTheStartOfARetrace) {
  struct Case {
    std::vector<std::uint8_t> status;  // bit 0 of successive status reads
    std::size_t pollsPerCharacter;
  };
  for (const Case& c : {Case{{0, 1}, 2}, Case{{1, 1, 0, 1}, 4}, Case{{1, 0, 0, 0, 1}, 5}}) {
    sim::Machine m;
    m.crtStatusSequence = c.status;
    m.runFunction([] { writeCentred(3, 2, 79, "Hello", 0x0B); });
    std::string status = "status";
    // Two appends, not " " + std::to_string(bit): a false -Wrestrict of GCC 12 at -O3.
    for (const std::uint8_t bit : c.status) {
      status += ' ';
      status += std::to_string(bit);
    }
    EXPECT_EQ(m.screen().text(3, 38, 5), "Hello") << status;
    std::size_t characters = 0;
    for (const sim::VideoStore& store : m.videoStores()) {
      if (store.offset % 2 != 0) continue;  // the attribute follows its character at once
      ++characters;
      EXPECT_TRUE(store.atRetraceStart) << status << ": " << store.value;
    }
    EXPECT_EQ(characters, 5u) << status;
    EXPECT_EQ(m.crtStatusPolls(video::kColourStatusPort), 5 * c.pollsPerCharacter) << status;
    EXPECT_EQ(m.crtStatusPolls(video::kMonochromeStatusPort), 0u);
    EXPECT_EQ(m.interruptDisables(), 1u);
    EXPECT_TRUE(m.interruptsEnabled());
    EXPECT_EQ(m.videoModeQueries(), 1u);
  }
}

TEST(WriteCentred, EmptyTextTouchesNothing) {
  sim::Machine m;
  m.runFunction([] { writeCentred(1, 1, 80, "", 0x0C); });
  EXPECT_EQ(m.crtStatusPolls(), 0u);
  EXPECT_EQ(m.videoModeQueries(), 0u);
  EXPECT_EQ(m.interruptDisables(), 0u);
}

TEST(WriteCentred, IgnoresTheAttributesHighByte) {
  sim::Machine m;
  m.runFunction([] { writeCentred(1, 1, 80, "A", 0x4709); });
  EXPECT_EQ(m.screen().attributeAt(1, 40), 0x09);
}

TEST(WriteCentred, MonochromeUsesItsOwnSegmentAndPort) {
  sim::Machine m;
  m.videoMode = 7;
  m.runFunction([] { writeCentred(1, 1, 80, "AB", 0x0C); });
  EXPECT_EQ(m.crtStatusPolls(video::kMonochromeStatusPort), 4u);
  EXPECT_EQ(m.crtStatusPolls(video::kColourStatusPort), 0u);
  const auto mono = m.videoMemory(video::kMonochromeSegment);
  EXPECT_EQ(mono[(39 - 1) * 2], 'A');
  EXPECT_EQ(mono[(40 - 1) * 2], 'B');
  EXPECT_EQ(m.videoMemory(video::kColourSegment)[(39 - 1) * 2], 0);
}

TEST(WriteCentred, FortyColumnRowsAreEightyBytes) {
  sim::Machine m;
  m.videoMode = 1;
  m.videoColumns = 40;
  // Row 2 starts at byte 80; the start column still comes from 1 and 40.
  m.runFunction([] { writeCentred(2, 1, 40, "ABC", 0x07); });
  const auto mem = m.videoMemory(video::kColourSegment);
  const std::size_t first = 80 + (20 - 1 - 1) * 2;  // (1 + 40) \ 2 - 3 \ 2 = 19
  EXPECT_EQ(mem[first], 'A');
  EXPECT_EQ(mem[first + 2], 'B');
  EXPECT_EQ(mem[first + 4], 'C');
}

TEST(WriteCentred, LeavesOutWhatDoesNotFitTheRowOrPage) {
  sim::Machine m;
  const std::string wide = std::string(10, 'L') + std::string(80, 'M') + std::string(10, 'R');
  m.runFunction([&] {
    writeCentred(2, 1, 80, wide, 0x07);  // columns -10 .. 89
    writeCentred(26, 1, 80, "below the page", 0x07);
  });
  const sim::Screen s = m.screen();
  // By appends: g++ 12 at -O3 warns falsely of a literal added to a
  // temporary std::string (-Warray-bounds).
  std::string shown(79, 'M');
  shown += 'R';
  EXPECT_EQ(s.text(2), shown);
  EXPECT_EQ(s.character(1, 80), ' ') << "nothing spills into the row above";
  EXPECT_EQ(s.character(3, 1), ' ') << "nothing spills into the row below";
  EXPECT_EQ(m.crtStatusPolls(), 160u) << "waits only for the 80 stored characters";
}

}  // namespace
}  // namespace ringsift
