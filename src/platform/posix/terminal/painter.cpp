// The status screen on a terminal. A CellScreen holds the 80 x 25 cells as
// video memory would; drawScreen() sends the cells that changed and differ
// from what the terminal shows, with terminfo's strings, in one write. Only
// our own 80 x 25 cells are ever looked at, and of them only those the
// CellScreen says changed, so a terminal of 300 x 100 costs what one of
// 80 x 25 does and a frame that changes nothing costs nothing; a smaller one
// shows the top left part (a 24-row terminal loses the frame's bottom line).
// Every cell is drawn in the adapter's colours as far as the terminal has
// them, or as a monochrome display would show it (look.h). A terminal of
// more than 25 rows has a status line under the picture, which changes no
// cell of it.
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
#include <string_view>

#include "exit/fault_report.h"
#include "platform/common/cell_screen.h"
#include "platform/posix/system/channel.h"
#include "platform/posix/system/clock.h"
#include "platform/posix/system/ending.h"
#include "platform/posix/system/standard_streams.h"
#include "platform/posix/terminal/line_printer.h"
#include "platform/posix/terminal/look.h"
#include "platform/posix/terminal/terminal.h"
#include "platform/posix/terminal/terminfo.h"
#include "platform/posix/text/bounded_text.h"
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
constexpr std::uint8_t kUnknown = 0xFF;          // in `drawnCells`: a cell whose look is not ours
constexpr std::uint8_t kStatusAttribute = 0x70;  // black on light grey, a bar
constexpr int kStatusRow = kRows;                // from 0: the row below the picture

struct Place {
  int row;  // from 0
  int column;
  bool operator==(const Place&) const = default;
};

// Cursor addresses as terminfo formats them, kept once made: a countdown
// moves to the same few places tick after tick. The keys are kept apart
// from the texts and a slot holds no more than an address takes, so that
// the first frame touches a page or two here, not one for every few slots;
// an address longer than a slot holds is formatted each time.
class CursorAddresses {
 public:
  std::string_view of(const TerminalAbilities& can, Place place) {
    const int key = place.row * 4096 + place.column + 1;  // 0: none yet
    const auto slot = static_cast<std::size_t>(place.row * kColumns + place.column) % kSlots;
    if (keys_[slot] == key) return texts_[slot].view();
    made_ = can.moveTo(place.row, place.column);
    if (made_.cut()) return {};
    if (made_.size() <= Text::kCapacity) {
      keys_[slot] = key;
      texts_[slot] = made_.view();
      return texts_[slot].view();
    }
    keys_[slot] = 0;
    return made_.view();
  }

 private:
  static constexpr std::size_t kSlots = 64;
  using Text = BoundedText<24>;  // ESC [125;300H takes 10
  std::array<int, kSlots> keys_{};
  std::array<Text, kSlots> texts_{};
  TerminfoText made_;
};

// The UTF-8 form of each code page 437 glyph, made the first time it is
// drawn: a screen shows few of the 256.
class Glyphs {
 public:
  [[nodiscard]] std::string_view of(std::uint8_t code) {
    Form& form = forms_[code];
    if (form.size == 0) {  // every form has a byte at least
      const Utf8Form made = utf8Form(glyphOf(code));
      form.size = made.size;
      form.bytes = made.bytes;
    }
    return {form.bytes.data(), form.size};
  }

 private:
  struct Form {
    std::array<char, 4> bytes{};
    std::uint8_t size = 0;
  };
  std::array<Form, 256> forms_{};
};

// The bytes of one frame, in a buffer of their own. A frame too large for
// it (a terminal whose strings are long) goes to the terminal in parts, in
// order: nothing is lost. Its pieces are a glyph or an escape sequence of a
// few bytes, thousands in a whole screen: copied in place, with no call.
class Frame {
 public:
  Frame& operator+=(std::string_view bytes) {
    if (bytes.size() > kBytes - size_) send();
    if (bytes.size() > kBytes) {
      sendToTerminal(bytes);
      return *this;
    }
    for (const char c : bytes) text_[size_++] = c;
    return *this;
  }
  Frame& operator+=(char c) { return *this += std::string_view(&c, 1); }
  void addBlanks(std::size_t count) {
    constexpr std::string_view kBlanks = "                                ";
    for (; count > kBlanks.size(); count -= kBlanks.size()) *this += kBlanks;
    *this += kBlanks.substr(0, count);
  }
  void send() {
    if (size_ != 0) sendToTerminal(std::string_view(text_.data(), size_));
    size_ = 0;
  }

