/*
 * Collects one row of single-byte characters in memory, turns it into UTF-8 when the row ends, and
 * writes it to standard output through writeAll(), which carries on after short or interrupted
 * writes.
 */
#include "platform/posix/line_printer.h"

#include <unistd.h>

#include <cerrno>

#include "platform/posix/cp437.h"

namespace ringsift::platform::posix {

namespace {

std::string utf8(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) appendUtf8(out, static_cast<std::uint8_t>(c));
  return out;
}

}  // namespace

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // a terminal that has gone: nothing left to tell it
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void LinePrinter::put(std::uint8_t code) {
  // The wrap waits for the next character, so a row filled exactly and then ended gives one
  // newline, not two.
  if (column >= static_cast<std::size_t>(CellScreen::kColumns)) endLine();
  if (line.size() <= column) line.resize(column + 1, ' ');
  line[column++] = static_cast<char>(code);
}

void LinePrinter::endLine() {
  const std::size_t end = line.find_last_not_of(' ');
  const std::string_view kept =
      end == std::string::npos ? std::string_view{} : std::string_view(line).substr(0, end + 1);
  writeAll(STDOUT_FILENO, utf8(kept) + "\n");
  line.clear();
  column = 0;
}

// Unlike endLine(), this keeps trailing spaces and writes nothing, not even a newline, for an
// empty row.
void LinePrinter::finish() {
  if (line.empty()) return;
  writeAll(STDOUT_FILENO, utf8(line) + "\n");
  line.clear();
  column = 0;
}

bool LinePrinter::blank() const {
  return line.find_first_not_of(' ') == std::string::npos;
}

LinePrinter& linePrinter() {
  static LinePrinter printer;
  return printer;
}

}  // namespace ringsift::platform::posix
