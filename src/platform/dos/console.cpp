// The console through the BIOS video services: characters written with
// their attribute at the cursor (INT 10h 09h), the cursor placed and read
// (02h, 03h), hidden and shown (01h), the cell at the cursor read (08h), and
// the screen scrolled and cleared (06h).
//
// The run's full screen needs 80-column text. Started in another mode (40
// columns, graphics), the program switches to 80 x 25 text (mode 7 on a
// monochrome adapter, 3 on any other) when it first clears the screen, and
// gives the mode it found back when it clears the screen at the end. A
// fault report after the switch stays on the 80-column screen, readable.
// Colours adopted in a graphics mode that would hide the text (the BIOS
// reads back attribute 0 there) become light grey on black.

#include "platform/console.h"

#include <cstdint>
#include <string_view>

#include "platform/dos/bios.h"
#include "platform/video.h"

namespace ringsift::platform::console {

namespace {

using ringsift::platform::dos::callInterrupt;
using ringsift::platform::dos::kBiosDataSegment;
using ringsift::platform::dos::peekByte;
using ringsift::platform::dos::peekWord;
using ringsift::platform::dos::Registers;

constexpr std::uint16_t kColumnsOffset = 0x4A;
constexpr std::uint16_t kLastRowOffset = 0x84;  // EGA and later; 0 before
constexpr std::uint16_t kActivePageOffset = 0x62;
constexpr std::uint16_t kHiddenCursorShape = 0x2000;
constexpr std::uint16_t kEquipmentOffset = 0x10;
constexpr std::uint16_t kMonochromeEquipment = 0x30;  // bits 4-5: 80 x 25 monochrome
constexpr std::uint8_t kModeNumberBits = 0x7F;        // bit 7: "memory not cleared"
constexpr std::uint8_t kColourText = 3;
constexpr std::uint8_t kMonochromeText = 7;

std::uint8_t consoleAttribute = 0x07;
bool cursorHidden = false;
std::uint16_t visibleCursorShape = 0;

struct ScreenMode {
  bool taken = false;     // the run has cleared the screen for its own
  bool switched = false;  // ... and changed the mode to do so
  std::uint8_t found = 0;
};
ScreenMode screenMode;

struct Geometry {
  int rows;
  int columns;
};

Geometry geometry() {
  int columns = peekWord(kBiosDataSegment, kColumnsOffset);
  if (columns <= 0 || columns > 255) columns = 80;
  const int lastRow = peekByte(kBiosDataSegment, kLastRowOffset);
  return Geometry{lastRow == 0 ? 25 : lastRow + 1, columns};
}

std::uint32_t activePage() {
  return static_cast<std::uint32_t>(peekByte(kBiosDataSegment, kActivePageOffset)) << 8;
}

void placeCursor(int row, int column) {
  Registers r{};
  r.eax = 0x0200;
  r.ebx = activePage();
  r.edx = (static_cast<std::uint32_t>(row - 1) << 8) | static_cast<std::uint32_t>(column - 1);
  callInterrupt(0x10, r);
}

// Scrolls the whole screen up by `lines` rows (0: blanks it all), filling
// with blanks in the given attribute.
void scrollUp(std::uint8_t lines, std::uint8_t fill) {
  const Geometry g = geometry();
  Registers r{};
  r.eax = 0x0600u | lines;
  r.ebx = static_cast<std::uint32_t>(fill) << 8;
  r.ecx = 0;
  r.edx = (static_cast<std::uint32_t>(g.rows - 1) << 8) | static_cast<std::uint32_t>(g.columns - 1);
  callInterrupt(0x10, r);
}

void writeCell(std::uint8_t character) {
  Registers r{};
  r.eax = 0x0900u | character;
  r.ebx = activePage() | consoleAttribute;
  r.ecx = 1;
  callInterrupt(0x10, r);
}

void setMode(std::uint8_t mode) {
  Registers r{};
  r.eax = mode;
  callInterrupt(0x10, r);
  cursorHidden = false;  // each mode starts with its own visible cursor
}

bool isEightyColumnText(video::Mode mode) {
  const std::uint8_t number = mode.number & kModeNumberBits;
  return mode.columns == 80 && (number == 2 || number == kColourText || number == kMonochromeText);
}

void takeScreen() {
  screenMode.taken = true;
  const video::Mode mode = video::currentMode();
  if (isEightyColumnText(mode)) return;
  const bool monochrome =
      (peekWord(kBiosDataSegment, kEquipmentOffset) & kMonochromeEquipment) == kMonochromeEquipment;
  screenMode.switched = true;
  screenMode.found = mode.number & kModeNumberBits;
  setMode(monochrome ? kMonochromeText : kColourText);
  // A graphics mode has no attributes to adopt (the BIOS reads back 0):
  // text that would be the colour of its background is shown light grey.
  if ((consoleAttribute & 0x0F) == ((consoleAttribute >> 4) & 0x07)) consoleAttribute = 0x07;
}

void giveBackMode() {
  if (!screenMode.switched) return;
  screenMode.switched = false;
  setMode(screenMode.found);
}

}  // namespace

void write(std::string_view text) {
  for (char c : text) {
    writeCell(static_cast<std::uint8_t>(c));
    const Position at = cursor();
    if (at.column < geometry().columns) {
      placeCursor(at.row, at.column + 1);
    } else {
      newLine();
    }
  }
}

void newLine() {
  const Position at = cursor();
  const Geometry g = geometry();
  if (at.row >= g.rows) {
    scrollUp(1, consoleAttribute);
    placeCursor(g.rows, 1);
  } else {
    placeCursor(at.row + 1, 1);
  }
}

void clearScreen() {
  if (!screenMode.taken) {
    takeScreen();
  } else {
    giveBackMode();
  }
  scrollUp(0, consoleAttribute);
  placeCursor(1, 1);
}

void setCursor(Position where) {
  const Geometry g = geometry();
  if (where.row < 1 || where.row > g.rows || where.column < 1 || where.column > g.columns) return;
  placeCursor(where.row, where.column);
}

Position cursor() {
  Registers r{};
  r.eax = 0x0300;
  r.ebx = activePage();
  callInterrupt(0x10, r);
  return Position{static_cast<int>((r.edx >> 8) & 0xFF) + 1, static_cast<int>(r.edx & 0xFF) + 1};
}

void setCursorVisible(bool visible) {
  if (visible == !cursorHidden) return;
  Registers r{};
  if (!visible) {
    Registers shape{};
    shape.eax = 0x0300;
    shape.ebx = activePage();
    callInterrupt(0x10, shape);
    visibleCursorShape = static_cast<std::uint16_t>(shape.ecx);
    r.ecx = kHiddenCursorShape;
  } else {
    r.ecx = visibleCursorShape;
  }
  r.eax = 0x0100;
  callInterrupt(0x10, r);
  cursorHidden = !visible;
}

void setAttribute(std::uint8_t attribute) {
  consoleAttribute = attribute;
}

std::uint8_t attribute() {
  return consoleAttribute;
}

Cell readCellAtCursor() {
  Registers r{};
  r.eax = 0x0800;
  r.ebx = activePage();
  callInterrupt(0x10, r);
  return Cell{static_cast<std::uint8_t>(r.eax & 0xFF),
              static_cast<std::uint8_t>((r.eax >> 8) & 0xFF)};
}

}  // namespace ringsift::platform::console
