// The console colours: taken over from DOS at start-up so that every console
// text appears in the colours the user had.
//
//   setColoursFromAttribute(0x8E) -> foreground 30, background 0
//   setColoursFromAttribute(0xF0) -> foreground 16, background 7
#pragma once

#include <cstdint>
#include <string_view>

namespace ringsift {

struct ConsoleColours {
  int foreground;  // 0..31, 16..31 blinking
  int background;  // 0..15, only the low three bits count
};

// Writes a blank through DOS, reads the attribute in column 1 of the
// cursor's row and makes it the console attribute; the cursor goes back to
// column 1 of that row.
void adoptConsoleColours();

void setColoursFromAttribute(std::uint8_t attribute);

// Foreground above 31 or background above 15 is fault 5.
void setConsoleColours(ConsoleColours colours);
ConsoleColours consoleColoursFor(std::uint8_t attribute);
std::uint8_t attributeFor(ConsoleColours colours);

// The bytes one by one through DOS direct console output; the byte 255 is
// fault 5.
void dosWrite(std::string_view text);

}  // namespace ringsift
