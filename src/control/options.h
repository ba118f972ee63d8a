// The settings record, filled from the defaults and the option words, as
// the option table (base/option_table.h) says.
//
// An option is letter, colon, value: C:2, B:1200. Whatever stands between
// the letter and the first colon is ignored (BAUD:1200 is B:1200). The value
// is read as a number for every letter; a number beyond -32768..32767 is
// fault 6. Values outside a setting's accepted set are ignored: nothing on
// the screen, but the journal is told why (platform/journal.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/command_tail.h"
#include "base/settings.h"

namespace ringsift {

// The run's settings (base/run_state.h).
Settings& settings();

void setDefaults();

// Applies words 1..wordCount in order, upper-casing each word in place,
// then the words the platform gives whole (os::applyWholeOptionWords).
void applyOptions(CommandWords& words);

// One option word given whole, from outside the command tail ("N:ATS0=0 X3
// V1 +VCID=1"): applied as a word of the tail is, with a word's capacity
// and faults, but with its blanks and "=" kept.
void applyWholeOptionWord(std::string_view word);

// The value text read as a number and rounded to a whole number, halves to
// the even neighbour. Empty when the rounded number does not fit 16 bits.
//   "1199.6" -> 1200   "2.5" -> 2   "&H12C0" -> 4800   "&17" -> 15
//   "E"      -> 0      "1E5" -> (none)   " -3.5x" -> -4   "1D2" -> 100
// Leading blanks, tabs and line feeds are skipped; reading stops at the
// first character that does not fit, and nothing read is 0. Decimals are
// read exactly, whatever the number of digits or the size of the exponent:
//   "100000000000000000000E-18" -> 100   "0.00001E5" -> 1   "1E-99999" -> 0
// "&H", "&O"/"&Q", "&B" and a bare "&" take hexadecimal, octal, binary and
// octal digits as 16 bits: 8000h..FFFFh are negative in two's complement,
// and a value beyond FFFFh does not fit.
//   "&HFFFF" -> -1   "&H8000" -> -32768   "&H10000" -> (none)
std::optional<std::int16_t> readOptionNumber(std::string_view value);

}  // namespace ringsift
