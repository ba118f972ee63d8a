// The two requests that end a run at once: help and examination. Which
// first word asks for one is control/word_rules.h's.
#pragma once

namespace ringsift {

// Prints the 20 help lines and ends the run with status 0.
[[noreturn]] void showHelp();

// Reads the program's own file, checks its checksum and prints one line
// saying "passed" (status 0) or "failed" (status 2).
[[noreturn]] void examineProgramFile();

}  // namespace ringsift
