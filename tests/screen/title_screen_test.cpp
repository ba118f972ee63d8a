#include "screen/title_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/sim/machine.h"
#include "platform/video.h"
#include "support/sim_support.h"

namespace ringsift {
namespace {

namespace video = platform::video;

struct ModeCase {
  std::uint8_t mode;
  std::uint8_t columns;
  std::uint16_t segment, otherSegment;
  std::uint16_t statusPort, otherPort;
};

struct Expected {
  std::vector<std::uint8_t> memory;  // the first 4000 bytes of the segment
  std::size_t titleCharacters;       // those that fall inside the mode's rows
};

// The unmasked picture byte for byte, with the three title lines centred on
// column 40 over rows 1 to 3 in their own attributes; in a mode of fewer
// columns the characters right of its last column are left out, and its
// rows are that much shorter.
Expected expectedFor(int columns) {
  Expected e{test::screenPicture(), 0};
  const std::uint8_t attributes[3] = {0x0C, 0x0B, 0x09};
  for (int line = 0; line < 3; ++line) {
    const std::string title = test::plainTitleLine(line);
    const int start = 40 - static_cast<int>(title.size()) / 2;
    for (int i = 0; i < static_cast<int>(title.size()); ++i) {
      const int column = start + i;
      if (column > columns) continue;
      const auto offset = static_cast<std::size_t>((line * columns + column - 1) * 2);
      e.memory[offset] = static_cast<std::uint8_t>(title[static_cast<std::size_t>(i)]);
      e.memory[offset + 1] = attributes[line];
      ++e.titleCharacters;
    }
  }
  return e;
}

class ShowTitleScreen : public ::testing::TestWithParam<ModeCase> {};

// The picture goes into the segment of the video mode without retrace
// waits; each title character waits for one (two status reads), with
// interrupts off once per line. The cursor stays where it was.
TEST_P(ShowTitleScreen, FillsTheSegmentOfTheMode) {
  const ModeCase& c = GetParam();
  sim::Machine m;
  m.videoMode = c.mode;
  m.videoColumns = c.columns;
  m.runFunction([] {
    platform::console::setCursor({12, 34});
    showTitleScreen();
  });
  const Expected expected = expectedFor(c.columns);
  ASSERT_GT(expected.titleCharacters, 0u);
  const auto memory = m.videoMemory(c.segment);
  for (std::size_t i = 0; i < expected.memory.size(); ++i) {
    ASSERT_EQ(memory[i], expected.memory[i]) << "byte " << i << " (row " << i / 160 + 1 << ")";
  }
  const auto other = m.videoMemory(c.otherSegment);
  EXPECT_TRUE(std::all_of(other.begin(), other.end(), [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(m.crtStatusPolls(c.statusPort), 2 * expected.titleCharacters);
  EXPECT_EQ(m.crtStatusPolls(c.otherPort), 0u);
  EXPECT_EQ(m.interruptDisables(), 3u);
  EXPECT_TRUE(m.interruptsEnabled());
  EXPECT_EQ(m.videoModeQueries(), 4u);  // the picture, then one per title line
  EXPECT_EQ(m.screen().cursor.row, 12);
  EXPECT_EQ(m.screen().cursor.column, 34);
}

INSTANTIATE_TEST_SUITE_P(Modes, ShowTitleScreen,
                         ::testing::Values(ModeCase{3, 80, 0xB800, 0xB000, 0x3DA, 0x3BA},
                                           ModeCase{7, 80, 0xB000, 0xB800, 0x3BA, 0x3DA},
                                           ModeCase{1, 40, 0xB800, 0xB000, 0x3DA, 0x3BA}),
                         [](const auto& p) {
                           return "Mode" + std::to_string(p.param.mode) + "Columns" +
                                  std::to_string(p.param.columns);
                         });

}  // namespace
}  // namespace ringsift
