#include "control/word_rules.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ringsift {

namespace {

// Letters are classed by their upper-case form; nothing else is changed.
bool isWordCharacter(std::uint8_t c) {
  if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 'a' + 'A');
  return c == '$' || c == '&' || c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

bool isWordEnd(std::uint8_t c) {
  switch (c) {
    case ' ':
    case '"':
    case ',':
    case '/':
    case ';':
    case '=':
    case '-':
    case '+':
    case '_':
      return true;
    default:
      return false;
  }
}

std::uint8_t codeAt(std::string_view s, std::size_t i) {
  return static_cast<std::uint8_t>(s[i]);
}

// The request words, each asked for by its first letter alone or whole,
// in any case: H or HELP, E or EXAMINE.
struct RequestWord {
  std::string_view whole;
  Request request;
};
constexpr std::array<RequestWord, 2> kRequestWords{{
    {"HELP", Request::Help},
    {"EXAMINE", Request::Examine},
}};

bool isRequestWord(std::string_view word, std::string_view whole) {
  if (word.size() != 1 && word.size() != whole.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (upperCaseCode(static_cast<std::uint8_t>(word[i])) != static_cast<std::uint8_t>(whole[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

int nextToken(std::string_view s) {
  if (s.empty()) return 0;
  const bool word = isWordCharacter(codeAt(s, 0));
  std::size_t length = 1;  // the first character never ends its own token
  while (length < s.size()) {
    const std::uint8_t c = codeAt(s, length);
    if (word ? isWordEnd(c) : isWordCharacter(c)) break;
    ++length;
  }
  // The tail is at most 127 bytes, so the length always fits an int.
  const int signedLength = static_cast<int>(length);
  return word ? signedLength : -signedLength;
}

std::uint8_t upperCaseCode(std::uint8_t code) {
  if (code >= 'a' && code <= 'z') return static_cast<std::uint8_t>(code - 'a' + 'A');
  switch (code) {
    case 132:
      return 142;  // a umlaut
    case 148:
      return 153;  // o umlaut
    case 129:
      return 154;  // u umlaut
    case 130:
      return 144;  // e acute
    case 164:
      return 165;  // n tilde
    case 134:
      return 143;  // a ring
    case 135:
      return 128;  // c cedilla
    default:
      return code;
  }
}

Request requestOfWord(std::string_view word) {
  for (const RequestWord& known : kRequestWords) {
    if (isRequestWord(word, known.whole)) return known.request;
  }
  return Request::Run;
}

Request requestOf(std::string_view tail) {
  while (!tail.empty() && tail.front() == ' ') tail.remove_prefix(1);
  if (startsWithHelpMark(tail)) return Request::Help;
  while (!tail.empty()) {
    const int token = nextToken(tail);
    if (token > 0) return requestOfWord({tail.data(), static_cast<std::size_t>(token)});
    tail.remove_prefix(static_cast<std::size_t>(-token));
  }
  return Request::Undecided;
}

}  // namespace ringsift
