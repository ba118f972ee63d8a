// The status screen on a terminal. A CellScreen holds the 80 x 25 cells as
// video memory would; drawScreen() sends the cells that differ from what
// the terminal shows, with terminfo's strings, in one write. Only our own
// 80 x 25 cells are ever looked at, so a terminal of 300 x 100 costs what
// one of 80 x 25 does; a smaller one shows the top left part (a 24-row
// terminal loses the frame's bottom line). Attribute 07h is drawn in the
// terminal's own colours, every other one in the 16 + 8 colours of the
// adapter as far as the terminal has them.
//
// The picture never holds up the watch: while the terminal has not taken
// the last frame, no new one is made, and once it has, the next frame
// brings it to the current picture in one step. A resize, a SIGCONT and
// the start draw the whole screen afresh.
//
// When standard output is not a terminal, the cells are kept (the fault
// report is read from them) and nothing is drawn.
#include "platform/posix/terminal/painter.h"

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "exit/fault_report.h"
#include "platform/common/cell_screen.h"
#include "platform/posix/system/channel.h"
#include "platform/posix/system/clock.h"
#include "platform/posix/system/ending.h"
#include "platform/posix/system/standard_streams.h"
#include "platform/posix/terminal/line_printer.h"
#include "platform/posix/terminal/terminal.h"
#include "platform/posix/terminal/terminfo.h"
#include "platform/posix/text/cp437.h"

namespace ringsift::platform::posix {

namespace {

constexpr int kRows = CellScreen::kRows;
constexpr int kColumns = CellScreen::kColumns;
// A terminal this size or larger takes the screen; with 24 rows the
// frame's bottom line is cut off, as after a resize.
constexpr int kFewestRows = kRows - 1;
constexpr std::uint8_t kDefaultAttribute = 0x07;
constexpr std::uint8_t kBlank = ' ';

// The adapter's colour order is blue-green-red, the terminal's red-green-blue.
constexpr std::array<int, 8> kTerminalColour{0, 4, 2, 6, 1, 5, 3, 7};

struct Place {
  int row;  // from 0
  int column;
  bool operator==(const Place&) const = default;
};

struct Painter {
  bool active = false;  // the line printer has given way
  bool shown = false;   // ... and the cells are drawn on a terminal
  bool ended = false;
  bool dirty = true;
  CellScreen cells;
  TerminalAbilities can;
  TerminalSize size{kRows, kColumns};

  // What the terminal shows once it has taken what it was sent.
  std::array<std::uint8_t, CellScreen::kBytes> drawn{};
  bool drawnKnown = false;
  std::optional<Place> at;           // its cursor
  std::optional<std::uint8_t> look;  // the attribute in effect
  std::optional<bool> cursorShown;

