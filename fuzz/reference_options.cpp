/*
 * Works out what a command tail should lead to, so that fuzz targets have an answer to compare
 * with. referenceWords splits the tail; referenceApply upper-cases each word and gives the text
 * after its first colon to referenceNumber, which passes values starting with & on to based. A
 * number that does not fit 16 bits comes back as no value, and referenceApply then stops, keeping
 * the settings of the words before it.
 */
#include "reference_options.h"

#include <cstring>

namespace ringsift::fuzz {

bool isWordCharacter(unsigned char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
  return c == '$' || c == '&' || c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

bool isWordEnd(unsigned char c) {
  // strchr also finds the string's closing zero, so without the first test a zero byte would end a
  // word.
  return c != 0 && std::strchr(" \",/;=-+_", c) != nullptr;
}

// A word starts only at a word character but runs on to a word end, so other bytes may stand
// inside it: "#K:A#B,C" gives "K:A#B" and "C". No byte is both kinds, so each pass moves on and no
// word comes out empty.
std::vector<std::string> referenceWords(std::string_view tail) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < tail.size()) {
    if (isWordCharacter(static_cast<unsigned char>(tail[i]))) {
      const std::size_t start = i;
      while (i < tail.size() && !isWordEnd(static_cast<unsigned char>(tail[i]))) ++i;
      words.emplace_back(tail.substr(start, i - start));
    } else {
      while (i < tail.size() && !isWordCharacter(static_cast<unsigned char>(tail[i]))) ++i;
    }
  }
  return words;
}

namespace {

bool isDecimalDigit(char c) {
  return c >= '0' && c <= '9';
}

int digitIn(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  return v >= 0 && v < base ? v : -1;
}

char upperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// "&H1F", "&O17", "&Q17", "&B101", "&17": 16 bits, FFFFh being -1; beyond
// FFFFh (leading zeros do not count) it does not fit.
std::optional<std::int16_t> based(std::string_view s) {
  // Octal unless a letter says otherwise: "&17" is 15, as is "&O17"; no digits at all gives 0.
  int base = 8;
  if (!s.empty()) {
    const char letter = upperAscii(s[0]);
    if (letter == 'H') base = 16;
    if (letter == 'B') base = 2;
    if (letter == 'H' || letter == 'O' || letter == 'Q' || letter == 'B') s.remove_prefix(1);
  }
  std::string digits;
  for (char c : s) {
    if (digitIn(c, base) < 0) break;
    if (digits.empty() && c == '0') continue;
    digits += c;
  }
  // Sixteen digits are the most that 16 bits need, in base 2; in base 16 they just fill the 64-bit
  // value, so the loop below cannot wrap.
  if (digits.size() > 16) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) value = value * base + digitIn(c, base);
  if (value > 0xFFFF) return std::nullopt;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

}  // namespace

