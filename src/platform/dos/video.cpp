// Video memory and the CRT status port, written directly.

#include "platform/video.h"

#include <cstdint>

#include "platform/dos/bios.h"
#include "platform/dos/data_areas.h"

namespace ringsift::platform::video {

namespace {

// Bit 0 of a working status port changes every scan line (some 15 to 31
// thousand times a second). A port whose bit has not changed in this many
// reads belongs to an adapter that does not report retrace (on a Hercules
// card 3DAh reads FFh), and retrace waits on it would never end. This is
// the one defence against that: the video writer's waits have no limit of
// their own.
constexpr std::uint32_t kStuckReads = 20000;

struct PortWatch {
  std::uint16_t port = 0;
  std::uint8_t lastBit = 0;
  std::uint32_t sameReads = 0;
  bool stuck = false;
  std::uint8_t fakeBit = 0;
};

PortWatch watch;

}  // namespace

Mode currentMode() {
  dos::Registers r{};
  r.eax = 0x0F00;
  dos::callInterrupt(0x10, r);
  return Mode{static_cast<std::uint8_t>(r.eax & 0xFF),
              static_cast<std::uint8_t>((r.eax >> 8) & 0xFF)};
}

// The offset counts from the start of the page shown, which need not be
// page 0.
void store(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  const std::uint16_t pageStart = dos::peekWord(dos::bda::kSegment, dos::bda::kVideoPageStart);
  dos::pokeByte(segment, static_cast<std::uint16_t>(pageStart + offset), value);
}

// The port as read, except that once it has shown itself stuck its bit 0
// alternates from read to read, so that a retrace wait goes on at once.
std::uint8_t readStatusPort(std::uint16_t port) {
  if (port != watch.port) watch = PortWatch{port};
  const std::uint8_t value = dos::inByte(port);
  if (watch.stuck) {
    watch.fakeBit ^= 1;
    return static_cast<std::uint8_t>((value & 0xFE) | watch.fakeBit);
  }
  const std::uint8_t bit = value & 1;
  if (bit != watch.lastBit) {
    watch.lastBit = bit;
    watch.sameReads = 0;
  } else if (++watch.sameReads >= kStuckReads) {
    watch.stuck = true;
  }
  return value;
}

void disableInterrupts() {
  asm volatile("cli" : : : "memory");
}

void enableInterrupts() {
  asm volatile("sti" : : : "memory");
}

}  // namespace ringsift::platform::video
