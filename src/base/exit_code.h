// The exit status of a run.
//
//   0  a call was recognised, the help was shown, the examination passed
//   1  a key ended the watch
//   2  a fault, a failed examination, or a DOS older than version 3
//  64  the Linux front end refused an argument before anything ran (the
//      usage error of sysexits): a service loop never retries it
#pragma once

#include <cstdint>

namespace ringsift {

using ExitCode = std::uint8_t;

inline constexpr ExitCode kExitRecognised = 0;
inline constexpr ExitCode kExitSuccess = 0;  // the help, the version, a passed examination
inline constexpr ExitCode kExitKeyPressed = 1;
inline constexpr ExitCode kExitFailure = 2;
inline constexpr ExitCode kExitRefused = 64;

}  // namespace ringsift
