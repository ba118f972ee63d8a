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

// What a word asks for when it is the first of the tail: H or HELP the
// help, E or EXAMINE the examination, in any case; any other word a run.
Request requestOfWord(std::string_view word);

// "/?", the DOS habit for help, asks for it when the tail starts with it,
// though it holds no word ("/" separates words and "?" belongs to none).
constexpr bool startsWithHelpMark(std::string_view tail) {
  return tail.size() >= 2 && tail[0] == '/' && tail[1] == '?';
}

// What a command tail asks for: the help mark at its start (after leading
// blanks), else its first word (only the first word can be a request);
// Undecided while it holds no word. The core reads the same off the words
// it has split; the Linux front end asks this as the arguments come, so
// that a help request wins before anything else is read.
Request requestOf(std::string_view tail);

// Prints the 20 help lines and ends the run with status 0.
[[noreturn]] void showHelp();

// Reads the program's own file, checks its checksum and prints one line
// saying "passed" (status 0) or "failed" (status 2).
[[noreturn]] void examineProgramFile();

}  // namespace ringsift
