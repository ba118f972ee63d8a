/*
 * Runs a program against a PC made of plain data, where time is a counter that moves when the
 * program waits. A run copies the scripted bytes, keys and snapshots into time-ordered pending
 * queues, and the platform calls then act on the state that running() returns. Each wait picks an
 * end time and passes it to advanceTo, which takes the snapshots due on the way, moves the clock
 * and lets deliver() bring in what is due. The program ends by returning or by an exception that
 * runFunction turns into a RunResult. What the run recorded stays readable until the next run
 * resets it.
 */
#include "platform/sim/machine.h"

#include <algorithm>
#include <cmath>

#include "base/run_state.h"
#include "control/program.h"
#include "exit/exit_status.h"
#include "platform/clock.h"
#include "platform/serial.h"
#include "platform/sim/state.h"
#include "platform/video.h"

namespace ringsift::sim {

namespace {

// Borrowed, not owned: set by RunningScope for the length of a run, null outside one.
Machine::State* current = nullptr;

// Makes a state the running one for the length of a run, whatever way the
// run ends.
class RunningScope {
 public:
  // The previous state is remembered, so a run of a second machine inside a run gives the platform
  // calls back to the first when it ends.
  explicit RunningScope(Machine::State& state) : previous_(current) {
    current = &state;
    state.running = true;
  }
  ~RunningScope() {
    // Relies on current still being this scope's own state, which holds because inner scopes are
    // undone first.
    current->running = false;
    current = previous_;
  }
  RunningScope(const RunningScope&) = delete;
  RunningScope& operator=(const RunningScope&) = delete;

