// What the pieces of the Linux platform tell each other. Nothing in the core
// sees this: the core speaks only to the headers of src/platform/.
//
// The screen has two phases. Until the first clearScreen() the console is a
// plain line printer on standard output (so "ringsift H | less" works);
// from then on it is an 80 x 25 cell model drawn through curses. Every wait
// and idle pass draws what changed, notices signals and keeps the serial
// receive buffer filled.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/common/cell_screen.h"

namespace ringsift::platform::posix {

// --- process -------------------------------------------------------------
void setArguments(int argc, char** argv);

// A line printed to standard error after the terminal is restored at the
// end of the run, to say what a fault report means here ("ringsift:
// /dev/ttyS0 is locked by process 1234"). The last one set wins.
void explainAtEnd(std::string text);

// Restores the terminal, removes the port lock, prints the fault line and
// the explanation, and ends the process. Used by os::terminate.
[[noreturn]] void endProcess(std::uint8_t code);

// --- signals -------------------------------------------------------------
void installSignalHandlers();
int signalFd();  // readable once a stopping signal has come
// Whether the terminal was resized since the last call.
bool takeResize();
// Ends the run with fault 72 if SIGINT, SIGTERM, SIGHUP or SIGQUIT came.
void noticeSignal();

// --- time ----------------------------------------------------------------
std::int64_t monotonicMicroseconds();
// Microseconds until the tick count moves on, at least 1.
std::int64_t microsecondsToNextTick();

// --- screen and keyboard -------------------------------------------------
bool screenActive();
void enterScreenPhase();  // the first clearScreen(): the line printer gives way
CellScreen& screenCells();
void screenChanged();  // the cells or the cursor may have changed
void drawScreen();     // sends what changed since the last call
// The text of the cursor's row up to the cursor: on a fault, the report line.
std::string reportLine();
// Restores the terminal at the end; the report line stays visible.
void endScreen(std::uint8_t code);
// The keyboard wants to be woken when this fd turns readable; -1 if not.
int keyboardFd();
void keyboardReadable();
void keyboardClosed();
bool keyPending();
void screenResized();
// Takes the terminal's new size after SIGWINCH and redraws in full.
void followTerminalSize();
// Whether terminfo lists an alternate screen for the terminal in use.
bool terminalHasAlternateScreen();

// --- serial --------------------------------------------------------------
int serialFd();         // the open port to poll, -1 if none or failed
void serialReadable();  // moves what the kernel holds into the buffer
bool serialFailed();
void releasePortLock();

// Waits in poll() on the signal fd, the port and (when asked) the keyboard,
// for at most the given time; returns early when one of them fires.
void pollInputs(std::int64_t microseconds, bool withKeyboard);

}  // namespace ringsift::platform::posix
