#include "ringsift_words.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ringsift::loop {

namespace {

// The classes of ringsift's command words (its command_words.cpp): a word
// starts with one of these characters and ends at a separator. Bytes
// outside ASCII belong to neither class, in UTF-8 as in code page 437.
bool isWordCharacter(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return c == '$' || c == '&' || c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

bool isWordEnd(char c) {
  return std::string_view(" \",/;=-+_").find(c) != std::string_view::npos;
}

bool sameLetters(std::string_view word, std::string_view upper) {
  if (word.size() != upper.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

// The first word of a tail; empty when it holds none yet.
std::string_view firstWord(std::string_view tail) {
  while (!tail.empty()) {
    std::size_t length = 1;
    const bool word = isWordCharacter(tail.front());
    while (length < tail.size() &&
           (word ? !isWordEnd(tail[length]) : !isWordCharacter(tail[length]))) {
      ++length;
    }
    if (word) return tail.substr(0, length);
    tail.remove_prefix(length);
  }
  return {};
}

// A single dash and letters that ringsift's front end refuses: no DOS word.
bool isRefusedDashWord(std::string_view argument) {
  if (argument.size() < 2 || argument[0] != '-' || argument[1] == '-') return false;
  const std::string_view rest = argument.substr(1);
  if (rest.find(':') != std::string_view::npos) return false;
  return !sameLetters(rest, "H") && !sameLetters(rest, "HELP") && !sameLetters(rest, "E") &&
         !sameLetters(rest, "EXAMINE");
}

constexpr std::string_view kHelp = "its help";
constexpr std::string_view kVersion = "its version";
constexpr std::string_view kExamination = "the examination of its program file";

}  // namespace

std::optional<RingsiftRequest> requestAmong(const std::vector<std::string>& words) {
  std::string tail;
  bool firstWordSeen = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& argument = words[i];
    if (argument == "--help" || argument == "-?")
      return RingsiftRequest{argument, std::string(kHelp)};
    if (argument == "--version" || argument == "-V") {
      return RingsiftRequest{argument, std::string(kVersion)};
    }
    // What ringsift's front end takes before the tail is built.
    if (argument == "--log" || argument == "--device" || argument == "--init" ||
        argument == "--answer") {
      ++i;  // and its value
      continue;
    }
    if (argument.starts_with("--") || argument.starts_with("/dev/") ||
        isRefusedDashWord(argument)) {
      continue;
    }
    if (!tail.empty()) tail += ' ';
    tail += argument;
    if (firstWordSeen) continue;
    std::string_view rest = tail;
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (rest.starts_with("/?")) return RingsiftRequest{argument, std::string(kHelp)};
    const std::string_view first = firstWord(rest);
    if (first.empty()) continue;
    firstWordSeen = true;
    if (sameLetters(first, "H") || sameLetters(first, "HELP")) {
      return RingsiftRequest{argument, std::string(kHelp)};
    }
    if (sameLetters(first, "E") || sameLetters(first, "EXAMINE")) {
      return RingsiftRequest{argument, std::string(kExamination)};
    }
  }
  return std::nullopt;
}

}  // namespace ringsift::loop
