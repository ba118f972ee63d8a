/*
 * Turns one line of text into a LogLine and keeps nothing between lines. readLogLine first sorts
 * out blank lines and other programs' messages, then takes off a journal prefix, reads the time
 * stamp with readInstant, checks the event word and hands the rest to readFields. The helpers
 * report failure as an empty optional or false, with the reason in `why`, and readLogLine turns
 * that into the line's kind. The results own their strings, so they may outlive the text they were
 * read from.
 */
#include "log_line.h"

#include <algorithm>
#include <array>

namespace ringsift::calls {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// `count` digits at `at`, as a number; empty when any is no digit.
std::optional<int> digitsAt(std::string_view text, std::size_t at, std::size_t count) {
  // Asking past the end of a short text gives empty, so readInstant can ask for its fixed places
  // without checking the length first.
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!isDigit(text[i])) return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
std::int64_t daysFromCivil(int year, int month, int day) {
  // The year is counted from March, so that a leap day comes last and one formula gives the days
  // before each month. For 1970-01-01, y is 1969, era 4, yearOfEra 369, dayOfYear 306 and dayOfEra
  // 135080; 4 * 146097 + 135080 - 719468 is 0.
  const int y = year - (month <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yearOfEra = y - era * 400;
  const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
}

// The month must be 1..12, as it indexes the table; readInstant tests that earlier in the same ||
// chain, which stops before this call if it fails.
int daysInMonth(int year, int month) {
  static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

bool isKeyCharacter(char c) {
  return (c >= 'a' && c <= 'z') || isDigit(c) || c == '-' || c == '_';
}

// -1 stands for no digit; readQuoted uses the same value for a place past the end of the line.
int hexDigit(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A quoted value starting at the quote: its text with the escapes undone,
// and where it ends (just after the closing quote).
struct Quoted {
  std::string value;
  std::size_t end;
};

// `at` must be the place of the opening quote. The value runs to the first quote without a
// backslash before it; when the line ends sooner, even right after a backslash, it is reported as
// cut and the text read so far is dropped.
std::optional<Quoted> readQuoted(std::string_view text, std::size_t at, std::string& why) {
  std::string value;
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') return Quoted{value, i + 1};
    if (c != '\\') {
      value += c;
      continue;
    }
    if (++i >= text.size()) break;
    switch (text[i]) {
      case '"':
      case '\\':
        value += text[i];
        break;
      case 'r':
        value += '\r';
        break;
      case 'n':
        value += '\n';
        break;
      case 't':
        value += '\t';
        break;
      case 'x': {
        const int high = i + 1 < text.size() ? hexDigit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
          why = "a \\x escape without two hexadecimal digits";
          return std::nullopt;
        }
        // \x1B gives 1 * 16 + 11 = 27. i then stands on the second digit, and the loop's own step
        // goes past it.
        value += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        why = "an escape the log never writes";
        return std::nullopt;
    }
  }
  why = "a quoted value that does not end (the line is cut)";
  return std::nullopt;
}

// The fields and words after the event's name.
bool readFields(std::string_view text, Event& event, std::string& why) {
  // Each turn takes a blank, a key=value or a bare word. After a failure the event may already
  // hold earlier fields, so the caller must drop the whole line.
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    std::size_t keyEnd = i;
    while (keyEnd < text.size() && isKeyCharacter(text[keyEnd])) ++keyEnd;
    // An '=' with no key before it falls through to the word check below, which refuses it.
    if (keyEnd < text.size() && text[keyEnd] == '=' && keyEnd > i) {
      Field field;
      field.key = std::string(text.substr(i, keyEnd - i));
      const std::size_t valueAt = keyEnd + 1;
      if (valueAt < text.size() && text[valueAt] == '"') {
        const std::optional<Quoted> q = readQuoted(text, valueAt, why);
        if (!q) return false;
        field.value = q->value;
        field.quoted = true;
        i = q->end;
        // A blank or the end must follow, so name="A"B is refused and not split into a field and a
        // word.
        if (i < text.size() && text[i] != ' ') {
          why = "text right after a closing quote";
          return false;
        }
      } else {
        std::size_t end = text.find(' ', valueAt);
        if (end == std::string_view::npos) end = text.size();
        field.value = std::string(text.substr(valueAt, end - valueAt));
        i = end;
      }
      // `cut=N` belongs to the quoted value before it.
      if (field.key == "cut" && !event.fields.empty() && event.fields.back().quoted) {
        // The length goes into the quoted field and `cut` itself is not added, so that field stays
        // the last one. After an unquoted value, `cut` is a field like the others and is not
        // checked here.
        const std::optional<std::uint64_t> whole = readCount(field.value, UINT32_MAX);
        if (!whole) {
          why = "a cut= that is no length";
          return false;
        }
        event.fields.back().cutFrom = whole;
        continue;
      }
      event.fields.push_back(std::move(field));
      continue;
    }
    std::size_t end = text.find(' ', i);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(i, end - i);
    for (const char c : word) {
      if (!isKeyCharacter(c)) {
        why = "a word that is no key=value and no plain word";
        return false;
      }
    }
    event.words.emplace_back(word);
    i = end;
  }
  return true;
}

// A journal line: "<time> <host> <identifier>[pid]: <message>". The stream
// is the host and the identifier, the message what follows them.
struct JournalLine {
  std::string_view stream;
  std::string_view message;
};

std::optional<JournalLine> journalLine(std::string_view line) {
  // journalctl's time comes first in -o short-iso; in other short forms
  // ("Dec 20 08:16:03") it has blanks of its own, so look for the
  // identifier's colon and take the two words before it.
  const std::size_t colon = line.find(": ");
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view prefix = line.substr(0, colon);
  // A ": " inside a value, as in name="a: b", leaves a quote or '=' in the prefix; that tells an
  // event line from a journal line.
  if (prefix.find_first_of("\"=") != std::string_view::npos) return std::nullopt;
  const std::size_t lastBlank = prefix.rfind(' ');
  if (lastBlank == std::string_view::npos || lastBlank == 0) return std::nullopt;
  // A blank at place 0 was refused above, because lastBlank - 1 would wrap around to the largest
  // size.
  const std::size_t hostBlank = prefix.rfind(' ', lastBlank - 1);
  if (hostBlank == std::string_view::npos) return std::nullopt;
  return JournalLine{prefix.substr(hostBlank + 1), line.substr(colon + 2)};
}

}  // namespace

const Field* Event::field(std::string_view key) const {
  for (const Field& f : fields) {
    if (f.key == key) return &f;
  }
  return nullptr;
}

std::optional<std::uint64_t> readCount(std::string_view text, std::uint64_t largest) {
  // Nineteen digits fit in 64 bits whatever they are, so the sum below cannot overflow. Leading
  // zeros count towards the nineteen.
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (!isDigit(c)) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > largest) return std::nullopt;
  return value;
}

