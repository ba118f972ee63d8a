#include "exit/fault.h"

#include <cstdint>
#include <string_view>

#include "exit/end_guard.h"
#include "exit/exit_status.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/speaker.h"

namespace ringsift {

namespace {

inline constexpr std::uint8_t kReportAttribute = 0x07;  // light grey on black

// A number as the report prints it: a blank for the sign, the digits, a
// blank. 1234 -> " 1234 ". Built in a plain array: a fault in the text type
// must not be able to fault again here.
struct PrintedNumber {
  char bytes[12];
  std::size_t length;
  [[nodiscard]] std::string_view view() const { return {bytes, length}; }
};

PrintedNumber printNumber(std::uint32_t value) {
  char digits[10];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  PrintedNumber printed{};
  printed.bytes[printed.length++] = ' ';
  while (count > 0) printed.bytes[printed.length++] = digits[--count];
  printed.bytes[printed.length++] = ' ';
  return printed;
}

}  // namespace

EndGuard& endGuard() {
  static EndGuard guard;
  return guard;
}

void raiseFault(Fault number, FaultSite site) {
  reportFault(static_cast<std::uint8_t>(number), static_cast<std::uint32_t>(site));
}

void reportFault(std::uint8_t number, std::uint32_t location) {
  EndGuard& guard = endGuard();
  // A fault while ending: nothing more can be done safely.
  if (guard.ending) platform::dos::terminate(kExitFailure);
  // A fault while reporting (the console failed): give up the report but
  // still end properly, so that the port is closed.
  if (guard.reporting) {
    setExitCode(kExitFailure);
    endProgram();
  }
  guard.reporting = true;

  platform::speaker::waitForToneEnd();
  // The watch hides the cursor; the prompt after the report needs it back.
  platform::console::setCursorVisible(true);
  platform::console::newLine();
  platform::console::setAttribute(kReportAttribute);
  platform::console::write("Error");
  platform::console::write(printNumber(number).view());
  platform::console::write(" at pgm-ctr:");
  platform::console::write(printNumber(location).view());
  // The line is left open: the cursor stays behind the last blank.
  setExitCode(kExitFailure);
  endProgram();
}

}  // namespace ringsift
