// The console through the BIOS video services: characters written with
// their attribute at the cursor (INT 10h 09h), the cursor placed and read
// (02h, 03h), hidden and shown (01h), the cell at the cursor read (08h), and
// the screen scrolled and cleared (06h).
//
// Everything goes to the page shown (BH = the active page; video memory
// from the page's start, video.cpp), so that no page needs to change.
//
// The run's full screen needs 80 x 25 text. Started in another mode (40
// columns, graphics, 43 or 50 rows), the program switches to 80 x 25 text
// (mode 7 on a monochrome adapter, 3 on any other) when it first clears the
// screen, and gives the mode, the rows and the page it found back when it
// clears the screen at the end, or before a fault report, which is then
// written on the screen given back. Colours adopted in a graphics mode that
// would hide the text (the BIOS reads back attribute 0 there) become light
// grey on black.

#include "platform/console.h"

#include <cstdint>
#include <string_view>

#include "platform/dos/bios.h"
#include "platform/dos/data_areas.h"
#include "platform/video.h"

namespace ringsift::platform::console {

namespace {

using ringsift::platform::dos::callInterrupt;
using ringsift::platform::dos::peekByte;
using ringsift::platform::dos::peekWord;
using ringsift::platform::dos::Registers;
namespace bda = ringsift::platform::dos::bda;

constexpr std::uint16_t kHiddenCursorShape = 0x2000;
constexpr std::uint16_t kMonochromeEquipment = 0x30;  // bits 4-5: 80 x 25 monochrome
constexpr std::uint8_t kModeNumberBits = 0x7F;        // bit 7: "memory not cleared"
constexpr std::uint8_t kColourText = 3;
constexpr std::uint8_t kMonochromeText = 7;

std::uint8_t consoleAttribute = 0x07;
bool cursorHidden = false;
std::uint16_t visibleCursorShape = 0;

// The screen as found, kept from the first clear of the screen on.
struct FoundScreen {
  bool taken = false;    // the run has cleared the screen for its own
  bool changed = false;  // ... and changed the mode to do so
  std::uint8_t mode = 0;
  std::uint8_t characterHeight = 0;  // scan lines; 0 before the EGA
  std::uint8_t page = 0;
};
FoundScreen foundScreen;

struct Geometry {
  int rows;
  int columns;
};

Geometry geometry() {
  int columns = peekWord(bda::kSegment, bda::kVideoColumns);
  if (columns <= 0 || columns > 255) columns = 80;
  const int lastRow = peekByte(bda::kSegment, bda::kVideoLastRow);
  return Geometry{lastRow == 0 ? 25 : lastRow + 1, columns};
}

std::uint8_t characterHeight() {
  return peekByte(bda::kSegment, bda::kCharacterHeight);
}

std::uint8_t shownPage() {
  return peekByte(bda::kSegment, bda::kActivePage);
}

// BH for the services that take a page.
std::uint32_t activePage() {
  return static_cast<std::uint32_t>(shownPage()) << 8;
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

void videoService(std::uint32_t ax, std::uint32_t bx = 0) {
  Registers r{};
  r.eax = ax;
  r.ebx = bx;
  callInterrupt(0x10, r);
}

void setMode(std::uint8_t mode) {
  videoService(mode);
  cursorHidden = false;  // each mode starts with its own visible cursor
}

// Loads the BIOS font of the height into the text mode set, which gives
// the rows that go with it (8 scan lines: 43 rows on 350 lines, 50 on 400).
void loadFont(std::uint8_t height) {
  std::uint32_t function = 0;
  if (height == 8) function = 0x1112;
  if (height == 14) function = 0x1111;
  if (height == 16) function = 0x1114;
  if (function != 0) videoService(function);
}

bool isEightyByTwentyFiveText(video::Mode mode) {
  const std::uint8_t number = mode.number & kModeNumberBits;
  return mode.columns == 80 && geometry().rows == 25 &&
         (number == 2 || number == kColourText || number == kMonochromeText);
}

void takeScreen() {
  foundScreen.taken = true;
  const video::Mode mode = video::currentMode();
  if (isEightyByTwentyFiveText(mode)) return;
  const bool monochrome =
      (peekWord(bda::kSegment, bda::kEquipment) & kMonochromeEquipment) == kMonochromeEquipment;
  foundScreen.changed = true;
  foundScreen.mode = mode.number & kModeNumberBits;
  foundScreen.characterHeight = characterHeight();
  foundScreen.page = shownPage();
  setMode(monochrome ? kMonochromeText : kColourText);
  // A graphics mode has no attributes to adopt (the BIOS reads back 0):
  // text that would be the colour of its background is shown light grey.
  if ((consoleAttribute & 0x0F) == ((consoleAttribute >> 4) & 0x07)) consoleAttribute = 0x07;
}

}  // namespace

// The mode set gives a mode's usual font; a text mode found with another
// (43 or 50 rows) gets that one back. The mode set clears the screen and
// puts the cursor at the top.
void giveScreenBack() {
  if (!foundScreen.changed) return;
  foundScreen.changed = false;
  setMode(foundScreen.mode);
  if (characterHeight() != foundScreen.characterHeight) loadFont(foundScreen.characterHeight);
  if (foundScreen.page != 0) videoService(0x0500u | foundScreen.page);
}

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
  if (!foundScreen.taken) {
    takeScreen();
  } else {
    giveScreenBack();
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
