#include "screen/video_writer.h"

#include <cstddef>

#include "platform/video.h"

namespace ringsift {
namespace {

namespace video = platform::video;

constexpr std::uint8_t kMonochromeMode = 7;
constexpr std::uint8_t kRetraceBit = 0x01;
constexpr long kPageBytes = 4000;

std::uint16_t statusPortFor(std::uint8_t mode) {
  return mode == kMonochromeMode ? video::kMonochromeStatusPort : video::kColourStatusPort;
}

bool retrace(std::uint16_t port) {
  return (video::readStatusPort(port) & kRetraceBit) != 0;
}

// Waits out a retrace under way, then waits for the next one to begin. The
// status port's backend sees to it that the bit keeps changing (platform/
// video.h), also on an adapter whose own bit is stuck.
void waitForRetraceStart(std::uint16_t port) {
  while (retrace(port)) {
  }
  while (!retrace(port)) {
  }
}

}  // namespace

std::uint16_t videoSegmentFor(std::uint8_t mode) {
  return mode == kMonochromeMode ? video::kMonochromeSegment : video::kColourSegment;
}

// Characters that would fall left of column 1, right of the mode's last
// column, or outside the 4000-byte page are left out (with no waits for
// them); the rest of the text is written where centring puts it.
void writeCentred(int row, int left, int right, std::string_view text, std::uint16_t attribute) {
  if (text.empty()) return;
  const video::Mode mode = video::currentMode();
  const std::uint16_t segment = videoSegmentFor(mode.number);
  const std::uint16_t port = statusPortFor(mode.number);
  const long columns = mode.columns;
  const long length = static_cast<long>(text.size());
  const long sum = static_cast<long>(left) + right;
  const long start = (sum >= 0 ? sum / 2 : (sum - 1) / 2) - length / 2;
  const auto cell = static_cast<std::uint8_t>(attribute & 0xFF);

  video::disableInterrupts();
  for (long i = 0; i < length; ++i) {
    const long column = start + i;
    const long offset = ((static_cast<long>(row) - 1) * columns + (column - 1)) * 2;
    if (column < 1 || column > columns || offset < 0 || offset + 1 >= kPageBytes) continue;
    waitForRetraceStart(port);
    video::store(segment, static_cast<std::uint16_t>(offset),
                 static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]));
    video::store(segment, static_cast<std::uint16_t>(offset + 1), cell);
  }
  video::enableInterrupts();
}

}  // namespace ringsift
