// The main program: one pass from start-up to the end of the run.
#pragma once

namespace ringsift {

// Adopts the console colours, checks the DOS version, serves a help or
// examination request, shows the main screen and the settings, opens the
// port, initialises the modem, watches the line and hands over. Always ends
// through endProgram().
[[noreturn]] void runProgram();

}  // namespace ringsift
