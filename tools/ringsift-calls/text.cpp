/*
 * Turns outside text into forms fit for a terminal, JSON, CSV or XML. shown() is the base: it
 * keeps printable ASCII and visible UTF-8 and spells the remaining bytes as \xNN, using
 * decodeUtf8() and standsAsItself() to tell them apart. csvField() and xmlText() run their input
 * through shown() first, so they only add the quoting of their own format. jsonString() makes the
 * same choice of characters but writes JSON escapes. No state is kept between calls.
 */
#include "text.h"

#include <cstdint>
#include <cstdio>
#include <optional>

namespace ringsift::calls {

namespace {

struct Decoded {
  char32_t code;
  std::size_t length;
};

// One well-formed UTF-8 character at the start of `text` (no overlong forms,
// no surrogates).
std::optional<Decoded> decodeUtf8(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  if (text.empty()) return std::nullopt;
  const std::uint8_t first = byte(0);
  std::size_t length = 0;
  char32_t code = 0;
  // The smallest code this length may carry; a lower result is an overlong form, as C1 BF would
  // give 0x7F, below 0x80.
  char32_t least = 0;
  if (first < 0x80) return Decoded{first, 1};
  if ((first & 0xE0) == 0xC0) {
    length = 2;
    code = first & 0x1F;
    least = 0x80;
  } else if ((first & 0xF0) == 0xE0) {
    length = 3;
    code = first & 0x0F;
    least = 0x800;
  } else if ((first & 0xF8) == 0xF0) {
    length = 4;
    code = first & 0x07;
    least = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    code = (code << 6) | (byte(i) & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  return Decoded{code, length};
}

// A character above ASCII that may stand as itself: not a C1 control, not
// an invisible character that changes the line (zero widths, direction
// marks and overrides, the byte order mark).
bool standsAsItself(char32_t c) {
  // The whole range 2000 to 206F is refused, so visible characters in it, such as the dash U+2014,
  // are escaped too.
  return c >= 0xA0 && !(c >= 0x2000 && c <= 0x206F) && c != 0xFEFF && c < 0xE0000;
}

void appendHex(std::string& out, std::uint8_t byte) {
  static constexpr std::string_view kDigits = "0123456789ABCDEF";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0x0F];
}

// Looks from the second character on, since csvField() has already matched the sign; a lone sign
// is no number.
bool isPlainNumber(std::string_view text) {
  if (text.size() < 2) return false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if ((text[i] < '0' || text[i] > '9') && text[i] != ' ') return false;
  }
  return true;
}

}  // namespace

std::string shown(std::string_view text) {
  std::string out;
  // A refused character is escaped byte by byte: U+200B comes out as \xE2\x80\x8B, because its
  // later bytes do not decode by themselves.
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      out += static_cast<char>(byte);
      ++i;
      continue;
    }
    if (byte >= 0x80) {
      if (const auto c = decodeUtf8(text.substr(i)); c && standsAsItself(c->code)) {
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

std::size_t columns(std::string_view shownText) {
  std::size_t n = 0;
  for (const char c : shownText) {
    // Counts the bytes that are not UTF-8 continuation bytes, so the two bytes of U+00E9 make one
    // column.
    if ((static_cast<std::uint8_t>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  const auto unicode = [&](std::uint32_t code) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04X", code);
    out += escape;
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
      ++i;
    } else if (byte == '\n') {
      out += "\\n";
      ++i;
    } else if (byte == '\r') {
      out += "\\r";
      ++i;
    } else if (byte == '\t') {
      out += "\\t";
      ++i;
    } else if (byte >= 0x20 && byte < 0x7F) {
      out += static_cast<char>(byte);
      ++i;
    } else if (const auto c = byte >= 0x80 ? decodeUtf8(text.substr(i)) : std::nullopt;
               c && standsAsItself(c->code)) {
      out.append(text.substr(i, c->length));
      i += c->length;
    } else if (c) {
      unicode(static_cast<std::uint32_t>(c->code));  // a control or format character
      i += c->length;
    } else {
      unicode(byte);  // a control character, or a byte that is no UTF-8
      ++i;
    }
  }
  out += '"';
  return out;
}

std::string csvField(std::string_view text) {
  std::string value = shown(text);
  // A spreadsheet runs a cell that starts so as a formula; a number with a
  // sign ("+4930...") is still a number.
  const bool formula =
      !value.empty() && (value[0] == '=' || value[0] == '@' ||
                         ((value[0] == '+' || value[0] == '-') && !isPlainNumber(value)));
  if (formula) value.insert(value.begin(), '\'');
  // Line breaks need no quoting here, since shown() has already turned them into \x0A and \x0D.
  if (value.find_first_of(",\"") == std::string::npos && !value.starts_with(' ') &&
      !value.ends_with(' ')) {
    return value;
  }
  std::string out = "\"";
  for (const char c : value) {
    // A quote inside a quoted field is doubled: a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string xmlText(std::string_view text) {
  std::string out;
  // Both kinds of quote are escaped, so the result fits an attribute value in either; UTF-8 bytes
  // pass through the default case.
  for (const char c : shown(text)) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string decimal(double value, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  // A value that rounds to nothing is no less than nothing: "0.00", not "-0.00".
  std::string out = text;
  // -0.004 with two decimals prints as "-0.00" and loses its sign; "-0.05" keeps it because of the
  // 5.
  if (out.starts_with('-') && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
  return out;
}

}  // namespace ringsift::calls
