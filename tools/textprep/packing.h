// Preparing message texts for storage: runs of one character become "~"
// run escapes, then the text is packed eight characters in seven bytes.
// The program only ever expands (screen/message_text.h); this is the other
// half, used by textprep at build time and by the tests.
//
//   escapeRuns("-----------")  -> "-~*"   (the dash and ten further copies)
//   packMessage("ABCDEFGHI")   -> seven group bytes and the tail "I"
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ringsift::textprep {

// The most copies one escape may add: its count character must be 7-bit and
// must not be 127, which unpacking turns into a double quote.
inline constexpr std::size_t kMaxRunCount = 126 - 32;

// Writes every run of four or more equal characters as the character and
// escapes of its further copies. The text may hold only 32..126 and no "~",
// which no stored text can show.
inline std::string escapeRuns(std::string_view display) {
  std::string out;
  for (std::size_t i = 0; i < display.size();) {
    const char c = display[i];
    if (c == '~' || static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) {
      throw std::invalid_argument("a message may hold only the characters 32..126 without \"~\"");
    }
    std::size_t run = 1;
    while (i + run < display.size() && display[i + run] == c) ++run;
    out += c;
    std::size_t further = run - 1;
    while (further >= 3) {  // an escape takes two characters: worth it from three copies on
      const std::size_t count = further < kMaxRunCount ? further : kMaxRunCount;
      out += '~';
      out += static_cast<char>(32 + count);
      further -= count;
    }
    out.append(further, c);
    i += run;
  }
  return out;
}

// The packing rule: six characters or fewer stay as they are; otherwise a
// pad of code 0 fills a group that would lack only its eighth character,
// each full group of eight goes into seven bytes and the rest is the tail.
inline std::string packMessage(std::string_view text) {
  if (text.size() <= 6) return std::string(text);
  std::string chars(text);
  if (chars.size() % 8 == 7) chars += '\0';
  std::string out;
  const std::size_t groups = chars.size() / 8;
  for (std::size_t g = 0; g < groups; ++g) {
    const std::string_view group = std::string_view(chars).substr(g * 8, 8);
    for (const char c : group) {
      if (static_cast<unsigned char>(c) > 127) {
        throw std::invalid_argument("characters above 127 can stand only in the tail");
      }
    }
    const auto eighth = static_cast<unsigned char>(group[7]);
    for (int k = 0; k < 7; ++k) {
      const unsigned bit = (eighth >> (6 - k)) & 1u;
      out += static_cast<char>(static_cast<unsigned char>(group[k]) | (bit << 7));
    }
  }
  out.append(chars, groups * 8, std::string::npos);
  return out;
}

}  // namespace ringsift::textprep