// Takes 19 characters of date and time, a fraction if there is one, and an offset, which must be
// there; after that only a blank or the end may come. `length` is written on success only.
std::optional<Instant> readInstant(std::string_view text, std::size_t* length) {
  // 2026-12-20T08:16:03
  const auto year = digitsAt(text, 0, 4);
  const auto month = digitsAt(text, 5, 2);
  const auto day = digitsAt(text, 8, 2);
  const auto hour = digitsAt(text, 11, 2);
  const auto minute = digitsAt(text, 14, 2);
  const auto second = digitsAt(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  // These places exist because the seconds, the last two of the 19 characters, were read above;
  // keep this test after that one.
  if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  if (*month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(*year, *month) || *hour > 23 ||
      *minute > 59 || *second > 60) {
    return std::nullopt;
  }
  std::size_t i = 19;
  std::int64_t millis = 0;
  if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
    ++i;
    int digits = 0;
    while (i < text.size() && isDigit(text[i])) {
      // Digits after the third are passed over without rounding, and missing ones count as zeros:
      // ".5" gives 500, ".0209" gives 20.
      if (digits < 3) millis = millis * 10 + (text[i] - '0');
      ++digits;
      ++i;
    }
    if (digits == 0) return std::nullopt;
    for (; digits < 3; ++digits) millis *= 10;
  }
  int offset = 0;
  if (i < text.size() && text[i] == 'Z') {
    ++i;
  } else if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    const int sign = text[i] == '-' ? -1 : 1;
    const auto oh = digitsAt(text, i + 1, 2);
    std::size_t minutesAt = i + 3;
    if (minutesAt < text.size() && text[minutesAt] == ':') ++minutesAt;
    const auto om = digitsAt(text, minutesAt, 2);
    if (!oh || !om || *oh > 23 || *om > 59) return std::nullopt;
    // The sign covers the minutes too: -03:30 is -210.
    offset = sign * (*oh * 60 + *om);
    i = minutesAt + 2;
  } else {
    return std::nullopt;  // a time without its offset says no moment
  }
  if (i < text.size() && text[i] != ' ') return std::nullopt;
  const std::int64_t days = daysFromCivil(*year, *month, *day);
  // A second of 60 counts as 59, so it does not run into the next minute.
  const std::int64_t local =
      ((days * 24 + *hour) * 60 + *minute) * 60 + std::min(*second, 59);  // a leap second
  Instant instant;
  // The offset is taken away: 08:16:03+01:00 has an offset of 60 minutes and gives 07:16:03 UTC.
  instant.utcMillis = (local - static_cast<std::int64_t>(offset) * 60) * 1000 + millis;
  instant.offsetMinutes = offset;
  instant.text = std::string(text.substr(0, i));
  if (length != nullptr) *length = i;
  return instant;
}

