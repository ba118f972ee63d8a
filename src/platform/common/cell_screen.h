// An 80 x 25 text screen held as video memory holds it: a character byte and
// an attribute byte per cell, row by row, with a console cursor and the
// console attribute. The simulated PC shows it as its screen; the terminal
// platform draws it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/console.h"

namespace ringsift::platform {

class CellScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;
  static constexpr std::size_t kBytes = static_cast<std::size_t>(kRows) * kColumns * 2;

  // Starts blank in attribute 07h with the cursor at 1,1, every byte
  // changed; set at compile time, so that a static one needs no code
  // before main.
  constexpr CellScreen() {
    for (std::size_t i = 0; i < kBytes; i += 2) {
      bytes_[i] = ' ';
      bytes_[i + 1] = attribute_;
    }
  }

  // Console operations, with the meanings of platform/console.h.
  void write(std::string_view text);
  void writeCharacter(std::uint8_t character);  // keeps the cell's attribute (DOS teletype)
  void newLine();
  void clear();
  void setCursor(console::Position where);  // a place off the screen is ignored
  [[nodiscard]] console::Position cursor() const { return cursor_; }
  void setCursorVisible(bool visible) { cursorVisible_ = visible; }
  [[nodiscard]] bool cursorVisible() const { return cursorVisible_; }
  void setAttribute(std::uint8_t attribute) { attribute_ = attribute; }
  [[nodiscard]] std::uint8_t attribute() const { return attribute_; }
  [[nodiscard]] console::Cell cellAt(console::Position where) const;  // {0, 0} off the screen

  // Video memory view: offset 0 is row 1, column 1; stores beyond the 4000
  // bytes of the screen are ignored.
  void store(std::size_t offset, std::uint8_t value) {
    if (offset < kBytes) set(offset, value);
  }
  [[nodiscard]] const std::array<std::uint8_t, kBytes>& bytes() const { return bytes_; }

  // The bytes that changed value since the last takeChanges(), as one span
  // of offsets (empty when none did), so that a painter need look at no
  // others. Writing a value a byte already holds is no change.
  struct Span {
    std::size_t first;
    std::size_t end;
    [[nodiscard]] bool empty() const { return first >= end; }
  };
  Span takeChanges();

 private:
  void advanceCursor();
  void scrollUp(std::uint8_t fill);  // the new bottom row: blanks in `fill`
  void set(std::size_t offset, std::uint8_t value) {
    if (bytes_[offset] == value) return;
    bytes_[offset] = value;
    if (offset < changed_.first) changed_.first = offset;
    if (offset + 1 > changed_.end) changed_.end = offset + 1;
  }
  std::array<std::uint8_t, kBytes> bytes_{};
  Span changed_{0, kBytes};
  console::Position cursor_{1, 1};
  std::uint8_t attribute_ = 0x07;
  bool cursorVisible_ = true;
};

}  // namespace ringsift::platform
