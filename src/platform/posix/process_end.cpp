// The one place the Linux process ends: the port lock removed, the terminal
// restored, the last lines shown, then _exit().
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/posix/line_printer.h"
#include "platform/posix/posix_platform.h"

namespace ringsift::platform::posix {

namespace {

std::string explanation;

}  // namespace

void explainAtEnd(std::string text) {
  explanation = std::move(text);
}

void endProcess(std::uint8_t code) {
  releasePortLock();
  if (screenActive()) {
    endScreen(code);
  } else {
    linePrinter().finish();
  }
  if (!explanation.empty()) writeAll(STDERR_FILENO, explanation + "\n");
  std::fflush(nullptr);
  ::_exit(code);
}

}  // namespace ringsift::platform::posix
