/*
 * Turns a refused option word into one line of text and leaves the output to the caller.
 * refusalReason() looks up the word's row in the option table and picks the wording by the kind of
 * refusal; the helpers take letter, name and accepted values from that row, so the text follows
 * the table. The two length reasons need no row.
 */
#include "platform/posix/log/option_reasons.h"

#include <cstddef>
#include <cstdint>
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
Message settingOf(const OptionRow& row) {
  return {row.rule.letter, ": (", row.name, ")"};
}

// "C, B, D, ... A and L"
Message optionLetters() {
  Message letters;
  for (std::size_t i = 0; i < kOptionTable.size(); ++i) {
    // Three rows A, B and C would give "A, B and C".
    if (i != 0) letters.append(i + 1 == kOptionTable.size() ? " and " : ", ");
    letters.append(kOptionTable[i].rule.letter);
  }
  return letters;
}

Message takes(const OptionRow& row) {
  Message text(settingOf(row), " takes ", acceptedText(row.rule.accepted).view());
  if (row.rule.accepted.form == AcceptedValues::Form::AnyText) text.append(" but a single blank");
  return text;
}

Message notAccepted(const journal::RefusedWord& refused, const OptionRow& row) {
  BoundedText<24> number;
  number.appendNumber(refused.number);
  if (row.rule.kind == OptionKind::Text) return takes(row);
  // Compared as text: with number 60, the value "60" gives ", not 60", but "060" is quoted with
  // "reads as 60", since its spelling hides the number.
  if (refused.value == number.view()) return {takes(row), ", not ", number};
  return {takes(row), "; ", Quoted{refused.value, TextKind::Cp437, kShown}, " reads as ", number};
}

Message overflow(const journal::RefusedWord& refused, const OptionRow& row) {
  // The value is cut before it is escaped, so kShown limits its raw bytes, not the length shown.
  const Message text(Quoted{refused.word, TextKind::Cp437, kShown}, ": ",
                     Escaped{refused.value.substr(0, kShown), TextKind::Cp437},
                     " reads as a number beyond -32768..32767 (fault 6); ");
  if (row.rule.kind == OptionKind::Text) {
    return {text, "every value is read as a number, that of ", settingOf(row), " too"};
  }
  return {text, takes(row)};
}

}  // namespace

Message refusalReason(const journal::RefusedWord& refused) {
  const OptionRow* row = optionRowOf(refused.letter);
  // Has to precede the switch, whose helpers take the row by reference; an unknown letter gets
  // this text whatever refused.why holds.
  if (row == nullptr) return {"no option letter: the options are ", optionLetters()};
  switch (refused.why) {
    case WordRefusal::NoOptionLetter:
    case WordRefusal::NoValue:
      break;
    case WordRefusal::NotAccepted:
      return notAccepted(refused, *row);
    case WordRefusal::Overflow:
      return overflow(refused, *row);
  }
  return {settingOf(*row), " has no value: an option is its letter, a colon and a value"};
}

Message longTailReason(std::size_t bytes) {
  return {"the words make a command tail of ", bytes, " bytes, beyond the ", kCommandTailCapacity,
          " it may hold (fault 15)"};
}

// The size is that of the whole word, even when the quote is cut at kShown.
Message longWordReason(std::string_view word) {
  return {Quoted{word, TextKind::Cp437, kShown},
          ": ",
          word.size(),
          " bytes, beyond the ",
          CommandWord::kCapacity,
          " an option word may hold (fault 15)"};
}

}  // namespace ringsift::platform::posix
