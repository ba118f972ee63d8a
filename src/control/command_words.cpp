#include "control/command_words.h"

#include <cstdint>
#include <string_view>

#include "base/decimal_digits.h"
#include "base/fault.h"
#include "base/run_state.h"
#include "control/word_rules.h"
#include "platform/journal.h"
#include "platform/os.h"

namespace ringsift {

namespace {

// " 12": a count in the form a number is printed, a blank for the sign.
CommandWord printedCount(std::size_t count) {
  CommandWord text;
  text.append(' ');
  text.append(decimalDigits(static_cast<std::uint32_t>(count)).view());
  return text;
}

}  // namespace

CommandTail& commandTail() {
  return runState().commandTail;
}
CommandWords& commandWords() {
  return runState().commandWords;
}

void readCommandTail() {
  std::string_view tail = platform::os::commandTail();
  while (!tail.empty() && tail.front() == ' ') tail.remove_prefix(1);
  // A tail beyond 127 bytes is a fault in assign; the journal learns why first.
  if (tail.size() > kCommandTailCapacity) platform::journal::commandTailTooLong(tail.size());
  commandTail().assign(tail);
}

void splitCommandTail() {
  CommandWords& words = commandWords();
  for (CommandWord& word : words.element) word.clear();
  words.wordCount = 0;

  std::string_view rest = commandTail().view();
  if (rest.empty()) {
    words.element[0].assign("0");
    return;
  }
  std::size_t count = 0;
  while (!rest.empty()) {
    const int token = nextToken(rest);
    const std::size_t length = static_cast<std::size_t>(token < 0 ? -token : token);
    if (token > 0) {
      // Cannot happen with a tail of at most 127 bytes; refuse rather than
      // write past the array.
      if (count == kMaxCommandWords) raiseFault(Fault::IllegalFunctionCall, FaultSite::TextIndex);
      words.element[++count].assign({rest.data(), length});
    }
    rest.remove_prefix(length);
  }
  words.wordCount = count;
  words.element[0] = printedCount(count);
}

}  // namespace ringsift
