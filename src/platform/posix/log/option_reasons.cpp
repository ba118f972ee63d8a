#include "platform/posix/log/option_reasons.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/command_tail.h"
#include "base/option_table.h"
#include "platform/journal.h"
#include "platform/posix/text/log_text.h"

namespace ringsift::platform::posix {

namespace {

using journal::WordRefusal;

constexpr std::size_t kShown = 80;  // of a word or value, outside text

// "R: (ring window)"
std::string settingOf(const OptionRow& row) {
  return std::string(1, row.rule.letter) + ": (" + std::string(row.name) + ")";
}

// "C, B, D, ... A and L"
std::string optionLetters() {
  std::string letters;
  for (std::size_t i = 0; i < kOptionTable.size(); ++i) {
    if (i != 0) letters += i + 1 == kOptionTable.size() ? " and " : ", ";
    letters += kOptionTable[i].rule.letter;
  }
  return letters;
}

std::string takes(const OptionRow& row) {
  std::string text =
      settingOf(row) + " takes " + std::string(acceptedText(row.rule.accepted).view());
  if (row.rule.accepted.form == AcceptedValues::Form::AnyText) text += " but a single blank";
  return text;
}

std::string notAccepted(const journal::RefusedWord& refused, const OptionRow& row) {
  const std::string number = std::to_string(refused.number);
  if (row.rule.kind == OptionKind::Text) return takes(row);
  if (refused.value == number) return takes(row) + ", not " + number;
  return takes(row) + "; " + quoted(refused.value, TextKind::Cp437, kShown) + " reads as " + number;
}

std::string overflow(const journal::RefusedWord& refused, const OptionRow& row) {
  std::string text = quoted(refused.word, TextKind::Cp437, kShown) + ": " +
                     escaped(refused.value.substr(0, kShown), TextKind::Cp437) +
                     " reads as a number beyond -32768..32767 (fault 6); ";
  if (row.rule.kind == OptionKind::Text) {
    return text + "every value is read as a number, that of " + settingOf(row) + " too";
  }
  return text + takes(row);
}

}  // namespace

std::string refusalReason(const journal::RefusedWord& refused) {
  const OptionRow* row = optionRowOf(refused.letter);
  if (row == nullptr) return "no option letter: the options are " + optionLetters();
  switch (refused.why) {
    case WordRefusal::NoOptionLetter:
    case WordRefusal::NoValue:
      break;
    case WordRefusal::NotAccepted:
      return notAccepted(refused, *row);
    case WordRefusal::Overflow:
      return overflow(refused, *row);
  }
  return settingOf(*row) + " has no value: an option is its letter, a colon and a value";
}

std::string longTailReason(std::size_t bytes) {
  return "the words make a command tail of " + std::to_string(bytes) + " bytes, beyond the " +
         std::to_string(kCommandTailCapacity) + " it may hold (fault 15)";
}

std::string longWordReason(std::string_view word) {
  return quoted(word, TextKind::Cp437, kShown) + ": " + std::to_string(word.size()) +
         " bytes, beyond the " + std::to_string(CommandWord::kCapacity) +
         " an option word may hold (fault 15)";
}

}  // namespace ringsift::platform::posix
