// The exit status and the one place where every run ends.
#pragma once

#include "base/exit_code.h"

namespace ringsift {

void setExitCode(ExitCode code);

// The answer string has gone out: the modem has been told to answer, so from
// now on a stop request ends the run with the hand-over's own status.
void beginHandOver(ExitCode outcomeStatus);

// A stop from outside the program (Ctrl-C, Ctrl-Break, a stopping signal),
// the one way the platforms end a run for it. Before the hand-over it is
// fault 72; once the hand-over has begun, the run ends as the hand-over
// would (screen cleared, port closed) with the outcome's status, so that a
// batch loop still starts its host program. Returns only when the run is
// already ending (a report or the end under way), which then goes on.
void stopRun();

// Lets a tone end, silences the speaker, closes the serial port if it is
// open and ends the process with the exit code set. Never returns; a second
// way in (a fault while ending) terminates at once with status 2.
[[noreturn]] void endProgram();

}  // namespace ringsift
