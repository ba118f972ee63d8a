#include "screen/console_colours.h"

#include "base/fault.h"
#include "platform/console.h"
#include "platform/os.h"

namespace ringsift {
namespace {

constexpr std::uint8_t kBlink = 0x80;
constexpr std::uint8_t kRefusedByDos = 255;  // function 06h would read a key instead

}  // namespace

ConsoleColours consoleColoursFor(std::uint8_t attribute) {
  const int blinking = (attribute & kBlink) != 0 ? 16 : 0;
  const int rest = attribute & 0x7F;
  return {blinking + rest % 16, rest / 16};
}

std::uint8_t attributeFor(ConsoleColours colours) {
  int a = (colours.foreground % 16) + 16 * (colours.background % 8);
  if (colours.foreground >= 16) a += kBlink;
  return static_cast<std::uint8_t>(a);
}

void setConsoleColours(ConsoleColours colours) {
  if (colours.foreground < 0 || colours.foreground > 31 || colours.background < 0 ||
      colours.background > 15) {
    raiseFault(Fault::IllegalFunctionCall, FaultSite::ConsoleColours);
  }
  platform::console::setAttribute(attributeFor(colours));
}

void setColoursFromAttribute(std::uint8_t attribute) {
  setConsoleColours(consoleColoursFor(attribute));
}

// The blank lands in whatever attribute DOS uses at the cursor; column 1 of
// that row then tells the colours, and the next text overwrites the blank.
void adoptConsoleColours() {
  dosWrite(" ");
  const int row = platform::console::cursor().row;
  platform::console::setCursor({row, 1});
  const platform::console::Cell cell = platform::console::readCellAtCursor();
  setColoursFromAttribute(cell.attribute);
  platform::console::setCursor({row, 1});
}

void dosWrite(std::string_view text) {
  for (const char c : text) {
    if (static_cast<std::uint8_t>(c) == kRefusedByDos) {
      raiseFault(Fault::IllegalFunctionCall, FaultSite::DosWrite);
    }
  }
  for (const char c : text) platform::os::directConsoleOutput(static_cast<std::uint8_t>(c));
}

}  // namespace ringsift
