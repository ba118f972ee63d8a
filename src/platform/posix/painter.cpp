// The status screen on a terminal: a CellScreen holds the 80 x 25 cells as
// video memory would; drawScreen() hands the cells that changed to curses,
// which knows the terminal from terminfo and sends only the difference.
// Attribute 07h is drawn in the terminal's own colours, every other one in
// the 16 + 8 colours of the adapter as far as the terminal has them.
#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "exit/fault.h"
#include "platform/common/cell_screen.h"
#include "platform/posix/cp437.h"
#include "platform/posix/line_printer.h"
#include "platform/posix/posix_platform.h"

namespace ringsift::platform::posix {

namespace {

constexpr int kRows = CellScreen::kRows;
constexpr int kColumns = CellScreen::kColumns;
constexpr std::uint8_t kDefaultAttribute = 0x07;

struct Painter {
  bool active = false;
  bool ended = false;
  SCREEN* screen = nullptr;
  CellScreen cells;
  std::array<std::uint8_t, CellScreen::kBytes> drawn{};
  bool redrawAll = true;
  bool dirty = true;
  bool cursorShown = true;
  bool cursorKnown = false;
  bool manyColours = false;  // 16 colours: bright ones need no bold
  bool colours = false;
  std::array<short, 16 * 8> pairs{};  // 0: not made yet
  short nextPair = 1;
};

Painter painter;

std::string sizeText(int columns, int rows) {
  return std::to_string(columns) + " x " + std::to_string(rows);
}

[[noreturn]] void refuseScreen(std::string why) {
  explainAtEnd(std::move(why));
  raiseFault(Fault::ScreenUnavailable, FaultSite::PlatformConsole);
}

// Curses draws wide characters only in a UTF-8 locale; the glyphs are sent
// as UTF-8 whatever the user's locale says about other text.
void chooseUtf8Locale() {
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "C.utf8");
}

void checkTerminal() {
  if (::isatty(STDOUT_FILENO) == 0) {
    refuseScreen("ringsift: the status screen needs a terminal; standard output is not one");
  }
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col != 0 && size.ws_row != 0 &&
      (size.ws_col < kColumns || size.ws_row < kRows)) {
    refuseScreen("ringsift: the terminal has " + sizeText(size.ws_col, size.ws_row) +
                 " cells; the status screen needs " + sizeText(kColumns, kRows));
  }
}

void startColours() {
  if (!has_colors() || start_color() == ERR) return;
  painter.colours = true;
  use_default_colors();
  painter.manyColours = COLORS >= 16;
}

// Ctrl-S and Ctrl-Q are keys like any other, not flow control of the
// terminal; curses keeps this as its program mode and restores the user's
// modes at the end.
void keepControlKeysAsKeys() {
  termios mode{};
  if (::tcgetattr(STDOUT_FILENO, &mode) != 0) return;
  mode.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
  if (::tcsetattr(STDOUT_FILENO, TCSANOW, &mode) == 0) def_prog_mode();
}

void startCurses() {
  chooseUtf8Locale();
  const char* type = std::getenv("TERM");
  painter.screen = newterm(nullptr, stdout, stdin);
  if (painter.screen == nullptr) {
    refuseScreen(std::string("ringsift: the terminal type \"") + (type != nullptr ? type : "") +
                 "\" is not known to terminfo");
  }
  painter.active = true;
  if (COLS < kColumns || LINES < kRows) {
    refuseScreen("ringsift: the terminal has " + sizeText(COLS, LINES) +
                 " cells; the status screen needs " + sizeText(kColumns, kRows));
  }
  cbreak();  // Ctrl-C stays a signal: it stops the run (status 2), it is no key
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(50);
  keepControlKeysAsKeys();
  startColours();
}

// The adapter's colour order is blue-green-red, the terminal's red-green-blue.
constexpr std::array<short, 8> kTerminalColour{COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                               COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                               COLOR_YELLOW, COLOR_WHITE};

short pairFor(int foreground, int background) {
  short& pair = painter.pairs[static_cast<std::size_t>(foreground * 8 + background)];
  if (pair != 0) return pair;
  if (painter.nextPair >= COLOR_PAIRS) return 0;  // out of pairs: default colours
  const short fg = static_cast<short>(kTerminalColour[static_cast<std::size_t>(foreground & 7)] +
                                      (painter.manyColours && (foreground & 8) != 0 ? 8 : 0));
  const short bg = kTerminalColour[static_cast<std::size_t>(background)];
  if (init_pair(painter.nextPair, fg, bg) == ERR) return 0;
  pair = painter.nextPair++;
  return pair;
}

