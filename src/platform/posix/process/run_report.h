// What the run says of itself to the person at the screen: the status line
// under the picture (the device, the latest caller ID, the latest event and
// when it came) and, once the screen is gone, one line on standard
// error that says how the run ended. Without a screen the event log on
// standard error says all of it already.
#pragma once

#include <string_view>

#include "base/exit_code.h"
#include "platform/posix/text/bounded_text.h"

namespace ringsift::platform::posix {

// Brings the status line up to the latest event; costs a comparison when
// nothing happened since. The event loop calls it before each frame.
void followTheRun();

// How a run with a screen ended, "" when there is nothing to add: the call
// recognised (on which device, when: the modem answers the next call), a
// key, or a fault that has no explanation of its own (its report line).
Message endOfRunLine(ExitCode code, std::string_view report, std::string_view explanation);

}  // namespace ringsift::platform::posix
