// Text for the event log: one line per event, every value in a form that
// cannot break the line or fool a reader, and the caller-ID fields a modem
// reports between the rings.
//
//   quoted("AT\r", TextKind::Modem, 80)      == "\"AT\\r\""
//   quoted("N:AT\x8E", TextKind::Cp437, 80)  == "\"N:AT\u00C4\""
//   callerIdFields("NMBR = 5551234")         == {{CallerIdField::Number, "5551234"}}
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ringsift::platform::posix {

// Where a text comes from, which says how its bytes above 127 read.
enum class TextKind : std::uint8_t {
  Modem,  // outside input: only printable ASCII is shown as it is
  Cp437,  // the program's own character set: shown as its glyphs
  Utf8,   // file names and system messages: well-formed UTF-8 is kept,
          // but for control and invisible format characters
};

// Whether a character above ASCII may stand as itself in a line: not a C1
// control code (some terminals act on them) nor an invisible format
// character (zero widths, direction overrides) that would change the line.
bool showsAsItself(char32_t c);

// The text between double quotes. Printable characters stand for
// themselves; a quote and a backslash are escaped with a backslash; CR, LF
// and tab read \r \n \t; every other byte that cannot be shown reads \xNN.
// Of a text longer than limit bytes only the first limit are shown,
// followed after the closing quote by " cut=" and the whole length.
std::string quoted(std::string_view text, TextKind kind, std::size_t limit);

// The same without the quotes and without a limit, for a message line.
std::string escaped(std::string_view text, TextKind kind);

// The local time as ISO 8601 with milliseconds and the offset from UTC:
// "2026-12-20T08:16:03.512+01:00".
std::string isoTimestamp(const timespec& when);

enum class CallerIdField : std::uint8_t { Date, Time, Number, Name };
inline constexpr std::size_t kCallerIdFields = 4;

// The caller-ID fields of one line of modem text: "NMBR = 5551234" as the
// modem prints them one a line, or several on one line ("DATE = 1220 TIME =
// 0816 NMBR = 5551234 NAME = JOHN DOE"), blanks around "=" optional, in any
// order. A line that does not start with a field name and "=" holds none.
std::vector<std::pair<CallerIdField, std::string_view>> callerIdFields(std::string_view line);

// The word the log uses for a field: date, time, number, name.
std::string_view callerIdFieldName(CallerIdField field);

}  // namespace ringsift::platform::posix
