// The buffered serial device: the BIOS initialises the port, then our own
// interrupt handler (IRQ4 for COM1, IRQ3 for COM2) fills a ring buffer.
// While open, DTR, RTS and OUT2 are raised (OUT2 lets the UART's interrupt
// reach the PIC). Closing stops the UART's interrupts, drops DTR and RTS,
// and puts the PIC mask bit and the vector back as they were.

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

// UART registers, as offsets from the port's base address.
constexpr std::uint16_t kData = 0;             // RBR / THR; divisor low with DLAB
constexpr std::uint16_t kInterruptEnable = 1;  // divisor high with DLAB
constexpr std::uint16_t kInterruptId = 2;      // IIR read / FCR write
constexpr std::uint16_t kLineControl = 3;
constexpr std::uint16_t kModemControl = 4;
constexpr std::uint16_t kLineStatus = 5;
constexpr std::uint16_t kModemStatus = 6;

constexpr std::uint8_t kDivisorLatch = 0x80;
constexpr std::uint8_t kFifoEnableAndClear = 0x07;
constexpr std::uint8_t kFifoOff = 0x00;
constexpr std::uint8_t kReceiveDataInterrupt = 0x01;
constexpr std::uint8_t kDtrRtsOut2 = 0x0B;
constexpr std::uint8_t kDataReady = 0x01;
constexpr std::uint8_t kTransmitterEmpty = 0x20;  // holding register free
constexpr std::uint8_t kTransmitterIdle = 0x40;   // the last bit has left
constexpr std::uint8_t kNoInterruptPending = 0x01;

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

struct Port {
  std::uint16_t base = 0;
  std::uint8_t irq = 0;
  std::uint8_t vector = 0;
  dos::FarPointer previousVector{0, 0};
  std::uint8_t previousMaskBit = 0;  // the PIC's bit for our IRQ before opening
  bool open = false;
};

Port port;

// Filled by the interrupt handler, emptied by the program.
ReceiveRing<kReceiveCapacity> received;

std::uint16_t biosPortBase(std::uint8_t number) {
  return dos::peekWord(dos::kBiosDataSegment, static_cast<std::uint16_t>((number - 1) * 2));
}

std::uint8_t lineControlFor(const LineSettings& settings) {
  std::uint8_t value = settings.dataBits == 7 ? 0x02 : 0x03;
  if (settings.parity == 'O') value |= 0x08;
  if (settings.parity == 'E') value |= 0x18;
  return value;  // bit 2 clear: one stop bit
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
  for (int i = 0; i < kBytesPerInterrupt && (inByte(port.base + kLineStatus) & kDataReady); ++i) {
    inByte(port.base + kData);
  }
  inByte(port.base + kLineStatus);
  inByte(port.base + kModemStatus);
  inByte(port.base + kInterruptId);
}

}  // namespace

void biosInitialise(std::uint8_t portIndex, std::uint8_t parameter) {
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

  port = Port{};
  port.base = base;
  port.irq = settings.port == 1 ? 4 : 3;
  port.vector = static_cast<std::uint8_t>(0x08 + port.irq);
  received.clear();

  // Line settings as asked, whatever the BIOS set.
  const std::uint16_t divisor = static_cast<std::uint16_t>(kDivisorBase / settings.speed);
  outByte(base + kInterruptEnable, 0);
  outByte(base + kLineControl, kDivisorLatch);
  outByte(base + kData, static_cast<std::uint8_t>(divisor & 0xFF));
  outByte(base + kInterruptEnable, static_cast<std::uint8_t>(divisor >> 8));
  outByte(base + kLineControl, lineControlFor(settings));
  outByte(base + kInterruptId, kFifoEnableAndClear);

  port.previousVector = dos::getVector(port.vector);
  dos::setVector(port.vector, dos::ownRoutine(ringsiftUartStub));

  const std::uint16_t flags = dos::disableInterruptsSaving();
  port.open = true;
  drainUart();
  outByte(base + kModemControl, kDtrRtsOut2);
  outByte(base + kInterruptEnable, kReceiveDataInterrupt);
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << port.irq);
  const std::uint8_t mask = inByte(kPicMask);
  port.previousMaskBit = mask & bit;
  outByte(kPicMask, mask & static_cast<std::uint8_t>(~bit));
  outByte(kPicCommand, kEndOfInterrupt);
  dos::restoreInterrupts(flags);
  return Status::Ok;
}

Waiting waiting() {
  dos::endRunIfBreakRequested();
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
    while ((inByte(port.base + kLineStatus) & kTransmitterEmpty) == 0) {
      if (limit.over()) return Status::LineFailed;
    }
    outByte(port.base + kData, static_cast<std::uint8_t>(c));
  }
  return Status::Ok;
}

void close() {
  if (!port.open) return;
  // Let the last byte leave before the lines drop.
  TickLimit limit(kTransmitTicks);
  while ((inByte(port.base + kLineStatus) & kTransmitterIdle) == 0 && !limit.over()) {
  }
  const std::uint16_t flags = dos::disableInterruptsSaving();
  outByte(port.base + kInterruptEnable, 0);
  outByte(port.base + kModemControl, 0);
  outByte(port.base + kInterruptId, kFifoOff);
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << port.irq);
  outByte(kPicMask, static_cast<std::uint8_t>((inByte(kPicMask) & ~bit) | port.previousMaskBit));
  drainUart();
  dos::setVector(port.vector, port.previousVector);
  port.open = false;
  dos::restoreInterrupts(flags);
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
      const std::uint8_t id = inByte(port.base + kInterruptId);
      if (id & kNoInterruptPending) break;
      switch (id & 0x06) {
        case 0x04:  // data (or, with the FIFO, a receive timeout)
          for (int i = 0; i < kBytesPerInterrupt && (inByte(port.base + kLineStatus) & kDataReady);
               ++i) {
            received.put(inByte(port.base + kData));  // full: the newest byte is dropped
          }
          break;
        case 0x06:
          inByte(port.base + kLineStatus);
          break;
        case 0x00:
          inByte(port.base + kModemStatus);
          break;
        default:
          break;
      }
    }
  }
  outByte(kPicCommand, kEndOfInterrupt);
}
