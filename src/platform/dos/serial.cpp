// The buffered serial device: the BIOS initialises the port, then our own
// interrupt handler (IRQ4 for COM1, IRQ3 for COM2) fills a ring buffer.
// While open, DTR, RTS and OUT2 are raised (OUT2 lets the UART's interrupt
// reach the PIC). Closing stops the UART's interrupts, drops DTR and RTS,
// puts the PIC mask bit and the vector back, and hands the UART back with
// the line settings, FIFO state, OUT2 and interrupt enable it was found with.

#include "platform/serial.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/receive_ring.h"
#include "platform/clock.h"
#include "platform/dos/bios.h"
#include "platform/dos/machine_state.h"

extern "C" void ringsiftUartStub();
extern "C" void ringsiftUartInterrupt();

namespace ringsift::platform::serial {

namespace {

using ringsift::platform::dos::inByte;
using ringsift::platform::dos::outByte;

// The 8250/16450/16550 UART: registers as offsets from the port's base
// address, and their fields, named as the Linux 8250 driver names them.
namespace uart {
constexpr std::uint16_t kRx = 0;   // receive buffer (read)
constexpr std::uint16_t kTx = 0;   // transmit holding (write)
constexpr std::uint16_t kDll = 0;  // divisor latch low (while LCR DLAB is set)
constexpr std::uint16_t kDlm = 1;  // divisor latch high (while LCR DLAB is set)
constexpr std::uint16_t kIer = 1;  // interrupt enable
constexpr std::uint16_t kIir = 2;  // interrupt identification (read)
constexpr std::uint16_t kFcr = 2;  // FIFO control (write only)
constexpr std::uint16_t kLcr = 3;  // line control
constexpr std::uint16_t kMcr = 4;  // modem control
constexpr std::uint16_t kLsr = 5;  // line status
constexpr std::uint16_t kMsr = 6;  // modem status

namespace ier {
constexpr std::uint8_t kRdi = 0x01;  // received data available
}  // namespace ier

namespace iir {
constexpr std::uint8_t kNoInterrupt = 0x01;
constexpr std::uint8_t kId = 0x06;           // which interrupt, when one is pending:
constexpr std::uint8_t kMsi = 0x00;          //   modem status
constexpr std::uint8_t kRdi = 0x04;          //   received data (or, with the FIFO, a timeout)
constexpr std::uint8_t kRlsi = 0x06;         //   receiver line status
constexpr std::uint8_t kFifoEnabled = 0xC0;  // 16550: both bits; buggy 16550: bit 7 only
}  // namespace iir

namespace fcr {
constexpr std::uint8_t kEnableFifo = 0x01;  // receive trigger level 1 with the other bits 0
constexpr std::uint8_t kClearRcvr = 0x02;
constexpr std::uint8_t kClearXmit = 0x04;
}  // namespace fcr

namespace lcr {
constexpr std::uint8_t kWordLength7 = 0x02;
constexpr std::uint8_t kWordLength8 = 0x03;
constexpr std::uint8_t kTwoStopBits = 0x04;
constexpr std::uint8_t kParity = 0x08;      // parity bit sent and checked
constexpr std::uint8_t kEvenParity = 0x10;  // with kParity: even, not odd
constexpr std::uint8_t kDlab = 0x80;        // divisor latch access
}  // namespace lcr

namespace mcr {
constexpr std::uint8_t kDtr = 0x01;
constexpr std::uint8_t kRts = 0x02;
constexpr std::uint8_t kOut2 = 0x08;  // gates the UART's interrupt to the PIC on a PC
}  // namespace mcr

namespace lsr {
constexpr std::uint8_t kDataReady = 0x01;
constexpr std::uint8_t kThre = 0x20;  // transmit holding register empty
constexpr std::uint8_t kTemt = 0x40;  // transmitter empty: the last bit has left
}  // namespace lsr
}  // namespace uart

constexpr std::uint16_t kPicMask = 0x21;
constexpr std::uint16_t kPicCommand = 0x20;
constexpr std::uint8_t kEndOfInterrupt = 0x20;

constexpr std::uint32_t kDivisorBase = 115200;
// Bytes one interrupt takes at most before it lets the machine go on; a
// UART that keeps reporting data for ever must not hold the machine.
constexpr int kBytesPerInterrupt = 64;
constexpr int kPassesPerInterrupt = 16;
// Ticks to wait for the transmitter before the line counts as failed
// (one byte at 300 bit/s takes about two thirds of a tick).
constexpr std::uint32_t kTransmitTicks = 18;

// What the UART held before the run changed it, put back at close. The FIFO
// control register cannot be read: what can be seen (IIR bits 6-7) is
// whether the FIFO was on, and that is what is put back.
struct FoundUart {
  std::uint16_t base = 0;  // 0: nothing saved
  std::uint8_t interruptEnable = 0;
  std::uint8_t lineControl = 0;
  std::uint16_t divisor = 0;
  std::uint8_t modemControl = 0;
  bool fifoEnabled = false;
};

struct Port {
  std::uint16_t base = 0;
  std::uint8_t irq = 0;
  std::uint8_t vector = 0;
  dos::FarPointer previousVector{0, 0};
  std::uint8_t previousMaskBit = 0;  // the PIC's bit for our IRQ before opening
  bool open = false;
};

FoundUart found;
Port port;

// Filled by the interrupt handler, emptied by the program.
ReceiveRing<kReceiveCapacity> received;

std::uint16_t biosPortBase(std::uint8_t number) {
  return dos::peekWord(dos::kBiosDataSegment, static_cast<std::uint16_t>((number - 1) * 2));
}

std::uint8_t lineControlFor(const LineSettings& settings) {
  using namespace uart::lcr;
  std::uint8_t value = settings.dataBits == 7 ? kWordLength7 : kWordLength8;
  if (settings.parity == 'O') value |= kParity;
  if (settings.parity == 'E') value |= kParity | kEvenParity;
  return value;  // no kTwoStopBits: one stop bit
}

void setDivisor(std::uint16_t base, std::uint16_t divisor, std::uint8_t lineControl) {
  dos::outByte(base + uart::kLcr, uart::lcr::kDlab);
  dos::outByte(base + uart::kDll, static_cast<std::uint8_t>(divisor & 0xFF));
  dos::outByte(base + uart::kDlm, static_cast<std::uint8_t>(divisor >> 8));
  dos::outByte(base + uart::kLcr, lineControl);
}

[[gnu::noinline]] void saveFoundUart(std::uint16_t base) {
  if (found.base == base) return;
  const std::uint16_t flags = dos::disableInterruptsSaving();
  found.base = base;
  found.interruptEnable = inByte(base + uart::kIer);
  found.lineControl = inByte(base + uart::kLcr);
  outByte(base + uart::kLcr, found.lineControl | uart::lcr::kDlab);
  found.divisor =
      static_cast<std::uint16_t>(inByte(base + uart::kDll) | (inByte(base + uart::kDlm) << 8));
  outByte(base + uart::kLcr, found.lineControl);
  found.modemControl = inByte(base + uart::kMcr);
  found.fifoEnabled = (inByte(base + uart::kIir) & uart::iir::kFifoEnabled) != 0;
  dos::restoreInterrupts(flags);
}

// DTR and RTS stay down, as closing the port leaves them; the rest of the
// modem control register (OUT1, OUT2, loopback) is put back as found, and
// the interrupt enable last, when the vector and the PIC are the previous
// owner's again.
void putBackFoundUart() {
  if (found.base == 0) return;
  const std::uint16_t base = found.base;
  const std::uint16_t flags = dos::disableInterruptsSaving();
  outByte(base + uart::kFcr, found.fifoEnabled ? uart::fcr::kEnableFifo : 0);
  setDivisor(base, found.divisor, found.lineControl);
  outByte(base + uart::kMcr,
          found.modemControl & static_cast<std::uint8_t>(~(uart::mcr::kDtr | uart::mcr::kRts)));
  outByte(base + uart::kIer, found.interruptEnable);
  found = FoundUart{};
  dos::restoreInterrupts(flags);
}

// A time limit in ticks that also holds across midnight (the tick count of
// the day goes back to 0 there): it counts changes of the count.
class TickLimit {
 public:
  explicit TickLimit(std::uint32_t ticks) : left_(ticks), last_(clock::ticksOfDay()) {}
  bool over() {
    const std::uint32_t now = clock::ticksOfDay();
    if (now != last_) {
      last_ = now;
      if (left_ > 0) --left_;
    }
    return left_ == 0;
  }

