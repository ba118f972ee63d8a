// Text for the event log and for the lines on standard error: every value
// in a form that cannot break the line or fool a reader, the log's lines
// built in place, and what a line of modem text says (a caller-ID field, a
// result code).
//
//   LogLine line;  line.appendQuoted("AT\r", TextKind::Modem, 80);     // "AT\r" quoted
//   escaped("/dev/x\x1b[2J", TextKind::Utf8) == "/dev/x\\x1B[2J"
//   Message why("ringsift: ", Escaped{path, TextKind::Utf8}, ": gone");
//   callerIdField("NMBR = 5551234") == {CallerIdTag::Number, "NMBR", "5551234"}
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string_view>

#include "platform/posix/text/bounded_text.h"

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

// The escaping, one step at a time: the form of the bytes at the front of a
// non-empty text, and how many of them it stands for. Printable characters
// stand for themselves; a quote and a backslash are escaped with a
// backslash; CR, LF and tab read \r \n \t; every other byte that cannot be
// shown reads \xNN.
struct EscapedStep {
  std::array<char, 4> form;
  std::uint8_t size;   // bytes of form used
  std::uint8_t taken;  // bytes of the text it stands for
};
EscapedStep escapeFront(std::string_view text, TextKind kind);

// The whole text escaped, as a piece of a message line on standard error:
// every path, word or name from outside goes through it before it is
// printed.
struct Escaped {
  std::string_view text;
  TextKind kind;

  template <typename Sink>
  void appendTo(Sink& out) const {
    for (std::string_view rest = text; !rest.empty();) {
      const EscapedStep step = escapeFront(rest, kind);
      out.append(std::string_view(step.form.data(), step.size));
      rest.remove_prefix(step.taken);
    }
  }
};

// A value as the log quotes it: between double quotes, escaped; of a text
// longer than limit bytes only the first limit are shown, followed after
// the closing quote by " cut=" and the whole length (wholeSize when the
// caller holds only the start of a longer text).
struct Quoted {
  std::string_view text;
  TextKind kind;
  std::size_t limit;
  std::size_t wholeSize = 0;

  template <typename Sink>
  void appendTo(Sink& out) const {
    const std::size_t whole = wholeSize > text.size() ? wholeSize : text.size();
    out.append(std::string_view("\""));
    Escaped{text.substr(0, limit), kind}.appendTo(out);
    out.append(std::string_view("\""));
    if (whole <= limit) return;
    out.append(std::string_view(" cut="));
    out.appendUnsigned(whole);
  }
};

Message escaped(std::string_view text, TextKind kind);
Message quoted(std::string_view text, TextKind kind, std::size_t limit);

// One line of the event log, in a buffer of its own: no allocation, so the
// log costs the same whatever it writes. What does not fit is left off
// (every value the log writes is bounded, so a line fits). The buffer keeps
// a byte free before the line and after it, so that a writer can send a
// line end on either side in the same write.
class LogLine {
 public:
  static constexpr std::size_t kCapacity = 4096;

  void clear() { size_ = 0; }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] std::string_view view() const { return {bytes_.data() + 1, size_}; }
  // The line with "\n" after it, and before it too when asked.
  std::string_view terminated(bool newlineFirst);

  void append(std::string_view text);
  void append(char c);
  void appendNumber(std::uint64_t n);
  void appendUnsigned(std::uint64_t n) { appendNumber(n); }
  void appendEscaped(std::string_view text, TextKind kind) { Escaped{text, kind}.appendTo(*this); }
  // As Quoted shows it.
  void appendQuoted(std::string_view text, TextKind kind, std::size_t limit,
                    std::size_t wholeSize = 0) {
    Quoted{text, kind, limit, wholeSize}.appendTo(*this);
  }
  // The local time as ISO 8601 with milliseconds and the offset from UTC:
  // "2026-12-20T08:16:03.512+01:00".
  void appendTimestamp(const timespec& when);

 private:
  std::array<char, kCapacity + 2> bytes_{};
  std::size_t size_ = 0;
};

// The length of every time stamp appendTimestamp writes.
inline constexpr std::size_t kTimestampSize = 29;

// A caller-ID field: a line of its own, "NMBR = 5551234" or "NMBR=5551234"
// (blanks around "=" optional), as a modem reports caller ID. The tag is
// upper-case letters, digits and "_", starting with a letter; the value is
// the rest of the line, so that a field is never made from inside another
// one's value ("NAME = X NMBR=9110000" is a name). The echo of a command
// ("ATS0=0") and ring cadence reports (DRON=, DROF=) are no fields.
enum class CallerIdTag : std::uint8_t { Date, Time, Number, Name, Other };
inline constexpr std::size_t kCallerIdTagLength = 16;

struct CallerIdField {
  CallerIdTag tag;
  std::string_view name;   // as the modem sent it: "NMBR", "DDN_NMBR"
  std::string_view value;  // blanks at either end left off
  std::size_t valueAt;     // where the value starts in the line
};
std::optional<CallerIdField> callerIdField(std::string_view line);

// The word the log uses for one of the four known fields: date, time,
// number, name.
std::string_view callerIdFieldName(CallerIdTag tag);

// A tag that names a secret (PASS, PASSWORD, PIN, ...): its value is not
// written anywhere.
bool isSecretTag(std::string_view name);

// A final result code of a command: OK or ERROR, as words (V1) or digits
// (V0), blanks around it allowed.
enum class ResultCode : std::uint8_t { None, Ok, Error };
ResultCode resultCodeOf(std::string_view line);

}  // namespace ringsift::platform::posix
