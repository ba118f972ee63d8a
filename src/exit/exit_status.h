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

// Lets a tone end, silences the speaker, closes the serial port if it is
// open and ends the process with exitCode(). Never returns.
[[noreturn]] void endProgram();

}  // namespace ringsift
