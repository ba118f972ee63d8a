// Vectors and state this program changes on the machine, and the one
// routine that puts everything back before the process ends.
#pragma once

#include <cstdint>

namespace ringsift::platform::dos {

// Hooks Ctrl-C (INT 23h) and Ctrl-Break (INT 1Bh) so that they only note a
// request; called once before the core runs.
void installBreakHandlers();

// Whether Ctrl-C or Ctrl-Break was pressed. Polled by the keyboard, the
// clock waits and the serial device, which end the run with a fault report
// (72) the first time they see it.
bool breakRequested();
void endRunIfBreakRequested();

// The tick hook that times tones (INT 1Ch); installed at the first tone.
void installToneTimer();

// Closes the serial port, silences the speaker and puts every vector this
// program changed back. Safe to call more than once.
void restoreMachine();

}  // namespace ringsift::platform::dos
