// Fault numbers and the places that raise them: the vocabulary every layer
// shares. A fault ends the run with one report line; nothing catches,
// retries or ignores it. raiseFault is declared here so that the base types
// can refuse an operation; the report itself lives in exit/.
#pragma once

#include <cstdint>

namespace ringsift {

// Fault numbers of this program.
enum class Fault : std::uint8_t {
  IllegalFunctionCall = 5,  // an argument the operation cannot take
  Overflow = 6,             // a number too large for where it is stored
  OutOfMemory = 7,          // the system gave no more memory (Linux)
  StringTooLong = 15,       // a text beyond its capacity
  DeviceIoError = 57,       // the serial line failed while open; a DOS critical error
  DeviceUnavailable = 68,   // no such serial port
  PermissionDenied = 70,    // the port is locked by another process or may not be opened
  ScreenUnavailable = 71,   // the terminal cannot show the 80 x 25 screen
  Interrupted = 72,         // the run was stopped from outside (a signal, Ctrl-C, Ctrl-Break)
};

// Where a fault arose: every place that can fail has its own number. The
// 900s belong to the platform backends.
enum class FaultSite : std::uint32_t {
  TextCapacity = 101,
  TextIndex = 102,
  OptionNumber = 201,
  PortArgument = 301,
  PortOpen = 302,
  PortWaiting = 303,
  PortRead = 304,
  PortWrite = 305,
  MessageData = 401,
  ScrambleData = 402,
  ConsoleColours = 403,
  DosWrite = 404,
  PictureData = 405,
  PlatformConsole = 901,
  PlatformSerial = 902,
  StopRequest = 903,     // Ctrl-C, Ctrl-Break or a stopping signal
  CriticalError = 904,   // DOS reported a critical error (INT 24h)
  LibraryCheck = 910,    // a check of the C++ library (out of range)
  ConsoleByte = 912,     // the byte 255 given to DOS console output
  PlatformMemory = 913,  // too little address space left for a run (Linux)
};

// The program's own refusal of an operation: reports the fault and ends the
// run. Never returns.
[[noreturn]] void raiseFault(Fault number, FaultSite site);

}  // namespace ringsift
