#include "exit/exit_status.h"

#include "exit/end_guard.h"
#include "platform/dos.h"
#include "platform/serial.h"
#include "platform/speaker.h"

namespace ringsift {

namespace {
ExitCode theExitCode = kExitRecognised;
}  // namespace

void setExitCode(ExitCode code) {
  theExitCode = code;
}

ExitCode exitCode() {
  return theExitCode;
}

void endProgram() {
  // A second way in (a fault while ending) must not loop back here.
  if (endGuard().ending) platform::dos::terminate(kExitFailure);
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
  endGuard() = EndGuard{};
  platform::dos::terminate(code);
}

}  // namespace ringsift
