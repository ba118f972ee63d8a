// Vectors and state this program changes on the machine, the polls that
// end a run for Ctrl-C, Ctrl-Break or a critical error, and the one routine
// that puts everything back before the process ends.
#pragma once

#include <cstdint>

#include "platform/dos/bios.h"

namespace ringsift::platform::dos {

// Hooks INT 24h (critical error), INT 23h (Ctrl-C) and INT 1Bh
// (Ctrl-Break) so that they only note what happened; called once, before
// the core runs. With 23h and 24h ours, DOS never ends the program by
// itself, so every end goes through os::terminate and restoreMachine.
void installHandlers();

// Ends the run the orderly way, once, when a stop was asked for (Ctrl-C or
// Ctrl-Break noted by the handlers, or typed and waiting in the BIOS
// keyboard buffer, where the ring window and the hold-off never read) or
// DOS reported a critical error (fault 57). Polled by the keyboard, the
// clock's waits and idle, the serial device and after every DOS call.
void endRunIfAsked();

// DOS (INT 21h), then endRunIfAsked: a critical error inside the call ends
// the run before its caller sees the failed result.
void callDos(Registers& registers);

// The tick hook that times tones (INT 1Ch); installed at the first tone.
void installToneTimer();

// Closes the program file and the serial port, silences the speaker, gives
// the screen back as found, puts every vector this program changed back and
// throws away the keys typed ahead, so that none reaches the next program. Safe to call more than
// once; from its start on, endRunIfAsked does nothing.
void restoreMachine();

}  // namespace ringsift::platform::dos
