// What every backend promises beyond its calls (docs/development.md, "The
// platform seams"), as checks that use nothing but the seams, so that one
// suite runs against each backend: the simulated PC and the Linux program
// (tests/conformance/*_test.cpp), and DOS in DOSBox (CONFORM.COM). The checks
// are freestanding, as the core is.
//
// A runner gives the checks the far end of the line (Peer) and says how a
// check that must end the run is seen to have done so.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ringsift::conformance {

// The byte at place i of what the far end of the line sends.
constexpr char patternByte(std::size_t i) {
  return static_cast<char>('a' + i % 26);
}

// The far end of the serial line, and whoever stops the run from outside.
class Peer {
 public:
  // Sends count bytes of the pattern from place `from` on; returns once all
  // of them have reached the line (or, where that cannot be known, have
  // been handed to it).
  virtual void send(std::size_t from, std::size_t count) = 0;
  // Sends one byte of the pattern (place 0) about a quarter of a second
  // from now, and returns at once.
  virtual void sendSoon() = 0;
  // A stop request from outside comes now: a signal, Ctrl-C.
  virtual void requestStop() = 0;

 protected:
  Peer() = default;
  ~Peer() = default;
  Peer(const Peer&) = default;
  Peer& operator=(const Peer&) = default;
};

// What a check found: kept, or the first part of the promise it saw broken.
struct Verdict {
  bool kept;
  const char* broken;  // nullptr when kept
};

// The serial receive buffer is a ReceiveRing of kReceiveCapacity bytes: with
// more waiting than that, it holds the oldest, drops the newest, and takes
// text again once read.
Verdict receiveBufferKeepsTheOldest(Peer& peer);

// close() may be called when the port is not open; isOpen() follows open
// and close.
Verdict closingIsSafeAndIsOpenFollows(Peer& peer);

// A wait lasts at least the time asked for, in ticks of the clock; the tick
// count stays below kTicksPerDay.
Verdict waitsLastTheirTime(Peer& peer);

// idle() returns at the latest on its due tick: eight idle() calls due on
// the next tick, with nothing to come, take no longer than eight waits of a
// tick each, measured in the same run (a loaded machine slows both).
Verdict idleReturnsByTheNextTick(Peer& peer);

// Text that comes during pauses that leave the line unread (the hold-off's)
// waits, whole and as sent, for the next serial::waiting().
Verdict textLeftUnreadWaitsForTheNextRead(Peer& peer);

// idleUntilInput(), which has no deadline, returns when serial text comes.
Verdict idleUntilInputReturnsOnText(Peer& peer);

// Bit 0 of both CRT status ports keeps changing, so that a retrace wait ends
// (where the adapter's bit is stuck, the backend makes it change).
Verdict statusBitKeepsChanging(Peer& peer);

// A stop from outside during a wait goes through stopRun(): before any
// hand-over, fault 72 at 903 ends the run (the report line, status 2).
// Returns only when the promise is broken.
Verdict stopEndsTheRun(Peer& peer);

// The checks that return, in the order above, for a runner to go through;
// stopEndsTheRun, which ends the run, is run on its own.
struct Check {
  const char* promise;
  Verdict (*run)(Peer& peer);
};
inline constexpr std::size_t kReturningChecks = 7;
extern const std::array<Check, kReturningChecks> kChecks;

}  // namespace ringsift::conformance
