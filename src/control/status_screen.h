// The status screen: the settings and the live state of the watch, written
// at fixed places over the main screen picture in the console colours. All
// of its layout is here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "line/ring_watch.h"
#include "platform/console.h"

namespace ringsift {

namespace place {
inline constexpr platform::console::Position kPort{16, 32};
// Where the machine knows the port by a name (a Linux device), the name
// stands over the picture's "COM1", cut to the field.
inline constexpr platform::console::Position kPortName{16, 29};
inline constexpr std::size_t kPortNameWidth = 8;
inline constexpr platform::console::Position kSpeed{16, 57};
inline constexpr platform::console::Position kCharacterFormat{17, 50};
inline constexpr platform::console::Position kRingWindow{18, 57};
inline constexpr platform::console::Position kHoldOff{19, 56};
}  // namespace place

// Writes port, speed, character format, ring window and hold-off; leaves the
// cursor at column 1 of row 20.
void showSettings();

// The watch on the status screen: a pair of marks frames the row of the
// current phase (Watch row 21, RingWindow row 22, HoldOff row 23), and the
// ring window and the hold-off count down in "##.##" on their rows.
class StatusScreenView final : public WatchView {
 public:
  void phaseEntered(WatchPhase phase) override;
  void phaseLeft(WatchPhase phase) override;
  void countdown(WatchPhase phase, std::int32_t hundredthsLeft) override;

 private:
  // Writes the phase's marks left and right of its row, or blanks.
  static void mark(WatchPhase phase, bool shown);
  // Writes a countdown field, the cursor shown or hidden at it.
  void showCountdown(WatchPhase phase, std::string_view text, bool cursorShown);

  // Columns each countdown took when last written: a value of 100 s or more
  // is wider than its picture ("%100.00"), and what it took beyond the
  // next, narrower value is blanked.
  std::uint8_t shown_[3] = {5, 5, 5};  // by phase; Watch has none
};

}  // namespace ringsift
