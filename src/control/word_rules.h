// The DOS rules of the command words that need none of the run's state:
// where a word ends, the upper case of a code, and which first word is a
// request. The core splits and reads its tail with them, the Linux front
// end decides its arguments with them, and ringsift-loop, which must refuse
// request words before ringsift runs, links this file (and the front end)
// rather than say the rules again.
//
// Words are runs that start with a word character ($ & . 0-9 A-Z a-z) and
// end before a word end (blank " , / ; = - + _); everything else forms
// separator runs between them. So "C:2,B:1200", "/C:2/B:1200" and
// "C:2;B:1200" each give the words "C:2" and "B:1200", and "A:ATS0=1" gives
// "A:ATS0" and "1".
#pragma once

#include <cstdint>
#include <string_view>

namespace ringsift {

// The length of the token at the start of s: a word as a positive number, a
// separator run as a negative one, 0 only for an empty s.
//   nextToken("C:2 B:1") == 3     nextToken(" ,B") == -2
//   nextToken(":C:2")    == -1    nextToken("")    == 0
int nextToken(std::string_view s);

// Upper case for a..z and the code page 437 letters with lower-case forms.
std::uint8_t upperCaseCode(std::uint8_t code);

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

}  // namespace ringsift
