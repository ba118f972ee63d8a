// DOS services: version, command tail, direct console output, the program's
// own file, and the end of the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/exit_code.h"

namespace ringsift::platform::os {

// DOS function 30h: the major version.
std::uint8_t majorVersion();

// The command tail as DOS passes it after the program name: at most 127
// bytes, leading blanks included, without the closing carriage return.
std::string_view commandTail();

// Hands each option word that reached the program whole, besides the
// command tail, to applyWholeOptionWord (control/options.h), in the order
// given: on Linux --init=TEXT and --answer=TEXT as "N:TEXT" and "A:TEXT",
// blanks and "=" kept, so that a modem string can be given in full. DOS
// has none.
void applyWholeOptionWords();

// DOS function 06h with the byte in DL. The byte 255 would make it read a
// key instead; callers never pass it.
void directConsoleOutput(std::uint8_t byte);

// The program's own file, read from its start for the examination.
bool openProgramFile();
// Fills out from the current place; returns the count read, 0 at the end of
// the file, or -1 when the read fails.
std::ptrdiff_t readProgramFile(std::span<std::uint8_t> out);
void closeProgramFile();

// DOS function 4Ch: ends the process with the return code.
[[noreturn]] void terminate(ExitCode code);

}  // namespace ringsift::platform::os
