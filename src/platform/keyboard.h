// The keyboard as the BIOS and DOS give it: nothing here ever waits.
#pragma once

#include <cstdint>

namespace ringsift::platform::keyboard {

bool keyWaiting();

// Removes one waiting key and returns its code; an extended key (a prefix
// byte and a scan code) counts as one key. Call only when keyWaiting().
std::uint16_t readKey();

// Throws away every key typed ahead (DOS function 0Ch with AL = 06h,
// DL = FFh). Keys pressed afterwards are kept.
void discardTypeAhead();

}  // namespace ringsift::platform::keyboard
