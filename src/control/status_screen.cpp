#include "control/status_screen.h"

#include <cstdint>
#include <string_view>

#include "base/text.h"
#include "control/options.h"
#include "platform/console.h"
#include "platform/serial.h"
#include "screen/picture.h"

namespace ringsift {

namespace {

namespace console = platform::console;
using console::Position;

// Marks that frame the row of a phase, and its countdown field.
struct PhasePlaces {
  Position left;
  Position right;
  Position countdown;  // unused for Watch
};
inline constexpr PhasePlaces kPhasePlaces[] = {
    {{21, 27}, {21, 53}, {0, 0}},    // Watch
    {{22, 20}, {22, 61}, {22, 47}},  // RingWindow
    {{23, 18}, {23, 62}, {23, 48}},  // HoldOff
};

// The marks left and right of a phase's row, and what erases them.
inline constexpr char kMarks[] = "\x10\x11";
inline constexpr char kNoMarks[] = "  ";
inline constexpr std::string_view kBlanks = "       ";  // as wide as a countdown can be
inline constexpr std::string_view kCountdownPicture = "##.##";

const PhasePlaces& placesOf(WatchPhase phase) {
  return kPhasePlaces[static_cast<std::uint8_t>(phase)];
}

void writeAt(Position where, std::string_view text) {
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

// A whole number with its picture, then the end of the console line.
void writeSetting(Position where, std::int16_t value, std::string_view picture) {
  writeAt(where, formatPicture(value, 0, picture));
  console::newLine();
}

// The port's number after the picture's "COM", or the name the machine
// knows it by over "COM1", as wide as the field.
void writePort(const Settings& s) {
  const std::string_view name = platform::serial::portName(s.port, place::kPortNameWidth);
  if (name.empty()) {
    writeSetting(place::kPort, s.port, "#");
    return;
  }
  writeAt(place::kPortName, name);
  console::newLine();
}

}  // namespace

void showSettings() {
  const Settings& s = settings();
  writePort(s);
  writeSetting(place::kSpeed, s.speed, "####");
  writeCharacterFormat(s);
  writeSetting(place::kRingWindow, s.ringWindow, "##");
  writeSetting(place::kHoldOff, s.holdOff, "##");
}

void StatusScreenView::phaseEntered(WatchPhase phase) {
  if (phase == WatchPhase::Watch) {
    // The ring window's marks go, with the cursor hidden from here on.
    console::setCursor(placesOf(WatchPhase::RingWindow).left);
    console::setCursorVisible(false);
    mark(WatchPhase::RingWindow, false);
  }
  mark(phase, true);
}

void StatusScreenView::phaseLeft(WatchPhase phase) {
  mark(phase, false);
  // A countdown field that is not counting shows its picture.
  if (phase != WatchPhase::Watch) showCountdown(phase, kCountdownPicture, true);
}

void StatusScreenView::countdown(WatchPhase phase, std::int32_t hundredthsLeft) {
  showCountdown(phase, formatPicture(hundredthsLeft, 2, kCountdownPicture).view(), false);
}

void StatusScreenView::mark(WatchPhase phase, bool shown) {
  const PhasePlaces& places = placesOf(phase);
  const char* marks = shown ? kMarks : kNoMarks;
  writeAt(places.left, {marks, 1});
  writeAt(places.right, {marks + 1, 1});
}

void StatusScreenView::showCountdown(WatchPhase phase, std::string_view text, bool cursorShown) {
  console::setCursor(placesOf(phase).countdown);
  console::setCursorVisible(cursorShown);
  console::write(text);
  std::uint8_t& shown = shown_[static_cast<std::uint8_t>(phase)];
  if (shown > text.size()) console::write(kBlanks.substr(0, shown - text.size()));
  shown = static_cast<std::uint8_t>(text.size());
}

}  // namespace ringsift
