#include "platform/posix/text/log_text.h"

#include <array>
#include <ctime>
#include <optional>

#include "platform/posix/text/cp437.h"

namespace ringsift::platform::posix {

namespace {

void appendHex(std::string& out, std::uint8_t byte) {
  static constexpr std::string_view kDigits = "0123456789ABCDEF";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0x0F];
}

// A byte below 128 as the log shows it; false when it is not printable.
bool appendAscii(std::string& out, std::uint8_t byte) {
  switch (byte) {
    case '"':
      out += "\\\"";
      return true;
    case '\\':
      out += "\\\\";
      return true;
    case '\r':
      out += "\\r";
      return true;
    case '\n':
      out += "\\n";
      return true;
    case '\t':
      out += "\\t";
      return true;
    default:
      if (byte < 32 || byte >= 127) return false;
      out += static_cast<char>(byte);
      return true;
  }
}

constexpr std::array<std::pair<std::string_view, CallerIdField>, kCallerIdFields> kFieldNames{{
    {"DATE", CallerIdField::Date},
    {"TIME", CallerIdField::Time},
    {"NMBR", CallerIdField::Number},
    {"NAME", CallerIdField::Name},
}};

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

struct FieldStart {
  CallerIdField field;
  std::size_t at;       // where its name starts
  std::size_t valueAt;  // just after "=" and the blanks that follow it
};

// A field name at `at`, followed by optional blanks and "=".
std::optional<FieldStart> fieldAt(std::string_view line, std::size_t at) {
  for (const auto& [name, field] : kFieldNames) {
    if (line.substr(at, name.size()) != name) continue;
    std::size_t next = at + name.size();
    while (next < line.size() && isBlank(line[next])) ++next;
    if (next >= line.size() || line[next] != '=') continue;
    ++next;
    while (next < line.size() && isBlank(line[next])) ++next;
    return FieldStart{field, at, next};
  }
  return std::nullopt;
}

std::string_view trimmedValue(std::string_view value) {
  while (!value.empty() && (isBlank(value.back()) || value.back() == ';' || value.back() == ',')) {
    value.remove_suffix(1);
  }
  return value;
}

}  // namespace

bool showsAsItself(char32_t c) {
  return c >= 0xA0 && !(c >= 0x2000 && c <= 0x206F) && c != 0xFEFF && c < 0xE0000;
}

std::string escaped(std::string_view text, TextKind kind) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte < 128) {
      if (!appendAscii(out, byte)) appendHex(out, byte);
      ++i;
      continue;
    }
    if (kind == TextKind::Cp437) {
      appendUtf8(out, byte);
      ++i;
      continue;
    }
    if (kind == TextKind::Utf8) {
      if (const auto c = decodeUtf8(text.substr(i)); c && showsAsItself(c->code)) {
        out.append(text.substr(i, c->length));
        i += c->length;
        continue;
      }
    }
    appendHex(out, byte);
    ++i;
  }
  return out;
}

std::string quoted(std::string_view text, TextKind kind, std::size_t limit) {
  std::string out = "\"" + escaped(text.substr(0, limit), kind) + "\"";
  if (limit < text.size()) out += " cut=" + std::to_string(text.size());
  return out;
}

std::string isoTimestamp(const timespec& when) {
  tm local{};
  ::localtime_r(&when.tv_sec, &local);
  std::array<char, 32> date{};
  std::strftime(date.data(), date.size(), "%Y-%m-%dT%H:%M:%S", &local);
  const long offsetMinutes = local.tm_gmtoff / 60;
  const long magnitude = (offsetMinutes < 0 ? -offsetMinutes : offsetMinutes) % (24L * 60);
  const auto twoDigits = [](long n) {
    return std::string{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
  };
  const long millis = when.tv_nsec / 1'000'000;
  std::string text = date.data();
  text += '.';
  text += static_cast<char>('0' + millis / 100);
  text += twoDigits(millis % 100);
  text += offsetMinutes < 0 ? '-' : '+';
  text += twoDigits(magnitude / 60) + ":" + twoDigits(magnitude % 60);
  return text;
}

std::vector<std::pair<CallerIdField, std::string_view>> callerIdFields(std::string_view line) {
  std::size_t first = 0;
  while (first < line.size() && isBlank(line[first])) ++first;
  std::vector<FieldStart> starts;
  if (const auto start = fieldAt(line, first)) starts.push_back(*start);
  if (starts.empty()) return {};
  // Further fields start after a blank or a separator, so that a name such
  // as "ADAM DATE=" is cut there but "UPDATE=" inside a value is not a field.
  for (std::size_t at = starts.back().valueAt; at < line.size(); ++at) {
    const char before = line[at - 1];
    if (!isBlank(before) && before != ';' && before != ',') continue;
    if (const auto start = fieldAt(line, at)) {
      starts.push_back(*start);
      at = start->valueAt - 1;
    }
  }
  std::vector<std::pair<CallerIdField, std::string_view>> fields;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1].at : line.size();
    const std::size_t from = starts[i].valueAt < end ? starts[i].valueAt : end;
    fields.emplace_back(starts[i].field, trimmedValue(line.substr(from, end - from)));
  }
  return fields;
}

std::string_view callerIdFieldName(CallerIdField field) {
  switch (field) {
    case CallerIdField::Date:
      return "date";
    case CallerIdField::Time:
      return "time";
    case CallerIdField::Number:
      return "number";
    case CallerIdField::Name:
      return "name";
  }
  return "field";
}

}  // namespace ringsift::platform::posix
