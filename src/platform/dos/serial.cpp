// The buffered serial device: the BIOS initialises the port, then our own
// interrupt handler (IRQ4 for COM1, IRQ3 for COM2) fills a ring buffer.
// While open, DTR, RTS and OUT2 are raised (OUT2 lets the UART's interrupt
// reach the PIC). Closing stops the UART's interrupts, drops DTR and RTS,
// puts the PIC mask bit and the vector back, and hands the UART back with
// the line settings, FIFO state, OUT2 and interrupt enable it was found with.
//
// The ISA interrupt line is edge-triggered: a source the UART keeps pending
// (a byte that came while nobody held the port, a status change) holds the
// line up, and no new edge ever reaches the PIC; the port would stay deaf.
// So every source is cleared before interrupts are switched on, the UART is
// serviced until it reports nothing pending once they are, and an interrupt
// that leaves a source pending makes a fresh edge before it returns.

#include "platform/serial.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/receive_ring.h"
#include "platform/clock.h"
#include "platform/dos/bios.h"
#include "platform/dos/data_areas.h"
#include "platform/dos/machine_state.h"
#include "platform/dos/uart.h"

extern "C" void ringsiftUartStub();
extern "C" void ringsiftUartInterrupt();

namespace ringsift::platform::serial {

namespace {

using ringsift::platform::dos::inByte;
using ringsift::platform::dos::outByte;
namespace uart = ringsift::platform::dos::uart;
namespace pic = ringsift::platform::dos::pic;
using uart::kDivisorBase;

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
  return dos::peekWord(dos::bda::kSegment,
                       static_cast<std::uint16_t>(dos::bda::kComPorts + (number - 1) * 2));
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

// Reads every register that clears an interrupt source: the receive
// buffer (data, or a receive interrupt left without data), the line status,
// the interrupt identification (transmitter empty) and the modem status.
void clearPendingSources(std::uint16_t base) {
  inByte(base + uart::kRx);
  inByte(base + uart::kLsr);
  inByte(base + uart::kIir);
  inByte(base + uart::kMsr);
}

// Serves what the UART reports until it reports nothing, within limits: a
// UART that keeps reporting data for ever must not hold the machine.
// Returns whether a source is still pending.
bool serviceUart() {
  const std::uint16_t base = port.base;
  for (int pass = 0; pass < kPassesPerInterrupt; ++pass) {
    const std::uint8_t id = inByte(base + uart::kIir);
    if (id & uart::iir::kNoInterrupt) return false;
    switch (id & uart::iir::kId) {
      case uart::iir::kRdi: {
        int taken = 0;
        while (taken < kBytesPerInterrupt && (inByte(base + uart::kLsr) & uart::lsr::kDataReady)) {
          received.put(inByte(base + uart::kRx));  // full: the newest byte is dropped
          ++taken;
        }
        // Reported without data ready (DOSBox keeps such a report from
        // before the port was opened): only a read of the buffer clears it.
        if (taken == 0) inByte(base + uart::kRx);
        break;
      }
      case uart::iir::kRlsi:
        inByte(base + uart::kLsr);
        break;
      case uart::iir::kMsi:
        inByte(base + uart::kMsr);
        break;
      default:  // kThri: reading IIR has cleared it
        break;
    }
  }
  return true;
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

std::string_view portName(std::uint8_t, std::size_t) {
  return {};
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
  port.vector = static_cast<std::uint8_t>(pic::kFirstVector + port.irq);
  received.clear();

  // Line settings as asked, whatever the BIOS set; then nothing left of
  // what came before.
  outByte(base + uart::kIer, 0);
  setDivisor(base, static_cast<std::uint16_t>(kDivisorBase / settings.speed),
             lineControlFor(settings));
  outByte(base + uart::kFcr,
          uart::fcr::kEnableFifo | uart::fcr::kClearRcvr | uart::fcr::kClearXmit);
  clearPendingSources(base);

  port.previousVector = dos::getVector(port.vector);
  dos::setVector(port.vector, dos::ownRoutine(ringsiftUartStub));

  const std::uint16_t flags = dos::disableInterruptsSaving();
  port.open = true;
  outByte(base + uart::kMcr, uart::mcr::kDtr | uart::mcr::kRts | uart::mcr::kOut2);
  outByte(base + uart::kIer, uart::ier::kRdi);
  // What came in meanwhile is taken now; a byte after this raises an edge
  // the PIC keeps until the IRQ is unmasked.
  serviceUart();
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << port.irq);
  const std::uint8_t mask = inByte(pic::kMask);
  port.previousMaskBit = mask & bit;
  outByte(pic::kMask, mask & static_cast<std::uint8_t>(~bit));
  outByte(pic::kCommand, pic::kEndOfInterrupt);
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
  outByte(pic::kMask,
          static_cast<std::uint8_t>((inByte(pic::kMask) & ~bit) | port.previousMaskBit));
  clearPendingSources(port.base);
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
  namespace dos = ringsift::platform::dos;
  if (port.open && serviceUart()) {
    // Still pending: switching the interrupt off and on makes a new edge,
    // which brings this handler back once it has returned.
    outByte(port.base + dos::uart::kIer, 0);
    outByte(port.base + dos::uart::kIer, dos::uart::ier::kRdi);
  }
  outByte(dos::pic::kCommand, dos::pic::kEndOfInterrupt);
}
