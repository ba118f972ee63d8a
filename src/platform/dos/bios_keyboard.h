// The BIOS keyboard buffer (40:1Ah head, 40:1Ch tail, bounded by the
// offsets at 40:80h and 40:82h), looked at directly.
#pragma once

namespace ringsift::platform::dos {

// Whether a Ctrl-C (character code 03h) or a Ctrl-Break (the word 0000h
// the BIOS stores for it) waits anywhere in the buffer; keys are left where
// they are. In start.S.
extern "C" bool ringsiftStopKeyTyped();

inline bool stopKeyTyped() {
  return ringsiftStopKeyTyped();
}

// Empties the buffer.
void flushTypeAhead();

}  // namespace ringsift::platform::dos
