#include "screen/title_screen.h"

#include <cstddef>
#include <cstdint>

#include "platform/video.h"
#include "screen/scramble.h"
#include "screen/stored_texts.h"
#include "screen/video_writer.h"

namespace ringsift {
namespace {

// The image ends at its first zero byte; the count is also bounded by the
// stored array, so a missing end can never read past it.
constexpr std::size_t kMaxImageBytes = 32767;

std::size_t imageLength() {
  const std::size_t bound =
      stored::screenImage.size() < kMaxImageBytes ? stored::screenImage.size() : kMaxImageBytes;
  std::size_t n = 0;
  while (n < bound && stored::screenImage[n] != 0) ++n;
  return n;
}

void copyImage() {
  const std::uint16_t segment = videoSegmentFor(platform::video::currentMode().number);
  const std::size_t length = imageLength();
  for (std::size_t i = 0; i < length; ++i) {
    platform::video::store(segment, static_cast<std::uint16_t>(i),
                           static_cast<std::uint8_t>(stored::screenImage[i] ^ stored::screenMask));
  }
}

struct TitlePlace {
  int row;
  int left;
  int right;
  std::uint16_t attribute;
};

constexpr TitlePlace kTitlePlaces[3] = {
    {1, 1, 80, 0x0C},  // light red
    {2, 2, 79, 0x0B},  // light cyan
    {3, 2, 79, 0x09},  // light blue
};

}  // namespace

void showTitleScreen() {
  copyImage();
  ScrambledText lines[3];
  for (std::size_t i = 0; i < 3; ++i) {
    lines[i].assign(stored::titleLines[i]);
    toggleScramble(lines[i]);
  }
  for (std::size_t i = 0; i < 3; ++i) {
    const TitlePlace& p = kTitlePlaces[i];
    writeCentred(p.row, p.left, p.right, lines[i], p.attribute);
  }
}

}  // namespace ringsift
