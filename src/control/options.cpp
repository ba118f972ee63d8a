#include "control/options.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/fault.h"
#include "base/run_state.h"
#include "platform/journal.h"
#include "platform/os.h"

namespace ringsift {

namespace {

constexpr std::string_view kOptionLetters = "CBDPRWKNAL";

// ---- reading a number ------------------------------------------------------

// Letters and hex digits are taken in either case, so the reader also works
// on a value that was not upper-cased first.
std::uint8_t upperAscii(char c) {
  const auto code = static_cast<std::uint8_t>(c);
  return (code >= 'a' && code <= 'z') ? static_cast<std::uint8_t>(code - 'a' + 'A') : code;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The value of c as a digit of the base, or -1 when it is none.
int digitValue(char c, unsigned base) {
  const std::uint8_t u = upperAscii(c);
  int value = -1;
  if (u >= '0' && u <= '9') value = u - '0';
  if (u >= 'A' && u <= 'F') value = u - 'A' + 10;
  return (value >= 0 && static_cast<unsigned>(value) < base) ? value : -1;
}

// Digits after "&": beyond 16 bits is overflow; 8000h..FFFFh are the
// negative numbers of 16-bit two's complement.
std::optional<std::int16_t> readBasedNumber(std::string_view s) {
  unsigned base = 8;
  if (!s.empty()) {
    switch (upperAscii(s.front())) {
      case 'H':
        base = 16;
        s.remove_prefix(1);
        break;
      case 'O':
      case 'Q':
        s.remove_prefix(1);
        break;
      case 'B':
        base = 2;
        s.remove_prefix(1);
        break;
      default:
        break;
    }
  }
  std::uint32_t value = 0;
  for (const char c : s) {
    const int digit = digitValue(c, base);
    if (digit < 0) break;
    // Once past 16 bits the value only has to stay past them.
    if (value <= 0xFFFFu) value = value * base + static_cast<std::uint32_t>(digit);
  }
  if (value > 0xFFFFu) return std::nullopt;
  const auto bits = static_cast<std::uint16_t>(value);
  return static_cast<std::int16_t>(bits >= 0x8000u ? static_cast<std::int32_t>(bits) - 0x10000
                                                   : static_cast<std::int32_t>(bits));
}

// A decimal number as written: sign, integer digits, fraction digits and
// exponent, nothing evaluated yet.
struct DecimalForm {
  bool negative = false;
  std::string_view integerDigits;
  std::string_view fractionDigits;
  std::int32_t exponent = 0;  // held within +-kExponentLimit
};

// Far beyond any exponent that can still matter for a 16-bit result (a tail
// holds at most 127 digits), and far from the int32 limits, so sums with
// digit counts never overflow. 32 bits, not 64: on DOS every 64-bit step
// costs a library call.
constexpr std::int32_t kExponentLimit = 1'000'000;

std::string_view takeDigits(std::string_view& s) {
  std::size_t n = 0;
  while (n < s.size() && isDigit(s[n])) ++n;
  const std::string_view digits(s.data(), n);
  s.remove_prefix(n);
  return digits;
}

bool takeSign(std::string_view& s) {
  if (s.empty() || (s.front() != '+' && s.front() != '-')) return false;
  const bool negative = s.front() == '-';
  s.remove_prefix(1);
  return negative;
}

// Reading stops at the first character that does not fit the form; an
// exponent letter without digits after it reads as exponent 0.
DecimalForm scanDecimal(std::string_view s) {
  DecimalForm form;
  form.negative = takeSign(s);
  form.integerDigits = takeDigits(s);
  if (!s.empty() && s.front() == '.') {
    s.remove_prefix(1);
    form.fractionDigits = takeDigits(s);
  }
  if (!s.empty() && (upperAscii(s.front()) == 'E' || upperAscii(s.front()) == 'D')) {
    s.remove_prefix(1);
    const bool negativeExponent = takeSign(s);
    std::int32_t exponent = 0;
    for (const char c : takeDigits(s)) {
      if (exponent < kExponentLimit) exponent = exponent * 10 + (c - '0');
    }
    if (exponent > kExponentLimit) exponent = kExponentLimit;
    form.exponent = negativeExponent ? -exponent : exponent;
  }
  return form;
}

// The significant digits of a decimal form (leading zeros dropped) as one
// sequence over its integer and fraction parts.
class SignificantDigits {
 public:
  explicit SignificantDigits(const DecimalForm& form)
      : integer_(form.integerDigits), fraction_(form.fractionDigits) {
    while (!integer_.empty() && integer_.front() == '0') integer_.remove_prefix(1);
    if (integer_.empty()) {
      while (!fraction_.empty() && fraction_.front() == '0') {
        fraction_.remove_prefix(1);
        ++droppedFractionZeros_;
      }
    }
  }
  [[nodiscard]] bool empty() const { return integer_.empty() && fraction_.empty(); }
  [[nodiscard]] std::size_t size() const { return integer_.size() + fraction_.size(); }
  // The digit at i, 0 past the end.
  [[nodiscard]] int at(std::size_t i) const {
    if (i < integer_.size()) return integer_[i] - '0';
    i -= integer_.size();
    return i < fraction_.size() ? fraction_[i] - '0' : 0;
  }
  [[nodiscard]] bool anyNonZeroFrom(std::size_t i) const {
    for (; i < size(); ++i) {
      if (at(i) != 0) return true;
    }
    return false;
  }
  // With the value written 0.d1d2d3... x 10^p, this is p.
  [[nodiscard]] std::int32_t pointPosition(std::int32_t exponent) const {
    return static_cast<std::int32_t>(integer_.size()) -
           static_cast<std::int32_t>(droppedFractionZeros_) + exponent;
  }

 private:
  std::string_view integer_;
  std::string_view fraction_;
  std::size_t droppedFractionZeros_ = 0;
};

// Exact rounding of 0.d1d2... x 10^p to a whole number, halves to even,
// with integers only. d1 is nonzero, so p above 5 means at least 100000.
std::optional<std::int16_t> roundDecimal(const DecimalForm& form) {
  const SignificantDigits digits(form);
  if (digits.empty()) return 0;
  const std::int32_t point = digits.pointPosition(form.exponent);
  if (point > 5) return std::nullopt;
  if (point < 0) return 0;  // below 0.1

  const auto wholeDigits = static_cast<std::size_t>(point);
  std::int32_t whole = 0;
  for (std::size_t i = 0; i < wholeDigits; ++i) whole = whole * 10 + digits.at(i);
  const int next = digits.at(wholeDigits);
  const bool beyondHalf = digits.anyNonZeroFrom(wholeDigits + 1);
  if (next > 5 || (next == 5 && (beyondHalf || whole % 2 != 0))) ++whole;

  const std::int32_t value = form.negative ? -whole : whole;
  if (value < -32768 || value > 32767) return std::nullopt;
  return static_cast<std::int16_t>(value);
}

// ---- applying options ------------------------------------------------------

void upperCaseWord(CommandWord& word) {
  for (std::size_t i = 0; i < word.size(); ++i) word.setCode(i, upperCaseCode(word.code(i)));
}

bool isSingleBlank(std::string_view v) {
  return v.size() == 1 && v.front() == ' ';
}

// Whether the value is one the setting accepts (and then stores it).
bool applyOption(char letter, std::string_view value, std::int16_t n) {
  Settings& s = settings();
  switch (letter) {
    case 'C':
      if (n != 1 && n != 2) return false;
      s.port = n;
      return true;
    case 'B':
      if (n != 300 && n != 1200 && n != 2400 && n != 4800) return false;
      s.speed = n;
      return true;
    case 'D':
      if (n != 7 && n != 8) return false;
      s.dataBits = n;
      return true;
    case 'P':
      if (n < 0 || n > 2) return false;
      s.parityIndex = n;
      return true;
    case 'R':
      if (n < 6 || n > 30) return false;
      s.ringWindow = n;
      return true;
    case 'W':
      if (n < 10 || n > 120) return false;
      s.holdOff = n;
      return true;
    case 'K':
      if (isSingleBlank(value)) return false;
      s.ringKeyword.assign(value);
      return true;
    case 'N':
      if (isSingleBlank(value)) return false;
      s.initString.assign(value);
      return true;
    case 'A':
      if (isSingleBlank(value)) return false;
      s.answerString.assign(value);
      return true;
    case 'L':
      if (n < 0 || n > 255) return false;
      s.terminator = static_cast<char>(static_cast<std::uint8_t>(n));
      return true;
    default:
      return false;
  }
}

// Whether the word set an option; an ignored word changes nothing.
bool applyWord(CommandWord& word) {
  upperCaseWord(word);
  const std::string_view w = word.view();
  if (w.empty() || kOptionLetters.find(w.front()) == std::string_view::npos) return false;
  const std::size_t colon = w.find(':');
  if (colon == std::string_view::npos || colon + 1 == w.size()) return false;
  const std::string_view value(w.data() + colon + 1, w.size() - colon - 1);
  // Read for every letter, text options too: an overflow ends the run.
  const std::optional<std::int16_t> n = readOptionNumber(value);
  if (!n) raiseFault(Fault::Overflow, FaultSite::OptionNumber);
  return applyOption(w.front(), value, *n);
}

// Ignored without a message on the screen, as the rules say; a journal may
// still note it, in the word's own letter case.
[[gnu::always_inline]] inline void applyOrNote(CommandWord& word) {
  const CommandWord typed = word;
  if (!applyWord(word)) platform::journal::optionIgnored(typed.view());
}

}  // namespace

Settings& settings() {
  return runState().settings;
}

void setDefaults() {
  Settings& s = settings();
  s.port = 1;
  s.speed = 2400;
  s.dataBits = 8;
  s.parityIndex = 0;
  s.ringWindow = 10;
  s.holdOff = 48;
  s.ringKeyword.assign("RING");
  s.initString.assign("ATS0=0 X3 V1");
  s.answerString.assign("ATS0=1");
  s.terminator = '\r';
}

void applyOptions(CommandWords& words) {
  for (std::size_t i = 1; i <= words.wordCount; ++i) applyOrNote(words.element[i]);
  // Words given whole (Linux's --init and --answer) follow the tail's, so
  // they win.
  platform::os::applyWholeOptionWords();
}

void applyWholeOptionWord(std::string_view text) {
  CommandWord word(text);
  applyOrNote(word);
}

std::uint8_t upperCaseCode(std::uint8_t code) {
  if (code >= 'a' && code <= 'z') return static_cast<std::uint8_t>(code - 'a' + 'A');
  switch (code) {
    case 132:
      return 142;  // a umlaut
    case 148:
      return 153;  // o umlaut
    case 129:
      return 154;  // u umlaut
    case 130:
      return 144;  // e acute
    case 164:
      return 165;  // n tilde
    case 134:
      return 143;  // a ring
    case 135:
      return 128;  // c cedilla
    default:
      return code;
  }
}

std::optional<std::int16_t> readOptionNumber(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t' || value.front() == '\n'))
    value.remove_prefix(1);
  if (!value.empty() && value.front() == '&') {
    value.remove_prefix(1);
    return readBasedNumber(value);
  }
  return roundDecimal(scanDecimal(value));
}

}  // namespace ringsift
