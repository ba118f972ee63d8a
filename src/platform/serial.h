// The buffered serial device that carries the modem line.
//
// While open it collects received bytes in the background into a receive
// buffer of kReceiveCapacity bytes, a ReceiveRing (base/receive_ring.h) in
// every backend: when the buffer is full, further bytes are dropped (the
// oldest text is kept) until it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace ringsift::platform::serial {

inline constexpr std::size_t kReceiveCapacity = 2048;

struct LineSettings {
  std::uint8_t port;      // 1 = COM1, 2 = COM2
  std::uint16_t speed;    // bits per second
  std::uint8_t dataBits;  // 7 or 8
  char parity;            // 'N', 'O' or 'E'
  std::uint8_t stopBits;  // always 1
};

enum class Status : std::uint8_t {
  Ok,
  NotAvailable,      // no such port on this machine, or it is no serial line
  Locked,            // another live process holds the port
  PermissionDenied,  // the port exists but may not be opened
  LineFailed,        // the line broke while open (unplugged, hung up)
};

// BIOS serial service 00h for port index 0 (COM1) or 1 (COM2); its status is
// not used. Has no lasting effect where there is no such BIOS.
void biosInitialise(std::uint8_t portIndex, std::uint8_t parameter);

// The name the machine knows port 1 (COM1) or 2 (COM2) by, for the status
// screen, where that is more than its number: the device's name on Linux
// ("ttyACM0"), cut or filled with blanks to `width` characters; "" on DOS,
// where the port is COM1 or COM2.
std::string_view portName(std::uint8_t port, std::size_t width);

// Opens the port with the given line settings; raises data-terminal-ready
// and request-to-send; waits for no modem-status line. The device string is
// the same settings in the form "COM1:2400,N,8,1,CS,DS,CD".
Status open(const LineSettings& settings, std::string_view deviceString);

enum class ReadState : std::uint8_t { Data, Nothing, Closed };

struct Waiting {
  ReadState state;
  std::size_t count;  // bytes waiting, at most kReceiveCapacity
};

// How many received bytes wait in the buffer; never waits. Closed means the
// line has failed (see Status::LineFailed).
Waiting waiting();

// Moves exactly out.size() waiting bytes into out, oldest first. Call only
// with a size that waiting() has reported.
void read(std::span<char> out);

// Sends the bytes as they are.
Status write(std::string_view bytes);

// Stops reception and drops data-terminal-ready and request-to-send. Safe to
// call when the port is not open.
void close();

bool isOpen();

}  // namespace ringsift::platform::serial
