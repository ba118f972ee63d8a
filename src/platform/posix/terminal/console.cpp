// The console of the core on Linux: lines on standard output until the
// first clearScreen(), the cells of the status screen from then on.
#include "platform/console.h"

#include <cstdint>
#include <string_view>

#include "platform/common/cell_screen.h"
#include "platform/posix/terminal/line_printer.h"
#include "platform/posix/terminal/painter.h"

namespace ringsift::platform::posix {
namespace {

constexpr int kColumns = CellScreen::kColumns;
constexpr std::uint8_t kDefaultAttribute = 0x07;

}  // namespace
}  // namespace ringsift::platform::posix

namespace ringsift::platform::console {

using namespace ringsift::platform::posix;

void write(std::string_view text) {
  if (!screenActive()) {
    for (const char c : text) linePrinter().put(static_cast<std::uint8_t>(c));
    return;
  }
  screenCells().write(text);
  screenChanged();
}

void newLine() {
  if (!screenActive()) {
    linePrinter().endLine();
    return;
  }
  screenCells().newLine();
  screenChanged();
}

void clearScreen() {
  if (!screenActive()) enterScreenPhase();
  screenCells().clear();
  screenChanged();
}

// The terminal is given back when the process ends (process_end.cpp),
// which then shows the report line itself.
void giveScreenBack() {}

void setCursor(Position where) {
  if (!screenActive()) {
    if (where.column >= 1 && where.column <= kColumns) {
      linePrinter().column = static_cast<std::size_t>(where.column - 1);
    }
    linePrinter().row = where.row;
    return;
  }
  screenCells().setCursor(where);
  screenChanged();
}

Position cursor() {
  if (!screenActive()) return {linePrinter().row, static_cast<int>(linePrinter().column) + 1};
  return screenCells().cursor();
}

void setCursorVisible(bool visible) {
  if (!screenActive()) return;
  screenCells().setCursorVisible(visible);
  screenChanged();
}

void setAttribute(std::uint8_t attribute) {
  if (!screenActive()) {
    linePrinter().attribute = attribute;
    return;
  }
  screenCells().setAttribute(attribute);
}

std::uint8_t attribute() {
  return screenActive() ? screenCells().attribute() : linePrinter().attribute;
}

// Before the screen phase the terminal's colours are the ones in use: they
// are what attribute 07h stands for.
Cell readCellAtCursor() {
  if (!screenActive()) {
    const std::string_view line = linePrinter().line();
    const char c = linePrinter().column < line.size() ? line[linePrinter().column] : ' ';
    return {static_cast<std::uint8_t>(c), kDefaultAttribute};
  }
  return screenCells().cellAt(screenCells().cursor());
}

}  // namespace ringsift::platform::console
