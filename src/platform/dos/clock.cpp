// The BIOS tick count, waits, and the pause between polling passes.
//
// idle(): when a multitasker answers INT 2Fh AX=1680h (AL = 0) the time
// slice goes back to it; otherwise the processor halts until the next
// interrupt, which is at the latest the next timer tick (the UART and the
// keyboard interrupts end the halt sooner).

#include "platform/clock.h"

#include <cstdint>

#include "platform/dos/bios.h"
#include "platform/dos/machine_state.h"

namespace ringsift::platform::clock {

namespace {

using ringsift::dos::callInterrupt;
using ringsift::dos::Registers;

constexpr std::uint16_t kTickCountOffset = 0x6C;
constexpr std::uint32_t kMicrosecondsPerSecond = 1000000;

// Waits out whole ticks where the BIOS wait service is missing: enough
// tick changes that at least the time asked for has passed.
void waitTicksFor(std::uint32_t microseconds) {
  const std::uint64_t periods = std::uint64_t{microseconds} * kTimerHz / kMicrosecondsPerSecond;
  std::uint32_t changes = static_cast<std::uint32_t>(periods / kTimerPeriodsPerTick) + 2;
  std::uint32_t last = ticksOfDay();
  while (changes > 0) {
    asm volatile("sti\n\thlt" : : : "memory");
    const std::uint32_t current = ticksOfDay();
    if (current != last) {
      last = current;
      --changes;
    }
  }
}

}  // namespace

std::uint32_t ticksOfDay() {
  const std::uint16_t flags = ringsift::dos::disableInterruptsSaving();
  const std::uint32_t ticks =
      ringsift::dos::peekLong(ringsift::dos::kBiosDataSegment, kTickCountOffset);
  ringsift::dos::restoreInterrupts(flags);
  return ticks;
}

void waitMicroseconds(std::uint32_t microseconds) {
  if (microseconds != 0) {
    // BIOS wait (AT and later): CX:DX microseconds; carry set when the
    // service is missing or already busy.
    Registers r{};
    r.eax = 0x8600;
    r.ecx = microseconds >> 16;
    r.edx = microseconds & 0xFFFF;
    callInterrupt(0x15, r);
    if (r.flags & ringsift::dos::kCarryFlag) waitTicksFor(microseconds);
  }
  ringsift::dos::endRunIfBreakRequested();
}

void idle() {
  ringsift::dos::endRunIfBreakRequested();
  Registers r{};
  r.eax = 0x1680;
  callInterrupt(0x2F, r);
  if ((r.eax & 0xFF) == 0) return;
  asm volatile("sti\n\thlt" : : : "memory");
}

}  // namespace ringsift::platform::clock