 private:
  static constexpr std::size_t kBytes = std::size_t{32} * 1024;  // more than a whole screen takes
  std::size_t size_ = 0;  // first: a frame touches only the pages it fills
  std::array<char, kBytes> text_{};
};

struct Painter {
  bool active = false;  // the line printer has given way
  bool shown = false;   // ... and the cells are drawn on a terminal
  bool ended = false;
  bool dirty = true;                      // something may have changed since the last frame
  Palette palette = Palette::Monochrome;  // this terminal's
  CellScreen cells;
  TerminalSize size{kRows, kColumns};
  // The look of each attribute on this terminal, made when first asked
  // for (lookFor()): a screen uses few of the 256.
  std::array<Look, 256> looks{};
  std::array<bool, 256> lookMade{};

  bool drawnKnown = false;                      // `drawnCells` holds what the terminal shows
  std::optional<Place> at;                      // its cursor
  std::optional<Look> look;                     // the look in effect
  std::optional<std::uint8_t> lookOfAttribute;  // ... when an attribute's, which
  std::optional<bool> cursorShown;

  Message status;  // the status line wanted, printable ASCII
  std::optional<Message> statusDrawn;
  int statusWidthDrawn = 0;
};

constinit Painter painter;
// What the terminal shows once it has taken what it was sent; apart from
// the painter (whose cells start blank, in the program file) in zeroed
// memory, that costs nothing without a screen.
constinit std::array<std::uint8_t, CellScreen::kBytes> drawnCells{};
// Large, and kept apart from the painter so that they cost nothing without
// a screen.
constinit TerminalAbilities abilities;
constinit CursorAddresses addresses;
constinit Frame frame;  // apart from the painter: large, and costs only what it holds
constinit Glyphs glyphs;

const Look& lookFor(std::uint8_t attribute) {
  if (!painter.lookMade[attribute]) {
    painter.looks[attribute] = lookOf(attribute, painter.palette);
    painter.lookMade[attribute] = true;
  }
  return painter.looks[attribute];
}

bool sameStatus() {
  return painter.statusDrawn && painter.statusDrawn->view() == painter.status.view();
}

[[noreturn]] void refuseScreen(const Message& why) {
  explainAtEnd(Message("ringsift: ", why));
  raiseFault(Fault::ScreenUnavailable, FaultSite::PlatformConsole);
}

BoundedText<32> sizeText(int columns, int rows) {
  return {columns, " x ", rows};
}

// An unknown size (0 x 0, as on a serial console) is taken as large enough.
TerminalSize currentSize() {
  const TerminalSize size = terminalSize();
  if (size.rows == 0 || size.columns == 0) return {kRows, kColumns};
  return size;
}

constexpr std::string_view kWithoutAScreen =
    "; or redirect standard output (ringsift ... > /dev/null) to watch without a screen, with "
    "the event log on standard error";

void checkTerminal() {
  const char* type = std::getenv("TERM");
  if (type == nullptr || *type == '\0') {
    refuseScreen(
        Message("TERM is not set, so the terminal's type is unknown; set it (e.g. TERM=xterm)",
                kWithoutAScreen));
  }
  if (const Message why = loadTerminalAbilities(type, abilities); !why.empty()) {
    refuseScreen(Message(why, "; the status screen cannot be drawn on it", kWithoutAScreen));
  }
  const TerminalSize size = currentSize();
  if (size.columns < kColumns || size.rows < kFewestRows) {
    refuseScreen(Message("the terminal has ", sizeText(size.columns, size.rows),
                         " cells; the status screen needs ", sizeText(kColumns, kFewestRows),
                         kWithoutAScreen));
  }
  painter.size = size;
  const Palette palette = paletteFor(abilities.colours, std::getenv("NO_COLOR"));
  if (palette != painter.palette) painter.lookMade.fill(false);  // made again for this one
  painter.palette = palette;
}

