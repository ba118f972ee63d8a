#include "exit/exit_status.h"

#include "base/run_state.h"
#include "exit/fault_report.h"
#include "platform/console.h"
#include "platform/os.h"
#include "platform/serial.h"
#include "platform/speaker.h"

namespace ringsift {

void setExitCode(ExitCode code) {
  runState().end.exitCode = code;
}

void beginHandOver(ExitCode outcomeStatus) {
  EndState& end = runState().end;
  end.handingOver = true;
  end.handOverStatus = outcomeStatus;
}

void stopRun() {
  const EndState& end = runState().end;
  if (end.reporting || end.ending) return;
  if (!end.handingOver) raiseFault(Fault::Interrupted, FaultSite::StopRequest);
  platform::console::clearScreen();
  platform::console::setCursor({1, 1});
  platform::console::setCursorVisible(true);
  setExitCode(end.handOverStatus);
  endProgram();
}

void endProgram() {
  EndState& end = runState().end;
  // A second way in (a fault while ending) must not loop back here.
  if (end.ending) platform::os::terminate(kExitFailure);
  end.ending = true;

  platform::speaker::waitForToneEnd();
  platform::speaker::off();
  // Closing drops the modem-control lines; a fault while the port is open
  // ends here too, so the line is never left raised.
  if (platform::serial::isOpen()) platform::serial::close();
  platform::os::terminate(end.exitCode);
}

}  // namespace ringsift
