// The command tail and its words.
//
// Words are runs that start with a word character ($ & . 0-9 A-Z a-z) and
// end before a word end (blank " , / ; = - + _); everything else forms
// separator runs between them. So "C:2,B:1200", "/C:2/B:1200" and
// "C:2;B:1200" each give the words "C:2" and "B:1200", and "A:ATS0=1" gives
// "A:ATS0" and "1".
#pragma once

#include <string_view>

#include "base/command_tail.h"

namespace ringsift {

// The length of the token at the start of s: a word as a positive number, a
// separator run as a negative one, 0 only for an empty s.
//   nextToken("C:2 B:1") == 3     nextToken(" ,B") == -2
//   nextToken(":C:2")    == -1    nextToken("")    == 0
int nextToken(std::string_view s);

// The tail as the run holds it (base/run_state.h): what DOS passed, leading
// blanks removed; and its words.
CommandTail& commandTail();
CommandWords& commandWords();

// Takes the tail from DOS into commandTail().
void readCommandTail();

// Fills commandWords() from commandTail(); earlier contents are discarded.
void splitCommandTail();

}  // namespace ringsift
