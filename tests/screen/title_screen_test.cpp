#include "screen/title_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/sim/machine.h"
#include "platform/video.h"
#include "support/sim_support.h"

namespace ringsift {
namespace {

namespace video = platform::video;

// What video memory must hold: the unmasked picture with the three title
// lines over it, centred on column 40 in their own attributes.
std::vector<std::uint8_t> expectedScreen() {
  std::vector<std::uint8_t> screen = test::unmaskedScreenImage();
  const std::uint8_t attributes[3] = {0x0C, 0x0B, 0x09};
  for (int line = 0; line < 3; ++line) {
    const std::string title = test::plainTitleLine(line);
    const std::size_t start = 40 - title.size() / 2;
    for (std::size_t i = 0; i < title.size(); ++i) {
      const std::size_t offset = (static_cast<std::size_t>(line) * 80 + start - 1 + i) * 2;
      screen[offset] = static_cast<std::uint8_t>(title[i]);
      screen[offset + 1] = attributes[line];
    }
  }
  return screen;
}

std::size_t titleCharacters() {
  std::size_t n = 0;
  for (int line = 0; line < 3; ++line) n += test::plainTitleLine(line).size();
  return n;
}

TEST(ShowTitleScreen, GoesToTheSegmentOfTheMode) {
  for (const std::uint8_t mode : {std::uint8_t{3}, std::uint8_t{7}}) {
    sim::Machine m;
    m.videoMode = mode;
    m.runFunction([] { showTitleScreen(); });
    const std::uint16_t used = mode == 7 ? video::kMonochromeSegment : video::kColourSegment;
    const std::uint16_t other = mode == 7 ? video::kColourSegment : video::kMonochromeSegment;
    const auto memory = m.videoMemory(used);
    const auto expected = expectedScreen();
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), memory.begin())) << "mode " << +mode;
    const auto untouched = m.videoMemory(other);
    EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](auto b) { return b == 0; }));
    // Only the title characters wait for a retrace; the picture copy does not.
    const std::uint16_t port = mode == 7 ? video::kMonochromeStatusPort : video::kColourStatusPort;
    EXPECT_EQ(m.crtStatusPolls(port), 2 * titleCharacters());
    EXPECT_EQ(m.interruptDisables(), 3u);
  }
}

TEST(ShowTitleScreen, LeavesTheCursorWhereItWas) {
  sim::Machine m;
  m.runFunction([] { showTitleScreen(); });
  EXPECT_EQ(m.screen().cursor.row, 1);
  EXPECT_EQ(m.screen().cursor.column, 1);
}

TEST(ShowTitleScreen, CopiesTheSameBytesInAFortyColumnMode) {
  sim::Machine m;
  m.videoMode = 1;
  m.videoColumns = 40;
  m.runFunction([] { showTitleScreen(); });
  const auto memory = m.videoMemory(video::kColourSegment);
  const auto picture = test::unmaskedScreenImage();
  // Rows 4 to 25 hold no title text, so they are the picture byte for byte.
  EXPECT_TRUE(std::equal(picture.begin() + 3 * 160, picture.end(), memory.begin() + 3 * 160));
}

}  // namespace
}  // namespace ringsift
