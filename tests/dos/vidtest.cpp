// VIDTEST.COM: retrace waits, as the video writer makes them, on a status
// port through the DOS backend's readStatusPort, so that the host can check
// that none of them hangs where the retrace bit never changes.
//
//   VIDTEST OUT.BIN 3DA 100
//
// makes 100 waits on port 3DAh (the port in hexadecimal, the count in
// decimal): each waits while bit 0 reads 1, then until it reads 1. A wait
// that takes 1,000,000 reads is given up, and the rest with it. OUT.BIN
// gets, as u32 each: the waits completed, the reads the first wait took,
// the most reads any later wait took, the waits given up (0 or 1).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "helper_runtime.h"
#include "platform/dos/bios.h"
#include "platform/video.h"

using namespace ringsift::platform::dos;

namespace {

constexpr std::uint32_t kGiveUp = 1000000;

char outputName[80];

bool retrace(std::uint16_t port) {
  return (ringsift::platform::video::readStatusPort(port) & 1) != 0;
}

// The reads one wait took, or kGiveUp.
std::uint32_t oneWait(std::uint16_t port) {
  std::uint32_t reads = 0;
  while (retrace(port)) {
    if (++reads >= kGiveUp) return kGiveUp;
  }
  while (!retrace(port)) {
    if (++reads >= kGiveUp) return kGiveUp;
  }
  return reads;
}

}  // namespace

extern "C" int main() {
  std::string_view tail = helper::commandTail();
  std::string_view words[3];
  for (std::string_view& word : words) {
    while (!tail.empty() && tail.front() == ' ') tail.remove_prefix(1);
    const std::size_t end = tail.find(' ');
    word = tail.substr(0, end);
    tail = end == std::string_view::npos ? std::string_view{} : tail.substr(end);
  }
  std::uint32_t port = 0;
  std::uint32_t waits = 0;
  if (words[0].empty() || words[0].size() >= sizeof outputName ||
      !helper::parseNumber(words[1], 16, port) || !helper::parseNumber(words[2], 10, waits)) {
    return 3;
  }
  for (std::size_t i = 0; i < words[0].size(); ++i) outputName[i] = words[0][i];

  std::uint32_t result[4] = {0, 0, 0, 0};  // done, first, most later, given up
  for (std::uint32_t n = 0; n < waits; ++n) {
    const std::uint32_t reads = oneWait(static_cast<std::uint16_t>(port));
    if (reads >= kGiveUp) {
      result[3] = 1;
      break;
    }
    ++result[0];
    if (n == 0) {
      result[1] = reads;
    } else if (reads > result[2]) {
      result[2] = reads;
    }
  }
  return helper::writeNewFile(outputName, result, sizeof result) ? 0 : 4;
}
