// The one place the Linux process ends: the port lock removed, the terminal
// restored, the last lines shown, then _exit().
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/posix/cp437.h"
#include "platform/posix/line_printer.h"
#include "platform/posix/posix_platform.h"

namespace ringsift::platform::posix {

namespace {

std::string explanation;

// The fault report the run ends with: the cursor's row on the screen, the
// unfinished line before it.
std::string reportText() {
  if (screenActive()) return reportLine();
  std::string text;
  for (const char c : linePrinter().line) appendUtf8(text, static_cast<std::uint8_t>(c));
  return text;
}

}  // namespace

void explainAtEnd(std::string text) {
  explanation = std::move(text);
}

void endProcess(std::uint8_t code) {
  releasePortLock();
  logRunEnd(code, reportText(), explanation);
  if (screenActive()) {
    endScreen(code);
  } else {
    linePrinter().finish();
  }
  reportIgnoredWords();
  if (!explanation.empty()) writeAll(STDERR_FILENO, explanation + "\n");
  std::fflush(nullptr);
  ::_exit(code);
}

}  // namespace ringsift::platform::posix
