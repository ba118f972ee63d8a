/*
 * Makes raw bytes readable for a log, builds timestamped log lines in place, and picks caller ID
 * fields and result codes out of modem lines. escapeFront handles one character at a time and
 * reports both the bytes to write and the input bytes taken, so a loop over a text advances by the
 * latter. LogLine keeps a byte free on either side of its text for line ends. The parsers return
 * views into the line they were given, which must outlive them.
 */
#include "platform/posix/text/log_text.h"

#include <array>
#include <ctime>
#include <optional>

#include "platform/posix/text/cp437.h"

namespace ringsift::platform::posix {

namespace {

constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// The form must fit the step's array, as there is no check; taken counts input bytes, not output.
EscapedStep formOf(std::string_view form, std::uint8_t taken) {
  EscapedStep step{{}, static_cast<std::uint8_t>(form.size()), taken};
  for (std::size_t i = 0; i < form.size(); ++i) step.form[i] = form[i];
  return step;
}

// 0x1B becomes the four characters \x1B and takes one byte of input.
EscapedStep hexForm(std::uint8_t byte) {
  return {{'\\', 'x', kHexDigits[byte >> 4], kHexDigits[byte & 0x0F]}, 4, 1};
}

// A byte below 128 as the log shows it.
EscapedStep asciiForm(std::uint8_t byte) {
  // The quote and the backslash are escaped as well, so a backslash in the data cannot be mistaken
  // for the start of an escape.
  switch (byte) {
    case '"':
      return formOf("\\\"", 1);
    case '\\':
      return formOf("\\\\", 1);
    case '\r':
      return formOf("\\r", 1);
    case '\n':
      return formOf("\\n", 1);
    case '\t':
      return formOf("\\t", 1);
    default:
      if (byte < 32 || byte >= 127) return hexForm(byte);
      return {{static_cast<char>(byte)}, 1, 1};
  }
}

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

bool isUpper(char c) {
  return c >= 'A' && c <= 'Z';
}

bool isTagCharacter(char c) {
  return isUpper(c) || (c >= '0' && c <= '9') || c == '_';
}

// Only moves the ends of the view; a text of blanks alone becomes empty.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

CallerIdTag tagOf(std::string_view name) {
  if (name == "DATE") return CallerIdTag::Date;
  if (name == "TIME") return CallerIdTag::Time;
  if (name == "NMBR") return CallerIdTag::Number;
  if (name == "NAME") return CallerIdTag::Name;
  return CallerIdTag::Other;
}

// Text modems send as KEY=VALUE that is no caller ID: the echo of a command
// (ATS0=0) and the ring cadence of +VDR.
bool isNoCallerIdTag(std::string_view name) {
  // The prefix test refuses every name that begins with AT, not just known commands.
  return name.starts_with("AT") || name == "DRON" || name == "DROF";
}

}  // namespace

// Keeps out characters that could act on the terminal or stay invisible: the C1 controls below
// 0xA0, the block with zero-width and direction marks (its dashes and curly quotes go too), the
// byte order mark, and everything from 0xE0000 up.
bool showsAsItself(char32_t c) {
  return c >= 0xA0 && !(c >= 0x2000 && c <= 0x206F) && c != 0xFEFF && c < 0xE0000;
}

// text must not be empty. Bytes below 128 are settled first, so control codes are escaped even in
// Cp437 and never appear as glyphs.
EscapedStep escapeFront(std::string_view text, TextKind kind) {
  const auto byte = static_cast<std::uint8_t>(text.front());
  if (byte < 128) return asciiForm(byte);
  if (kind == TextKind::Cp437) {
    const Utf8Form glyph = utf8Form(glyphOf(byte));
    return {glyph.bytes, glyph.size, 1};
  }
  if (kind == TextKind::Utf8) {
    if (const auto c = decodeUtf8(text); c && showsAsItself(c->code)) {
      const Utf8Form same = utf8Form(c->code);
      return {same.bytes, same.size, static_cast<std::uint8_t>(c->length)};
    }
  }
  // Takes one byte even when a whole sequence was refused; its other bytes then come out the same
  // way: E2 80 8B ends as \xE2\x80\x8B.
  return hexForm(byte);
}

Message escaped(std::string_view text, TextKind kind) {
  Message out;
  Escaped{text, kind}.appendTo(out);
  return out;
}

Message quoted(std::string_view text, TextKind kind, std::size_t limit) {
  Message out;
  Quoted{text, kind, limit}.appendTo(out);
  return out;
}

// For a text of 5 bytes the view has 7 with the leading newline and 6 without. The closing newline
// is not counted in size_, so a later append overwrites it; the view is good only until then.
std::string_view LogLine::terminated(bool newlineFirst) {
  bytes_[0] = '\n';
  bytes_[size_ + 1] = '\n';
  return {bytes_.data() + (newlineFirst ? 0 : 1), size_ + (newlineFirst ? 2 : 1)};
}

void LogLine::append(std::string_view text) {
  // The surplus is dropped without a mark or flag, unlike in BoundedText.
  if (text.size() > kCapacity - size_) text = text.substr(0, kCapacity - size_);
  for (const char c : text) bytes_[1 + size_++] = c;
}

void LogLine::append(char c) {
  if (size_ < kCapacity) bytes_[1 + size_++] = c;
}

void LogLine::appendNumber(std::uint64_t n) {
  std::array<char, 20> digits{};
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (count > 0) append(digits[--count]);
}

// Formatted here rather than with strftime(), which would bring the C
// library's locale machinery into a watch for no change in the digits.
void LogLine::appendTimestamp(const timespec& when) {
  tm local{};
  ::localtime_r(&when.tv_sec, &local);
  // Writes the lowest count digits with leading zeros, 7 as 07 for two; count may be 4 at most,
  // the size of the array.
  const auto digits = [this](long n, int count) {
    std::array<char, 4> out{};
    for (int i = count - 1; i >= 0; --i) {
      out[static_cast<std::size_t>(i)] = static_cast<char>('0' + n % 10);
      n /= 10;
    }
    append(std::string_view(out.data(), static_cast<std::size_t>(count)));
  };
  const long year = 1900L + local.tm_year;
  // Four digits would drop the front of a longer year, so such a year is written in full and a
  // negative one as 0.
  if (year >= 0 && year <= 9999) {
    digits(year, 4);
  } else {
    appendNumber(static_cast<std::uint64_t>(year < 0 ? 0 : year));
  }
  append('-');
  digits(local.tm_mon + 1, 2);
  append('-');
  digits(local.tm_mday, 2);
  append('T');
  digits(local.tm_hour, 2);
  append(':');
  digits(local.tm_min, 2);
  append(':');
  digits(local.tm_sec, 2);
  const long offsetMinutes = local.tm_gmtoff / 60;
  // An offset of -12600 seconds is -210 minutes: the sign is written on its own and 210 gives
  // 03:30. The remainder by a day keeps the hours to two digits.
  const long magnitude = (offsetMinutes < 0 ? -offsetMinutes : offsetMinutes) % (24L * 60);
  append('.');
  digits(when.tv_nsec / 1'000'000, 3);
  append(offsetMinutes < 0 ? '-' : '+');
  digits(magnitude / 60, 2);
  append(':');
  digits(magnitude % 60, 2);
}

// "DATE = 0412" gives the tag Date, the value "0412" and the value's position, 7. With nothing
// after the sign the value is empty and the position is the line's length.
std::optional<CallerIdField> callerIdField(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && isBlank(line[at])) ++at;
  const std::size_t nameAt = at;
  // Two letters first: no register (S0=) and no number is a tag.
  if (line.size() < at + 2 || !isUpper(line[at]) || !isUpper(line[at + 1])) return std::nullopt;
  while (at < line.size() && isTagCharacter(line[at])) ++at;
  const std::string_view name = line.substr(nameAt, at - nameAt);
  // Checked on the complete name, so an overlong tag is refused rather than shortened.
  if (name.size() < 3 || name.size() > kCallerIdTagLength || isNoCallerIdTag(name)) {
    return std::nullopt;
  }
  while (at < line.size() && isBlank(line[at])) ++at;
  if (at == line.size() || line[at] != '=') return std::nullopt;
  ++at;
  while (at < line.size() && isBlank(line[at])) ++at;
  return CallerIdField{tagOf(name), name, trimmed(line.substr(at)), at};
}

std::string_view callerIdFieldName(CallerIdTag tag) {
  switch (tag) {
    case CallerIdTag::Date:
      return "date";
    case CallerIdTag::Time:
      return "time";
    case CallerIdTag::Number:
      return "number";
    case CallerIdTag::Name:
      return "name";
    case CallerIdTag::Other:
      break;
  }
  return "field";
}

// Matches anywhere in the name, so PASSWORD and KEYPAD both count; PIN must be the whole name,
// since it also occurs inside words such as SHIPPING. Upper case only, as callerIdField delivers
// names.
bool isSecretTag(std::string_view name) {
  for (const std::string_view secret : {"PASS", "PWD", "SECRET", "TOKEN", "KEY", "AUTH"}) {
    if (name.find(secret) != std::string_view::npos) return true;
  }
  return name == "PIN";
}

// The whole line must be the code, in words or as a digit; only spaces and tabs around it are
// ignored.
ResultCode resultCodeOf(std::string_view line) {
  const std::string_view word = trimmed(line);
  if (word == "OK" || word == "0") return ResultCode::Ok;
  if (word == "ERROR" || word == "4") return ResultCode::Error;
  return ResultCode::None;
}

}  // namespace ringsift::platform::posix
