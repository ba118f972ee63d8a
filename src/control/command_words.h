// The command tail and its words.
//
// Words are runs that start with a word character ($ & . 0-9 A-Z a-z) and
// end before a word end (blank " , / ; = - + _); everything else forms
// separator runs between them. So "C:2,B:1200", "/C:2/B:1200" and
// "C:2;B:1200" each give the words "C:2" and "B:1200", and "A:ATS0=1" gives
// "A:ATS0" and "1".
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "base/text.h"

namespace ringsift {

inline constexpr std::size_t kCommandTailCapacity = 127;
// A tail of 127 bytes holds at most 64 words.
inline constexpr std::size_t kMaxCommandWords = 64;

using CommandTail = Text<kCommandTailCapacity>;
using CommandWord = Text<kCommandTailCapacity>;

struct CommandWords {
  // Element 0 holds the count as printed: "0", or a blank and the digits.
  std::array<CommandWord, kMaxCommandWords + 1> element;
  std::size_t wordCount = 0;
};

// The length of the token at the start of s: a word as a positive number, a
// separator run as a negative one, 0 only for an empty s.
//   nextToken("C:2 B:1") == 3     nextToken(" ,B") == -2
//   nextToken(":C:2")    == -1    nextToken("")    == 0
int nextToken(std::string_view s);

// The tail as the run holds it: what DOS passed, leading blanks removed.
CommandTail& commandTail();
CommandWords& commandWords();

// Takes the tail from DOS into commandTail().
void readCommandTail();

// Fills commandWords() from commandTail(); earlier contents are discarded.
void splitCommandTail();

}  // namespace ringsift
