// RUNNER.COM: runs a program as a child and watches it from the timer tick.
//
//   RUNNER OUT.BIN S10 S40 K60:1C0D -- RINGSIFT.COM R:6
//
// copies video memory (the 4000 bytes of the page shown, in B000h in mode 7,
// B800h otherwise) at tick 10 and tick 40 after the start, puts the key word 1C0Dh (Enter) into
// the BIOS keyboard buffer at tick 60, runs RINGSIFT.COM with the tail
// " R:6", and when the child has ended writes the records below to OUT.BIN.
//
// Actions at a tick, each at most once:
//   Kn:hhhh  puts the key word hhhh into the BIOS keyboard buffer
//   Bn       raises INT 1Bh, as the BIOS does for Ctrl-Break
//   Cn       raises INT 23h, as DOS does when it sees Ctrl-C
//   In       raises INT 24h, as DOS does for a critical error (AH = 38h:
//            fail, retry and ignore allowed; AL = 0: drive A; DI = 2: not
//            ready), and notes the action the handler chose (AL)
// Any of them may wait for the screen or the speaker as well: K60:1C0D:2127:10
// (or B60:2127:10) happens at the first tick from tick 60 on at which the
// cell at row 21, column 27 holds the character 10h; B60:T at the first
// such tick at which the speaker sounds.
//
// Before the child starts:
//   Ln             leaves only n paragraphs of memory free for it
//   Vhh[:p[:rr]]   sets video mode hh (INT 10h AH = 00h), then shows page p
//                  (AH = 05h) and, for rr = 43 or 50, loads the 8 x 8 font
//                  (AX = 1112h; for 43 after choosing 350 scan lines)
//   N              clears the BIOS's "enhanced keyboard" flag (40:96h bit 4)
//   P2             watches COM2 instead of COM1 in U, W and the V record
//   Ull:dddd:ii:mm:ff  programs the port watched: line control ll, divisor
//                  dddd, interrupt enable ii, modem control mm, FIFO
//                  control ff
//   Thhhh          puts the key word hhhh into the BIOS keyboard buffer
//                  (type-ahead; up to 8 of them)
//   Dn             waits n ticks, then starts the child; ticks count from
//                  then
//   F              fills the free memory with a pattern, so that the 'Z'
//                  record can tell how deep the child's stack went
//
// Wn reads the watched port's registers at tick n (as the 'U' record has
// them).
// Mrrcc:hh notes the first tick at which the cell at row rr, column cc
// holds hh (FFFFFFFFh: never), to line runs up in time.
//
//   'S' tick:u32 mode:u8 cursorRow:u8 cursorColumn:u8 cursorShape:u16 lastRow:u8
//       page:u8 bytes[4000]  (the last row as the BIOS keeps it at 40:84h,
//       the page shown)
//   'E' the same as 'S', the screen as the child left it
//   'M' place:u16 character:u8 tick:u32   (one for each M word)
//   'A' kind:u8 tick:u32 result:u8       (one for each action, in the order
//       given; tick FFFFFFFFh: never done; result: AL after INT 24h)
//   'V' before:u32[6] after:u32[6] picBefore:u8 picAfter:u8 ier:u8 mcr:u8
//       keysLeft:u8 lcr:u8 divisor:u16
//       the vectors 0Bh, 0Ch, 1Bh, 1Ch, 23h, 24h before the child ran and
//       after it ended, the PIC mask, and the watched port's interrupt
//       enable and modem control registers afterwards (FFh when there is no
//       such port), and the keys left in the BIOS keyboard buffer, and the
//       port's line control register and rate divisor as the child left them
//   'U' before[6] after[6]  the watched port just before the child ran and
//       after it ended: IER, LCR, divisor low, divisor high, MCR, IIR bits
//       6-7 (the FIFO enabled); all FFh when there is no such port
//   'W' tick:u32 registers[6]  the port at the tick a W word asked for
//   'Y' before[5] after[5]  the video state just before the child ran and
//       after it ended: mode, columns, last row, character height (40:49h,
//       4Ah, 84h, 85h) and the page shown (40:62h)
//   'P' segment:u16 memoryTop:u16 largestFree:u16  the child's PSP segment
//       and the memory top in it (0 when it never ended through INT 21h
//       function 4Ch), and the largest free block just before it started
//   'Z' deepest:u16  the lowest offset of the child's segment (its stack
//       grows down from the top) above which no 16 bytes in a row still hold
//       the pattern of F; only with F
//   'T' highestCount:u16 count:u8 then count times tick:u32 on:u8
//       the speaker (port 61h bits 0 and 1 both set) as seen at each tick:
//       every change, the first 16 of them; and the highest value read from
//       PIT channel 2 while it sounded (its divisor, give or take a step)
//   'X' tick:u32 status:u8 how:u8     (how: AH of DOS function 4Dh)
//   'F' code:u8                       (the child could not be started)
//
// Rows and columns are counted from 1; ticks from the moment before the
// child is started.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "helper_runtime.h"
#include "platform/dos/bios.h"
#include "platform/dos/data_areas.h"
#include "platform/dos/uart.h"

