// The BIOS tick count, waits, and the pause between polling passes.
//
// waitMicroseconds() counts timer ticks rather than use the BIOS wait
// (INT 15h 86h): that service needs the real-time clock's interrupt, which
// not every machine or multitasker gives, and under DOSBox 0.74 a hardware
// interrupt arriving during it (the UART's, for one) makes the emulator
// read and write invalid memory. It waits at least the time asked for and
// at most one tick more: 0.5 s takes 10 to 11 ticks (0.55 to 0.60 s).
//
// idle(): when a multitasker answers INT 2Fh AX=1680h (AL = 0) the time
// slice goes back to it; otherwise the processor halts until the next
// interrupt, which is at the latest the next timer tick (the UART and the
// keyboard interrupts end the halt sooner). The UART's interrupt fills the
// receive buffer whether the watch reads the line or not, and the timer's
// ends the halt each tick anyway, so neither the line nor the due tick
// changes what it does.

#include "platform/clock.h"

#include <cstdint>

#include "platform/dos/bios.h"
#include "platform/dos/data_areas.h"
#include "platform/dos/machine_state.h"

namespace ringsift::platform::clock {

namespace {

using ringsift::platform::dos::callInterrupt;
using ringsift::platform::dos::Registers;

constexpr std::uint32_t kMicrosecondsPerSecond = 1000000;

// Enough tick changes that at least the time asked for has passed: the
// first change comes anywhere within a tick from now.
void waitTicksFor(std::uint32_t microseconds) {
  const std::uint64_t periods = std::uint64_t{microseconds} * kTimerHz / kMicrosecondsPerSecond;
  std::uint32_t changes =
      static_cast<std::uint32_t>((periods + kTimerPeriodsPerTick - 1) / kTimerPeriodsPerTick) + 1;
  std::uint32_t last = ticksOfDay();
  while (changes > 0) {
    asm volatile("sti\n\thlt" : : : "memory");
    // A stop asked for meanwhile ends the run now, not when the wait is over.
    dos::endRunIfAsked();
    const std::uint32_t current = ticksOfDay();
    if (current != last) {
      last = current;
      --changes;
    }
  }
}

}  // namespace

std::uint32_t ticksOfDay() {
  const std::uint16_t flags = dos::disableInterruptsSaving();
  const std::uint32_t ticks = dos::peekLong(dos::bda::kSegment, dos::bda::kTickCount);
  dos::restoreInterrupts(flags);
  return ticks;
}

void waitMicroseconds(std::uint32_t microseconds) {
  if (microseconds != 0) waitTicksFor(microseconds);
  dos::endRunIfAsked();
}

// The timer interrupt ends a halt anyway, so waiting for input alone gains
// nothing here.
void idleUntilInput() {
  dos::endRunIfAsked();
  Registers r{};
  r.eax = 0x1680;
  callInterrupt(0x2F, r);
  if ((r.eax & 0xFF) == 0) return;
  asm volatile("sti\n\thlt" : : : "memory");
}

// Nothing else runs here that could hold the program up for long: a
// return past its tick is a tick missed, which the watch sees itself.
Return idle(std::uint32_t /*dueTick*/, Line /*line*/) {
  idleUntilInput();
  return Return::InTime;
}

}  // namespace ringsift::platform::clock