 private:
  std::uint32_t left_;
  std::uint32_t last_;
};

void drainUart() {
  for (int i = 0;
       i < kBytesPerInterrupt && (inByte(port.base + uart::kLsr) & uart::lsr::kDataReady); ++i) {
    inByte(port.base + uart::kRx);
  }
  inByte(port.base + uart::kLsr);
  inByte(port.base + uart::kMsr);
  inByte(port.base + uart::kIir);
}

}  // namespace

// The UART is saved here, before the BIOS changes its line settings.
void biosInitialise(std::uint8_t portIndex, std::uint8_t parameter) {
  const std::uint16_t base =
      portIndex < 2 ? biosPortBase(static_cast<std::uint8_t>(portIndex + 1)) : 0;
  if (base != 0 && !port.open) saveFoundUart(base);
  dos::Registers r{};
  r.eax = parameter;  // AH = 00h: initialise
  r.edx = portIndex;
  dos::callInterrupt(0x14, r);
}

Status open(const LineSettings& settings, std::string_view) {
  if (port.open) close();
  if (settings.port != 1 && settings.port != 2) return Status::NotAvailable;
  const std::uint16_t base = biosPortBase(settings.port);
  if (base == 0) return Status::NotAvailable;
  if (settings.speed == 0 || settings.speed > kDivisorBase) return Status::NotAvailable;
  saveFoundUart(base);

  port = Port{};
  port.base = base;
  port.irq = settings.port == 1 ? 4 : 3;
  port.vector = static_cast<std::uint8_t>(0x08 + port.irq);
  received.clear();

  // Line settings as asked, whatever the BIOS set.
  outByte(base + uart::kIer, 0);
  setDivisor(base, static_cast<std::uint16_t>(kDivisorBase / settings.speed),
             lineControlFor(settings));
  outByte(base + uart::kFcr,
          uart::fcr::kEnableFifo | uart::fcr::kClearRcvr | uart::fcr::kClearXmit);

  port.previousVector = dos::getVector(port.vector);
  dos::setVector(port.vector, dos::ownRoutine(ringsiftUartStub));

  const std::uint16_t flags = dos::disableInterruptsSaving();
  port.open = true;
  drainUart();
  outByte(base + uart::kMcr, uart::mcr::kDtr | uart::mcr::kRts | uart::mcr::kOut2);
  outByte(base + uart::kIer, uart::ier::kRdi);
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << port.irq);
  const std::uint8_t mask = inByte(kPicMask);
  port.previousMaskBit = mask & bit;
  outByte(kPicMask, mask & static_cast<std::uint8_t>(~bit));
  outByte(kPicCommand, kEndOfInterrupt);
  dos::restoreInterrupts(flags);
  return Status::Ok;
}

