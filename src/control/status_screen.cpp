#include "control/status_screen.h"

#include <cstdint>
#include <string_view>

#include "base/text.h"
#include "control/options.h"
#include "platform/console.h"
#include "screen/picture.h"

namespace ringsift {

namespace {

namespace console = platform::console;

void writeAt(console::Position where, std::string_view text) {
  console::setCursor(where);
  console::write(text);
}

// "8N1": data bits, the parity letter, one stop bit, written as one run.
void writeCharacterFormat(const Settings& s) {
  static constexpr std::string_view kParityLetters = "NOE";
  // The settings only ever hold 0..2; anything else is refused by the index
  // check rather than read past the letters.
  const Text<3> letters(kParityLetters);
  const char parity = static_cast<char>(letters.code(static_cast<std::size_t>(s.parityIndex)));

  writeAt(place::kCharacterFormat, formatPicture(s.dataBits, 0, "#"));
  console::write(std::string_view(&parity, 1));
  console::write("1");
}

}  // namespace

void showSettings() {
  const Settings& s = settings();
  writeAt(place::kPort, formatPicture(s.port, 0, "#"));
  console::newLine();
  writeAt(place::kSpeed, formatPicture(s.speed, 0, "####"));
  console::newLine();
  writeCharacterFormat(s);
  writeAt(place::kRingWindow, formatPicture(s.ringWindow, 0, "##"));
  console::newLine();
  writeAt(place::kHoldOff, formatPicture(s.holdOff, 0, "##"));
  console::newLine();
}

}  // namespace ringsift
