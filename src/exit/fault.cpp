#include "exit/fault.h"

#include <cstdint>
#include <string_view>

#include "base/decimal_digits.h"
#include "exit/end_guard.h"
#include "exit/exit_status.h"
#include "platform/console.h"
#include "platform/os.h"
#include "platform/speaker.h"

namespace ringsift {

namespace {

inline constexpr std::uint8_t kReportAttribute = 0x07;  // light grey on black

// A number as the report prints it: a blank for the sign, the digits, a
// blank. 1234 -> " 1234 ". No text type here: a fault in it must not be able
// to fault again while it is reported.
void writePrintedNumber(std::uint32_t value) {
  platform::console::write(" ");
  platform::console::write(decimalDigits(value).view());
  platform::console::write(" ");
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
  if (guard.ending) platform::os::terminate(kExitFailure);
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
  writePrintedNumber(number);
  platform::console::write(" at pgm-ctr:");
  writePrintedNumber(location);
  // The line is left open: the cursor stays behind the last blank.
  setExitCode(kExitFailure);
  endProgram();
}

}  // namespace ringsift
