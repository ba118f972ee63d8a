/*
 * Checks how line settings become a device string and a BIOS parameter byte, that opening a port
 * uses both, and that received bytes come back unchanged. The conversions are called directly from
 * a table; the other tests run a small program on a simulated PC and inspect what it recorded
 * afterwards. Each program opens a port before using it and ends through endProgram.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "exit/exit_status.h"
#include "platform/clock.h"

#include "line/modem_port.h"
#include "platform/sim/machine.h"

namespace ringsift {
namespace {

struct LineCase {
  int port, speed, dataBits, parityIndex;
  const char* device;
  std::uint8_t bios;
};

// Parity index 0, 1 and 2 give N, O and E, and a three-digit speed is padded with a space to four
// places. For 300,E,7,1 the byte is 010 11 0 10 in binary (speed, parity, stop bit, data bits),
// which is 5Ah.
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

TEST(ModemPort, OpenInitialisesThroughTheBiosThenOpensTheDevice) {
  sim::Machine m;
  m.runFunction([] {
    ModemPort::open(2, 300, 7, 2);
    ModemPort::write("AT\r");
    ModemPort::close();
    ModemPort::open(1, 2400, 8, 0);
    ModemPort::close();
    endProgram();
  });
  ASSERT_EQ(m.portOpenings().size(), 2u);
  EXPECT_EQ(m.portOpenings()[0].deviceString, "COM2: 300,E,7,1,CS,DS,CD");
  // The BIOS counts ports from 0, so COM2 is index 1.
  EXPECT_EQ(m.portOpenings()[0].biosPortIndex, 1);
  EXPECT_EQ(m.portOpenings()[0].biosParameter, 0x5A);
  EXPECT_EQ(m.portOpenings()[1].biosPortIndex, 0);
  EXPECT_EQ(m.portOpenings()[1].biosParameter, 0xA3);
  EXPECT_EQ(m.sentText(), "AT\r");
}

TEST(ModemPort, ReadTakesWhatIsWaitingInOrder) {
  sim::Machine m;
  // More than one piece of the reader's buffer, with every byte value.
  std::string text;
  for (int i = 0; i < 300; ++i) text.push_back(static_cast<char>(i & 0xFF));
  m.modemSends(sim::seconds(1), text);
  std::string first;
  std::string second;
  // Starts at a value the test cannot accept, so a run that never reached the last count would
  // fail.
  std::size_t after = 99;
  m.runFunction([&] {
    ModemPort::open(1, 2400, 8, 0);
    // Each read replaces what the chunk held.
    ModemChunk chunk("left over");
    ModemPort::read(0, chunk);
    first = std::string(chunk.view());
    platform::clock::waitMicroseconds(2'000'000);
    const std::size_t count = ModemPort::waitingCount();
    ModemPort::read(count, chunk);
    second = std::string(chunk.view());
    after = ModemPort::waitingCount();
    endProgram();
  });
  EXPECT_EQ(first, "");
  EXPECT_EQ(second, text);
  EXPECT_EQ(after, 0u);
}

}  // namespace
}  // namespace ringsift
