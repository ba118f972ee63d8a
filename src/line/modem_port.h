// The serial line to the modem.
//
// COM2 at 300 bit/s, 7 data bits, even parity gives the device string
// "COM2: 300,E,7,1,CS,DS,CD" and the BIOS parameter byte 5Ah; the defaults
// give "COM1:2400,N,8,1,CS,DS,CD" and A3h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/text.h"
#include "platform/serial.h"

namespace ringsift {

using DeviceString = Text<32>;
using ModemChunk = Text<platform::serial::kReceiveCapacity>;

struct ModemPort {
  // Checks the settings (fault 5), initialises the port through the BIOS and
  // opens it; a port the machine lacks is fault 68.
  static void open(int port, int speed, int dataBits, int parityIndex);
  // Received bytes waiting; never waits. A failed line is a fault.
  static std::size_t waitingCount();
  // Takes count waiting bytes, oldest first, in place of what the chunk
  // held (filled in place: a chunk is too big to copy on the DOS stack);
  // count 0 leaves it empty.
  static void read(std::size_t count, ModemChunk& chunk);
  // Sends the bytes as they are.
  static void write(std::string_view bytes);
  static void close();

  static DeviceString deviceString(int port, int speed, int dataBits, int parityIndex);
  static std::uint8_t biosParameter(int speed, int dataBits, int parityIndex);
};

}  // namespace ringsift
