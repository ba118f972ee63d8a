// The reason lines for what the option reader refused, worded from the
// option table: the word, its value and what the setting takes.
//
//   R:60   "R: (ring window) takes 6..30, not 60"
//   B:1E5  "\"B:1E5\": 1E5 reads as a number beyond -32768..32767 (fault 6);
//           B: (speed) takes 300, 1200, 2400, 4800"
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/journal.h"
#include "platform/posix/text/bounded_text.h"

namespace ringsift::platform::posix {

// Why the word set nothing, or why it ends the run (Overflow), without a
// "ringsift: " in front; code page 437 shown as UTF-8.
Message refusalReason(const journal::RefusedWord& refused);

// Why a tail of this many bytes ends the run with fault 15, or a word given
// whole (--init, --answer), in code page 437.
Message longTailReason(std::size_t bytes);
Message longWordReason(std::string_view word);

}  // namespace ringsift::platform::posix
