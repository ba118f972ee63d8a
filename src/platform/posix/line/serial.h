// The serial port as the rest of the Linux program sees it (serial.cpp):
// the device chosen for this run, the descriptor the event loop polls, and
// the lock the end of the process removes.
#pragma once

#include <string_view>

namespace ringsift::platform::posix {

// The device named on the command line for this run (/dev/ttyACM0,
// --device=PATH); empty leaves it to the device map.
void chooseDevice(std::string_view path);

// The device path of the port that is open (or was tried last).
std::string_view portDevicePath();

int serialFd();         // the open port to poll, -1 if none or failed
bool serialReadable();  // moves what the kernel holds into the buffer; true if any came
// poll() leaves the port's text in the kernel (the hold-off); the next
// serial::waiting() takes all of it first.
void serialLeftUnread();
bool serialTextWaiting();  // the buffer holds text
bool serialFailed();
void releasePortLock();

}  // namespace ringsift::platform::posix
