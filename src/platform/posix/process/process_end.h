// The one end of the Linux process (process_end.cpp).
#pragma once

#include "base/exit_code.h"

namespace ringsift::platform::posix {

// Removes the port lock, restores the terminal, shows the report line and
// the explanation, and ends the process (by the stopping signal that ended
// the run, if one did so before the hand-over). Used by os::terminate.
[[noreturn]] void endProcess(ExitCode code);

}  // namespace ringsift::platform::posix
