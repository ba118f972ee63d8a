// The parameterized strings of terminfo (terminfo(5), "Parameterized
// Strings") filled in with numbers, as ncurses' tiparm() fills them, so
// that the program needs no terminal library:
//
//   formatTerminfo("\x1b[%i%p1%d;%p2%dH", 21, 46)                 == "\x1b[22;47H"
//   formatTerminfo("\x1b[%?%p1%{8}%<%t3%p1%d%e38;5;%p1%d%;m", 9) == "\x1b[38;5;9m"
//
// Every parameter is a number; a %s prints it as one. What the language
// cannot mean (a stack that runs dry, a division by zero) reads as 0, as
// ncurses reads it.
#pragma once

#include <string_view>

#include "platform/posix/text/bounded_text.h"

namespace ringsift::platform::posix {

// Longer than any string a terminal takes for one move or colour; a
// result that does not fit is cut() and must not be sent.
using TerminfoText = BoundedText<256>;

TerminfoText formatTerminfo(std::string_view format, int first = 0, int second = 0);

}  // namespace ringsift::platform::posix