// Gathers the digits without their point and counts its place in the exponent: "12.5E1" gives
// digits 125 and exponent -1 + 1 = 0, so 125.
std::optional<std::int16_t> referenceNumber(std::string_view v) {
  while (!v.empty() && (v[0] == ' ' || v[0] == '\t' || v[0] == '\n')) v.remove_prefix(1);
  if (!v.empty() && v[0] == '&') return based(v.substr(1));

  std::size_t i = 0;
  bool negative = false;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
  std::string digits;  // integer and fraction digits together
  long long exponent = 0;
  while (i < v.size() && isDecimalDigit(v[i])) digits += v[i++];
  if (i < v.size() && v[i] == '.') {
    ++i;
    while (i < v.size() && isDecimalDigit(v[i])) {
      digits += v[i++];
      --exponent;
    }
  }
  if (i < v.size() && (upperAscii(v[i]) == 'E' || upperAscii(v[i]) == 'D')) {
    ++i;
    bool negativeExponent = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) negativeExponent = v[i++] == '-';
    long long e = 0;
    while (i < v.size() && isDecimalDigit(v[i])) {
      if (e < 100000) e = e * 10 + (v[i] - '0');  // past this it decides nothing
      ++i;
    }
    exponent += negativeExponent ? -e : e;
  }
  // value = digits x 10^exponent
  const std::size_t nonZero = digits.find_first_not_of('0');
  // Comes before the size tests, so "0E999" is 0 and not an overflow; a value without digits is 0
  // too.
  if (nonZero == std::string::npos) return 0;
  digits.erase(0, nonZero);
  std::string whole, fraction;
  if (exponent >= 0) {
    if (digits.size() + exponent > 6) return std::nullopt;
    whole = digits + std::string(static_cast<std::size_t>(exponent), '0');
  } else {
    const auto k = static_cast<std::size_t>(-exponent);
    if (k >= digits.size()) {
      if (k - digits.size() > 1000) return 0;
      fraction = std::string(k - digits.size(), '0') + digits;
    } else {
      whole = digits.substr(0, digits.size() - k);
      fraction = digits.substr(digits.size() - k);
    }
    if (whole.size() > 6) return std::nullopt;
  }
  long value = whole.empty() ? 0 : std::stol(whole);
  // Halves to the even neighbour.
  if (!fraction.empty()) {
    const bool aboveHalf =
        fraction[0] > '5' ||
        (fraction[0] == '5' && fraction.find_first_not_of('0', 1) != std::string::npos);
    const bool half = fraction[0] == '5' && !aboveHalf;
    // The sign is not applied yet, so halves round alike on both sides: 2.5 gives 2, 3.5 gives 4
    // and -2.5 gives -2.
    if (aboveHalf || (half && value % 2 == 1)) ++value;
  }
  if (negative) value = -value;
  // Tested after rounding and with the sign: 32767.5 rounds to 32768 and is refused, while
  // -32768.5 rounds to -32768 and fits.
  if (value < -32768 || value > 32767) return std::nullopt;
  return static_cast<std::int16_t>(value);
}

unsigned char referenceUpper(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  switch (c) {
    case 132:
      return 142;
    case 148:
      return 153;
    case 129:
      return 154;
    case 130:
      return 144;
    case 164:
      return 165;
    case 134:
      return 143;
    case 135:
      return 128;
    default:
      return c;
  }
}

ReferenceApplied referenceApply(const std::vector<std::string>& words) {
  ReferenceApplied out;
  ReferenceSettings& s = out.settings;
  for (std::string w : words) {
    for (char& c : w) c = static_cast<char>(referenceUpper(static_cast<unsigned char>(c)));
    if (w.empty() || std::string_view("CBDPRWKNAL").find(w[0]) == std::string_view::npos) continue;
    // Only the first letter and the first colon count: "RING:12" sets ringWindow to 12 just as
    // "R:12" does.
    const std::size_t colon = w.find(':');
    if (colon == std::string::npos || colon + 1 == w.size()) continue;
    const std::string v = w.substr(colon + 1);
    // Read for every accepted letter, the text options too, so "K:99999" overflows although K
    // keeps only the text.
    const std::optional<std::int16_t> read = referenceNumber(v);
    if (!read) {
      out.overflow = true;
      return out;
    }
    const int n = *read;
    switch (w[0]) {
      case 'C':
        // Here and in the numeric cases below, a number outside the accepted set leaves the
        // setting as it was.
        if (n == 1 || n == 2) s.port = n;
        break;
      case 'B':
        if (n == 300 || n == 1200 || n == 2400 || n == 4800) s.speed = n;
        break;
      case 'D':
        if (n == 7 || n == 8) s.dataBits = n;
        break;
      case 'P':
        if (n >= 0 && n <= 2) s.parityIndex = n;
        break;
      case 'R':
        if (n >= 6 && n <= 30) s.ringWindow = n;
        break;
      case 'W':
        if (n >= 10 && n <= 120) s.holdOff = n;
        break;
      case 'K':
        if (v != " ") s.ringKeyword = v;
        break;
      case 'N':
        if (v != " ") s.initString = v;
        break;
      case 'A':
        if (v != " ") s.answerString = v;
        break;
      case 'L':
        if (n >= 0 && n <= 255) s.terminator = static_cast<unsigned char>(n);
        break;
      default:
        break;
    }
  }
  return out;
}

}  // namespace ringsift::fuzz
