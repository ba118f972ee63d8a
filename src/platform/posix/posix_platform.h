// What the pieces of the Linux platform tell each other. Nothing in the core
// sees this: the core speaks only to the headers of src/platform/.
//
// The console has two phases. Until the first clearScreen() it is a plain
// line printer on standard output (so "ringsift H | less" works); from then
// on it is an 80 x 25 cell model, drawn on the terminal when standard output
// is one (the status screen), kept undrawn otherwise (the watch without a
// screen). Every wait of the program runs in one event loop
// (event_loop.cpp), which sleeps in poll() until the line, a key, a signal,
// the terminal or the time it was given wakes it; nothing ever blocks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/common/cell_screen.h"
#include "platform/serial.h"

namespace ringsift::platform::posix {

class Channel;

// --- for the front end and the event log ---------------------------------

// Whether this run shows the status screen: standard output is a terminal.
// Known from the start of the process and the same for the whole run. When
// it is false the watch runs without a screen: the same decisions and exit
// statuses, nothing drawn, the fault report line on standard error.
bool screenShown();

// Whether keys are read: standard input is a terminal (read raw from the
// first clearScreen() to the end of the run).
bool keysFromTerminal();

// Standard error, written without ever blocking the watch (see channel.h);
// for the event log lines: writeWaiting(errorChannel(), line, deadline).
const Channel& errorChannel();

// --- process -------------------------------------------------------------
void setArguments(int argc, char** argv);

// A line printed to standard error after the terminal is restored at the
// end of the run, to say what a fault report means here ("ringsift:
// /dev/ttyS0 is locked by process 1234"). The last one set wins.
void explainAtEnd(std::string text);

// Removes the port lock, restores the terminal, shows the report line and
// the explanation, and ends the process (by the stopping signal that ended
// the run, if one did so before the hand-over). Used by os::terminate.
[[noreturn]] void endProcess(std::uint8_t code);
bool processEnding();  // endProcess() has begun

// --- event log (journal.cpp) --------------------------------------------
// Opens the --log file for appending; "" when it can be used, else the line
// that says why not.
std::string openEventLog(const std::string& path);
// This run watches: its events are written from now on, to the log file and
// to standard error when the status screen is not shown.
void startEventLog();
// The device and line settings the port is opened with, for the start event.
void noteLineSettings(std::string_view device, const serial::LineSettings& settings);
// The end of the run: the fault (its report line and the explanation, when
// status is 2 and there is a report) and the status, or the signal that
// ends the process when there is one.
void logRunEnd(std::uint8_t status, std::string_view reportLine, std::string_view reason,
               std::string_view endingSignal);
// Once the screen is gone: one line on standard error for each word the
// options ignored (when the events did not go there already), written by
// the deadline (monotonic microseconds).
void reportIgnoredWords(std::int64_t deadline);

// --- signals -------------------------------------------------------------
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

// --- time ----------------------------------------------------------------
std::int64_t monotonicMicroseconds();
// Microseconds until the tick count moves on, at least 1.
std::int64_t microsecondsToNextTick();

// --- the terminal (terminal.cpp: the one owner of its state) --------------
struct TerminalSize {
  int rows;
  int columns;
};
TerminalSize terminalSize();  // of standard output; 0 x 0 when unknown
const Channel& inputChannel();
const Channel& outputChannel();
// Keys raw, no echo; again after a stop. The modes from before are kept.
void takeTerminal();
void giveBackTerminal();  // the modes as they were
// Queues bytes for the terminal and writes what it takes now; false when
// there is no terminal to send to (it has gone).
bool sendToTerminal(std::string_view bytes);
bool terminalBusy();      // it has not taken all it was sent
int terminalOutputFd();   // to poll for room while busy, else -1
void terminalWritable();  // poll() says there is room
void terminalFailed();    // it hung up: nothing more is sent
// Waits until the terminal has taken what was sent, or the deadline.
void flushTerminal(std::int64_t deadline);

// --- the screen (painter.cpp) ---------------------------------------------
bool screenActive();      // the line printer has given way to the cells
void enterScreenPhase();  // the first clearScreen()
CellScreen& screenCells();
void screenChanged();       // the cells or the cursor may have changed
void drawScreen();          // sends what changed, unless the terminal is busy
void followTerminalSize();  // after SIGWINCH: the new size, drawn afresh
void screenTakenAway();     // Ctrl-Z: the terminal as it was
void screenGivenBack();     // after fg: drawn afresh
void ringBell();
// The text of the cursor's row up to the cursor: on a fault, the report line.
std::string reportLine();
// The last picture, the terminal left as found, the report line in sight.
void endScreen(std::uint8_t code);

// --- keyboard --------------------------------------------------------------
int keyboardFd();  // to poll while a key may come, else -1
void keyboardReadable();
bool keyPending();

// --- serial ----------------------------------------------------------------
int serialFd();            // the open port to poll, -1 if none or failed
bool serialReadable();     // moves what the kernel holds into the buffer; true if any came
bool serialTextWaiting();  // the buffer holds text
bool serialFailed();
void releasePortLock();

}  // namespace ringsift::platform::posix
