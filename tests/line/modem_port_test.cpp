#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "line/modem_port.h"

namespace ringsift {
namespace {

struct LineCase {
  int port, speed, dataBits, parityIndex;
  const char* device;
  std::uint8_t bios;
};

constexpr LineCase kLines[] = {
    {1, 2400, 8, 0, "COM1:2400,N,8,1,CS,DS,CD", 0xA3},
    {2, 300, 7, 2, "COM2: 300,E,7,1,CS,DS,CD", 0x5A},
    {1, 4800, 8, 1, "COM1:4800,O,8,1,CS,DS,CD", 0xCB},
    {2, 1200, 7, 1, "COM2:1200,O,7,1,CS,DS,CD", 0x8A},
    {1, 300, 8, 0, "COM1: 300,N,8,1,CS,DS,CD", 0x43},
    {2, 4800, 7, 0, "COM2:4800,N,7,1,CS,DS,CD", 0xC2},
};

TEST(ModemPort, DeviceStringAndBiosParameter) {
  for (const LineCase& c : kLines) {
    EXPECT_EQ(ModemPort::deviceString(c.port, c.speed, c.dataBits, c.parityIndex).view(), c.device);
    EXPECT_EQ(ModemPort::biosParameter(c.speed, c.dataBits, c.parityIndex), c.bios) << c.device;
  }
}

}  // namespace
}  // namespace ringsift