 private:
  Machine::State* previous_;
};

}  // namespace

// Rounded to the nearest period, so a product that floating point leaves just under a whole number
// does not lose one.
Time seconds(double s) {
  return static_cast<Time>(std::llround(s * kPeriodsPerSecond));
}
Time ticks(std::uint64_t n) {
  return n * kPeriodsPerTick;
}
double inSeconds(Time t) {
  return static_cast<double>(t) / kPeriodsPerSecond;
}

Machine::State& running() {
  if (current == nullptr) throw ContractViolation("platform call with no simulated PC running");
  return *current;
}

// For callers that are also valid outside a run, such as the journal; null then, where running()
// throws.
Machine::State* runningOrNone() {
  return current;
}

// --- Screen ---------------------------------------------------------------

namespace {
// Places count from 1 and a cell takes two bytes, character then attribute: row 2, column 3 gives
// (80 + 2) * 2 = 164, with its attribute at 165.
std::size_t screenOffset(int row, int column) {
  if (row < 1 || row > platform::CellScreen::kRows || column < 1 ||
      column > platform::CellScreen::kColumns) {
    throw ContractViolation("screen place off the 80 x 25 screen");
  }
  return (static_cast<std::size_t>(row - 1) * platform::CellScreen::kColumns +
          static_cast<std::size_t>(column - 1)) *
         2;
}
}  // namespace

std::uint8_t Screen::character(int row, int column) const {
  return bytes[screenOffset(row, column)];
}

std::uint8_t Screen::attributeAt(int row, int column) const {
  return bytes[screenOffset(row, column) + 1];
}

// A count of 0 means up to the last column. From 5 with count 3 reads columns 5, 6 and 7; a range
// running past column 80 throws.
std::string Screen::text(int row, int from, int count) const {
  const int last = count == 0 ? platform::CellScreen::kColumns : from + count - 1;
  std::string out;
  for (int column = from; column <= last; ++column) {
    out.push_back(static_cast<char>(character(row, column)));
  }
  return out;
}

// --- State ------------------------------------------------------------------

void Machine::State::reset() {
  now = 0;
  callsSinceTimeMoved = 0;
  keyArrived = false;
  textArrived = false;
  stopDelivered = false;
  heldUpDone = false;

  pendingBytes.clear();
  // Copied, not moved: delivery empties the pending queues, and the next run needs the script
  // whole.
  for (const auto& [at, byte] : scriptedBytes) pendingBytes.emplace(at, byte);
  pendingKeys.clear();
  for (const auto& [at, key] : scriptedKeys) pendingKeys.emplace(at, key);
  pendingSnapshots.clear();
  pendingSnapshots.insert(scriptedSnapshots.begin(), scriptedSnapshots.end());

  keyBuffer.clear();
  keysRead = 0;

  portOpen = false;
  lineFailed = false;
  receiveBuffer.clear();
  receiveOverflow = 0;
  peakReceive = 0;
  lastBiosPortIndex = 0;
  lastBiosParameter = 0;
  openings.clear();
  sent.clear();

  tones.clear();
  toneEndsAt = 0;
  journal.clear();

  screen = machine.initialScreen;
  monochrome.fill(0);
  colour.fill(0);
  statusPolls.clear();
  // Starts at 1 because a retrace begins on a change from 0 to 1; a first poll that reads 1 must
  // not count as one.
  lastStatusBit = 1;
  retraceJustBegan = false;
  videoStores.clear();
  interruptDisables = 0;
  interruptsOn = true;
  modeQueries = 0;

  programFilePlace = 0;
  programFileOpen = false;

  snapshots.clear();
  pauses.clear();
  deliver();  // what is due at time 0 arrives before the program starts
  keyArrived = false;
  textArrived = false;
}

// Platform calls come through here, so a program that keeps polling without waiting is stopped
// instead of hanging the test. The count starts again when advanceTo moves the clock.
void Machine::State::touch() {
  if (++callsSinceTimeMoved > kSpinCalls) throw RunStopped{true};
}

// The earliest event strictly after now, or nothing. The flags leave out modem bytes or keys for a
// pause that these do not end; snapshots and an undelivered stop request count in either case.
std::optional<Time> Machine::State::nextEvent(bool lineRead, bool keysWanted) const {
  std::optional<Time> next;
  auto consider = [&](Time t) {
    if (t > now && (!next || t < *next)) next = t;
  };
  if (auto it = pendingBytes.upper_bound(now); lineRead && it != pendingBytes.end()) {
    consider(it->first);
  }
  if (auto it = pendingKeys.upper_bound(now); keysWanted && it != pendingKeys.end()) {
    consider(it->first);
  }
  if (auto it = pendingSnapshots.upper_bound(now); it != pendingSnapshots.end()) consider(*it);
  if (machine.stopRequestAt && !stopDelivered) consider(*machine.stopRequestAt);
  return next;
}

// Turns a tick of the day into a moment of the run, across midnight. With the clock reading kDay -
// 2, tick 3 gives (3 + 2) % kDay = 5 ticks ahead. A tick just past, reading - 1, gives kDay - 1
// ahead; more than half a day counts as past, so the answer is now rather than almost a day later.
Time Machine::State::timeOfTick(std::uint32_t tickOfDay) const {
  constexpr std::uint32_t kDay = platform::clock::kTicksPerDay;
  const Time tick = now / kPeriodsPerTick;
  const auto reading = static_cast<std::uint32_t>((machine.startTickOfDay + tick) % kDay);
  const std::uint32_t ahead = (tickOfDay + kDay - reading) % kDay;
  if (ahead == 0 || ahead > kDay / 2) return now;  // due already
  return (tick + ahead) * kPeriodsPerTick;
}

// Applies the machine's one hold-up to the first pause that ends after it begins. With a hold-up
// at 100 of length 50, a pause due to end at 120 ends at 150, one due at 200 still ends at 200 but
// uses the hold-up up, and one due at 100 leaves it for later.
Time Machine::State::pauseEnd(Time end) {
  if (!machine.heldUp || heldUpDone || end <= machine.heldUp->at) return end;
  heldUpDone = true;
  return std::max(end, machine.heldUp->at + machine.heldUp->length);
}

void Machine::State::deliverStopRequest() {
  if (!machine.stopRequestAt || stopDelivered || now < *machine.stopRequestAt) return;
  // Set before the call, so the request is handed over once per run and nextEvent stops waking
  // pauses for it.
  stopDelivered = true;
  ringsift::stopRun();
}

void Machine::State::endIfAsked() const {
  if (machine.endWhen && machine.endWhen(machine)) throw RunStopped{false, true};
}

// Snapshots carry the time they were asked for, not the time they are taken, and show the screen
// as it is at this call.
void Machine::State::takeSnapshots(Time upTo) {
  while (!pendingSnapshots.empty() && *pendingSnapshots.begin() <= upTo) {
    snapshots.push_back({*pendingSnapshots.begin(), visibleScreen()});
    pendingSnapshots.erase(pendingSnapshots.begin());
  }
}

// The one place where a run's clock moves forward. A target not after now does nothing: no
// delivery, and the spin count goes on. A target past the limit stops the clock at the limit and
// ends the run, without delivering input due in between.
void Machine::State::advanceTo(Time to) {
  if (to <= now) return;
  if (to > machine.limit) {
    takeSnapshots(machine.limit);
    now = machine.limit;
    throw RunStopped{false};
  }
  // Nothing on the screen changes between now and `to`, so a snapshot due
  // in that span is the screen as it stands.
  if (to > 0) takeSnapshots(to - 1);
  now = to;
  callsSinceTimeMoved = 0;
  deliver();
}

// Brings in what is due by now. The line failure comes first, so bytes due at the same moment are
// lost with the line. Keys beyond the buffer's capacity are dropped, as are bytes that find the
// port closed; receiveOverflow counts just those refused by a full buffer.
void Machine::State::deliver() {
  if (machine.lineFailsAt && now >= *machine.lineFailsAt && portOpen) lineFailed = true;
  while (!pendingKeys.empty() && pendingKeys.begin()->first <= now) {
    if (keyBuffer.size() < kKeyBufferCapacity) {
      keyBuffer.push_back(pendingKeys.begin()->second);
      keyArrived = true;
    }
    pendingKeys.erase(pendingKeys.begin());
  }
  while (!pendingBytes.empty() && pendingBytes.begin()->first <= now) {
    if (portOpen && !lineFailed) {
      if (receiveBuffer.put(pendingBytes.begin()->second)) {
        peakReceive = std::max(peakReceive, receiveBuffer.size());
        // Set for a stored byte only, so idle() is not cut short by text the program cannot read.
        textArrived = true;
      } else {
        ++receiveOverflow;
      }
    }
    pendingBytes.erase(pendingBytes.begin());
  }
}

// Mode 7 is the PC's monochrome text mode, whose memory lies in a segment of its own.
std::uint16_t Machine::State::visibleSegment() const {
  return machine.videoMode == 7 ? platform::video::kMonochromeSegment
                                : platform::video::kColourSegment;
}

Screen Machine::State::visibleScreen() const {
  Screen s;
  s.bytes = screen.bytes();
  s.cursor = screen.cursor();
  s.cursorVisible = screen.cursorVisible();
  s.attribute = screen.attribute();
  return s;
}

// --- Machine ----------------------------------------------------------------

Machine::Machine() : state_(new State(*this)) {}
Machine::~Machine() {
  delete state_;
}

// Before a run the bytes join the script and come again in every run; during one they join the
// pending queue and are gone at the next reset. Byte n, counted from 0, is due at at + n *
// spacing.
void Machine::modemSends(Time at, std::string_view text, Time spacing) {
  Time t = at;
  for (char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (state_->running) {
      state_->pendingBytes.emplace(t, byte);
    } else {
      state_->scriptedBytes.emplace_back(t, byte);
    }
    t += spacing;
  }
  // A byte due now reaches the buffer at once, as a real line would have it.
  if (state_->running) state_->deliver();
}

// Script or current run, as for modemSends; a key due by now is in the buffer on return.
void Machine::pressKey(Time at, std::uint16_t key) {
  if (state_->running) {
    state_->pendingKeys.emplace(at, key);
    state_->deliver();
  } else {
    state_->scriptedKeys.emplace_back(at, key);
  }
}

void Machine::snapshotAt(Time at) {
  if (state_->running) {
    state_->pendingSnapshots.insert(at);
  } else {
    state_->scriptedSnapshots.push_back(at);
  }
}

// Replaces the peer set before. It is called from inside serial::write, after the bytes are
// recorded as sent.
void Machine::onWrite(std::function<void(Machine&, std::string_view)> peer) {
  state_->peer = std::move(peer);
}

// Echoes each write at once and answers one holding a carriage return: "AT\r" written at time t is
// echoed from t, and OK follows from t + replyDelay. The answer is the same whatever the command.
void Machine::repliesLikeAModem(Time replyDelay) {
  onWrite([replyDelay](Machine& modem, std::string_view text) {
    modem.modemSends(modem.now(), text);
    if (text.find('\r') != std::string_view::npos) {
      modem.modemSends(modem.now() + replyDelay, "\r\nOK\r\n");
    }
  });
}

RunResult Machine::run() {
  return runFunction([] { ringsift::runProgram(); });
}

// The state is reset before it becomes the running one. Exceptions other than the two caught here,
// such as ContractViolation, pass on to the caller, with RunningScope still undone.
RunResult Machine::runFunction(const std::function<void()>& program) {
  if (state_->running) throw ContractViolation("a run inside a run");
  state_->reset();
  // The program starts as a fresh process would, with all of the core's
  // state as it is before any run.
  ringsift::startRunAfresh();
  RunningScope scope(*state_);
  RunResult result;
  try {
    program();
    result.returned = true;
  } catch (const ProgramEnded& end) {
    result.status = end.code;
  } catch (const RunStopped& stop) {
    result.endedWhenAsked = stop.asked;
    // A spinning run counts as timed out too; spinning tells it from one that reached the limit.
    result.timedOut = !stop.asked;
    result.spinning = stop.spinning;
  }
  result.endedAt = state_->now;
  // advanceTo leaves a snapshot due exactly at the last moment, so it is taken here.
  state_->takeSnapshots(state_->now);
  return result;
}

Time Machine::now() const {
  return state_->now;
}
const std::vector<SentByte>& Machine::sent() const {
  return state_->sent;
}

std::string Machine::sentText() const {
  std::string out;
  out.reserve(state_->sent.size());
  for (const SentByte& b : state_->sent) out.push_back(static_cast<char>(b.byte));
  return out;
}

const std::vector<Tone>& Machine::tones() const {
  return state_->tones;
}
Screen Machine::screen() const {
  return state_->visibleScreen();
}
const std::vector<Snapshot>& Machine::snapshots() const {
  return state_->snapshots;
}
const std::vector<PortOpening>& Machine::portOpenings() const {
  return state_->openings;
}
bool Machine::portOpen() const {
  return state_->portOpen;
}

std::size_t Machine::crtStatusPolls() const {
  std::size_t total = 0;
  for (const auto& [port, count] : state_->statusPolls) total += count;
  return total;
}

// Uses find, since a port that was not polled has no entry and must read as 0.
std::size_t Machine::crtStatusPolls(std::uint16_t port) const {
  auto it = state_->statusPolls.find(port);
  return it == state_->statusPolls.end() ? 0 : it->second;
}

const std::vector<VideoStore>& Machine::videoStores() const {
  return state_->videoStores;
}

bool Machine::interruptsEnabled() const {
  return state_->interruptsOn;
}
std::size_t Machine::interruptDisables() const {
  return state_->interruptDisables;
}
std::size_t Machine::videoModeQueries() const {
  return state_->modeQueries;
}

// The visible segment is read from the screen, because video::store sends its on-screen bytes
// there and not to the segment arrays. A segment that is neither of the two reads as zeros.
std::array<std::uint8_t, platform::CellScreen::kBytes> Machine::videoMemory(
    std::uint16_t segment) const {
  std::array<std::uint8_t, platform::CellScreen::kBytes> out{};
  if (segment == state_->visibleSegment()) return state_->screen.bytes();
  if (segment == platform::video::kMonochromeSegment) {
    std::copy_n(state_->monochrome.begin(), out.size(), out.begin());
  } else if (segment == platform::video::kColourSegment) {
    std::copy_n(state_->colour.begin(), out.size(), out.begin());
  }
  return out;
}

std::size_t Machine::receiveOverflow() const {
  return state_->receiveOverflow;
}
std::size_t Machine::keysRead() const {
  return state_->keysRead;
}
std::size_t Machine::peakReceiveBuffer() const {
  return state_->peakReceive;
}

const std::vector<Pause>& Machine::pauses() const {
  return state_->pauses;
}

const std::vector<JournalEntry>& Machine::journal() const {
  return state_->journal;
}

// Bytes and keys not yet delivered; those already in the buffers and pending snapshots are not
// counted.
std::size_t Machine::inputToCome() const {
  return state_->pendingBytes.size() + state_->pendingKeys.size();
}

std::size_t Machine::bytesWaiting() const {
  return state_->receiveBuffer.size();
}

}  // namespace ringsift::sim
