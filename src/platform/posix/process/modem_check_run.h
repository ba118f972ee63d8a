// `ringsift --check [DEVICE] [WORDS]`: the port opened as a watch opens it
// (the same words, locks and modes), the modem asked AT, ATI, the init
// string and AT+VCID?, what each reply means printed, the port handed back.
// Ends with 0 when the modem accepted the init string, else 2.
#pragma once

namespace ringsift::platform::posix {

[[noreturn]] void runModemCheck();

}  // namespace ringsift::platform::posix
