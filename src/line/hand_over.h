// The last stage of a run: the answer string, two tones, a clear screen, the
// port closed, the exit status 0 (call recognised) or 1 (key pressed).
#pragma once

#include "line/ring_watch.h"

namespace ringsift {

[[noreturn]] void HandOver(WatchOutcome outcome);

}  // namespace ringsift