  std::string frame;
};

Painter painter;

[[noreturn]] void refuseScreen(std::string why) {
  explainAtEnd("ringsift: " + std::move(why));
  raiseFault(Fault::ScreenUnavailable, FaultSite::PlatformConsole);
}

std::string sizeText(int columns, int rows) {
  return std::to_string(columns) + " x " + std::to_string(rows);
}

// An unknown size (0 x 0, as on a serial console) is taken as large enough.
TerminalSize currentSize() {
  const TerminalSize size = terminalSize();
  if (size.rows == 0 || size.columns == 0) return {kRows, kColumns};
  return size;
}

void checkTerminal() {
  const char* type = std::getenv("TERM");
  if (type == nullptr || *type == '\0') {
    refuseScreen(
        "TERM is not set, so the terminal's type is unknown; set it (e.g. TERM=xterm), or "
        "redirect standard output to watch without a screen");
  }
  AbilitiesOrWhy loaded = loadTerminalAbilities(type, STDOUT_FILENO);
  if (!loaded.abilities) refuseScreen(loaded.why + "; the status screen cannot be drawn on it");
  painter.can = std::move(*loaded.abilities);
  const TerminalSize size = currentSize();
  if (size.columns < kColumns || size.rows < kFewestRows) {
    refuseScreen("the terminal has " + sizeText(size.columns, size.rows) +
                 " cells; the status screen needs " + sizeText(kColumns, kFewestRows));
  }
  painter.size = size;
}

int visibleRows() {
  return painter.size.rows < kRows ? painter.size.rows : kRows;
}

int visibleColumns() {
  return painter.size.columns < kColumns ? painter.size.columns : kColumns;
}

std::string lookOf(std::uint8_t attribute) {
  const TerminalAbilities& can = painter.can;
  std::string out = can.plain;
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  const bool bright = (foreground & 8) != 0;
  if ((attribute & 0x7F) != kDefaultAttribute) {
    if (can.colours >= 8) {
      const bool many = can.colours >= 16;
      if (bright && !many) out += can.bold;
      out += can.foreground(kTerminalColour[static_cast<std::size_t>(foreground & 7)] +
                            (bright && many ? 8 : 0));
      out += can.background(kTerminalColour[static_cast<std::size_t>(background)]);
    } else {
      if (bright) out += can.bold;
      if (background != 0) out += can.reverse;
    }
  }
  if ((attribute & 0x80) != 0) out += can.blink;
  return out;
}

// The cells from `from` up to `to` on one row as they are drawn, when
// writing them again is how to move over them: all in the look in effect,
// one byte each, and fewer bytes than `limit`.
std::optional<std::string> redrawnBetween(Place from, Place to, std::size_t limit) {
  if (to.column - from.column >= static_cast<int>(limit)) return std::nullopt;
  std::string out;
  for (int column = from.column; column < to.column; ++column) {
    const std::size_t at = static_cast<std::size_t>(from.row * kColumns + column) * 2;
    if (painter.drawn[at] >= 0x80 || painter.drawn[at] < 0x20 ||
        painter.look != painter.drawn[at + 1]) {
      return std::nullopt;
    }
    out += static_cast<char>(painter.drawn[at]);
  }
  return out;
}

// The cheapest way there: back over a few columns, over a few cells by
// writing them again, or straight there (a countdown's last digits cost a
// few bytes a tick, not an address each).
void moveTo(Place place) {
  if (painter.at == place) return;
  std::string move = painter.can.moveTo(place.row, place.column);
  if (painter.at && painter.at->row == place.row) {
    const int back = painter.at->column - place.column;
    if (back > 0 && !painter.can.left.empty() &&
        static_cast<std::size_t>(back) * painter.can.left.size() < move.size()) {
      move.clear();
      for (int i = 0; i < back; ++i) move += painter.can.left;
    } else if (back < 0) {
      if (auto over = redrawnBetween(*painter.at, place, move.size())) move = std::move(*over);
    }
  }
  painter.frame += move;
  painter.at = place;
}

void setLook(std::uint8_t attribute) {
  if (painter.look == attribute) return;
  painter.frame += lookOf(attribute);
  painter.look = attribute;
}

void setCursorShown(bool shown) {
  if (painter.cursorShown == shown) return;
  painter.frame += shown ? painter.can.showCursor : painter.can.hideCursor;
  painter.cursorShown = shown;
}

// Writing the terminal's very last cell scrolls a terminal that moves the
// cursor on at once; such a cell is left as it is.
bool scrollsIfWritten(Place place) {
  return painter.can.autoMargins && !painter.can.eatsNewline &&
         place.row == painter.size.rows - 1 && place.column == painter.size.columns - 1;
}

// A fresh start: the terminal cleared, so only cells other than blanks in
// the terminal's own colours need sending.
void clearTerminal() {
  if (painter.can.clear.empty()) {
    painter.drawn.fill(0xFF);  // no cell matches: every one is sent
  } else {
    setLook(kDefaultAttribute);
    painter.frame += painter.can.clear;
    painter.at = Place{0, 0};
    for (std::size_t at = 0; at < painter.drawn.size(); at += 2) {
      painter.drawn[at] = kBlank;
      painter.drawn[at + 1] = kDefaultAttribute;
    }
  }
  painter.drawnKnown = true;
}

void addCells() {
  const auto& bytes = painter.cells.bytes();
  for (int row = 0; row < visibleRows(); ++row) {
    for (int column = 0; column < visibleColumns(); ++column) {
      const std::size_t at = static_cast<std::size_t>(row * kColumns + column) * 2;
      if (bytes[at] == painter.drawn[at] && bytes[at + 1] == painter.drawn[at + 1]) continue;
      const Place place{row, column};
      if (scrollsIfWritten(place)) continue;
      moveTo(place);
      setLook(bytes[at + 1]);
      appendUtf8(painter.frame, bytes[at]);
      painter.drawn[at] = bytes[at];
      painter.drawn[at + 1] = bytes[at + 1];
      if (column + 1 < painter.size.columns) {
        painter.at = Place{row, column + 1};
      } else {
        painter.at.reset();  // at the margin: where it goes depends on the terminal
      }
    }
  }
}

void addCursor() {
  if (!painter.cells.cursorVisible()) {
    setCursorShown(false);
    return;
  }
  const console::Position cursor = painter.cells.cursor();
  const int row = cursor.row - 1 < visibleRows() - 1 ? cursor.row - 1 : visibleRows() - 1;
  const int column =
      cursor.column - 1 < visibleColumns() - 1 ? cursor.column - 1 : visibleColumns() - 1;
  moveTo({row, column});
  setCursorShown(true);
}

// The bytes that bring the terminal to the current picture.
void addFrame() {
  // A cursor that is on its way out goes before the cells are drawn.
  if (!painter.cells.cursorVisible()) setCursorShown(false);
  if (!painter.drawnKnown) clearTerminal();
  addCells();
  addCursor();
}

void send() {
  if (!painter.frame.empty()) sendToTerminal(painter.frame);
  painter.frame.clear();
}

// The terminal may show anything now (after a resize, a stop, a start):
// everything is sent again.
void forgetTerminal() {
  painter.drawnKnown = false;
  painter.at.reset();
  painter.look.reset();
  painter.cursorShown.reset();
  painter.dirty = true;
}

void enterTerminal() {
  painter.frame += painter.can.enterScreen;
  forgetTerminal();
}

// The terminal as the user had it: plain colours, a cursor, the normal
// screen; without an alternate screen the cursor goes below the picture.
void addLeaving() {
  setLook(kDefaultAttribute);
  setCursorShown(true);
  if (!painter.can.leaveScreen.empty()) {
    painter.frame += painter.can.leaveScreen;
  } else {
    moveTo({visibleRows() - 1, 0});
    painter.frame += "\r\n";
  }
}

}  // namespace

bool screenActive() {
  return painter.active;
}

void enterScreenPhase() {
  LinePrinter& printer = linePrinter();
  if (!printer.blank()) printer.endLine();
  printer.line.clear();
  printer.column = 0;
  painter.shown = screenShown();
  if (painter.shown) checkTerminal();
  painter.cells.setAttribute(printer.attribute);
  painter.active = true;
  takeTerminal();
  if (painter.shown) enterTerminal();
}

CellScreen& screenCells() {
  return painter.cells;
}

void screenChanged() {
  painter.dirty = true;
}

void drawScreen() {
  if (!painter.shown || painter.ended || !painter.dirty || terminalBusy()) return;
  painter.dirty = false;
  addFrame();
  send();
}

void followTerminalSize() {
  if (!painter.shown) return;
  painter.size = currentSize();
  forgetTerminal();
}

void screenTakenAway() {
  if (!painter.shown || painter.ended) return;
  addLeaving();
  send();
  flushTerminal(monotonicMicroseconds() + kEndingPatienceMicroseconds);
}

void screenGivenBack() {
  if (!painter.shown || painter.ended) return;
  enterTerminal();
  followTerminalSize();
}

void ringBell() {
  if (!painter.shown || terminalBusy()) return;
  sendToTerminal(painter.can.alert.empty() ? std::string("\a") : painter.can.alert);
}

std::string reportLine() {
  const console::Position at = painter.cells.cursor();
  std::string out;
  for (int column = 1; column < at.column; ++column) {
    appendUtf8(out, painter.cells.cellAt({at.row, column}).character);
  }
  return out;
}

void endScreen(ExitCode code) {
  if (!painter.active || painter.ended) return;
  const std::int64_t deadline = monotonicMicroseconds() + kEndingPatienceMicroseconds;
  const std::string report = code == kExitFailure ? reportLine() : std::string();
  const int reportRow = painter.cells.cursor().row;
  if (!painter.shown) {
    painter.ended = true;
    if (!report.empty()) writeWaiting(errorChannel(), report + "\n", deadline);
    return;
  }
  // What is still queued goes first: it may end inside an escape sequence.
  flushTerminal(deadline);
  if (!terminalBusy()) addFrame();
  painter.ended = true;
  addLeaving();
  // The report line stays in sight: printed again on the normal screen, or
  // below the picture where the terminal cut it off.
  if (!report.empty() && (!painter.can.leaveScreen.empty() || reportRow > visibleRows())) {
    painter.frame += report + "\r\n";
  }
  send();
  flushTerminal(deadline);
}

}  // namespace ringsift::platform::posix
