// The keyboard through the BIOS (INT 16h) and DOS (INT 21h 0Ch).

#include "platform/keyboard.h"

#include <cstdint>

#include "platform/dos/bios.h"
#include "platform/dos/machine_state.h"

namespace ringsift::platform::keyboard {

using ringsift::platform::dos::callInterrupt;
using ringsift::platform::dos::Registers;

bool keyWaiting() {
  dos::endRunIfBreakRequested();
  Registers r{};
  r.eax = 0x0100;
  callInterrupt(0x16, r);
  return (r.flags & dos::kZeroFlag) == 0;
}

// The BIOS gives a whole key in one word: the character code in the low
// byte (0 or E0h for an extended key) and the scan code in the high byte.
std::uint16_t readKey() {
  Registers r{};
  r.eax = 0x0000;
  callInterrupt(0x16, r);
  return static_cast<std::uint16_t>(r.eax);
}

void discardTypeAhead() {
  Registers r{};
  r.eax = 0x0C06;
  r.edx = 0xFF;
  callInterrupt(0x21, r);
}

}  // namespace ringsift::platform::keyboard
