#include "platform/posix/terminal/line_printer.h"

#include "platform/posix/system/channel.h"
#include "platform/posix/system/clock.h"
#include "platform/posix/system/ending.h"
#include "platform/posix/system/signals.h"
#include "platform/posix/system/standard_streams.h"
#include "platform/posix/text/cp437.h"

namespace ringsift::platform::posix {

namespace {

// A line of the screen in UTF-8, with its line end.
using Utf8Line = BoundedText<4 * CellScreen::kColumns + 1>;

Utf8Line utf8Line(std::string_view bytes) {
  Utf8Line out;
  for (const char c : bytes) appendUtf8(out, static_cast<std::uint8_t>(c));
  out.append('\n');
  return out;
}

// A line waits for room on standard output (a pager reads at its own pace)
// until a stopping signal comes; then the run is stopped. At the end of the
// process the wait is short.
void printLine(std::string_view text) {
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
  while (used <= column) cells[used++] = ' ';
  cells[column++] = static_cast<char>(code);
}

void LinePrinter::endLine() {
  const std::size_t end = line().find_last_not_of(' ');
  const std::string_view kept =
      end == std::string_view::npos ? std::string_view{} : line().substr(0, end + 1);
  const Utf8Line text = utf8Line(kept);
  used = 0;
  column = 0;
  printLine(text);
}

BoundedText<4 * CellScreen::kColumns + 1> LinePrinter::takeUnfinished() {
  if (used == 0) return {};
  const Utf8Line text = utf8Line(line());
  used = 0;
  column = 0;
  return text;
}

bool LinePrinter::blank() const {
  return line().find_first_not_of(' ') == std::string_view::npos;
}

LinePrinter& linePrinter() {
  static LinePrinter printer;
  return printer;
}

}  // namespace ringsift::platform::posix
