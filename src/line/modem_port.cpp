/*
 * Drives the modem's serial line through the platform layer and turns bad settings and failed
 * opens, polls and writes into faults. Opening checks the settings, initialises the port through
 * the BIOS call, then opens it with a numeric record and a device string, both built from the same
 * settings. After that the caller asks how many bytes wait and reads no more than that count. The
 * open port itself is held by the platform layer, not here.
 */
#include "line/modem_port.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/fault.h"
#include "platform/serial.h"

namespace ringsift {

namespace {

namespace serial = platform::serial;

// The parameter byte of BIOS serial service 00h: bits 7..5 the speed, bits
// 4..3 the parity, bit 2 the stop bits, bits 1..0 the word length.
namespace bios {
inline constexpr std::uint8_t kSpeed300 = 0x40;   // 010
inline constexpr std::uint8_t kSpeed1200 = 0x80;  // 100
inline constexpr std::uint8_t kSpeed2400 = 0xA0;  // 101
inline constexpr std::uint8_t kSpeed4800 = 0xC0;  // 110
inline constexpr std::uint8_t kParityNone = 0x00;
inline constexpr std::uint8_t kParityOdd = 0x08;
inline constexpr std::uint8_t kParityEven = 0x18;
inline constexpr std::uint8_t kOneStopBit = 0x00;
inline constexpr std::uint8_t kSevenDataBits = 0x02;
inline constexpr std::uint8_t kEightDataBits = 0x03;
}  // namespace bios

// What one line setting looks like in the device string and in the BIOS
// parameter byte.
struct SpeedCode {
  int speed;
  std::string_view field;  // right-aligned in four characters
  std::uint8_t bits;
};
// A speed missing from this table is refused. The fields are all four characters wide, so the
// device string has the same length at every speed.
inline constexpr std::array<SpeedCode, 4> kSpeeds{{
    {300, " 300", bios::kSpeed300},
    {1200, "1200", bios::kSpeed1200},
    {2400, "2400", bios::kSpeed2400},
    {4800, "4800", bios::kSpeed4800},
}};

struct ParityCode {
  char letter;
  std::uint8_t bits;
};
// The position is the meaning of parityIndex: 0 is N, 1 is O, 2 is E. Reordering the entries would
// change the parity a setting selects.
inline constexpr std::array<ParityCode, 3> kParities{
    {{'N', bios::kParityNone}, {'O', bios::kParityOdd}, {'E', bios::kParityEven}}};

[[noreturn]] void refuseArgument() {
  raiseFault(Fault::IllegalFunctionCall, FaultSite::PortArgument);
}

// The reference points into the constant table, so it stays valid for the whole run.
const SpeedCode& speedCode(int speed) {
  for (const SpeedCode& code : kSpeeds) {
    if (code.speed == speed) return code;
  }
  refuseArgument();
}

const ParityCode& parityCode(int parityIndex) {
  // Out-of-range indexes never come from the options; refusing them keeps a
  // garbled device string from reaching the port.
  if (parityIndex < 0 || parityIndex >= static_cast<int>(kParities.size())) refuseArgument();
  return kParities[static_cast<std::size_t>(parityIndex)];
}

bool isDataBits(int dataBits) {
  return dataBits == 7 || dataBits == 8;
}

std::uint8_t wordLengthBits(int dataBits) {
  if (!isDataBits(dataBits)) refuseArgument();
  return dataBits == 7 ? bios::kSevenDataBits : bios::kEightDataBits;
}

// Port first, then speed, then data bits: the first bad one is the fault.
void checkLineSettings(int port, int speed, int dataBits, int parityIndex) {
  if (port != 1 && port != 2) refuseArgument();
  // Called only for its refusal; the entry is looked up again when the parameter byte and the
  // device string are built.
  speedCode(speed);
  if (!isDataBits(dataBits)) refuseArgument();
  parityCode(parityIndex);
}

[[noreturn]] void refuseOpen(serial::Status status) {
  switch (status) {
    case serial::Status::NotAvailable:
      raiseFault(Fault::DeviceUnavailable, FaultSite::PortOpen);
    case serial::Status::Locked:
    case serial::Status::PermissionDenied:
      raiseFault(Fault::PermissionDenied, FaultSite::PortOpen);
    case serial::Status::LineFailed:
    case serial::Status::Ok:
      break;
  }
  // Reached by a status without a fault of its own, such as LineFailed.
  raiseFault(Fault::DeviceIoError, FaultSite::PortOpen);
}

}  // namespace

void ModemPort::open(int port, int speed, int dataBits, int parityIndex) {
  // Comes before the BIOS call, so that a bad setting ends the run with the port untouched.
  checkLineSettings(port, speed, dataBits, parityIndex);
  // The BIOS call counts ports from 0, so COM1 goes in as 0; the line settings below keep 1.
  serial::biosInitialise(static_cast<std::uint8_t>(port - 1),
                         biosParameter(speed, dataBits, parityIndex));
  const DeviceString device = deviceString(port, speed, dataBits, parityIndex);
  // The casts lose nothing after the check: port is 1 or 2, speed at most 4800, data bits 7 or 8.
  const serial::LineSettings line{
      .port = static_cast<std::uint8_t>(port),
      .speed = static_cast<std::uint16_t>(speed),
      .dataBits = static_cast<std::uint8_t>(dataBits),
      .parity = parityCode(parityIndex).letter,
      .stopBits = 1,
  };
  const serial::Status status = serial::open(line, device.view());
  if (status != serial::Status::Ok) refuseOpen(status);
}

std::size_t ModemPort::waitingCount() {
  const serial::Waiting waiting = serial::waiting();
  if (waiting.state == serial::ReadState::Closed) {
    raiseFault(Fault::DeviceIoError, FaultSite::PortWaiting);
  }
  // A state other than Data counts as nothing waiting, so an idle line can be polled without a
  // fault.
  return waiting.state == serial::ReadState::Data ? waiting.count : 0;
}

void ModemPort::read(std::size_t count, ModemChunk& chunk) {
  // Tested before the chunk is cleared, and reported as a fault of the port read.
  if (count > ModemChunk::kCapacity) raiseFault(Fault::IllegalFunctionCall, FaultSite::PortRead);
  chunk.clear();
  serial::read(chunk.extend(count));
}

void ModemPort::write(std::string_view bytes) {
  if (serial::write(bytes) != serial::Status::Ok) {
    raiseFault(Fault::DeviceIoError, FaultSite::PortWrite);
  }
}

void ModemPort::close() {
  serial::close();
}

DeviceString ModemPort::deviceString(int port, int speed, int dataBits, int parityIndex) {
  // "COM1:2400,N,8,1,CS,DS,CD": the modem-status options without numbers, so
  // that nothing waits for CTS, DSR or carrier.
  if (port != 1 && port != 2) refuseArgument();
  if (!isDataBits(dataBits)) refuseArgument();
  DeviceString device("COM");
  // One character is enough because the port has been checked to be 1 or 2; the data bits below
  // rely on their check in the same way.
  device.append(static_cast<char>('0' + port));
  device.append(':');
  device.append(speedCode(speed).field);
  device.append(',');
  device.append(parityCode(parityIndex).letter);
  device.append(',');
  device.append(static_cast<char>('0' + dataBits));
  device.append(",1,CS,DS,CD");
  return device;
}

std::uint8_t ModemPort::biosParameter(int speed, int dataBits, int parityIndex) {
  // The parts occupy separate bits, so OR joins them: 1200, odd, 8 data bits gives 80h | 08h | 00h
  // | 03h = 8Bh.
  return static_cast<std::uint8_t>(speedCode(speed).bits | parityCode(parityIndex).bits |
                                   bios::kOneStopBit | wordLengthBits(dataBits));
}

}  // namespace ringsift
