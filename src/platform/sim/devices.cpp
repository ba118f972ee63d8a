// The platform seam on the simulated PC: every device function works on the
// running machine's state, and only idle(), the waits and the tone wait let
// virtual time move.
#include <algorithm>
#include <optional>
#include <string>

#include "base/fault.h"
#include "control/options.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/os.h"
#include "platform/serial.h"
#include "platform/sim/state.h"
#include "platform/speaker.h"
#include "platform/video.h"

namespace ringsift::platform {

using sim::ContractViolation;
using sim::Time;

namespace {

sim::Machine::State& machine() {
  sim::Machine::State& s = sim::running();
  s.touch();
  return s;
}

void checkOnScreen(console::Position where) {
  if (where.row < 1 || where.row > CellScreen::kRows || where.column < 1 ||
      where.column > CellScreen::kColumns) {
    throw ContractViolation("cursor placed off the 80 x 25 screen");
  }
}

}  // namespace

// --- console ----------------------------------------------------------------

namespace console {

// The console output of a machine whose console has failed: refused as the
// Linux backend refuses a terminal it cannot draw on.
CellScreen& output() {
  sim::Machine::State& s = machine();
  if (s.machine.consoleFailsAt && s.now >= *s.machine.consoleFailsAt) {
    raiseFault(Fault::ScreenUnavailable, FaultSite::PlatformConsole);
  }
  return s.screen;
}

void write(std::string_view text) {
  output().write(text);
}
void newLine() {
  output().newLine();
}
void clearScreen() {
  output().clear();
}
// The simulated PC has one screen mode: there is nothing to give back.
void giveScreenBack() {}

void setCursor(Position where) {
  checkOnScreen(where);
  machine().screen.setCursor(where);
}

Position cursor() {
  return machine().screen.cursor();
}
void setCursorVisible(bool visible) {
  machine().screen.setCursorVisible(visible);
}
void setAttribute(std::uint8_t value) {
  machine().screen.setAttribute(value);
}
std::uint8_t attribute() {
  return machine().screen.attribute();
}

Cell readCellAtCursor() {
  const CellScreen& screen = machine().screen;
  return screen.cellAt(screen.cursor());
}

}  // namespace console

// --- keyboard ---------------------------------------------------------------

namespace keyboard {

bool keyWaiting() {
  return !machine().keyBuffer.empty();
}

std::uint16_t readKey() {
  sim::Machine::State& s = machine();
  if (s.keyBuffer.empty()) throw ContractViolation("readKey with no key waiting");
  const std::uint16_t key = s.keyBuffer.front();
  s.keyBuffer.pop_front();
  ++s.keysRead;
  s.journal.push_back({s.now, "key read"});
  return key;
}

void discardTypeAhead() {
  sim::Machine::State& s = machine();
  if (!s.keyBuffer.empty()) {
    s.journal.push_back({s.now, "keys discarded " + std::to_string(s.keyBuffer.size())});
  }
  s.keyBuffer.clear();
}

}  // namespace keyboard

// --- clock ------------------------------------------------------------------

namespace clock {

std::uint32_t ticksOfDay() {
  const sim::Machine::State& s = machine();
  const std::uint64_t ticks = s.machine.startTickOfDay + s.now / sim::kPeriodsPerTick;
  return static_cast<std::uint32_t>(ticks % kTicksPerDay);
}

void waitMicroseconds(std::uint32_t microseconds) {
  sim::Machine::State& s = machine();
  s.endIfAsked();
  const Time periods =
      (static_cast<Time>(microseconds) * sim::kPeriodsPerSecond + 500'000) / 1'000'000;
  s.advanceTo(s.pauseEnd(s.now + periods));
  s.deliverStopRequest();
}

// To the next modem byte (while the line is read), snapshot or tick
// boundary, whichever comes first; where no countdown is shown, to the tick
// it is due on instead of the next boundary. Keys wait. At once when text
// came while the program was busy since the last pause.
// Late when a hold-up kept it past the moment it was due to end.
Return idle(std::uint32_t dueTick, Line line) {
  sim::Machine::State& s = machine();
  s.endIfAsked();
  const bool lineRead = line == Line::Read;
  const Time from = s.now;
  Return came = Return::InTime;
  if (!(lineRead && s.textArrived)) {
    Time next = s.machine.countdownShown ? (s.now / sim::kPeriodsPerTick + 1) * sim::kPeriodsPerTick
                                         : s.timeOfTick(dueTick);
    if (auto event = s.nextEvent(lineRead, false)) next = std::min(next, *event);
    s.advanceTo(s.pauseEnd(next));
    if (s.now > std::max(from, next)) came = Return::Late;
  }
  s.keyArrived = false;
  s.textArrived = false;
  s.pauses.push_back({from, s.now, lineRead});
  s.deliverStopRequest();
  return came;
}

// To the next arrival, snapshot, stop request or line failure, with no
// stop at tick boundaries; at once when input waits or came since the last
// idle. With nothing to come, the run reaches its limit.
void idleUntilInput() {
  sim::Machine::State& s = machine();
  s.endIfAsked();
  const bool waiting = !s.keyBuffer.empty() || !s.receiveBuffer.empty();
  if (!s.keyArrived && !s.textArrived && !waiting) {
    std::optional<Time> next = s.nextEvent();
    if (s.machine.lineFailsAt && *s.machine.lineFailsAt > s.now &&
        (!next || *s.machine.lineFailsAt < *next)) {
      next = *s.machine.lineFailsAt;
    }
    s.advanceTo(s.pauseEnd(next ? *next : s.machine.limit + 1));
  }
  s.keyArrived = false;
  s.textArrived = false;
  s.deliverStopRequest();
}

}  // namespace clock

// --- speaker ----------------------------------------------------------------

namespace speaker {

void startTone(std::uint16_t hertz, std::uint16_t ticks) {
  sim::Machine::State& s = machine();
  s.tones.push_back({s.now, hertz, ticks, s.portOpen});
  s.toneEndsAt = s.now + static_cast<Time>(ticks) * sim::kPeriodsPerTick;
}

// A wait as the others are: a stop request due by its end is handed over.
void waitForToneEnd() {
  sim::Machine::State& s = machine();
  s.advanceTo(s.toneEndsAt);
  s.deliverStopRequest();
}

void off() {
  sim::Machine::State& s = machine();
  s.toneEndsAt = std::min(s.toneEndsAt, s.now);
}

}  // namespace speaker

// --- video ------------------------------------------------------------------

namespace video {

Mode currentMode() {
  sim::Machine::State& s = machine();
  ++s.modeQueries;
  return {s.machine.videoMode, s.machine.videoColumns};
}

void store(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  sim::Machine::State& s = machine();
  if (offset >= sim::kVideoSegmentBytes) return;
  s.videoStores.push_back({segment, offset, value, s.retraceJustBegan});
  s.retraceJustBegan = false;
  if (segment == s.visibleSegment() && offset < CellScreen::kBytes) {
    s.screen.store(offset, value);
  } else if (segment == kMonochromeSegment) {
    s.monochrome[offset] = value;
  } else if (segment == kColourSegment) {
    s.colour[offset] = value;
  } else {
    throw ContractViolation("video store outside B000h and B800h");
  }
}

// Bit 0 of each read comes from Machine::crtStatusSequence in turn, round
// and round; by default 0, 1, 0, 1, ... A sequence that never changes is an
// adapter whose bit is stuck: a wait for it then spins.
std::uint8_t readStatusPort(std::uint16_t port) {
  sim::Machine::State& s = machine();
  if (port != kMonochromeStatusPort && port != kColourStatusPort) {
    throw ContractViolation("read of an I/O port other than the CRT status ports");
  }
  const std::vector<std::uint8_t>& sequence = s.machine.crtStatusSequence;
  if (sequence.empty()) throw ContractViolation("crtStatusSequence is empty");
  std::size_t& polls = s.statusPolls[port];
  const std::uint8_t value = sequence[polls % sequence.size()] & 1;
  ++polls;
  s.retraceJustBegan = value == 1 && s.lastStatusBit == 0;
  s.lastStatusBit = value;
  return value;
}

void disableInterrupts() {
  sim::Machine::State& s = machine();
  ++s.interruptDisables;
  s.interruptsOn = false;
}

void enableInterrupts() {
  machine().interruptsOn = true;
}

}  // namespace video

// --- serial -----------------------------------------------------------------

namespace serial {

void biosInitialise(std::uint8_t portIndex, std::uint8_t parameter) {
  sim::Machine::State& s = machine();
  s.lastBiosPortIndex = portIndex;
  s.lastBiosParameter = parameter;
}

// COM1 and COM2, as on DOS.
std::string_view portName(std::uint8_t, std::size_t) {
  return {};
}

Status open(const LineSettings& settings, std::string_view deviceString) {
  sim::Machine::State& s = machine();
  if (settings.port < 1 || settings.port > 2 || !s.machine.portPresent[settings.port - 1]) {
    return Status::NotAvailable;
  }
  s.openings.push_back(
      {s.now, std::string(deviceString), s.lastBiosPortIndex, s.lastBiosParameter});
  s.portOpen = true;
  s.lineFailed = s.machine.lineFailsAt && s.now >= *s.machine.lineFailsAt;
  s.receiveBuffer.clear();
  return Status::Ok;
}

Waiting waiting() {
  const sim::Machine::State& s = machine();
  if (!s.portOpen || s.lineFailed) return {ReadState::Closed, 0};
  if (s.receiveBuffer.empty()) return {ReadState::Nothing, 0};
  return {ReadState::Data, s.receiveBuffer.size()};
}

void read(std::span<char> out) {
  sim::Machine::State& s = machine();
  if (!s.portOpen) throw ContractViolation("serial read with the port closed");
  if (out.size() > s.receiveBuffer.size()) {
    throw ContractViolation("serial read of more bytes than are waiting");
  }
  for (char& c : out) {
    c = static_cast<char>(s.receiveBuffer.take());
  }
}

Status write(std::string_view bytes) {
  sim::Machine::State& s = machine();
  if (!s.portOpen) return Status::NotAvailable;
  if (s.lineFailed) return Status::LineFailed;
  for (char c : bytes) s.sent.push_back({s.now, static_cast<std::uint8_t>(c)});
  if (s.peer) s.peer(s.machine, bytes);
  return Status::Ok;
}

void close() {
  sim::Machine::State& s = machine();
  s.portOpen = false;
  s.lineFailed = false;
  s.receiveBuffer.clear();
}

bool isOpen() {
  return machine().portOpen;
}

}  // namespace serial

// --- dos --------------------------------------------------------------------

namespace os {

std::uint8_t majorVersion() {
  return machine().machine.dosVersion;
}

std::string_view commandTail() {
  return machine().machine.commandTail;
}

void applyWholeOptionWords() {
  // The options are also applied outside a run, by the unit tests.
  const sim::Machine::State* running = sim::runningOrNone();
  if (running == nullptr) return;
  for (const std::string& word : running->machine.wholeOptionWords) applyWholeOptionWord(word);
}

void directConsoleOutput(std::uint8_t byte) {
  if (byte == 255) throw ContractViolation("DOS function 06h given the byte 255");
  machine().screen.writeCharacter(byte);
}

bool openProgramFile() {
  sim::Machine::State& s = machine();
  if (s.machine.programFile.empty()) return false;
  s.programFileOpen = true;
  s.programFilePlace = 0;
  return true;
}

std::ptrdiff_t readProgramFile(std::span<std::uint8_t> out) {
  sim::Machine::State& s = machine();
  if (!s.programFileOpen) return -1;
  const std::vector<std::uint8_t>& file = s.machine.programFile;
  const std::size_t count = std::min(out.size(), file.size() - s.programFilePlace);
  std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(s.programFilePlace), count, out.begin());
  s.programFilePlace += count;
  return static_cast<std::ptrdiff_t>(count);
}

void closeProgramFile() {
  machine().programFileOpen = false;
}

void terminate(ExitCode code) {
  throw sim::ProgramEnded{code};
}

}  // namespace os

}  // namespace ringsift::platform
