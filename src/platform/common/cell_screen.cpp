#include "platform/common/cell_screen.h"

namespace ringsift::platform {

namespace {

std::size_t cellOffset(console::Position where) {
  return (static_cast<std::size_t>(where.row - 1) * CellScreen::kColumns +
          static_cast<std::size_t>(where.column - 1)) *
         2;
}

bool onScreen(console::Position where) {
  return where.row >= 1 && where.row <= CellScreen::kRows && where.column >= 1 &&
         where.column <= CellScreen::kColumns;
}

}  // namespace

void CellScreen::write(std::string_view text) {
  for (char c : text) {
    const std::size_t at = cellOffset(cursor_);
    set(at, static_cast<std::uint8_t>(c));
    set(at + 1, attribute_);
    advanceCursor();
  }
}

// DOS teletype output: the control characters move the cursor, every other
// byte lands in the cell and keeps the attribute that cell already has.
void CellScreen::writeCharacter(std::uint8_t character) {
  switch (character) {
    case '\r':
      cursor_.column = 1;
      return;
    case '\n':
      if (cursor_.row == kRows) {
        scrollUp(bytes_[cellOffset(cursor_) + 1]);
      } else {
        ++cursor_.row;
      }
      return;
    case '\b':
      if (cursor_.column > 1) --cursor_.column;
      return;
    case '\a':
      return;
    default:
      set(cellOffset(cursor_), character);
      advanceCursor();
  }
}

void CellScreen::newLine() {
  cursor_.column = 1;
  if (cursor_.row == kRows) {
    scrollUp(attribute_);
  } else {
    ++cursor_.row;
  }
}

void CellScreen::clear() {
  for (std::size_t i = 0; i < kBytes; i += 2) {
    set(i, ' ');
    set(i + 1, attribute_);
  }
  cursor_ = {1, 1};
}

void CellScreen::setCursor(console::Position where) {
  if (onScreen(where)) cursor_ = where;
}

console::Cell CellScreen::cellAt(console::Position where) const {
  if (!onScreen(where)) return {0, 0};
  const std::size_t at = cellOffset(where);
  return {bytes_[at], bytes_[at + 1]};
}

CellScreen::Span CellScreen::takeChanges() {
  const Span taken = changed_;
  changed_ = {kBytes, 0};
  return taken;
}

// Past column 80 the cursor goes to column 1 of the next row; past the last
// row the screen scrolls, as the BIOS teletype does.
void CellScreen::advanceCursor() {
  if (cursor_.column < kColumns) {
    ++cursor_.column;
    return;
  }
  cursor_.column = 1;
  if (cursor_.row == kRows) {
    scrollUp(attribute_);
  } else {
    ++cursor_.row;
  }
}

void CellScreen::scrollUp(std::uint8_t fill) {
  constexpr std::size_t kRowBytes = static_cast<std::size_t>(kColumns) * 2;
  for (std::size_t i = 0; i < kBytes - kRowBytes; ++i) set(i, bytes_[i + kRowBytes]);
  for (std::size_t i = kBytes - kRowBytes; i < kBytes; i += 2) {
    set(i, ' ');
    set(i + 1, fill);
  }
}

}  // namespace ringsift::platform