int visibleRows() {
  return painter.size.rows < kRows ? painter.size.rows : kRows;
}

int visibleColumns() {
  return painter.size.columns < kColumns ? painter.size.columns : kColumns;
}

std::size_t offsetOf(Place place) {
  return static_cast<std::size_t>(place.row * kColumns + place.column) * 2;
}

// The character a cell shows: a blank where its look shows none.
std::uint8_t shownCharacter(std::uint8_t character, std::uint8_t attribute) {
  return lookFor(attribute).hidden ? kBlank : character;
}

// Whether the cells from `from` up to `to` on one row, written again, are
// a way to move over them: all drawn in the look in effect, one byte each,
// and fewer bytes than `limit`. Then writes them.
bool moveByRedrawing(Place from, Place to, std::size_t limit) {
  if (to.column - from.column >= static_cast<int>(limit) || !painter.look) return false;
  for (int column = from.column; column < to.column; ++column) {
    const std::size_t at = offsetOf({from.row, column});
    const std::uint8_t attribute = drawnCells[at + 1];
    const std::uint8_t shown = shownCharacter(drawnCells[at], attribute);
    if (shown >= 0x80 || shown < 0x20 || drawnCells[at] == kUnknown ||
        *painter.look != lookFor(attribute)) {
      return false;
    }
  }
  for (int column = from.column; column < to.column; ++column) {
    const std::size_t at = offsetOf({from.row, column});
    frame += static_cast<char>(shownCharacter(drawnCells[at], drawnCells[at + 1]));
  }
  return true;
}

// The cheapest way there: back over a few columns, over a few cells by
// writing them again, or straight there (a countdown's last digits cost a
// few bytes a tick, not an address each).
void moveTo(Place place) {
  if (painter.at == place) return;
  const std::string_view address = addresses.of(abilities, place);
  bool moved = false;
  if (painter.at && painter.at->row == place.row) {
    const int back = painter.at->column - place.column;
    const std::string_view left = abilities.left;
    if (back > 0 && !left.empty() &&
        static_cast<std::size_t>(back) * left.size() < address.size()) {
      for (int i = 0; i < back; ++i) frame += left;
      moved = true;
    } else if (back < 0) {
      moved = moveByRedrawing(*painter.at, place, address.size());
    }
  }
  if (!moved) frame += address;
  painter.at = place;
}

// Only what changes is sent: the parts newly on and the colours that
// differ, after a reset when something has to go off.
void applyLook(const Look& want) {
  painter.lookOfAttribute.reset();
  if (painter.look == want) return;
  const TerminalAbilities& can = abilities;
  Look now = painter.look.value_or(Look{});
  if (!painter.look || needsReset(now, want)) {
    frame += can.plain;
    now = Look{};
  }
  if (want.bold && !now.bold) frame += can.bold;
  if (want.underline && !now.underline) frame += can.underline;
  if (want.reverse && !now.reverse) frame += can.reverse;
  if (want.blink && !now.blink) frame += can.blink;
  if (want.foreground != now.foreground && want.foreground != kOwnColour) {
    frame += can.foreground(want.foreground);
  }
  if (want.background != now.background && want.background != kOwnColour) {
    frame += can.background(want.background);
  }
  painter.look = want;
}

void setLook(std::uint8_t attribute) {
  if (painter.lookOfAttribute == attribute) return;
  applyLook(lookFor(attribute));
  painter.lookOfAttribute = attribute;
}

void setCursorShown(bool shown) {
  if (painter.cursorShown == shown) return;
  frame += shown ? abilities.showCursor : abilities.hideCursor;
  painter.cursorShown = shown;
}

// Writing the terminal's very last cell scrolls a terminal that moves the
// cursor on at once; such a cell is left as it is.
bool scrollsIfWritten(Place place) {
  return abilities.autoMargins && !abilities.eatsNewline && place.row == painter.size.rows - 1 &&
         place.column == painter.size.columns - 1;
}

