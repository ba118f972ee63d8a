#include "platform/posix/terminal/line_printer.h"

#include "platform/posix/system/channel.h"
#include "platform/posix/system/clock.h"
#include "platform/posix/system/ending.h"
#include "platform/posix/system/signals.h"
#include "platform/posix/system/standard_streams.h"
#include "platform/posix/text/cp437.h"

namespace ringsift::platform::posix {

namespace {

std::string utf8(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) appendUtf8(out, static_cast<std::uint8_t>(c));
  return out;
}

// A line waits for room on standard output (a pager reads at its own pace)
// until a stopping signal comes; then the run is stopped. At the end of the
// process the wait is short.
void printLine(const std::string& text) {
  const bool ending = processEnding();
  std::int64_t deadline = kNoDeadline;
  if (ending) deadline = monotonicMicroseconds() + kEndingPatienceMicroseconds;
  if (stopSignalCame()) deadline = monotonicMicroseconds();
  writeWaiting(outputChannel(), text, deadline);
  if (!ending) noticeSignal();
}

}  // namespace

void LinePrinter::put(std::uint8_t code) {
  if (column >= static_cast<std::size_t>(CellScreen::kColumns)) endLine();
  if (line.size() <= column) line.resize(column + 1, ' ');
  line[column++] = static_cast<char>(code);
}

void LinePrinter::endLine() {
  const std::size_t end = line.find_last_not_of(' ');
  const std::string_view kept =
      end == std::string::npos ? std::string_view{} : std::string_view(line).substr(0, end + 1);
  const std::string text = utf8(kept) + "\n";
  line.clear();
  column = 0;
  printLine(text);
}

std::string LinePrinter::takeUnfinished() {
  if (line.empty()) return {};
  std::string text = utf8(line) + "\n";
  line.clear();
  column = 0;
  return text;
}

bool LinePrinter::blank() const {
  return line.find_first_not_of(' ') == std::string::npos;
}

LinePrinter& linePrinter() {
  static LinePrinter printer;
  return printer;
}

}  // namespace ringsift::platform::posix