// A blank line leaves with the default kind, Blank; the other ways out set the kind themselves.
// Unreadable lines also carry a reason in `why`.
LogLine readLogLine(std::string_view line) {
  LogLine out;
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  if (line.empty()) return out;
  // journalctl's own lines ("-- Boot ...", "-- No entries --") and the
  // messages of the programs that share a standard error with the log
  // ("ringsift: ignored ...", "ringsift-loop: ...").
  const std::size_t word = line.find(": ");
  // A line that starts with a time stamp starts with a digit, so a prefix of small letters and
  // hyphens cannot be one. This comes before the stamp is read, or such messages would be counted
  // as unreadable.
  const bool message = word != std::string_view::npos && word > 0 &&
                       std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(word),
                                   [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; });
  if (line.starts_with("-- ") || message) {
    out.kind = LineKind::Other;
    return out;
  }
  std::size_t stampLength = 0;
  std::optional<Instant> at;
  if (const auto journal = journalLine(line)) {
    // Another program's line in the journal (ringsift-loop's own), or a
    // line that never was the event log's, is no concern of ours.
    at = readInstant(journal->message, &stampLength);
    // Without a journal prefix, the same missing stamp makes the line unreadable further down.
    if (!at) {
      out.kind = LineKind::Other;
      return out;
    }
    out.stream = std::string(journal->stream);
    // stampLength was measured within the message, so `line` has to be the message too before the
    // stamp is cut off.
    line = journal->message;
  } else {
    at = readInstant(line, &stampLength);
  }
  if (!at) {
    out.kind = LineKind::Unreadable;
    out.why = "no time stamp of the event log";
    return out;
  }
  std::string_view rest = line.substr(stampLength);
  if (rest.size() < 2 || rest[0] != ' ') {
    out.kind = LineKind::Unreadable;
    out.why = "a time stamp and no event";
    return out;
  }
  rest.remove_prefix(1);
  // find gives npos when the name ends the line; min turns that into the length, which leaves
  // readFields an empty text.
  const std::size_t nameEnd = std::min(rest.find(' '), rest.size());
  const std::string_view name = rest.substr(0, nameEnd);
  for (const char c : name) {
    if (!isKeyCharacter(c)) {
      out.kind = LineKind::Unreadable;
      out.why = "no event word after the time stamp";
      return out;
    }
  }
  out.event.at = std::move(*at);
  out.event.name = std::string(name);
  if (!readFields(rest.substr(nameEnd), out.event, out.why)) {
    out.kind = LineKind::Unreadable;
    return out;
  }
  out.kind = LineKind::Event;
  return out;
}

}  // namespace ringsift::calls
