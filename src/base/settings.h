// The settings record: port, line, ring timing and modem texts of a run.
// The flow fills it from the defaults and the option words (control/
// options.h, as base/option_table.h says) and from then on only reads it;
// the line stages are handed the record, or the fields they need.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/text.h"

namespace ringsift {

// As long as the longest command tail: an option value is part of one.
inline constexpr std::size_t kModemTextCapacity = 127;
using ModemText = Text<kModemTextCapacity>;

struct Settings {
  std::int16_t port;         // C: 1 or 2
  std::int16_t speed;        // B: 300, 1200, 2400, 4800
  std::int16_t dataBits;     // D: 7 or 8
  std::int16_t parityIndex;  // P: 0 none, 1 odd, 2 even
  std::int16_t ringWindow;   // R: seconds, 6..30
  std::int16_t holdOff;      // W: seconds, 10..120
  ModemText ringKeyword;     // K
  ModemText initString;      // N
  ModemText answerString;    // A
  char terminator;           // L: any code 0..255
};

}  // namespace ringsift