using namespace ringsift::platform::dos;

extern "C" void runnerTickStub();
extern "C" void runnerDosHook();
extern "C" volatile FarPointer runnerPreviousTick;
extern "C" volatile FarPointer runnerPreviousDos;
extern "C" volatile std::uint16_t runnerChildSegment;
volatile FarPointer runnerPreviousTick;
volatile FarPointer runnerPreviousDos;
volatile std::uint16_t runnerChildSegment;

namespace {

constexpr std::size_t kMaxSnapshots = 8;
constexpr std::size_t kMaxActions = 8;
constexpr std::size_t kScreenBytes = 4000;
constexpr std::uint32_t kNever = 0xFFFFFFFFu;

struct Snapshot {
  std::uint32_t tick;
  bool taken;
  std::uint8_t mode;
  std::uint8_t row;
  std::uint8_t column;
  std::uint16_t shape;
  std::uint8_t lastRow;
  std::uint8_t page;
  std::uint8_t bytes[kScreenBytes];
};

enum class Condition : std::uint8_t { None, Cell, Tone };

struct Action {
  char kind;  // 'K', 'B', 'C' or 'I'
  std::uint32_t tick;
  std::uint16_t code;  // the key word of a 'K'
  Condition condition;
  std::uint16_t cellOffset;  // of the character byte in video memory
  std::uint8_t character;
  std::uint32_t doneTick;
  std::uint8_t result;
};

struct Mark {
  std::uint16_t place;  // row * 100 + column
  std::uint16_t cellOffset;
  std::uint8_t character;
  std::uint32_t tick;
};

constexpr std::size_t kMaxMarks = 8;
Mark marks[kMaxMarks];
std::size_t markCount = 0;

Snapshot snapshots[kMaxSnapshots];
Snapshot last;

struct SpeakerChange {
  std::uint32_t tick;
  std::uint8_t on;
};

constexpr std::size_t kMaxSpeakerChanges = 16;
SpeakerChange speakerChanges[kMaxSpeakerChanges];
std::size_t speakerChangeCount = 0;
std::uint8_t speakerWasOn = 0;
std::uint16_t highestToneCount = 0;

// Samples the counter of PIT channel 2 for a while: in square-wave mode it
// counts down from the divisor.
void sampleToneCounter() {
  for (int i = 0; i < 300; ++i) {
    outByte(0x43, 0x80);  // latch channel 2
    const std::uint8_t low = inByte(0x42);
    const std::uint8_t high = inByte(0x42);
    const auto value = static_cast<std::uint16_t>(low | (high << 8));
    if (value > highestToneCount) highestToneCount = value;
  }
}

constexpr std::uint8_t kWatchedVectors[] = {0x0B, 0x0C, 0x1B, 0x1C, 0x23, 0x24};
constexpr std::size_t kWatchedCount = sizeof kWatchedVectors;

struct MachineState {
  std::uint32_t vectors[kWatchedCount];
  std::uint8_t picMask;
};

MachineState readMachineState() {
  MachineState state{};
  for (std::size_t i = 0; i < kWatchedCount; ++i)
    state.vectors[i] = peekLong(0, kWatchedVectors[i] * 4);
  state.picMask = inByte(pic::kMask);
  return state;
}

// What a program that changes the video mode or page should put back.
struct VideoState {
  std::uint8_t mode;
  std::uint8_t columns;
  std::uint8_t lastRow;
  std::uint8_t characterHeight;
  std::uint8_t page;
};

VideoState readVideoState() {
  return VideoState{
      peekByte(bda::kSegment, bda::kVideoMode), peekByte(bda::kSegment, bda::kVideoColumns),
      peekByte(bda::kSegment, bda::kVideoLastRow), peekByte(bda::kSegment, bda::kCharacterHeight),
      peekByte(bda::kSegment, bda::kActivePage)};
}

// A port's registers that a program may change and should put back.
struct UartState {
  std::uint8_t ier;
  std::uint8_t lcr;
  std::uint8_t divisorLow;
  std::uint8_t divisorHigh;
  std::uint8_t mcr;
  std::uint8_t fifo;  // IIR bits 6 and 7
};

UartState readUart(std::uint16_t base) {
  if (base == 0) return UartState{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  UartState state{};
  state.ier = inByte(base + uart::kIer);
  state.lcr = inByte(base + uart::kLcr);
  outByte(base + uart::kLcr, state.lcr | uart::lcr::kDlab);
  state.divisorLow = inByte(base + uart::kDll);
  state.divisorHigh = inByte(base + uart::kDlm);
  outByte(base + uart::kLcr, state.lcr);
  state.mcr = inByte(base + uart::kMcr);
  state.fifo = inByte(base + uart::kIir) & uart::iir::kFifoEnabled;
  return state;
}

struct UartPreset {
  bool given;
  std::uint8_t lcr;
  std::uint16_t divisor;
  std::uint8_t ier;
  std::uint8_t mcr;
  std::uint8_t fcr;
};

UartPreset uartPreset{};

void programUart(std::uint16_t base, const UartPreset& preset) {
  if (base == 0) return;
  outByte(base + uart::kIer, 0);
  outByte(base + uart::kLcr, preset.lcr | uart::lcr::kDlab);
  outByte(base + uart::kDll, static_cast<std::uint8_t>(preset.divisor & 0xFF));
  outByte(base + uart::kDlm, static_cast<std::uint8_t>(preset.divisor >> 8));
  outByte(base + uart::kLcr, preset.lcr);
  outByte(base + uart::kFcr, preset.fcr);
  outByte(base + uart::kMcr, preset.mcr);
  outByte(base + uart::kIer, preset.ier);
}

std::size_t snapshotCount = 0;
Action actions[kMaxActions];
std::size_t actionCount = 0;
volatile std::uint32_t ticks = 0;

std::uint32_t uartTick = kNever;
bool uartTaken = false;
UartState uartDuring{};
std::uint32_t memoryForChild = 0;  // paragraphs; 0: all there is
bool setsVideoMode = false;
std::uint8_t videoModeToSet = 0;
std::uint8_t pageToShow = 0;
std::uint8_t rowsToSet = 25;
bool clearsEnhancedKeyboard = false;
std::uint8_t watchedPort = 1;  // COM1 or COM2
std::uint32_t startDelay = 0;  // ticks
bool fillsMemory = false;
constexpr std::uint8_t kFill = 0xE7;
constexpr std::size_t kMaxTypeAhead = 8;
std::uint16_t typeAhead[kMaxTypeAhead];
std::size_t typeAheadCount = 0;

std::uint16_t watchedPortBase() {
  return peekWord(bda::kSegment,
                  static_cast<std::uint16_t>(bda::kComPorts + (watchedPort - 1) * 2));
}

char outputName[80];
char childName[80];
std::uint8_t childTail[128];

std::uint16_t videoSegment() {
  return peekByte(bda::kSegment, bda::kVideoMode) == 7 ? 0xB000 : 0xB800;
}

// Where the page shown starts in video memory.
std::uint16_t pageStart() {
  return peekWord(bda::kSegment, bda::kVideoPageStart);
}

void takeSnapshot(Snapshot& s) {
  const std::uint16_t segment = videoSegment();
  const std::uint16_t start = pageStart();
  for (std::uint16_t i = 0; i < kScreenBytes; ++i) s.bytes[i] = peekByte(segment, start + i);
  s.mode = peekByte(bda::kSegment, bda::kVideoMode);
  s.lastRow = peekByte(bda::kSegment, bda::kVideoLastRow);
  s.page = peekByte(bda::kSegment, bda::kActivePage);
  const std::uint16_t cursor = bda::kCursorPositions + 2 * s.page;
  s.column = static_cast<std::uint8_t>(peekByte(bda::kSegment, cursor) + 1);
  s.row = static_cast<std::uint8_t>(peekByte(bda::kSegment, cursor + 1) + 1);
  s.shape = peekWord(bda::kSegment, bda::kCursorShape);
  s.taken = true;
}

// Into the BIOS keyboard buffer, as the BIOS puts a key typed.
void pushKey(std::uint16_t code) {
  const std::uint16_t start = peekWord(bda::kSegment, bda::kKeyboardStart);
  const std::uint16_t end = peekWord(bda::kSegment, bda::kKeyboardEnd);
  const std::uint16_t head = peekWord(bda::kSegment, bda::kKeyboardHead);
  const std::uint16_t tail = peekWord(bda::kSegment, bda::kKeyboardTail);
  std::uint16_t next = static_cast<std::uint16_t>(tail + 2);
  if (next >= end) next = start;
  if (next == head) return;  // full
  pokeWord(bda::kSegment, tail, code);
  pokeWord(bda::kSegment, bda::kKeyboardTail, next);
}

// A critical error as DOS reports one; returns the handler's choice (AL).
std::uint8_t raiseCriticalError() {
  std::uint32_t ax = 0x3800;
  asm volatile("int $0x24" : "+a"(ax) : "D"(std::uint32_t{2}) : "memory", "cc");
  return static_cast<std::uint8_t>(ax & 0xFF);
}

void print(std::string_view text) {
  for (char c : text) {
    Registers r{};
    r.eax = 0x0200;
    r.edx = static_cast<std::uint8_t>(c);
    callInterrupt(0x21, r);
  }
}

[[noreturn]] void quit(std::uint8_t code) {
  Registers r{};
  r.eax = 0x4C00u | code;
  callInterrupt(0x21, r);
  for (;;) {
  }
}

[[noreturn]] void usage() {
  print(
      "usage: RUNNER OUT.BIN [Sn] [Kn:hhhh[:rrcc:hh|:T]] [Bn|Cn|In[:rrcc:hh|:T]] [Mrrcc:hh] [Ln] "
      "[Vhh[:p[:rr]]] [N] [P2] [Ull:dddd:ii:mm:ff] [Thhhh] [Dn] [F] [Wn]... -- PROGRAM.COM "
      "[args]\r\n");
  quit(3);
}

std::uint32_t numberOrUsage(std::string_view text, std::uint32_t base) {
  std::uint32_t value = 0;
  if (!helper::parseNumber(text, base, value)) usage();
  return value;
}

struct CellTest {
  std::uint16_t place;
  std::uint16_t offset;
  std::uint8_t character;
};

// "rrcc:hh": the cell at row rr, column cc holds the character hh.
CellTest parseCellTest(std::string_view text) {
  std::uint32_t place = 0;
  std::uint32_t character = 0;
  if (text.size() != 7 || text[4] != ':' || !helper::parseNumber(text.substr(0, 4), 10, place) ||
      !helper::parseNumber(text.substr(5), 16, character)) {
    usage();
  }
  const std::uint32_t row = place / 100;
  const std::uint32_t column = place % 100;
  if (row < 1 || row > 25 || column < 1 || column > 80) usage();
  return CellTest{static_cast<std::uint16_t>(place),
                  static_cast<std::uint16_t>(((row - 1) * 80 + column - 1) * 2),
                  static_cast<std::uint8_t>(character)};
}

// "n[:hhhh][:rrcc:hh|:T]" after the action letter; the key word only for K.
Action parseAction(char kind, std::string_view text) {
  Action action{kind, 0, 0, Condition::None, 0, 0, kNever, 0};
  std::size_t colon = text.find(':');
  action.tick = numberOrUsage(text.substr(0, colon), 10);
  std::string_view rest =
      colon == std::string_view::npos ? std::string_view{} : text.substr(colon + 1);
  if (kind == 'K') {
    colon = rest.find(':');
    action.code = static_cast<std::uint16_t>(numberOrUsage(rest.substr(0, colon), 16));
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
  }
  if (rest == "T" || rest == "t") {
    action.condition = Condition::Tone;
  } else if (!rest.empty()) {
    const CellTest test = parseCellTest(rest);
    action.condition = Condition::Cell;
    action.cellOffset = test.offset;
    action.character = test.character;
  }
  return action;
}

// "ll:dddd:ii:mm:ff", all hexadecimal.
UartPreset parseUartPreset(std::string_view text) {
  std::uint32_t fields[5] = {};
  for (std::uint32_t& field : fields) {
    const std::size_t colon = text.find(':');
    field = numberOrUsage(text.substr(0, colon), 16);
    text = colon == std::string_view::npos ? std::string_view{} : text.substr(colon + 1);
  }
  return UartPreset{true,
                    static_cast<std::uint8_t>(fields[0]),
                    static_cast<std::uint16_t>(fields[1]),
                    static_cast<std::uint8_t>(fields[2]),
                    static_cast<std::uint8_t>(fields[3]),
                    static_cast<std::uint8_t>(fields[4])};
}

// "hh[:p[:rr]]": the mode in hexadecimal, the page and rows in decimal.
void parseVideoSetting(std::string_view text) {
  std::uint32_t fields[3] = {0, 0, 25};
  for (std::uint32_t& field : fields) {
    if (text.empty()) break;
    const std::size_t colon = text.find(':');
    field = numberOrUsage(text.substr(0, colon), &field == fields ? 16 : 10);
    text = colon == std::string_view::npos ? std::string_view{} : text.substr(colon + 1);
  }
  if (fields[1] > 7 || (fields[2] != 25 && fields[2] != 43 && fields[2] != 50)) usage();
  setsVideoMode = true;
  videoModeToSet = static_cast<std::uint8_t>(fields[0]);
  pageToShow = static_cast<std::uint8_t>(fields[1]);
  rowsToSet = static_cast<std::uint8_t>(fields[2]);
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

void copyName(std::string_view from, char (&to)[80]) {
  if (from.size() >= sizeof to) usage();
  for (std::size_t i = 0; i < from.size(); ++i) to[i] = from[i];
  to[from.size()] = '\0';
}

void parseArguments() {
  const std::string_view tail = helper::commandTail();
  std::size_t at = 0;
  auto nextWord = [&]() -> std::string_view {
    while (at < tail.size() && tail[at] == ' ') ++at;
    const std::size_t from = at;
    while (at < tail.size() && tail[at] != ' ' && tail[at] != '\r') ++at;
    return tail.substr(from, at - from);
  };
  const std::string_view out = nextWord();
  if (out.empty()) usage();
  copyName(out, outputName);
  for (;;) {
    const std::string_view word = nextWord();
    if (word.empty()) usage();
    if (word == "--") break;
    const char letter = upper(word[0]);
    const std::string_view rest = word.substr(1);
    if (letter == 'S' && snapshotCount < kMaxSnapshots) {
      snapshots[snapshotCount++].tick = numberOrUsage(rest, 10);
    } else if ((letter == 'K' || letter == 'B' || letter == 'C' || letter == 'I') &&
               actionCount < kMaxActions) {
      actions[actionCount++] = parseAction(letter, rest);
    } else if (letter == 'M' && markCount < kMaxMarks) {
      const CellTest test = parseCellTest(rest);
      marks[markCount++] = Mark{test.place, test.offset, test.character, kNever};
    } else if (letter == 'W') {
      uartTick = numberOrUsage(rest, 10);
    } else if (letter == 'L') {
      memoryForChild = numberOrUsage(rest, 10);
    } else if (letter == 'V') {
      parseVideoSetting(rest);
    } else if (letter == 'N' && rest.empty()) {
      clearsEnhancedKeyboard = true;
    } else if (letter == 'P' && rest == "2") {
      watchedPort = 2;
    } else if (letter == 'T' && typeAheadCount < kMaxTypeAhead) {
      typeAhead[typeAheadCount++] = static_cast<std::uint16_t>(numberOrUsage(rest, 16));
    } else if (letter == 'D') {
      startDelay = numberOrUsage(rest, 10);
    } else if (letter == 'F' && rest.empty()) {
      fillsMemory = true;
    } else if (letter == 'U') {
      uartPreset = parseUartPreset(rest);
    } else {
      usage();
    }
  }
  const std::string_view child = nextWord();
  if (child.empty()) usage();
  copyName(child, childName);
  // The rest of the line goes to the child as its tail, with its blank.
  const std::string_view rest = tail.substr(at);
  childTail[0] = static_cast<std::uint8_t>(rest.size());
  for (std::size_t i = 0; i < rest.size(); ++i)
    childTail[1 + i] = static_cast<std::uint8_t>(rest[i]);
  childTail[1 + rest.size()] = '\r';
}

struct File {
  std::uint16_t handle;
};

File create(const char* name) {
  Registers r{};
  r.eax = 0x3C00;
  r.ecx = 0;
  r.edx = nearAddress(name);
  callInterrupt(0x21, r);
  if (r.flags & kCarryFlag) {
    print("RUNNER: cannot create the output file\r\n");
    quit(3);
  }
  return File{static_cast<std::uint16_t>(r.eax)};
}

void put(File f, const void* bytes, std::size_t count) {
  Registers r{};
  r.eax = 0x4000;
  r.ebx = f.handle;
  r.ecx = static_cast<std::uint32_t>(count);
  r.edx = nearAddress(bytes);
  callInterrupt(0x21, r);
}

void putByte(File f, std::uint8_t b) {
  put(f, &b, 1);
}

void putLong(File f, std::uint32_t v) {
  put(f, &v, 4);
}

void close(File f) {
  Registers r{};
  r.eax = 0x3E00;
  r.ebx = f.handle;
  callInterrupt(0x21, r);
}

void putSnapshot(File out, std::uint8_t kind, const Snapshot& s) {
  putByte(out, kind);
  putLong(out, s.tick);
  putByte(out, s.mode);
  putByte(out, s.row);
  putByte(out, s.column);
  put(out, &s.shape, 2);
  putByte(out, s.lastRow);
  putByte(out, s.page);
  put(out, s.bytes, kScreenBytes);
}

// DOS exec parameter block (function 4Bh, AL = 0).
struct [[gnu::packed]] ExecBlock {
  std::uint16_t environment;
  FarPointer tail;
  FarPointer fcb1;
  FarPointer fcb2;
};

ExecBlock execBlock;

std::uint16_t largestFreeBlock() {
  Registers r{};
  r.eax = 0x4800;
  r.ebx = 0xFFFF;
  callInterrupt(0x21, r);
  return static_cast<std::uint16_t>(r.ebx);
}

// Takes memory away, so that the largest free block is the paragraphs
// asked for: a block of ours below it holds the rest until we end.
void leaveMemory(std::uint32_t paragraphs) {
  const std::uint16_t largest = largestFreeBlock();
  if (paragraphs + 1 >= largest) return;
  Registers r{};
  r.eax = 0x4800;
  r.ebx = largest - paragraphs - 1;
  callInterrupt(0x21, r);
}

// The largest free block, filled with kFill and given back: the child is
// loaded into it.
void fillFreeMemory() {
  Registers r{};
  r.eax = 0x4800;
  r.ebx = largestFreeBlock();
  const auto paragraphs = static_cast<std::uint16_t>(r.ebx);
  callInterrupt(0x21, r);
  if (r.flags & kCarryFlag) return;
  const auto first = static_cast<std::uint16_t>(r.eax);
  for (std::uint16_t p = 0; p < paragraphs; ++p) {
    for (std::uint16_t i = 0; i < 16; ++i)
      pokeByte(static_cast<std::uint16_t>(first + p), i, kFill);
  }
  Registers release{};
  release.eax = 0x4900;
  release.es = first;
  callInterrupt(0x21, release);
}

// Scanning down from the top of the child's segment, the first run of 16
// bytes that still hold kFill: the stack never went below its top.
std::uint16_t deepestStack(std::uint16_t segment, std::uint16_t top) {
  const std::uint32_t paragraphs = static_cast<std::uint16_t>(top - segment);
  std::uint32_t at = paragraphs >= 0x1000 ? 0x10000 : paragraphs * 16;
  std::uint32_t run = 0;
  while (at > 0) {
    --at;
    run = peekByte(segment, static_cast<std::uint16_t>(at)) == kFill ? run + 1 : 0;
    if (run == 16) return static_cast<std::uint16_t>(at + 16);
  }
  return 0;
}

void videoService(std::uint32_t ax, std::uint32_t bx = 0) {
  Registers r{};
  r.eax = ax;
  r.ebx = bx;
  callInterrupt(0x10, r);
}

void setVideo() {
  if (rowsToSet == 43) videoService(0x1201, 0x30);  // 350 scan lines at the next mode set
  videoService(videoModeToSet);
  if (rowsToSet != 25) videoService(0x1112);
  if (pageToShow != 0) videoService(0x0500u | pageToShow);
}

void waitTicks(std::uint32_t count) {
  std::uint32_t seen = peekLong(bda::kSegment, bda::kTickCount);
  while (count > 0) {
    asm volatile("sti\n\thlt" : : : "memory");
    const std::uint32_t now = peekLong(bda::kSegment, bda::kTickCount);
    if (now != seen) {
      seen = now;
      --count;
    }
  }
}

void prepareMachine() {
  if (setsVideoMode) setVideo();
  if (clearsEnhancedKeyboard) {
    pokeByte(bda::kSegment, bda::kKeyboardFlags3,
             peekByte(bda::kSegment, bda::kKeyboardFlags3) & ~bda::kEnhancedKeyboardBit);
  }
  if (uartPreset.given) programUart(watchedPortBase(), uartPreset);
  if (memoryForChild != 0) leaveMemory(memoryForChild);
}

bool conditionHolds(const Action& action, bool speakerOn) {
  switch (action.condition) {
    case Condition::None:
      return true;
    case Condition::Cell:
      return peekByte(videoSegment(), pageStart() + action.cellOffset) == action.character;
    case Condition::Tone:
      return speakerOn;
  }
  return false;
}

void perform(Action& action, std::uint32_t now) {
  switch (action.kind) {
    case 'K':
      pushKey(action.code);
      break;
    case 'B':
      asm volatile("int $0x1B" : : : "memory");
      break;
    case 'C':
      asm volatile("int $0x23" : : : "memory");
      break;
    case 'I':
      action.result = raiseCriticalError();
      break;
    default:
      break;
  }
  action.doneTick = now;
}

}  // namespace

extern "C" void runnerTick() {
  const std::uint32_t now = ticks + 1;
  ticks = now;
  const std::uint8_t speakerOn = (inByte(0x61) & 0x03) == 0x03 ? 1 : 0;
  const std::uint16_t shown = pageStart();
  if (speakerOn != speakerWasOn && speakerChangeCount < kMaxSpeakerChanges) {
    speakerChanges[speakerChangeCount++] = SpeakerChange{now, speakerOn};
  }
  speakerWasOn = speakerOn;
  if (speakerOn) sampleToneCounter();
  for (std::size_t i = 0; i < markCount; ++i) {
    if (marks[i].tick == kNever &&
        peekByte(videoSegment(), shown + marks[i].cellOffset) == marks[i].character) {
      marks[i].tick = now;
    }
  }
  for (std::size_t i = 0; i < snapshotCount; ++i) {
    if (!snapshots[i].taken && snapshots[i].tick <= now) takeSnapshot(snapshots[i]);
  }
  if (!uartTaken && uartTick <= now) {
    uartDuring = readUart(watchedPortBase());
    uartTaken = true;
  }
  for (std::size_t i = 0; i < actionCount; ++i) {
    Action& action = actions[i];
    if (action.doneTick == kNever && action.tick <= now && conditionHolds(action, speakerOn != 0)) {
      perform(action, now);
    }
  }
}

extern "C" int main() {
  parseArguments();
  // Keep our 64 KB; the rest of memory is for the child.
  Registers shrink{};
  shrink.eax = 0x4A00;
  shrink.ebx = 0x1000;
  callInterrupt(0x21, shrink);
  prepareMachine();
  const std::uint16_t largestFree = largestFreeBlock();
  waitTicks(startDelay);

  const FarPointer previous = getVector(0x1C);
  runnerPreviousTick.offset = previous.offset;
  runnerPreviousTick.segment = previous.segment;
  setVector(0x1C, ownRoutine(runnerTickStub));
  const FarPointer previousDos = getVector(0x21);
  runnerPreviousDos.offset = previousDos.offset;
  runnerPreviousDos.segment = previousDos.segment;
  runnerChildSegment = 0;
  setVector(0x21, ownRoutine(runnerDosHook));

  execBlock.environment = 0;
  execBlock.tail = FarPointer{nearAddress(childTail), ownSegment()};
  execBlock.fcb1 = FarPointer{0x5C, ownSegment()};
  execBlock.fcb2 = FarPointer{0x6C, ownSegment()};
  const std::uint16_t com = watchedPortBase();
  const UartState uartBefore = readUart(com);
  const MachineState before = readMachineState();
  const VideoState videoBefore = readVideoState();
  for (std::size_t i = 0; i < typeAheadCount; ++i) pushKey(typeAhead[i]);
  if (fillsMemory) fillFreeMemory();
  Registers exec{};
  exec.eax = 0x4B00;
  exec.edx = nearAddress(childName);
  exec.ebx = nearAddress(&execBlock);
  callInterrupt(0x21, exec);
  const std::uint32_t endTick = ticks;
  setVector(0x21, previousDos);
  const std::uint16_t childSegment = runnerChildSegment;
  const std::uint16_t childTop = childSegment == 0 ? 0 : peekWord(childSegment, 2);
  const MachineState after = readMachineState();
  const VideoState videoAfter = readVideoState();
  const UartState uartAfter = readUart(com);
  const std::uint16_t keyHead = peekWord(bda::kSegment, bda::kKeyboardHead);
  const std::uint16_t keyTail = peekWord(bda::kSegment, bda::kKeyboardTail);
  const std::uint16_t keyBufferBytes = static_cast<std::uint16_t>(
      peekWord(bda::kSegment, bda::kKeyboardEnd) - peekWord(bda::kSegment, bda::kKeyboardStart));
  const auto keysLeft =
      static_cast<std::uint8_t>(((keyTail + keyBufferBytes - keyHead) % keyBufferBytes) / 2);
  setVector(0x1C, previous);
  last.tick = endTick;
  takeSnapshot(last);

  const File out = create(outputName);
  if (exec.flags & kCarryFlag) {
    putByte(out, 'F');
    putByte(out, static_cast<std::uint8_t>(exec.eax));
    close(out);
    quit(3);
  }
  Registers status{};
  status.eax = 0x4D00;
  callInterrupt(0x21, status);
  for (std::size_t i = 0; i < snapshotCount; ++i) {
    if (snapshots[i].taken) putSnapshot(out, 'S', snapshots[i]);
  }
  putSnapshot(out, 'E', last);
  for (std::size_t i = 0; i < markCount; ++i) {
    putByte(out, 'M');
    put(out, &marks[i].place, 2);
    putByte(out, marks[i].character);
    putLong(out, marks[i].tick);
  }
  for (std::size_t i = 0; i < actionCount; ++i) {
    putByte(out, 'A');
    putByte(out, static_cast<std::uint8_t>(actions[i].kind));
    putLong(out, actions[i].doneTick);
    putByte(out, actions[i].result);
  }
  putByte(out, 'V');
  put(out, before.vectors, sizeof before.vectors);
  put(out, after.vectors, sizeof after.vectors);
  putByte(out, before.picMask);
  putByte(out, after.picMask);
  putByte(out, uartAfter.ier);
  putByte(out, uartAfter.mcr);
  putByte(out, keysLeft);
  putByte(out, uartAfter.lcr);
  const std::uint16_t divisorAfter =
      com == 0 ? 0
               : static_cast<std::uint16_t>(uartAfter.divisorLow | (uartAfter.divisorHigh << 8));
  put(out, &divisorAfter, 2);
  putByte(out, 'U');
  put(out, &uartBefore, sizeof uartBefore);
  put(out, &uartAfter, sizeof uartAfter);
  putByte(out, 'Y');
  put(out, &videoBefore, sizeof videoBefore);
  put(out, &videoAfter, sizeof videoAfter);
  if (uartTaken) {
    putByte(out, 'W');
    putLong(out, uartTick);
    put(out, &uartDuring, sizeof uartDuring);
  }
  if (fillsMemory && childSegment != 0) {
    putByte(out, 'Z');
    const std::uint16_t deepest = deepestStack(childSegment, childTop);
    put(out, &deepest, 2);
  }
  putByte(out, 'P');
  put(out, &childSegment, 2);
  put(out, &childTop, 2);
  put(out, &largestFree, 2);
  putByte(out, 'T');
  put(out, &highestToneCount, 2);
  putByte(out, static_cast<std::uint8_t>(speakerChangeCount));
  for (std::size_t i = 0; i < speakerChangeCount; ++i) {
    putLong(out, speakerChanges[i].tick);
    putByte(out, speakerChanges[i].on);
  }
  putByte(out, 'X');
  putLong(out, endTick);
  putByte(out, static_cast<std::uint8_t>(status.eax & 0xFF));
  putByte(out, static_cast<std::uint8_t>((status.eax >> 8) & 0xFF));
  close(out);
  return 0;
}
