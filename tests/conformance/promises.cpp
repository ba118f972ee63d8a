#include "promises.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/clock.h"
#include "platform/serial.h"
#include "platform/video.h"

namespace ringsift::conformance {

namespace {

namespace clock = platform::clock;
namespace serial = platform::serial;

constexpr serial::LineSettings kLine{1, 2400, 8, 'N', 1};
constexpr const char* kDeviceString = "COM1:2400,N,8,1,CS,DS,CD";

// One tick in microseconds, rounded up: a wait of it lasts a whole tick.
constexpr std::uint32_t kTickMicroseconds = static_cast<std::uint32_t>(
    (std::uint64_t{clock::kTimerPeriodsPerTick} * 1'000'000 + clock::kTimerHz - 1) /
    clock::kTimerHz);

constexpr Verdict kKept{true, nullptr};
constexpr Verdict broken(const char* what) {
  return {false, what};
}

// Ticks from `from` to now, across midnight.
std::uint32_t ticksSince(std::uint32_t from) {
  const std::uint32_t now = clock::ticksOfDay();
  return now >= from ? now - from : now + clock::kTicksPerDay - from;
}

// The pause of a countdown due on the next tick: it returns by then on
// every backend, drawn or not.
void idleToTheNextTick(clock::Line line = clock::Line::Read) {
  clock::idle((clock::ticksOfDay() + 1) % clock::kTicksPerDay, line);
}

bool openLine() {
  return serial::open(kLine, kDeviceString) == serial::Status::Ok;
}

// Polls until count bytes wait, or `ticks` ticks have passed.
bool waitForBytes(std::size_t count, std::uint32_t ticks) {
  const std::uint32_t start = clock::ticksOfDay();
  while (serial::waiting().count < count) {
    if (ticksSince(start) > ticks) return false;
    idleToTheNextTick();
  }
  return true;
}

// Reads what waits, in pieces, and checks it is the pattern from `from`.
bool readPattern(std::size_t from, std::size_t count) {
  std::array<char, 256> piece{};
  while (count > 0) {
    const std::size_t n = count < piece.size() ? count : piece.size();
    serial::read({piece.data(), n});
    for (std::size_t i = 0; i < n; ++i) {
      if (piece[i] != patternByte(from + i)) return false;
    }
    from += n;
    count -= n;
  }
  return true;
}

// Idles through `ticks` ticks, so that anything on its way arrives.
void idleFor(std::uint32_t ticks) {
  const std::uint32_t start = clock::ticksOfDay();
  while (ticksSince(start) < ticks) idleToTheNextTick();
}

// Half a minute of ticks: far beyond what any of these needs, however
// loaded the machine.
constexpr std::uint32_t kPatience = 546;

Verdict receiveBufferWithOpenLine(Peer& peer) {
  constexpr std::size_t kCapacity = serial::kReceiveCapacity;
  constexpr std::size_t kBeyond = 512;
  peer.send(0, kCapacity + kBeyond);
  if (!waitForBytes(kCapacity, kPatience)) return broken("a full buffer's worth never came");
  idleFor(3);
  if (serial::waiting().count != kCapacity) return broken("more waits than the buffer holds");
  if (!readPattern(0, kCapacity)) return broken("the buffer does not hold the oldest bytes");
  idleFor(3);
  if (serial::waiting().state != serial::ReadState::Nothing) {
    return broken("the newest bytes were held back, not dropped");
  }
  peer.send(kCapacity + kBeyond, 10);
  if (!waitForBytes(10, kPatience)) return broken("no text came once the buffer was read");
  if (!readPattern(kCapacity + kBeyond, 10)) return broken("text after a read is not as sent");
  return kKept;
}

}  // namespace

Verdict receiveBufferKeepsTheOldest(Peer& peer) {
  if (!openLine()) return broken("the port does not open");
  const Verdict verdict = receiveBufferWithOpenLine(peer);
  serial::close();
  return verdict;
}

Verdict closingIsSafeAndIsOpenFollows(Peer& /*peer*/) {
  serial::close();  // not open: nothing happens
  if (serial::isOpen()) return broken("open before any open()");
  if (!openLine()) return broken("the port does not open");
  const bool openNow = serial::isOpen();
  serial::close();
  if (!openNow) return broken("not open after open()");
  if (serial::isOpen()) return broken("open after close()");
  serial::close();
  return kKept;
}

Verdict waitsLastTheirTime(Peer& /*peer*/) {
  if (clock::ticksOfDay() >= clock::kTicksPerDay) return broken("a tick count beyond the day");
  const std::uint32_t start = clock::ticksOfDay();
  clock::waitMicroseconds(3 * kTickMicroseconds);
  if (ticksSince(start) < 3) return broken("a wait of three ticks ended before three ticks");
  return kKept;
}

Verdict idleReturnsByTheNextTick(Peer& /*peer*/) {
  constexpr int kPasses = 8;
  std::uint32_t start = clock::ticksOfDay();
  for (int i = 0; i < kPasses; ++i) idleToTheNextTick();
  const std::uint32_t idled = ticksSince(start);
  start = clock::ticksOfDay();
  for (int i = 0; i < kPasses; ++i) clock::waitMicroseconds(kTickMicroseconds);
  const std::uint32_t waited = ticksSince(start);
  // Each wait lasts at least a tick, each idle() at most until its due tick.
  if (idled > waited + 2) return broken("idle() outlasts the next tick");
  return kKept;
}

Verdict textLeftUnreadWaitsForTheNextRead(Peer& peer) {
  if (!openLine()) return broken("the port does not open");
  constexpr std::size_t kSent = 100;
  peer.send(0, kSent);
  // Pauses that leave the line unread, as the hold-off's, for a while.
  const std::uint32_t start = clock::ticksOfDay();
  while (ticksSince(start) < 4) idleToTheNextTick(clock::Line::LeftUnread);
  const serial::Waiting waiting = serial::waiting();
  Verdict verdict = kKept;
  if (waiting.count != kSent) {
    verdict = broken("the text of the pauses does not wait whole for the next read");
  } else if (!readPattern(0, kSent)) {
    verdict = broken("the text of the pauses is not as sent");
  }
  serial::close();
  return verdict;
}

Verdict idleUntilInputReturnsOnText(Peer& peer) {
  if (!openLine()) return broken("the port does not open");
  peer.sendSoon();
  // No deadline: a backend that breaks the promise never comes back, and
  // the runner's time limit says so.
  while (serial::waiting().count == 0) clock::idleUntilInput();
  const bool asSent = readPattern(0, 1);
  serial::close();
  return asSent ? kKept : broken("the text that came is not as sent");
}

Verdict statusBitKeepsChanging(Peer& /*peer*/) {
  constexpr std::uint32_t kReads = 100'000;  // five times what the stuck-port rule needs
  for (const std::uint16_t port :
       {platform::video::kColourStatusPort, platform::video::kMonochromeStatusPort}) {
    std::uint8_t last = platform::video::readStatusPort(port) & 1;
    int changes = 0;
    for (std::uint32_t i = 0; i < kReads && changes < 2; ++i) {
      const std::uint8_t bit = platform::video::readStatusPort(port) & 1;
      if (bit != last) ++changes;
      last = bit;
    }
    if (changes < 2) return broken("a status port's bit 0 stopped changing");
  }
  return kKept;
}

Verdict stopEndsTheRun(Peer& peer) {
  if (!openLine()) return broken("the port does not open");
  peer.requestStop();
  idleFor(kPatience);
  serial::close();
  return broken("a stop request did not end the run");
}

const std::array<Check, kReturningChecks> kChecks{{
    {"the receive buffer keeps the oldest bytes", receiveBufferKeepsTheOldest},
    {"close() is safe and isOpen() follows", closingIsSafeAndIsOpenFollows},
    {"waits last their time", waitsLastTheirTime},
    {"idle() returns by the next tick", idleReturnsByTheNextTick},
    {"text in pauses that leave the line unread waits for the next read",
     textLeftUnreadWaitsForTheNextRead},
    {"idleUntilInput() returns on text", idleUntilInputReturnsOnText},
    {"bit 0 of the status ports keeps changing", statusBitKeepsChanging},
}};

}  // namespace ringsift::conformance
