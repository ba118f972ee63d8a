#include "exit/fault_report.h"

#include <cstdint>
#include <string_view>

#include "base/decimal_digits.h"
#include "base/run_state.h"
#include "exit/exit_status.h"
#include "platform/console.h"
#include "platform/journal.h"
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

// Once the answer string has gone out the modem has been told to answer, so
// a fault then (the line failing during the tones) ends the run as a stop
// would, with the outcome's status: a loop still starts its host program.
// The report is shown all the same.
ExitCode statusAfterFault(const EndState& end) {
  return end.handingOver ? end.handOverStatus : kExitFailure;
}

}  // namespace

void raiseFault(Fault number, FaultSite site) {
  reportFault(static_cast<std::uint8_t>(number), static_cast<std::uint32_t>(site));
}

void reportFault(std::uint8_t number, std::uint32_t location) {
  EndState& end = runState().end;
  // A fault while ending: nothing more can be done safely.
  if (end.ending) platform::os::terminate(kExitFailure);
  // A fault while reporting (the console failed) gives up the report but
  // still ends properly, so that the port is closed.
  if (!end.reporting) {
    end.reporting = true;
    platform::journal::faultReported(number, location);
    platform::speaker::waitForToneEnd();
    platform::console::giveScreenBack();
    // The watch hides the cursor; the prompt after the report needs it back.
    platform::console::setCursorVisible(true);
    platform::console::newLine();
    platform::console::setAttribute(kReportAttribute);
    platform::console::write("Error");
    writePrintedNumber(number);
    platform::console::write(" at pgm-ctr:");
    writePrintedNumber(location);
    // The line is left open: the cursor stays behind the last blank.
  }
  setExitCode(statusAfterFault(end));
  endProgram();
}

}  // namespace ringsift
