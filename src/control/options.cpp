#include "control/options.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "base/fault.h"
#include "base/option_table.h"
#include "base/run_state.h"
#include "control/word_rules.h"
#include "platform/journal.h"
#include "platform/os.h"

namespace ringsift {

namespace {

using platform::journal::WordRefusal;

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

// The option table drives the reader through code the compiler makes for
// each row from the table itself (templates over its constant rows): the
// program keeps no copy of the table, and each check and store is as small
// as a hand-written one, which the DOS size budget needs.
constexpr std::make_index_sequence<kOptionTable.size()> kRows{};

// Each part of a row as a constant of its own, so that no row is ever
// copied into the program.
template <std::size_t Row>
constexpr char kLetter = kOptionTable[Row].rule.letter;
template <std::size_t Row>
constexpr OptionKind kKind = kOptionTable[Row].rule.kind;
template <std::size_t Row>
constexpr AcceptedValues::Form kForm = kOptionTable[Row].rule.accepted.form;
template <std::size_t Row>
constexpr std::size_t kChoices = kOptionTable[Row].rule.accepted.count;
template <std::size_t Row, std::size_t Index>
constexpr std::int16_t kValue = kOptionTable[Row].rule.accepted.values[Index];
template <std::size_t Row>
constexpr std::int16_t kDefaultNumber = kOptionTable[Row].rule.defaultNumber;
template <std::size_t Row>
constexpr const char* kDefaultText = kOptionTable[Row].rule.defaultText.data();
template <std::size_t Row>
constexpr std::size_t kDefaultLength = kOptionTable[Row].rule.defaultText.size();
template <std::size_t Row>
constexpr std::int16_t Settings::*kNumberField = kOptionTable[Row].rule.number;
template <std::size_t Row>
constexpr ModemText Settings::*kTextField = kOptionTable[Row].rule.text;

template <std::size_t Row, std::size_t... Choice>
bool isChoice(std::int16_t n, std::index_sequence<Choice...> /*choices*/) {
  return ((n == kValue<Row, Choice>) || ...);
}

template <std::size_t Row>
bool accepts(std::int16_t n) {
  if constexpr (kForm<Row> == AcceptedValues::Form::Range) {
    return n >= kValue<Row, 0> && n <= kValue<Row, 1>;
  } else {
    return isChoice<Row>(n, std::make_index_sequence<kChoices<Row>>{});
  }
}

// Whether the value is one the row's setting accepts (and then stores it).
template <std::size_t Row>
bool store(Settings& s, std::string_view value, std::int16_t n) {
  if constexpr (kKind<Row> == OptionKind::Text) {
    if (!AcceptedValues::acceptsText(value)) return false;
    (s.*kTextField<Row>).assign(value);
  } else {
    if (!accepts<Row>(n)) return false;
    if constexpr (kKind<Row> == OptionKind::Character) {
      s.terminator = static_cast<char>(static_cast<std::uint8_t>(n));
    } else {
      s.*kNumberField<Row> = n;
    }
  }
  return true;
}

template <std::size_t Row>
void storeDefault(Settings& s) {
  if constexpr (kKind<Row> == OptionKind::Text) {
    (s.*kTextField<Row>).assign({kDefaultText<Row>, kDefaultLength<Row>});
  } else if constexpr (kKind<Row> == OptionKind::Character) {
    s.terminator = static_cast<char>(static_cast<std::uint8_t>(kDefaultNumber<Row>));
  } else {
    s.*kNumberField<Row> = kDefaultNumber<Row>;
  }
}

template <std::size_t... Row>
bool isOptionLetter(char letter, std::index_sequence<Row...> /*rows*/) {
  return ((letter == kLetter<Row>) || ...);
}

// Whether the letter's setting accepts the value (and then stores it).
template <std::size_t... Row>
bool storeOption(Settings& s, char letter, std::string_view value, std::int16_t n,
                 std::index_sequence<Row...> /*rows*/) {
  bool stored = false;
  static_cast<void>(((letter == kLetter<Row> && (stored = store<Row>(s, value, n), true)) || ...));
  return stored;
}

template <std::size_t... Row>
void storeDefaults(Settings& s, std::index_sequence<Row...> /*rows*/) {
  (storeDefault<Row>(s), ...);
}

[[gnu::always_inline]] inline void upperCaseWord(CommandWord& word) {
  for (std::size_t i = 0; i < word.size(); ++i) word.setCode(i, upperCaseCode(word.code(i)));
}

// Sets the option of the upper-cased word w; when it sets nothing, fills in
// why (refused.word holds the word as typed).
bool applyWord(std::string_view w, Settings& s, platform::journal::RefusedWord& refused) {
  const char letter = w.front();  // a word is never empty
  refused.letter = letter;
  refused.why = WordRefusal::NoOptionLetter;
  if (!isOptionLetter(letter, kRows)) return false;
  refused.why = WordRefusal::NoValue;
  const std::size_t colon = w.find(':');
  if (colon == std::string_view::npos || colon + 1 == w.size()) return false;
  const std::string_view value(w.data() + colon + 1, w.size() - colon - 1);
  refused.value = {refused.word.data() + colon + 1, value.size()};
  // Read for every letter, text options too: an overflow ends the run.
  refused.why = WordRefusal::Overflow;
  const std::optional<std::int16_t> n = readOptionNumber(value);
  if (!n) return false;
  refused.why = WordRefusal::NotAccepted;
  refused.number = *n;
  return storeOption(s, letter, value, *n, kRows);
}

// Applies one word of the tail or one given whole: upper-cased in place; a
// word that sets nothing is told to the journal as typed, with why, and an
// overflow ends the run. Inlined into both callers, as one call costs more
// bytes on DOS than it saves.
[[gnu::always_inline]] inline void applyOrRefuse(CommandWord& word, Settings& s) {
  const CommandWord typed = word;
  upperCaseWord(word);
  platform::journal::RefusedWord refused{typed.view(), {}, 0, 0, WordRefusal::NoOptionLetter};
  if (applyWord(word.view(), s, refused)) return;
  platform::journal::optionRefused(refused);
  if (refused.why == WordRefusal::Overflow) raiseFault(Fault::Overflow, FaultSite::OptionNumber);
}

}  // namespace

Settings& settings() {
  return runState().settings;
}

void setDefaults() {
  storeDefaults(settings(), kRows);
}

// Ignored without a message on the screen, as the rules say; the journal
// is told each word that sets nothing, and why.
void applyOptions(CommandWords& words) {
  Settings& s = settings();
  for (std::size_t i = 1; i <= words.wordCount; ++i) applyOrRefuse(words.element[i], s);
  // Words given whole (Linux's --init and --answer) follow the tail's, so
  // they win.
  platform::os::applyWholeOptionWords();
}

void applyWholeOptionWord(std::string_view text) {
  // Beyond a word's capacity is a fault in the word; the journal learns why first.
  if (text.size() > CommandWord::kCapacity) platform::journal::optionWordTooLong(text);
  CommandWord word(text);
  applyOrRefuse(word, settings());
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
