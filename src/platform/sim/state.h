// The simulated PC's inner state, shared by the machine and the device
// functions of the platform seam. Not for tests: they use machine.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/exit_code.h"
#include "base/receive_ring.h"
#include "platform/common/cell_screen.h"
#include "platform/serial.h"
#include "platform/sim/machine.h"

namespace ringsift::sim {

// Thrown by os::terminate and caught by Machine::run(): the program has
// ended and is never returned into.
struct ProgramEnded {
  ExitCode code;
};

// Thrown when the run must be stopped from outside: time passed the limit,
// or the program spins without letting time move.
struct RunStopped {
  bool spinning;
  bool asked = false;  // Machine::endWhen ended it
};

inline constexpr std::size_t kVideoSegmentBytes = std::size_t{32} * 1024;
// Platform calls in a row with no time moving before the run counts as a spin.
inline constexpr std::uint64_t kSpinCalls = 2'000'000;

// Grouped by device for the reader rather than packed: there is one a machine.
struct Machine::State {  // NOLINT(clang-analyzer-optin.performance.Padding)
  explicit State(Machine& owner) : machine(owner) {}

  Machine& machine;

  // --- the script, kept across runs ---
  std::vector<std::pair<Time, std::uint8_t>> scriptedBytes;
  std::vector<std::pair<Time, std::uint16_t>> scriptedKeys;
  std::vector<Time> scriptedSnapshots;
  std::function<void(Machine&, std::string_view)> peer;

  // --- the run ---
  bool running = false;
  Time now = 0;
  std::uint64_t callsSinceTimeMoved = 0;
  // A key or a byte reached its buffer since the last pause returned.
  bool keyArrived = false;
  bool textArrived = false;
  bool stopDelivered = false;
  bool heldUpDone = false;

  std::multimap<Time, std::uint8_t> pendingBytes;
  std::multimap<Time, std::uint16_t> pendingKeys;
  std::multiset<Time> pendingSnapshots;

  std::deque<std::uint16_t> keyBuffer;
  std::size_t keysRead = 0;

  bool portOpen = false;
  bool lineFailed = false;
  ReceiveRing<platform::serial::kReceiveCapacity> receiveBuffer;
  std::size_t receiveOverflow = 0;
  std::size_t peakReceive = 0;
  std::uint8_t lastBiosPortIndex = 0;
  std::uint8_t lastBiosParameter = 0;
  std::vector<PortOpening> openings;
  std::vector<SentByte> sent;

  std::vector<Tone> tones;
  Time toneEndsAt = 0;

  platform::CellScreen screen;  // the first 4000 bytes of the visible segment
  std::array<std::uint8_t, kVideoSegmentBytes> monochrome{};
  std::array<std::uint8_t, kVideoSegmentBytes> colour{};
  std::map<std::uint16_t, std::size_t> statusPolls;
  // Bit 0 of the latest status read (1 before any, so that a first read of
  // 1 is no start), and whether that read saw a retrace begin.
  std::uint8_t lastStatusBit = 1;
  bool retraceJustBegan = false;
  std::vector<VideoStore> videoStores;
  std::size_t interruptDisables = 0;
  bool interruptsOn = true;
  std::size_t modeQueries = 0;

  std::size_t programFilePlace = 0;
  bool programFileOpen = false;

  std::vector<Snapshot> snapshots;
  std::vector<JournalEntry> journal;
  std::vector<Pause> pauses;

  // Clears the run and loads the script and the set-up of the machine.
  void reset();
  // Counts one platform call; stops a program that never lets time move.
  void touch();
  // Moves virtual time on to `to`, delivering what arrives up to then.
  void advanceTo(Time to);
  // The earliest scheduled arrival or snapshot after now, if any; modem
  // bytes only when the line is read, keys only when they are.
  [[nodiscard]] std::optional<Time> nextEvent(bool lineRead = true, bool keysWanted = true) const;
  // When the tick count first reads `tickOfDay` (now, if it does already
  // or has just passed it).
  [[nodiscard]] Time timeOfTick(std::uint32_t tickOfDay) const;
  // Takes the snapshots due at or before `upTo` from the screen as it stands.
  void takeSnapshots(Time upTo);
  void deliver();
  // Where a pause meant to end at `end` really ends: later, if the hold-up
  // of the machine begins before it (once).
  Time pauseEnd(Time end);
  // Hands a due stop request to the program, once.
  void deliverStopRequest();
  // At the start of a pause: ends the run when Machine::endWhen asks to.
  void endIfAsked() const;
  [[nodiscard]] std::uint16_t visibleSegment() const;
  [[nodiscard]] Screen visibleScreen() const;
};

// The running machine, or nullptr when a test calls core code on its own.
Machine::State* runningOrNone();

}  // namespace ringsift::sim