struct Look {
  attr_t attributes;
  short pair;
};

Look lookOf(std::uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  Look look{(attribute & 0x80) != 0 ? A_BLINK : A_NORMAL, 0};
  if ((attribute & 0x7F) == kDefaultAttribute) return look;
  if (!painter.colours) {
    if ((foreground & 8) != 0) look.attributes |= A_BOLD;
    if (background != 0) look.attributes |= A_REVERSE;
    return look;
  }
  if (!painter.manyColours && (foreground & 8) != 0) look.attributes |= A_BOLD;
  look.pair = pairFor(foreground, background);
  return look;
}

void drawCell(int row, int column, std::uint8_t character, std::uint8_t attribute) {
  const Look look = lookOf(attribute);
  const std::array<wchar_t, 2> text{static_cast<wchar_t>(glyphOf(character)), L'\0'};
  cchar_t cell{};
  setcchar(&cell, text.data(), look.attributes, look.pair, nullptr);
  mvwadd_wch(stdscr, row, column, &cell);  // the bottom-right cell gives ERR but is drawn
}

void drawCursor() {
  const bool shown = painter.cells.cursorVisible();
  if (!painter.cursorKnown || shown != painter.cursorShown) {
    curs_set(shown ? 1 : 0);
    painter.cursorShown = shown;
    painter.cursorKnown = true;
  }
  // A hidden cursor need not be moved about: fewer bytes per countdown.
  leaveok(stdscr, shown ? FALSE : TRUE);
  const console::Position at = painter.cells.cursor();
  wmove(stdscr, at.row - 1, at.column - 1);
}

}  // namespace

void enterScreenPhase() {
  LinePrinter& printer = linePrinter();
  if (!printer.blank()) printer.endLine();
  printer.line.clear();
  printer.column = 0;
  checkTerminal();
  startCurses();
  painter.cells.setAttribute(printer.attribute);
  painter.redrawAll = true;
  painter.dirty = true;
}

CellScreen& screenCells() {
  return painter.cells;
}

void screenChanged() {
  painter.dirty = true;
}

bool screenActive() {
  return painter.active;
}

void screenResized() {
  painter.redrawAll = true;
  painter.dirty = true;
  if (painter.active) clearok(curscr, TRUE);
}

void followTerminalSize() {
  if (!takeResize() || !painter.active) return;
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row != 0 && size.ws_col != 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  screenResized();
}

void drawScreen() {
  followTerminalSize();
  if (!painter.active || !painter.dirty) return;
  const auto& bytes = painter.cells.bytes();
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const std::size_t at = static_cast<std::size_t>(row * kColumns + column) * 2;
      if (!painter.redrawAll && bytes[at] == painter.drawn[at] &&
          bytes[at + 1] == painter.drawn[at + 1]) {
        continue;
      }
      drawCell(row, column, bytes[at], bytes[at + 1]);
    }
  }
  painter.drawn = bytes;
  painter.redrawAll = false;
  painter.dirty = false;
  drawCursor();
  wnoutrefresh(stdscr);
  doupdate();
}

// The text of the cursor's row up to the cursor: on a fault, the report line.
std::string reportLine() {
  const console::Position at = painter.cells.cursor();
  std::string out;
  for (int column = 1; column < at.column; ++column) {
    appendUtf8(out, painter.cells.cellAt({at.row, column}).character);
  }
  return out;
}

void endScreen(std::uint8_t code) {
  if (!painter.active || painter.ended) return;
  painter.ended = true;
  drawScreen();
  // Without an alternate screen the last picture, report line included,
  // stays on the terminal; with one, the report is printed again below.
  const bool hasAlternate = terminalHasAlternateScreen();
  const std::string line = reportLine();
  curs_set(1);
  endwin();
  painter.active = false;
  std::fflush(stdout);
  if (code == 2 && hasAlternate && !line.empty()) writeAll(STDOUT_FILENO, line + "\n");
  if (!hasAlternate) writeAll(STDOUT_FILENO, "\n");
}

}  // namespace ringsift::platform::posix
