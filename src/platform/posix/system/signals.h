// What the signal handlers recorded, and the wake-up pipe they write into
// (signals.cpp). Every wait of the program polls signalFd(), so no wait
// outlives a stopping signal.
#pragma once

namespace ringsift::platform::posix {

// SIGPIPE ignored, before anything is written: a closed pipe on standard
// output or error (even for --version) is an error to see, not a death.
void ignoreBrokenPipes();
void installSignalHandlers();
int signalFd();  // readable when a signal has come
void drainSignalPipe();
// Ends the run through stopRun() if SIGINT, SIGTERM, SIGHUP or SIGQUIT came.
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

}  // namespace ringsift::platform::posix
