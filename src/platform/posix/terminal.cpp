// The console and video memory on a Linux terminal.
//
// Line phase (before the first clearScreen): console text goes to standard
// output as plain lines, code page 437 shown as UTF-8, colours left out, so
// the help reads the same in a pipe. A line is sent when it ends.
//
// Screen phase: a CellScreen holds the 80 x 25 cells as video memory would;
// drawScreen() hands the cells that changed to curses, which knows the
// terminal from terminfo and sends only the difference. Attribute 07h is
// drawn in the terminal's own colours, every other one in the 16 + 8 colours
// of the adapter as far as the terminal has them.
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
#include <string_view>

#include "exit/fault.h"
#include "platform/common/cell_screen.h"
#include "platform/console.h"
#include "platform/os.h"
#include "platform/posix/cp437.h"
#include "platform/posix/posix_platform.h"
#include "platform/video.h"

namespace ringsift::platform::posix {

namespace {

constexpr int kRows = CellScreen::kRows;
constexpr int kColumns = CellScreen::kColumns;
constexpr std::uint8_t kDefaultAttribute = 0x07;

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // a terminal that has gone: nothing left to tell it
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// --- line phase ----------------------------------------------------------

struct LinePrinter {
  std::string line;  // code page 437 bytes of the line being written
  std::size_t column = 0;
  int row = kRows;  // rows scroll up under a prompt at the bottom
  std::uint8_t attribute = kDefaultAttribute;

  void put(std::uint8_t code) {
    if (column >= static_cast<std::size_t>(kColumns)) endLine();
    if (line.size() <= column) line.resize(column + 1, ' ');
    line[column++] = static_cast<char>(code);
  }

  static std::string utf8(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) appendUtf8(out, static_cast<std::uint8_t>(c));
    return out;
  }

  // Trailing blanks are dropped: they are cells on a screen, not text.
  void endLine() {
    const std::size_t end = line.find_last_not_of(' ');
    const std::string_view kept =
        end == std::string::npos ? std::string_view{} : std::string_view(line).substr(0, end + 1);
    writeAll(STDOUT_FILENO, utf8(kept) + "\n");
    line.clear();
    column = 0;
  }

  // The unfinished line as written (the fault report ends with a blank),
  // then a line end for the shell prompt.
  void finish() {
    if (line.empty()) return;
    writeAll(STDOUT_FILENO, utf8(line) + "\n");
    line.clear();
    column = 0;
  }

  [[nodiscard]] bool blank() const { return line.find_first_not_of(' ') == std::string::npos; }
};

// --- screen phase --------------------------------------------------------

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

LinePrinter printer;
Painter painter;
std::string explanation;
std::uint8_t retraceFlag = 0;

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

void enterScreenPhase() {
  if (!printer.blank()) printer.endLine();
  printer.line.clear();
  printer.column = 0;
  checkTerminal();
  startCurses();
  painter.cells.setAttribute(printer.attribute);
  painter.redrawAll = true;
  painter.dirty = true;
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

void markChanged() {
  painter.dirty = true;
}

}  // namespace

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

void explainAtEnd(std::string text) {
  explanation = std::move(text);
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

void endProcess(std::uint8_t code) {
  releasePortLock();
  logRunEnd(code, painter.active ? reportLine() : LinePrinter::utf8(printer.line), explanation);
  if (painter.active && !painter.ended) {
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
  } else {
    printer.finish();
  }
  reportIgnoredWords();
  if (!explanation.empty()) writeAll(STDERR_FILENO, explanation + "\n");
  std::fflush(nullptr);
  ::_exit(code);
}

}  // namespace ringsift::platform::posix

// --- the seam ------------------------------------------------------------

namespace ringsift::platform::console {

using namespace ringsift::platform::posix;

void write(std::string_view text) {
  if (!painter.active) {
    for (const char c : text) printer.put(static_cast<std::uint8_t>(c));
    return;
  }
  painter.cells.write(text);
  markChanged();
}

void newLine() {
  if (!painter.active) {
    printer.endLine();
    return;
  }
  painter.cells.newLine();
  markChanged();
}

void clearScreen() {
  if (!painter.active) enterScreenPhase();
  painter.cells.clear();
  markChanged();
}

void setCursor(Position where) {
  if (!painter.active) {
    if (where.column >= 1 && where.column <= kColumns) {
      printer.column = static_cast<std::size_t>(where.column - 1);
    }
    printer.row = where.row;
    return;
  }
  painter.cells.setCursor(where);
  markChanged();
}

Position cursor() {
  if (!painter.active) return {printer.row, static_cast<int>(printer.column) + 1};
  return painter.cells.cursor();
}

void setCursorVisible(bool visible) {
  if (!painter.active) return;
  painter.cells.setCursorVisible(visible);
  markChanged();
}

void setAttribute(std::uint8_t attribute) {
  if (!painter.active) {
    printer.attribute = attribute;
    return;
  }
  painter.cells.setAttribute(attribute);
}

std::uint8_t attribute() {
  return painter.active ? painter.cells.attribute() : printer.attribute;
}

// Before the screen phase the terminal's colours are the ones in use: they
// are what attribute 07h stands for.
Cell readCellAtCursor() {
  if (!painter.active) {
    const char c = printer.column < printer.line.size() ? printer.line[printer.column] : ' ';
    return {static_cast<std::uint8_t>(c), kDefaultAttribute};
  }
  return painter.cells.cellAt(painter.cells.cursor());
}

}  // namespace ringsift::platform::console

namespace ringsift::platform::video {

using namespace ringsift::platform::posix;

Mode currentMode() {
  return {3, 80};
}

void store(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  if (segment != kColourSegment || !painter.active) return;
  painter.cells.store(offset, value);
  markChanged();
}

// A retrace comes and goes with every second read, so the writer's two
// waits pass at once.
std::uint8_t readStatusPort(std::uint16_t /*port*/) {
  retraceFlag ^= 1;
  return retraceFlag;
}

void disableInterrupts() {}
void enableInterrupts() {}

}  // namespace ringsift::platform::video

namespace ringsift::platform::os {

using namespace ringsift::platform::posix;

// DOS teletype output: carriage return, line feed, backspace and bell act,
// every other byte is a glyph.
void directConsoleOutput(std::uint8_t byte) {
  if (painter.active) {
    painter.cells.writeCharacter(byte);
    markChanged();
    return;
  }
  switch (byte) {
    case '\r':
      printer.column = 0;
      return;
    case '\n':
      printer.endLine();
      return;
    case '\b':
      if (printer.column > 0) --printer.column;
      return;
    case '\a':
      return;
    default:
      printer.put(byte);
  }
}

}  // namespace ringsift::platform::os