// A fresh start: the terminal cleared in its own colours. Where those are
// what attribute 07h looks like (a monochrome display), only cells other
// than such blanks need sending; with colours, every cell is sent, and the
// terminal beyond the 80 x 25 cells keeps its own colours.
void clearTerminal() {
  const bool blanksMatch = lookFor(kDefaultAttribute) == Look{};
  if (abilities.clear.empty() || !blanksMatch) {
    drawnCells.fill(kUnknown);  // no cell matches: every one is sent
  } else {
    for (std::size_t at = 0; at < drawnCells.size(); at += 2) {
      drawnCells[at] = kBlank;
      drawnCells[at + 1] = kDefaultAttribute;
    }
  }
  if (!abilities.clear.empty()) {
    applyLook(Look{});
    frame += abilities.clear;
    painter.at = Place{0, 0};
  }
  painter.drawnKnown = true;
}

void addCell(Place place) {
  const auto& bytes = painter.cells.bytes();
  const std::size_t at = offsetOf(place);
  if (bytes[at] == drawnCells[at] && bytes[at + 1] == drawnCells[at + 1]) return;
  if (scrollsIfWritten(place)) return;
  if (painter.at != place) moveTo(place);
  setLook(bytes[at + 1]);
  frame += glyphs.of(shownCharacter(bytes[at], bytes[at + 1]));
  drawnCells[at] = bytes[at];
  drawnCells[at + 1] = bytes[at + 1];
  if (place.column + 1 < painter.size.columns) {
    painter.at = Place{place.row, place.column + 1};
  } else {
    painter.at.reset();  // at the margin: where it goes depends on the terminal
  }
}

// The cells in `changed`, or all of them after a fresh start, as far as the
// terminal shows them.
void addCells(CellScreen::Span changed, bool all) {
  const std::size_t first = all ? 0 : changed.first / 2;
  const std::size_t end = all ? CellScreen::kBytes / 2 : (changed.end + 1) / 2;
  for (std::size_t cell = first; cell < end; ++cell) {
    const Place place{static_cast<int>(cell) / kColumns, static_cast<int>(cell) % kColumns};
    if (place.row >= visibleRows() || place.column >= visibleColumns()) continue;
    addCell(place);
  }
}

bool statusLineShown() {
  return painter.size.rows > kRows;
}

// The bar under the picture: as wide as the picture, wider where its text
// needs it and the terminal has room.
int statusWidth() {
  int width = static_cast<int>(painter.status.size()) + 2;
  if (width < kColumns) width = kColumns;
  if (width > painter.size.columns) width = painter.size.columns;
  if (scrollsIfWritten({kStatusRow, width - 1})) --width;
  return width;
}

