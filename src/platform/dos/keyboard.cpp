// The keyboard through the BIOS (INT 16h) and DOS (INT 21h 0Ch), and the
// BIOS keyboard buffer emptied directly.
//
// Where the BIOS has them, the enhanced functions 10h and 11h are used:
// 00h and 01h drop the keys of the 101-key keyboard that the 84-key one
// lacked (F11, F12, Ctrl-Up, Alt-Backspace, ...), and any key must stop
// the watch. The BIOS has them when it says an enhanced keyboard is
// installed (40:96h bit 4) and function 12h answers: without it AX comes
// back as 1200h, which a working 12h cannot return (AH bit 1 says left Alt
// is held, AL bit 3 would then say Alt too).

#include "platform/keyboard.h"

#include <cstdint>

#include "platform/dos/bios.h"
#include "platform/dos/bios_keyboard.h"
#include "platform/dos/data_areas.h"
#include "platform/dos/machine_state.h"

namespace ringsift::platform {

namespace dos {

void flushTypeAhead() {
  const std::uint16_t flags = disableInterruptsSaving();
  pokeWord(bda::kSegment, bda::kKeyboardHead, peekWord(bda::kSegment, bda::kKeyboardTail));
  restoreInterrupts(flags);
}

}  // namespace dos

namespace keyboard {

namespace {

using dos::callInterrupt;
using dos::Registers;

enum class Functions : std::uint8_t { Unknown, Plain, Enhanced };
Functions functions = Functions::Unknown;

bool biosHasEnhancedFunctions() {
  if ((dos::peekByte(dos::bda::kSegment, dos::bda::kKeyboardFlags3) &
       dos::bda::kEnhancedKeyboardBit) == 0) {
    return false;
  }
  Registers r{};
  r.eax = 0x1200;
  callInterrupt(0x16, r);
  return (r.eax & 0xFFFF) != 0x1200;
}

// AH for "read a key": 00h or 10h; "is a key waiting" is one more.
std::uint32_t readFunction() {
  if (functions == Functions::Unknown) {
    functions = biosHasEnhancedFunctions() ? Functions::Enhanced : Functions::Plain;
  }
  return functions == Functions::Enhanced ? 0x1000 : 0x0000;
}

}  // namespace

// The poll comes after the BIOS has looked: a Ctrl-C or Ctrl-Break at the
// head of the buffer is then seen as a stop, never read as a key.
bool keyWaiting() {
  Registers r{};
  r.eax = readFunction() + 0x0100;
  callInterrupt(0x16, r);
  dos::endRunIfAsked();
  return (r.flags & dos::kZeroFlag) == 0;
}

// The BIOS gives a whole key in one word: the character code in the low
// byte (0 or E0h for an extended key) and the scan code in the high byte.
std::uint16_t readKey() {
  Registers r{};
  r.eax = readFunction();
  callInterrupt(0x16, r);
  return static_cast<std::uint16_t>(r.eax);
}

void discardTypeAhead() {
  Registers r{};
  r.eax = 0x0C06;
  r.edx = 0xFF;
  dos::callDos(r);
}

}  // namespace keyboard

}  // namespace ringsift::platform
