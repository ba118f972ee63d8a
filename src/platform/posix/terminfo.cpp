// Kept apart: <term.h> defines macros (lines, columns) that clash with
// ordinary names elsewhere.
#include <curses.h>
#include <term.h>

#include "platform/posix/posix_platform.h"

namespace ringsift::platform::posix {

bool terminalHasAlternateScreen() {
  const char* enter = tigetstr(const_cast<char*>("smcup"));
  return enter != nullptr && enter != reinterpret_cast<char*>(-1) && *enter != '\0';
}

}  // namespace ringsift::platform::posix
