// The two requests that end a run at once: help and examination.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace ringsift {

enum class Request : std::uint8_t {
  Undecided,  // the tail holds no word yet
  Run,        // the first word is no request: the options and the watch
  Help,
  Examine,
};

// What a command tail asks for. Only its start can hold a request: "/?",
// the DOS habit for help (though it holds no word: "/" separates words and
// "?" belongs to none), or a first word H or HELP (the help), E or EXAMINE
// (the examination), in any case. Leading blanks are skipped. The Linux
// front end asks this too, so that a help request wins before any port is
// touched.
Request requestOf(std::string_view tail);

// What a word asks for when it is the first of the tail: Help, Examine or Run.
Request requestOfWord(std::string_view word);

// Prints the 20 help lines and ends the run with status 0.
[[noreturn]] void showHelp();

// Reads the program's own file, checks its checksum and prints one line
// saying "passed" (status 0) or "failed" (status 2).
[[noreturn]] void examineProgramFile();

}  // namespace ringsift
