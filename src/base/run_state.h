// Everything the core changes while it runs, in one record. A process starts
// with it as initialised here and never resets it; a host that runs the
// program more than once in one process (the simulated PC) starts each run
// with startRunAfresh(). The watch keeps its own working state for as long
// as it runs.
//
// Only the flow (control/) and the end of the run (exit/) reach it: the line
// and screen stages are handed what they need (a test checks the includes).
#pragma once

#include "base/command_tail.h"
#include "base/exit_code.h"
#include "base/settings.h"

namespace ringsift {

// How the run is ending.
struct EndState {
  ExitCode exitCode = kExitRecognised;
  bool handingOver = false;  // the answer string has gone out
  ExitCode handOverStatus = kExitRecognised;
  bool reporting = false;  // reportFault has begun
  bool ending = false;     // endProgram has begun
};

struct RunState {
  CommandTail commandTail;
  CommandWords commandWords;
  Settings settings{};
  EndState end;
};

RunState& runState();

// Puts the whole record back as a fresh process has it.
void startRunAfresh();

}  // namespace ringsift
