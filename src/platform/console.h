// The text console: what DOS and the BIOS give a program for line output and
// for the cursor. Rows and columns count from 1. Every write uses the current
// console attribute (bits 0-3 foreground, 4-6 background, 7 blink).
#pragma once

#include <cstdint>
#include <string_view>

namespace ringsift::platform::console {

struct Position {
  int row;
  int column;
};

struct Cell {
  std::uint8_t character;
  std::uint8_t attribute;
};

// Writes the bytes (code page 437) at the cursor in the console attribute.
// The cursor moves on; past column 80 it wraps to the next row, and past the
// last row the screen scrolls up by one.
void write(std::string_view text);

// Cursor to column 1 of the next row, scrolling up at the bottom.
void newLine();

// Fills the whole screen with blanks in the console attribute; cursor to 1,1.
void clearScreen();

// Gives the screen back as the program found it where the run changed it
// for its status screen (another video mode, another number of rows),
// cleared, with the cursor at the top; does nothing where nothing was
// changed. The fault report calls it first, so that the report is read on
// the screen the user gets back.
void giveScreenBack();

void setCursor(Position where);
Position cursor();
void setCursorVisible(bool visible);

void setAttribute(std::uint8_t attribute);
std::uint8_t attribute();

// The character and attribute of the cell under the cursor (BIOS video
// service 08h).
Cell readCellAtCursor();

}  // namespace ringsift::platform::console
