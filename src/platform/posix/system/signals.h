// What the signal handlers recorded, and the wake-up pipe they write into
// (signals.cpp). Every wait of the program polls signalFd(), so no wait
// outlives a stopping signal.
#pragma once

#include "platform/posix/text/bounded_text.h"

namespace ringsift::platform::posix {

// SIGPIPE and SIGXFSZ ignored, before anything is written: a closed pipe on
// standard output or error (even for --version), or a log file at the size
// limit, is a write that fails, not a death.
void ignoreWriteSignals();
void installSignalHandlers();
int signalFd();  // readable when a signal has come
void drainSignalPipe();
// Ends the run through stopRun() if a stopping signal came: any signal whose
// default action ends the process (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1,
// SIGALRM, the real-time signals...), unless the kernel raised it for a
// fault of our own (a bad address, an illegal instruction).
void noticeSignal();
bool stopSignalCame();
int stopSignalNumber();      // the last stopping signal that came, or 0
unsigned stopSignalCount();  // changes with every stopping signal
int noticedSignal();         // the stopping signal noticeSignal() acted on, or 0
bool takeResize();
bool takeSuspend();    // SIGTSTP
bool takeContinued();  // SIGCONT
// Stops the process as SIGTSTP would; returns after SIGCONT.
void suspendProcess();
// "SIGTERM", "SIGUSR1", "SIGRTMIN+3".
using SignalName = BoundedText<32>;
SignalName signalName(int number);
// Raises the signal again with its default action, so that the process
// ends as killed by it; without a core file, which a clean end has no use
// for. Returns only if the signal does not end the process.
void endBySignal(int number);

}  // namespace ringsift::platform::posix
