// The command tail and its words, as the run holds them (the splitting and
// the options are control/'s).
#pragma once

#include <array>
#include <cstddef>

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

}  // namespace ringsift
