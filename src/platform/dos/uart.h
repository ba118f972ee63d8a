// The 8250/16450/16550 UART and the 8259 interrupt controller its IRQ
// reaches: registers as offsets from the port's base address, and their
// fields, named as the Linux 8250 driver names them. Shared by the serial
// device and the DOS test helpers that look at a port.
#pragma once

#include <cstdint>

namespace ringsift::platform::dos {

namespace uart {
inline constexpr std::uint16_t kRx = 0;   // receive buffer (read)
inline constexpr std::uint16_t kTx = 0;   // transmit holding (write)
inline constexpr std::uint16_t kDll = 0;  // divisor latch low (while LCR DLAB is set)
inline constexpr std::uint16_t kDlm = 1;  // divisor latch high (while LCR DLAB is set)
inline constexpr std::uint16_t kIer = 1;  // interrupt enable
inline constexpr std::uint16_t kIir = 2;  // interrupt identification (read)
inline constexpr std::uint16_t kFcr = 2;  // FIFO control (write only)
inline constexpr std::uint16_t kLcr = 3;  // line control
inline constexpr std::uint16_t kMcr = 4;  // modem control
inline constexpr std::uint16_t kLsr = 5;  // line status
inline constexpr std::uint16_t kMsr = 6;  // modem status

namespace ier {
inline constexpr std::uint8_t kRdi = 0x01;  // received data available
}  // namespace ier

namespace iir {
inline constexpr std::uint8_t kNoInterrupt = 0x01;
inline constexpr std::uint8_t kId = 0x06;    // which interrupt, when one is pending:
inline constexpr std::uint8_t kMsi = 0x00;   //   modem status
inline constexpr std::uint8_t kThri = 0x02;  //   transmit holding register empty
inline constexpr std::uint8_t kRdi = 0x04;   //   received data (or, with the FIFO, a timeout)
inline constexpr std::uint8_t kRlsi = 0x06;  //   receiver line status
inline constexpr std::uint8_t kFifoEnabled = 0xC0;  // 16550: both bits; buggy 16550: bit 7 only
}  // namespace iir

namespace fcr {
inline constexpr std::uint8_t kEnableFifo = 0x01;  // receive trigger level 1 with the other bits 0
inline constexpr std::uint8_t kClearRcvr = 0x02;
inline constexpr std::uint8_t kClearXmit = 0x04;
}  // namespace fcr

namespace lcr {
inline constexpr std::uint8_t kWordLength7 = 0x02;
inline constexpr std::uint8_t kWordLength8 = 0x03;
inline constexpr std::uint8_t kTwoStopBits = 0x04;
inline constexpr std::uint8_t kParity = 0x08;      // parity bit sent and checked
inline constexpr std::uint8_t kEvenParity = 0x10;  // with kParity: even, not odd
inline constexpr std::uint8_t kDlab = 0x80;        // divisor latch access
}  // namespace lcr

namespace mcr {
inline constexpr std::uint8_t kDtr = 0x01;
inline constexpr std::uint8_t kRts = 0x02;
inline constexpr std::uint8_t kOut2 = 0x08;  // gates the UART's interrupt to the PIC on a PC
}  // namespace mcr

namespace lsr {
inline constexpr std::uint8_t kDataReady = 0x01;
inline constexpr std::uint8_t kThre = 0x20;  // transmit holding register empty
inline constexpr std::uint8_t kTemt = 0x40;  // transmitter empty: the last bit has left
}  // namespace lsr

// The divisor latch holds this clock over the bit rate.
inline constexpr std::uint32_t kDivisorBase = 115200;
}  // namespace uart

// The first 8259: IRQ 0-7 (COM1 is IRQ4, COM2 IRQ3).
namespace pic {
inline constexpr std::uint16_t kCommand = 0x20;
inline constexpr std::uint16_t kMask = 0x21;  // a set bit masks its IRQ
inline constexpr std::uint8_t kEndOfInterrupt = 0x20;
inline constexpr std::uint8_t kFirstVector = 0x08;  // IRQ n raises INT 8 + n
}  // namespace pic

}  // namespace ringsift::platform::dos
