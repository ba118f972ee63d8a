#include "exit/exit_status.h"

#include "exit/end_guard.h"
#include "exit/fault.h"
#include "platform/console.h"
#include "platform/os.h"
#include "platform/serial.h"
#include "platform/speaker.h"

namespace ringsift {

namespace {
ExitCode theExitCode = kExitRecognised;
bool handingOver = false;
ExitCode handOverStatus = kExitRecognised;
}  // namespace

void setExitCode(ExitCode code) {
  theExitCode = code;
}

ExitCode exitCode() {
  return theExitCode;
}

void beginHandOver(ExitCode outcomeStatus) {
  handingOver = true;
  handOverStatus = outcomeStatus;
}

void stopRun() {
  if (endGuard().reporting || endGuard().ending) return;
  if (!handingOver) raiseFault(Fault::Interrupted, FaultSite::StopRequest);
  platform::console::clearScreen();
  platform::console::setCursor({1, 1});
  platform::console::setCursorVisible(true);
  setExitCode(handOverStatus);
  endProgram();
}

void endProgram() {
  // A second way in (a fault while ending) must not loop back here.
  if (endGuard().ending) platform::os::terminate(kExitFailure);
  endGuard().ending = true;

  platform::speaker::waitForToneEnd();
  platform::speaker::off();
  // Closing drops the modem-control lines; a fault while the port is open
  // ends here too, so the line is never left raised.
  if (platform::serial::isOpen()) platform::serial::close();

  const ExitCode code = theExitCode;
  // A host that runs the program more than once in one process (the
  // simulated PC) starts the next run from the state of a fresh start.
  theExitCode = kExitRecognised;
  handingOver = false;
  endGuard() = EndGuard{};
  platform::os::terminate(code);
}

}  // namespace ringsift
