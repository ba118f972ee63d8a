// The option table: one row per option letter, the one home of what each
// setting takes, its default, its name and its line in the help.
//
// The option reader (control/options.cpp) sets the defaults and checks and
// stores the values from it; the Linux log words its reasons from it; a test
// holds assets/help.txt, the man page, the README and docs/posix.md to it.
//
// The program keeps only the rules (OptionRule) at run time: the names and
// help lines are for hosts and tests. A DOS source must use kOptionTable in
// constant expressions only, so that no copy of it (or of its texts) is made
// in RINGSIFT.COM; control/options.cpp takes its rules from it that way.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/decimal_digits.h"
#include "base/settings.h"
#include "base/text.h"

namespace ringsift {

// What the value of an option becomes: a number field, the one character
// of the terminator, or a text.
enum class OptionKind : std::uint8_t { Number, Character, Text };

// The values a setting accepts: a range low..high, up to four choices, or
// any text but a single blank.
struct AcceptedValues {
  enum class Form : std::uint8_t { Range, Choices, AnyText };
  Form form;
  std::array<std::int16_t, 4> values;  // Range: low and high; Choices: the choices
  std::uint8_t count;                  // Choices: how many of values

  [[nodiscard]] constexpr bool acceptsNumber(std::int16_t n) const {
    if (form == Form::Range) return n >= values[0] && n <= values[1];
    for (std::size_t i = 0; i < count; ++i) {
      if (values[i] == n) return true;
    }
    return false;
  }
  // Any text but a single blank, for every text setting.
  [[nodiscard]] static constexpr bool acceptsText(std::string_view v) {
    return !(v.size() == 1 && v.front() == ' ');
  }
};

// What the program needs of a row at run time: the letter, what the value
// becomes and where it is stored, what is accepted, the default.
struct OptionRule {
  char letter;
  OptionKind kind;
  AcceptedValues accepted;
  std::int16_t defaultNumber;      // Number and Character (the code)
  std::string_view defaultText;    // Text
  std::int16_t Settings::*number;  // Number
  ModemText Settings::*text;       // Text; the Character is Settings::terminator
};

// A row of the table: the rule, and how people are told of it.
struct OptionRow {
  OptionRule rule;
  std::string_view name;  // the setting, for a reason line: "ring window"
  std::string_view help;  // the help line after "R:n  ", before the dots
};

namespace option_table_detail {

constexpr AcceptedValues range(std::int16_t low, std::int16_t high) {
  return {AcceptedValues::Form::Range, {low, high, 0, 0}, 2};
}
constexpr AcceptedValues choices(std::int16_t a, std::int16_t b) {
  return {AcceptedValues::Form::Choices, {a, b, 0, 0}, 2};
}
constexpr AcceptedValues choices(std::int16_t a, std::int16_t b, std::int16_t c, std::int16_t d) {
  return {AcceptedValues::Form::Choices, {a, b, c, d}, 4};
}
constexpr AcceptedValues anyText() {
  return {AcceptedValues::Form::AnyText, {0, 0, 0, 0}, 0};
}

constexpr OptionRow number(char letter, std::int16_t Settings::*field, AcceptedValues accepted,
                           std::int16_t byDefault, std::string_view name, std::string_view help) {
  return {{letter, OptionKind::Number, accepted, byDefault, {}, field, nullptr}, name, help};
}
constexpr OptionRow text(char letter, ModemText Settings::*field, std::string_view byDefault,
                         std::string_view name, std::string_view help) {
  return {{letter, OptionKind::Text, anyText(), 0, byDefault, nullptr, field}, name, help};
}
constexpr OptionRow character(char letter, std::int16_t byDefault, std::string_view name,
                              std::string_view help) {
  return {
      {letter, OptionKind::Character, range(0, 255), byDefault, {}, nullptr, nullptr}, name, help};
}

}  // namespace option_table_detail

// In the order of the letters "CBDPRWKNAL", as the help lists them.
inline constexpr std::array<OptionRow, 10> kOptionTable = [] {
  using namespace option_table_detail;
  return std::array<OptionRow, 10>{{
      number('C', &Settings::port, choices(1, 2), 1, "serial port",
             "serial port: 1 for COM1, 2 for COM2"),
      number('B', &Settings::speed, choices(300, 1200, 2400, 4800), 2400, "speed",
             "speed in bits per second: 300, 1200, 2400 or 4800"),
      number('D', &Settings::dataBits, choices(7, 8), 8, "data bits",
             "data bits: 7 or 8, always with one stop bit"),
      number('P', &Settings::parityIndex, range(0, 2), 0, "parity",
             "parity: 0 none, 1 odd, 2 even"),
      number('R', &Settings::ringWindow, range(6, 30), 10, "ring window",
             "ring window, seconds to wait for a further ring: 6 to 30"),
      number('W', &Settings::holdOff, range(10, 120), 48, "hold-off",
             "hold-off, seconds a ringing call is left alone: 10 to 120"),
      text('K', &Settings::ringKeyword, "RING", "ring keyword",
           "ring keyword looked for in the modem's text"),
      text('N', &Settings::initString, "ATS0=0 X3 V1", "initialisation string",
           "initialisation string sent to the modem at the start"),
      text('A', &Settings::answerString, "ATS0=1", "answer string",
           "answer string sent for a call for the machine"),
      character('L', 13, "terminator", "terminator after each string, a character code 0 to 255"),
  }};
}();

// What a setting accepts, as the option tables of the manuals and the Linux
// reason lines write it: "6..30", "300, 1200, 2400, 4800", "any text".
using AcceptedText = Text<40>;
inline AcceptedText acceptedText(const AcceptedValues& accepted) {
  AcceptedText text;
  const auto appendNumber = [&text](std::int16_t n) {
    if (n < 0) text.append('-');
    text.append(decimalDigits(static_cast<std::uint32_t>(n < 0 ? -n : n)).view());
  };
  switch (accepted.form) {
    case AcceptedValues::Form::Range:
      appendNumber(accepted.values[0]);
      text.append("..");
      appendNumber(accepted.values[1]);
      break;
    case AcceptedValues::Form::Choices:
      for (std::size_t i = 0; i < accepted.count; ++i) {
        if (i != 0) text.append(", ");
        appendNumber(accepted.values[i]);
      }
      break;
    case AcceptedValues::Form::AnyText:
      text.append("any text");
      break;
  }
  return text;
}

// The row of an option letter (in upper case), or nullptr.
constexpr const OptionRow* optionRowOf(char letter) {
  for (const OptionRow& row : kOptionTable) {
    if (row.rule.letter == letter) return &row;
  }
  return nullptr;
}

}  // namespace ringsift