Waiting waiting() {
  dos::endRunIfAsked();
  const std::size_t count = received.size();
  return Waiting{count == 0 ? ReadState::Nothing : ReadState::Data, count};
}

void read(std::span<char> out) {
  for (char& c : out) {
    if (received.empty()) {
      c = 0;
      continue;
    }
    c = static_cast<char>(received.take([](auto update) {
      const std::uint16_t flags = dos::disableInterruptsSaving();
      update();
      dos::restoreInterrupts(flags);
    }));
  }
}

Status write(std::string_view bytes) {
  if (!port.open) return Status::NotAvailable;
  for (char c : bytes) {
    TickLimit limit(kTransmitTicks);
    while ((inByte(port.base + uart::kLsr) & uart::lsr::kThre) == 0) {
      if (limit.over()) return Status::LineFailed;
    }
    outByte(port.base + uart::kTx, static_cast<std::uint8_t>(c));
  }
  return Status::Ok;
}

namespace {

// Stops the UART's interrupts, drops DTR and RTS, and gives the IRQ's PIC
// mask bit and vector back.
void closePort() {
  // Let the last byte leave before the lines drop.
  TickLimit limit(kTransmitTicks);
  while ((inByte(port.base + uart::kLsr) & uart::lsr::kTemt) == 0 && !limit.over()) {
  }
  const std::uint16_t flags = dos::disableInterruptsSaving();
  outByte(port.base + uart::kIer, 0);
  outByte(port.base + uart::kMcr, 0);
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << port.irq);
  outByte(kPicMask, static_cast<std::uint8_t>((inByte(kPicMask) & ~bit) | port.previousMaskBit));
  drainUart();
  dos::setVector(port.vector, port.previousVector);
  port.open = false;
  dos::restoreInterrupts(flags);
}

}  // namespace

// Also when the port never opened: the BIOS may have changed the UART.
void close() {
  if (port.open) closePort();
  putBackFoundUart();
}

bool isOpen() {
  return port.open;
}

}  // namespace ringsift::platform::serial

// Called from the stub with DS = SS = our segment and interrupts off.
extern "C" void ringsiftUartInterrupt() {
  using namespace ringsift::platform::serial;
  if (port.open) {
    for (int pass = 0; pass < kPassesPerInterrupt; ++pass) {
      const std::uint8_t id = inByte(port.base + uart::kIir);
      if (id & uart::iir::kNoInterrupt) break;
      switch (id & uart::iir::kId) {
        case uart::iir::kRdi:
          for (int i = 0;
               i < kBytesPerInterrupt && (inByte(port.base + uart::kLsr) & uart::lsr::kDataReady);
               ++i) {
            received.put(inByte(port.base + uart::kRx));  // full: the newest byte is dropped
          }
          break;
        case uart::iir::kRlsi:
          inByte(port.base + uart::kLsr);
          break;
        case uart::iir::kMsi:
          inByte(port.base + uart::kMsr);
          break;
        default:
          break;
      }
    }
  }
  outByte(kPicCommand, kEndOfInterrupt);
}
