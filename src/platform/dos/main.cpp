// Entry of RINGSIFT.COM after the start code: critical errors, Ctrl-C and
// Ctrl-Break are taken over first, so that no way out of the run can skip
// restoring the machine, then the program runs.

#include "control/program.h"
#include "platform/dos/machine_state.h"

extern "C" int main() {
  ringsift::platform::dos::installHandlers();
  ringsift::runProgram();
}
