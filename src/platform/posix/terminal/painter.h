// The console's two phases and the status screen on the terminal
// (painter.cpp). Until the first clearScreen() the console is a plain line
// printer on standard output (line_printer.h), so that "ringsift H | less"
// works; from then on it is an 80 x 25 cell model, drawn on the terminal
// when standard output is one (the status screen), kept undrawn otherwise
// (the watch without a screen).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/exit_code.h"
#include "platform/common/cell_screen.h"
#include "platform/posix/text/bounded_text.h"

namespace ringsift::platform::posix {

bool screenActive();      // the line printer has given way to the cells
void enterScreenPhase();  // the first clearScreen()
CellScreen& screenCells();
void screenChanged();  // the cells or the cursor may have changed
// A store into the colour text segment, once the cells have taken over.
void storeVideoByte(std::size_t offset, std::uint8_t value);
// The line under the picture on a terminal of more than 25 rows, in
// printable ASCII (anything else shows as '?'); "" for an empty bar.
void showStatusLine(std::string_view text);
bool statusLineInSight();   // a screen is drawn, with room under the picture
void drawScreen();          // sends what changed, unless the terminal is busy
void followTerminalSize();  // after SIGWINCH: the new size, drawn afresh
void screenTakenAway();     // Ctrl-Z: the terminal as it was
void screenGivenBack();     // after fg: drawn afresh
void ringBell();
// The text of the cursor's row up to the cursor: on a fault, the report line.
Message reportLine();
// The last picture, the terminal left as found, the report line of a run
// that failed in sight.
void endScreen(bool failed);

}  // namespace ringsift::platform::posix
