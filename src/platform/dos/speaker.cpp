// The PC speaker: PIT channel 2 drives it through port 61h; the timer tick
// hook (INT 1Ch, in start.S) counts the tone down and silences it.

#include "platform/speaker.h"

#include <cstdint>

#include "platform/clock.h"
#include "platform/dos/bios.h"
#include "platform/dos/machine_state.h"

extern "C" volatile std::uint16_t ringsiftToneTicksLeft;

namespace ringsift::platform::speaker {

namespace {

constexpr std::uint16_t kPitChannel2 = 0x42;
constexpr std::uint16_t kPitControl = 0x43;
constexpr std::uint8_t kChannel2SquareWave = 0xB6;  // channel 2, low then high byte, mode 3
constexpr std::uint16_t kSpeakerPort = 0x61;
constexpr std::uint8_t kSpeakerBits = 0x03;  // gate channel 2, speaker data on

}  // namespace

void startTone(std::uint16_t hertz, std::uint16_t ticks) {
  off();
  if (hertz == 0 || ticks == 0) return;
  dos::installToneTimer();
  std::uint32_t divisor = clock::kTimerHz / hertz;
  if (divisor > 0xFFFF) divisor = 0xFFFF;
  if (divisor == 0) divisor = 1;
  const std::uint16_t flags = dos::disableInterruptsSaving();
  dos::outByte(kPitControl, kChannel2SquareWave);
  dos::outByte(kPitChannel2, static_cast<std::uint8_t>(divisor & 0xFF));
  dos::outByte(kPitChannel2, static_cast<std::uint8_t>(divisor >> 8));
  // The first tick comes anywhere within a tick from now: one count more
  // makes the tone last at least the ticks asked for.
  ringsiftToneTicksLeft = static_cast<std::uint16_t>(ticks == 0xFFFF ? ticks : ticks + 1);
  dos::outByte(kSpeakerPort, dos::inByte(kSpeakerPort) | kSpeakerBits);
  dos::restoreInterrupts(flags);
}

void waitForToneEnd() {
  while (ringsiftToneTicksLeft != 0) asm volatile("sti\n\thlt" : : : "memory");
}

void off() {
  const std::uint16_t flags = dos::disableInterruptsSaving();
  ringsiftToneTicksLeft = 0;
  dos::outByte(kSpeakerPort, dos::inByte(kSpeakerPort) & ~kSpeakerBits);
  dos::restoreInterrupts(flags);
}

}  // namespace ringsift::platform::speaker
