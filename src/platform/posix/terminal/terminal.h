// The terminal on standard output and input (terminal.cpp, the one owner of
// its state): its modes while we run and the bytes it has not taken yet.
#pragma once

#include <cstdint>
#include <string_view>

namespace ringsift::platform::posix {

struct TerminalSize {
  int rows;
  int columns;
};
TerminalSize terminalSize();  // of standard output; 0 x 0 when unknown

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

}  // namespace ringsift::platform::posix