void addStatusLine() {
  if (!statusLineShown() || sameStatus()) return;
  const int width = statusWidth();
  const std::string_view text =
      painter.status.view().substr(0, static_cast<std::size_t>(width - 1));
  moveTo({kStatusRow, 0});
  setLook(kStatusAttribute);
  frame += ' ';
  frame += text;
  frame.addBlanks(static_cast<std::size_t>(width) - 1 - text.size());
  // What a wider bar before took beyond this one goes back to blanks.
  if (painter.statusWidthDrawn > width) {
    applyLook(Look{});
    frame.addBlanks(static_cast<std::size_t>(painter.statusWidthDrawn - width));
  }
  const int end = painter.statusWidthDrawn > width ? painter.statusWidthDrawn : width;
  if (end < painter.size.columns) {
    painter.at = Place{kStatusRow, end};
  } else {
    painter.at.reset();
  }
  painter.statusDrawn = painter.status;
  painter.statusWidthDrawn = width;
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

// Whether the terminal's cursor is not where and as the cells have it.
bool cursorDiffers() {
  const bool visible = painter.cells.cursorVisible();
  if (painter.cursorShown != visible) return true;
  if (!visible) return false;
  const console::Position cursor = painter.cells.cursor();
  return painter.at != Place{cursor.row - 1, cursor.column - 1};
}

// The bytes that bring the terminal to the current picture; nothing when
// it shows it already.
void addFrame() {
  const bool fresh = !painter.drawnKnown;
  const CellScreen::Span changed = painter.cells.takeChanges();
  const bool statusChanged = statusLineShown() && !sameStatus();
  if (!fresh && changed.empty() && !statusChanged && !cursorDiffers()) return;
  // A cursor that is on its way out goes before the cells are drawn.
  if (!painter.cells.cursorVisible()) setCursorShown(false);
  if (fresh) clearTerminal();
  addCells(changed, fresh);
  addStatusLine();
  addCursor();
}

void send() {
  frame.send();
}

// The terminal may show anything now (after a resize, a stop, a start):
// everything is sent again.
void forgetTerminal() {
  painter.drawnKnown = false;
  painter.at.reset();
  painter.look.reset();
  painter.lookOfAttribute.reset();
  painter.cursorShown.reset();
  painter.statusDrawn.reset();
  painter.statusWidthDrawn = 0;
  painter.dirty = true;
}

void enterTerminal() {
  frame += abilities.enterScreen;
  forgetTerminal();
}

// The terminal as the user had it: plain colours, a cursor, the normal
// screen; without an alternate screen the cursor goes below the picture.
void addLeaving() {
  applyLook(Look{});
  // The status line goes: it is no part of the picture, and without an
  // alternate screen the shell goes on where it was.
  if (statusLineShown() && painter.statusWidthDrawn > 0) {
    moveTo({kStatusRow, 0});
    frame.addBlanks(static_cast<std::size_t>(painter.statusWidthDrawn));
    painter.at.reset();
    painter.statusWidthDrawn = 0;
    painter.statusDrawn.reset();
  }
  setCursorShown(true);
  if (!abilities.leaveScreen.empty()) {
    frame += abilities.leaveScreen;
  } else {
    moveTo({visibleRows() - 1, 0});
    frame += "\r\n";
  }
}

}  // namespace

bool screenActive() {
  return painter.active;
}

void enterScreenPhase() {
  LinePrinter& printer = linePrinter();
  if (!printer.blank()) printer.endLine();
  printer.used = 0;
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

void storeVideoByte(std::size_t offset, std::uint8_t value) {
  if (!painter.active) return;
  painter.cells.store(offset, value);
  painter.dirty = true;
}

void showStatusLine(std::string_view text) {
  Message printable;
  for (const char c : text) printable.append(c < 0x20 || c > 0x7E ? '?' : c);
  if (printable.view() == painter.status.view()) return;
  painter.status = printable;
  painter.dirty = true;
}

bool statusLineInSight() {
  return painter.shown && statusLineShown();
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
  sendToTerminal(abilities.alert.empty() ? std::string_view("\a") : abilities.alert.view());
}

Message reportLine() {
  const console::Position at = painter.cells.cursor();
  Message out;
  for (int column = 1; column < at.column; ++column) {
    appendUtf8(out, painter.cells.cellAt({at.row, column}).character);
  }
  return out;
}

void endScreen(bool failed) {
  if (!painter.active || painter.ended) return;
  const std::int64_t deadline = monotonicMicroseconds() + kEndingPatienceMicroseconds;
  const Message report = failed ? reportLine() : Message();
  const int reportRow = painter.cells.cursor().row;
  if (!painter.shown) {
    painter.ended = true;
    if (!report.empty()) writeWaiting(errorChannel(), lineOf(report), deadline);
    return;
  }
  // What is still queued goes first: it may end inside an escape sequence.
  flushTerminal(deadline);
  if (!terminalBusy()) addFrame();
  painter.ended = true;
  addLeaving();
  // The report line stays in sight: printed again on the normal screen, or
  // below the picture where the terminal cut it off.
  if (!report.empty() && (!abilities.leaveScreen.empty() || reportRow > visibleRows())) {
    frame += report;
    frame += "\r\n";
  }
  send();
  flushTerminal(deadline);
}

}  // namespace ringsift::platform::posix
