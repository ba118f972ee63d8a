// The simulated PC: a virtual clock that moves only when the program waits
// (platform::clock::idle() jumps to the next key, modem byte, snapshot or
// tick boundary; the waits and the tone wait move it by their length),
// a scripted modem, scripted keys, an 80 x 25 screen in video memory, the
// speaker and DOS. A test sets one up, runs the program on it from start to
// end and reads what happened.
//
//   sim::Machine m;
//   m.modemSends(sim::seconds(2), "RING\r\n");
//   sim::RunResult r = m.run();
//   EXPECT_EQ(r.status, 0);
//   EXPECT_EQ(m.sentText(), "ATS0=0 X3 V1\rATS0=1\r");
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/exit_code.h"
#include "platform/clock.h"
#include "platform/common/cell_screen.h"

namespace ringsift::sim {

// Virtual time in periods of the PC's timer since the run began.
using Time = std::uint64_t;
inline constexpr Time kPeriodsPerTick = platform::clock::kTimerPeriodsPerTick;
inline constexpr Time kPeriodsPerSecond = platform::clock::kTimerHz;

Time seconds(double s);       // rounded to the nearest period
Time ticks(std::uint64_t n);  // n whole ticks
double inSeconds(Time t);

struct SentByte {
  Time at;
  std::uint8_t byte;
};

struct Tone {
  Time at;
  std::uint16_t hertz;
  std::uint16_t ticks;
  bool portOpen;  // the serial port was open when the tone began
};

// A copy of the visible screen.
struct Screen {
  std::array<std::uint8_t, platform::CellScreen::kBytes> bytes{};
  platform::console::Position cursor{1, 1};
  bool cursorVisible = true;
  std::uint8_t attribute = 0x07;

  [[nodiscard]] std::uint8_t character(int row, int column) const;
  [[nodiscard]] std::uint8_t attributeAt(int row, int column) const;
  // Characters of a row from column `from`, `count` of them (to the end when 0).
  [[nodiscard]] std::string text(int row, int from = 1, int count = 0) const;
};

struct Snapshot {
  Time at;
  Screen screen;
};

// One byte the program stored into video memory, and whether the status
// read just before it saw a retrace begin (bit 0 from 0 to 1) with no
// store in between.
struct VideoStore {
  std::uint16_t segment;
  std::uint16_t offset;
  std::uint8_t value;
  bool atRetraceStart;
};

struct PortOpening {
  Time at;
  std::string deviceString;
  std::uint8_t biosPortIndex;
  std::uint8_t biosParameter;
};

// One entry of the run's trace, as text: what it told the journal
// (platform/journal.h): "ignored <word>", "overflow <word>",
// "tail-too-long <bytes>", "word-too-long <bytes>", "start", "discarded <n>",
// "searched <n>", "ring <n>" (a searched read that held the keyword),
// "enter Watch", "leave RingWindow", "end KeyPressed"; and what the
// simulated keyboard saw it do: "key read", "keys discarded <n>" (only
// when there were any).
struct JournalEntry {
  Time at;
  std::string event;
};

// One pause of a countdown (platform::clock::idle): when it began and
// ended, and whether the line was read meanwhile.
struct Pause {
  Time from;
  Time to;
  bool lineRead;
};

struct RunResult {
  ExitCode status = kExitSuccess;
  Time endedAt = 0;
  bool timedOut = false;        // the run passed Machine::limit, or spun, and was stopped
  bool spinning = false;        // stopped because very many platform calls came with no time moving
  bool returned = false;        // runFunction: the function came back instead of ending the process
  bool endedWhenAsked = false;  // Machine::endWhen said so at a pause
};

// The BIOS keyboard buffer holds this many keys; further presses are lost.
inline constexpr std::size_t kKeyBufferCapacity = 15;

class Machine {
 public:
  Machine();
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // --- set-up, before run() ---
  std::uint8_t dosVersion = 6;
  std::string commandTail;                    // as DOS passes it, leading blanks included
  std::vector<std::string> wholeOptionWords;  // os::applyWholeOptionWords: "N:AT+VCID=1"
  std::uint32_t startTickOfDay = 0x0C0000;    // clock reading at time 0
  std::array<bool, 2> portPresent{true, true};
  std::uint8_t videoMode = 3;
  std::uint8_t videoColumns = 80;
  // Bit 0 of successive reads of a CRT status port (1: a retrace under
  // way), used in turn and repeated: 1, 1, 0, 1 finds a retrace already
  // under way at the first read.
  std::vector<std::uint8_t> crtStatusSequence{0, 1};
  std::vector<std::uint8_t> programFile;  // the program's own file; empty: cannot be opened
  Time limit = seconds(24 * 3600.0);      // a run still going then is stopped
  // The screen DOS leaves: its bytes, cursor and attribute (default: blank, 07h, 1,1).
  platform::CellScreen initialScreen;
  // From this time on the serial line has failed: waiting() reports Closed
  // and writes fail (a modem pulled out).
  std::optional<Time> lineFailsAt;
  // At this time a stop request comes from outside (Ctrl-C, a signal): the
  // next wait or idle pass from then on hands it to the program.
  std::optional<Time> stopRequestAt;
  // From this time on console output (write, newLine, clearScreen) fails:
  // each raises fault 71 at 901, as the Linux backend does for a terminal
  // it cannot draw on.
  std::optional<Time> consoleFailsAt;
  // The program is held up (the process stopped or starved) from `at` for
  // `length`: the first pause (idle or wait) that would end after `at` ends
  // no earlier than `at + length`, and input arriving meanwhile waits for it.
  struct HoldUp {
    Time at;
    Time length;
  };
  std::optional<HoldUp> heldUp;
  // Whether the machine shows the time while a countdown runs, as a screen
  // does. false: as the Linux program without a screen, a countdown's
  // pause lasts until it is due, or until input ends it.
  bool countdownShown = true;
  // Asked at the start of every pause (idle or wait), when the program has
  // done all it can at that instant: true ends the run there, as
  // RunResult::endedWhenAsked. A replay that has seen all it needs (every
  // scripted byte delivered and taken) stops without passing the time that
  // would follow.
  std::function<bool(const Machine&)> endWhen;

