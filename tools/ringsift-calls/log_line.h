// One line of the event log read as an event: its time stamp, the event word
// and its fields. The lines come as ringsift writes them (a --log file, its
// standard error), or through the journal: `journalctl -o cat` gives the line
// itself, `-o short-iso` puts "2026-12-20T08:16:03+0100 host
// ringsift-loop[123]: " before it.
//
//   readLogLine("2026-12-20T08:16:09.020+01:00 discarded bytes=40 rings=2")
//     -> Event{at 08:16:09.020 +01:00, name "discarded", fields bytes=40 rings=2}
//
// Everything in a log is outside input: a line is never trusted to be whole,
// short or well formed, and a line this reader cannot make sense of is said
// to be so, never guessed at.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ringsift::calls {

// A moment as the log gives it: milliseconds since 1970 in UTC, the offset
// of the local time it was written in, and the text as written.
struct Instant {
  std::int64_t utcMillis = 0;
  std::int32_t offsetMinutes = 0;
  std::string text;
};

// "2026-12-20T08:16:03.512+01:00" (fraction and offset optional, "Z" for
// UTC, "+0100" as the journal writes it); empty when it is not such a time.
// `length` is set to the characters it took.
std::optional<Instant> readInstant(std::string_view text, std::size_t* length = nullptr);

struct Field {
  std::string key;
  std::string value;  // with the log's escapes undone: "\x1B" is the byte 1Bh
  bool quoted = false;
  std::optional<std::uint64_t> cutFrom;  // `cut=N` after the quote: the whole length
};

struct Event {
  Instant at;
  std::string name;                // "start", "ring", "caller-id", ...
  std::vector<std::string> words;  // bare words after the name: "call-recognised"
  std::vector<Field> fields;       // key=value, in the order written

  [[nodiscard]] const Field* field(std::string_view key) const;
};

enum class LineKind : std::uint8_t {
  Event,       // a line of the event log
  Blank,       // nothing on it
  Other,       // another program's line in a journal, or journalctl's own
  Unreadable,  // neither: cut, garbled, or no event log at all
};

struct LogLine {
  LineKind kind = LineKind::Blank;
  Event event;
  // The journal's "host ringsift-loop[123]": the lines of one process, kept
  // apart from those of another unit in the same journal. Empty for a file.
  std::string stream;
  std::string why;  // for an unreadable line: what is wrong with it
};

LogLine readLogLine(std::string_view line);

// A whole number in decimal digits only, at most `largest`.
std::optional<std::uint64_t> readCount(std::string_view text, std::uint64_t largest);

}  // namespace ringsift::calls
