// Video memory and the CRT status port of the core on Linux: stores to the
// colour text segment land in the status screen's cells.
#include "platform/video.h"

#include <cstdint>

#include "platform/posix/terminal/painter.h"

namespace ringsift::platform::posix {
namespace {

std::uint8_t retraceFlag = 0;

}  // namespace
}  // namespace ringsift::platform::posix

namespace ringsift::platform::video {

using namespace ringsift::platform::posix;

Mode currentMode() {
  return {3, 80};
}

void store(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  if (segment == kColourSegment) storeVideoByte(offset, value);
}

// A retrace comes and goes with every second read, so the writer's two
// waits pass at once.
std::uint8_t readStatusPort(std::uint16_t /*port*/) {
  retraceFlag ^= 1;
  return retraceFlag;
}

void disableInterrupts() {}
void enableInterrupts() {}

}  // namespace ringsift::platform::video