  // Modem text that reaches the receive buffer: the first byte at `at`, each
  // further byte `spacing` later.
  void modemSends(Time at, std::string_view text, Time spacing = 0);
  // A key press at `at`.
  void pressKey(Time at, std::uint16_t key = 'x');
  // Keeps a copy of the screen as it stands at `at`: after everything the
  // program did at that instant, taken before time moves past it. A snapshot
  // after the end of the run shows the final screen; one past the limit is
  // never taken.
  void snapshotAt(Time at);
  // Called with each text the program writes to the port (a modem peer).
  void onWrite(std::function<void(Machine&, std::string_view)> peer);
  // A Hayes modem as the peer (in place of any onWrite): it echoes every
  // text the program writes at once and answers each carriage return it is
  // sent, the end of a command, with "\r\nOK\r\n" `replyDelay` later.
  void repliesLikeAModem(Time replyDelay);

  // Runs the program from start to end.
  RunResult run();
  // Test hook: runs `program` in place of the program, on a freshly reset
  // machine, so that the platform functions can be called directly.
  //   m.runFunction([] { platform::clock::waitMicroseconds(500000); });
  RunResult runFunction(const std::function<void()>& program);

  // --- observation ---
  [[nodiscard]] Time now() const;
  [[nodiscard]] const std::vector<SentByte>& sent() const;
  [[nodiscard]] std::string sentText() const;
  [[nodiscard]] const std::vector<Tone>& tones() const;
  [[nodiscard]] Screen screen() const;
  [[nodiscard]] const std::vector<Snapshot>& snapshots() const;
  [[nodiscard]] const std::vector<PortOpening>& portOpenings() const;
  [[nodiscard]] bool portOpen() const;
  [[nodiscard]] std::size_t crtStatusPolls() const;
  [[nodiscard]] std::size_t crtStatusPolls(std::uint16_t port) const;  // of one status port
  [[nodiscard]] const std::vector<VideoStore>& videoStores() const;
  [[nodiscard]] bool interruptsEnabled() const;
  [[nodiscard]] std::size_t interruptDisables() const;
  [[nodiscard]] std::size_t videoModeQueries() const;
  // Video memory of one segment (B000h or B800h), first 4000 bytes.
  [[nodiscard]] std::array<std::uint8_t, platform::CellScreen::kBytes> videoMemory(
      std::uint16_t segment) const;
  [[nodiscard]] std::size_t receiveOverflow() const;  // bytes dropped by a full buffer
  [[nodiscard]] std::size_t keysRead() const;         // keys the program read one by one
  [[nodiscard]] std::size_t peakReceiveBuffer() const;
  [[nodiscard]] const std::vector<JournalEntry>& journal() const;
  [[nodiscard]] const std::vector<Pause>& pauses() const;
  // Scripted modem bytes and keys that have not arrived yet.
  [[nodiscard]] std::size_t inputToCome() const;
  // Bytes in the receive buffer, not yet read by the program.
  [[nodiscard]] std::size_t bytesWaiting() const;

  struct State;  // the backend's view; not for tests

 private:
  State* state_;
};

// The machine the platform backend currently runs on (set by run()).
Machine::State& running();

// A platform call the program may not make (a read beyond what is waiting,
// a cursor off the screen, no machine running): the test fails with it.
class ContractViolation : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

}  // namespace ringsift::sim
