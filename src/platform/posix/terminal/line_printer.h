// The console before the status screen starts: plain lines on standard
// output, code page 437 shown as UTF-8, colours left out, so that the help
// reads the same in a pipe. A line is sent when it ends.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/common/cell_screen.h"
#include "platform/posix/text/bounded_text.h"

namespace ringsift::platform::posix {

struct LinePrinter {
  std::array<char, CellScreen::kColumns> cells{};  // code page 437 bytes of the line being written
  std::size_t used = 0;                            // of cells
  std::size_t column = 0;
  int row = CellScreen::kRows;  // rows scroll up under a prompt at the bottom
  std::uint8_t attribute = 0x07;

  void put(std::uint8_t code);
  // Trailing blanks are dropped: they are cells on a screen, not text.
  void endLine();
  // The unfinished line as written (the fault report ends with a blank),
  // with a line end for the shell prompt; empty when there is none.
  BoundedText<4 * CellScreen::kColumns + 1> takeUnfinished();
  [[nodiscard]] bool blank() const;
  [[nodiscard]] std::string_view line() const { return {cells.data(), used}; }
};

LinePrinter& linePrinter();

}  // namespace ringsift::platform::posix
