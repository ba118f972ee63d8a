// Outside text made safe for where it goes: a terminal, JSON, CSV, SVG.
// Caller names and numbers come from the modem through the log, so every
// byte of them is shown as what it is, never acted on.
//
//   shown("A\x1B[2J")        == "A\\x1B[2J"
//   jsonString("A\"\x01")    == "\"A\\\"\\u0001\""
//   csvField("=HYPERLINK()") == "'=HYPERLINK()"
//   xmlText("<b>&")          == "&lt;b&gt;&amp;"
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ringsift::calls {

// For a terminal: printable ASCII and well-formed UTF-8 as they are; control
// characters, C1 codes, invisible format characters and bytes that are no
// UTF-8 as \xNN.
std::string shown(std::string_view text);

// How many columns `shown` text takes (one a character).
std::size_t columns(std::string_view shownText);

// A JSON string with its quotes. A byte that is no UTF-8 becomes the
// character of that code (as Latin-1 reads it).
std::string jsonString(std::string_view text);

// One CSV field: quoted when it must be; a field a spreadsheet would take
// for a formula gets a leading apostrophe.
std::string csvField(std::string_view text);

// Text for XML, in an element or an attribute value, as `shown` makes it.
std::string xmlText(std::string_view text);

// A number of seconds with a fixed number of decimals.
std::string decimal(double value, int decimals);

}  // namespace ringsift::calls
