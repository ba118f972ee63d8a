// The command tail and its words, as the run holds them; where a word ends
// is control/word_rules.h's.
#pragma once

#include "base/command_tail.h"

namespace ringsift {

// The tail as the run holds it (base/run_state.h): what DOS passed, leading
// blanks removed; and its words.
CommandTail& commandTail();
CommandWords& commandWords();

// Takes the tail from DOS into commandTail().
void readCommandTail();

// Fills commandWords() from commandTail(); earlier contents are discarded.
void splitCommandTail();

}  // namespace ringsift
