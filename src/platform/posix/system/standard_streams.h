// Standard input, output and error: what they are (a terminal or not) and
// the channels we read and write them through (see channel.h). Each is
// looked at once, at its first use, and is the same for the whole run.
#pragma once

namespace ringsift::platform::posix {

class Channel;

// Whether this run shows the status screen: standard output is a terminal.
// When it is false the watch runs without a screen: the same decisions and
// exit statuses, nothing drawn, the fault report line on standard error.
bool screenShown();

// Whether keys are read: standard input is a terminal (read raw from the
// first clearScreen() to the end of the run).
bool keysFromTerminal();

const Channel& inputChannel();
const Channel& outputChannel();
// Standard error, written without ever blocking the watch; for the event
// log lines: writeWaiting(errorChannel(), line, deadline).
const Channel& errorChannel();

}  // namespace ringsift::platform::posix
