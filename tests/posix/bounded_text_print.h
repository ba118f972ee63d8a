// How the tests show the Linux program's fixed-capacity texts and word
// lists: as the text they hold.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/process/front_end.h"
#include "platform/posix/text/bounded_text.h"

namespace ringsift::platform::posix {

template <std::size_t N>
std::ostream& operator<<(std::ostream& out, const BoundedText<N>& text) {
  return out << text.view();
}

template <std::size_t N>
void PrintTo(const BoundedText<N>& text, std::ostream* out) {
  *out << '"' << text.view() << '"';
}

inline std::vector<std::string> wordsOf(const WordList& list) {
  std::vector<std::string> words;
  list.forEach([&](std::string_view word) { words.emplace_back(word); });
  return words;
}

}  // namespace ringsift::platform::posix
