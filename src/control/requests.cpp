/*
 * Answers a request with printed lines and ends the run. Help expands the stored lines in order,
 * slipping in one example line and one gap. Examination streams the program file through a
 * ChecksumScanner and reduces the result to a Verdict, which decides both the printed line and the
 * exit status.
 */
#include "control/requests.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "control/checksum.h"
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
    // A failed read discards the sum so far; the file is closed here too.
    if (count < 0) {
      os::closeProgramFile();
      return Verdict::Unreadable;
    }
    if (count == 0) break;
    // A read may fill only part of the buffer, and stale bytes beyond count would spoil the sum.
    scanner.feed(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(count)));
  }
  os::closeProgramFile();
  if (scanner.passed()) return Verdict::Passed;
  // A file that ends inside the four value bytes has an offset but cannot pass, so it is a
  // Mismatch.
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

}  // namespace

void showHelp() {
  for (std::size_t i = 0; i < stored::helpLines.size(); ++i) {
    if (i == kLinesBeforeExample) printLine(kExampleLine);
    printLine(stored::helpLines[i]);
    // With i = 5 six stored lines are out, so the gap follows the sixth.
    if (i + 1 == kLinesBeforeGap) console::newLine();
  }
  endProgram();
}

void examineProgramFile() {
  const Verdict verdict = checkProgramFile();
  console::write(verdictLine(verdict));
  console::newLine();
  // Set before endProgram(), since nothing after that call runs.
  if (verdict != Verdict::Passed) setExitCode(kExitFailure);
  endProgram();
}

}  // namespace ringsift
