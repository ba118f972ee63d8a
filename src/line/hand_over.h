// The last stage of a run: the answer string, two tones, a clear screen, the
// port closed, the exit status 0 (call recognised) or 1 (key pressed).
#pragma once

#include "base/settings.h"
#include "line/ring_watch.h"

namespace ringsift {

// Sends the answer string and the terminator of the settings.
[[noreturn]] void HandOver(WatchOutcome outcome, const Settings& settings);

}  // namespace ringsift
