#include "control/requests.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "control/checksum.h"
#include "control/command_words.h"
#include "control/options.h"
#include "exit/exit_status.h"
#include "platform/console.h"
#include "platform/os.h"
#include "screen/message_text.h"
#include "screen/stored_texts.h"

namespace ringsift {

namespace {

namespace console = platform::console;
namespace os = platform::os;

// The one help line that is stored plain rather than packed.
constexpr std::string_view kExampleLine = "ex:";
// Stored lines 1..16 come before it, the last two after it.
constexpr std::size_t kLinesBeforeExample = 16;
// The empty line follows the sixth help line.
constexpr std::size_t kLinesBeforeGap = 6;

void printLine(MessageText stored) {
  console::write(expandMessage(stored));
  console::newLine();
}

enum class Verdict : std::uint8_t { Passed, Mismatch, NoRecord, Unreadable };

Verdict checkProgramFile() {
  if (!os::openProgramFile()) return Verdict::Unreadable;
  ChecksumScanner scanner;
  std::array<std::uint8_t, 512> buffer{};
  for (;;) {
    const std::ptrdiff_t count = os::readProgramFile(buffer);
    if (count < 0) {
      os::closeProgramFile();
      return Verdict::Unreadable;
    }
    if (count == 0) break;
    scanner.feed(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(count)));
  }
  os::closeProgramFile();
  if (scanner.passed()) return Verdict::Passed;
  return scanner.recordOffset() ? Verdict::Mismatch : Verdict::NoRecord;
}

std::string_view verdictLine(Verdict verdict) {
  switch (verdict) {
    case Verdict::Passed:
      return "Program file check passed.";
    case Verdict::Mismatch:
      return "Program file check failed: the file has been changed.";
    case Verdict::NoRecord:
      return "Program file check failed: the file holds no checksum.";
    case Verdict::Unreadable:
      break;
  }
  return "Program file check failed: the file cannot be read.";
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

void showHelp() {
  for (std::size_t i = 0; i < stored::helpLines.size(); ++i) {
    if (i == kLinesBeforeExample) printLine(kExampleLine);
    printLine(stored::helpLines[i]);
    if (i + 1 == kLinesBeforeGap) console::newLine();
  }
  endProgram();
}

void examineProgramFile() {
  const Verdict verdict = checkProgramFile();
  console::write(verdictLine(verdict));
  console::newLine();
  if (verdict != Verdict::Passed) setExitCode(kExitFailure);
  endProgram();
}

}  // namespace ringsift
