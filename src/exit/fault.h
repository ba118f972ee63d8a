// Faults: an operation that cannot be carried out ends the run with one
// report line. Nothing catches, retries or ignores a fault.
//
// The report for fault 68 at location 1234 reads
//   "Error 68  at pgm-ctr: 1234 "
// starting a fresh line, in attribute 07h, and left without a line end.
#pragma once

#include <cstdint>

namespace ringsift {

// Fault numbers of this program.
enum class Fault : std::uint8_t {
  IllegalFunctionCall = 5,  // an argument the operation cannot take
  Overflow = 6,             // a number too large for where it is stored
  StringTooLong = 15,       // a text beyond its capacity
  DeviceIoError = 57,       // the serial line failed while open
  DeviceUnavailable = 68,   // no such serial port
  PermissionDenied = 70,    // the port is locked by another process or may not be opened
  ScreenUnavailable = 71,   // the terminal cannot show the 80 x 25 screen
  Interrupted = 72,         // the run was stopped from outside (a signal)
};

// Where a fault arose: every place that can fail has its own number.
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
  PlatformConsole = 901,
  PlatformSerial = 902,
  PlatformSignal = 903,
};

// The program's own refusal of an operation.
[[noreturn]] void raiseFault(Fault number, FaultSite site);

// Writes the report line and ends the run (exit status 2). Faults found by
// the platform layer enter here too, with their own number and location.
[[noreturn]] void reportFault(std::uint8_t number, std::uint32_t location);

}  // namespace ringsift
