// The exit status and the one place where every run ends.
//
//   0  a call was recognised, the help was shown, the examination passed
//   1  a key ended the watch
//   2  a fault, a failed examination, or a DOS older than version 3
#pragma once

#include <cstdint>

namespace ringsift {

using ExitCode = std::uint8_t;

inline constexpr ExitCode kExitRecognised = 0;
inline constexpr ExitCode kExitKeyPressed = 1;
inline constexpr ExitCode kExitFailure = 2;

void setExitCode(ExitCode code);
ExitCode exitCode();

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
// open and ends the process with exitCode(). Never returns.
[[noreturn]] void endProgram();

}  // namespace ringsift
