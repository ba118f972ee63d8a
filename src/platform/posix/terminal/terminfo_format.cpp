#include "platform/posix/terminal/terminfo_format.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ringsift::platform::posix {

namespace {

constexpr std::size_t kStackDepth = 20;  // as deep as ncurses' own

class Stack {
 public:
  void push(std::int64_t n) {
    if (depth_ < values_.size()) values_[depth_++] = n;
  }
  std::int64_t pop() { return depth_ == 0 ? 0 : values_[--depth_]; }

 private:
  std::array<std::int64_t, kStackDepth> values_{};
  std::size_t depth_ = 0;
};

// How %d, %o, %x, %X and %c print: printf's flags, width and precision.
struct Conversion {
  bool left = false;       // :-
  bool space = false;      // ' '
  bool alternate = false;  // #
  bool zeros = false;      // 0
  int width = 0;
  int precision = -1;
  char kind = 'd';
};

void pad(TerminfoText& out, int count, char c) {
  for (int i = 0; i < count; ++i) out.append(c);
}

void printNumber(TerminfoText& out, const Conversion& c, std::int64_t value) {
  const bool negative = c.kind == 'd' && value < 0;
  std::uint64_t magnitude =
      negative ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
  if (c.kind != 'd') magnitude &= 0xFFFFFFFFu;  // printed as an unsigned int
  const unsigned base = c.kind == 'o' ? 8 : (c.kind == 'x' || c.kind == 'X') ? 16 : 10;
  const std::string_view digitsOf = c.kind == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  std::array<char, 24> digits{};
  int count = 0;
  for (std::uint64_t n = magnitude; n != 0; n /= base) {
    digits[static_cast<std::size_t>(count++)] = digitsOf[n % base];
  }
  // printf: precision 0 prints no digit for 0.
  const int precision = c.precision < 0 ? 1 : c.precision;
  int zerosFirst = precision > count ? precision - count : 0;
  std::string_view prefix;
  if (negative) {
    prefix = "-";
  } else if (c.kind == 'd' && c.space) {
    prefix = " ";
  } else if (c.alternate && base == 8 && zerosFirst == 0) {
    zerosFirst = 1;
  } else if (c.alternate && base == 16 && magnitude != 0) {
    prefix = c.kind == 'X' ? "0X" : "0x";
  }
  const int length = static_cast<int>(prefix.size()) + zerosFirst + count;
  const int fill = c.width > length ? c.width - length : 0;
  if (!c.left && !(c.zeros && c.precision < 0)) pad(out, fill, ' ');
  out.append(prefix);
  if (!c.left && c.zeros && c.precision < 0) pad(out, fill, '0');
  pad(out, zerosFirst, '0');
  while (count > 0) out.append(digits[static_cast<std::size_t>(--count)]);
  if (c.left) pad(out, fill, ' ');
}

void printCharacter(TerminfoText& out, const Conversion& c, std::int64_t value) {
  // As ncurses: a NUL cannot end up in the string, so it is sent as 0200.
  const char ch = static_cast<char>(value == 0 ? 0x80 : value);
  const int fill = c.width > 1 ? c.width - 1 : 0;
  if (!c.left) pad(out, fill, ' ');
  out.append(ch);
  if (c.left) pad(out, fill, ' ');
}

bool isConversion(char c) {
  return c == 'd' || c == 'o' || c == 'x' || c == 'X' || c == 's' || c == 'c';
}

// After %: [[:]flags][width[.precision]] and a conversion letter, read from
// `at`. As ncurses reads it, what stands for flags, width and precision is
// taken even when no conversion letter follows: then false, and `at` is at
// the operator.
bool readConversion(std::string_view format, std::size_t& at, Conversion& c) {
  std::size_t i = at;
  bool colon = false;
  for (; i < format.size(); ++i) {
    const char f = format[i];
    if (f == ':') {
      colon = true;  // without it, %- is the operator
    } else if (f == '-' && colon) {
      c.left = true;
    } else if (f == ' ') {
      c.space = true;
    } else if (f == '#') {
      c.alternate = true;
    } else {
      break;
    }
  }
  if (i < format.size() && format[i] == '0') {
    c.zeros = true;
    ++i;
  }
  for (; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i) {
    c.width = c.width * 10 + (format[i] - '0');
  }
  if (i < format.size() && format[i] == '.') {
    c.precision = 0;
    for (++i; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i) {
      c.precision = c.precision * 10 + (format[i] - '0');
    }
  }
  at = i;
  if (i >= format.size() || !isConversion(format[i])) return false;
  c.kind = format[i] == 's' ? 'd' : format[i];  // every parameter is a number
  at = i + 1;
  return true;
}

// From just after a %t or %e that is not taken: to just after the %e
// (when `toElse`) or %; of the same level.
std::size_t skipPart(std::string_view format, std::size_t at, bool toElse) {
  int level = 0;
  while (at + 1 < format.size()) {
    if (format[at] != '%') {
      ++at;
      continue;
    }
    const char op = format[at + 1];
    at += 2;
    if (op == '?') {
      ++level;
    } else if (op == ';') {
      if (level == 0) return at;
      --level;
    } else if (op == 'e' && level == 0 && toElse) {
      return at;
    }
  }
  return format.size();
}

std::int64_t binary(char op, std::int64_t x, std::int64_t y) {
  switch (op) {
    case '+':
      return x + y;
    case '-':
      return x - y;
    case '*':
      return x * y;
    case '/':
      return y == 0 ? 0 : x / y;
    case 'm':
      return y == 0 ? 0 : x % y;
    case '&':
      return x & y;
    case '|':
      return x | y;
    case '^':
      return x ^ y;
    case '=':
      return x == y ? 1 : 0;
    case '<':
      return x < y ? 1 : 0;
    case '>':
      return x > y ? 1 : 0;
    case 'A':
      return x != 0 && y != 0 ? 1 : 0;
    case 'O':
      return x != 0 || y != 0 ? 1 : 0;
    default:
      return 0;
  }
}

bool isBinary(char op) {
  return std::string_view("+-*/m&|^=<>AO").find(op) != std::string_view::npos;
}

}  // namespace

TerminfoText formatTerminfo(std::string_view format, int first, int second) {
  std::array<std::int64_t, 9> parameters{first, second};
  std::array<std::int64_t, 26> dynamic{};
  std::array<std::int64_t, 26> fixed{};
  Stack stack;
  TerminfoText out;
  std::size_t at = 0;
  while (at < format.size()) {
    if (format[at] != '%') {
      out.append(format[at++]);
      continue;
    }
    if (++at >= format.size()) break;
    Conversion conversion;
    if (readConversion(format, at, conversion)) {
      const std::int64_t value = stack.pop();
      if (conversion.kind == 'c') {
        printCharacter(out, conversion, value);
      } else {
        printNumber(out, conversion, value);
      }
      continue;
    }
    if (at >= format.size()) break;
    const char op = format[at++];
    const char next = at < format.size() ? format[at] : '\0';
    if (op == '%') {
      out.append('%');
    } else if (op == 'p' && next >= '1' && next <= '9') {
      stack.push(parameters[static_cast<std::size_t>(next - '1')]);
      ++at;
    } else if ((op == 'P' || op == 'g') && next >= 'a' && next <= 'z') {
      std::int64_t& slot = dynamic[static_cast<std::size_t>(next - 'a')];
      if (op == 'P') {
        slot = stack.pop();
      } else {
        stack.push(slot);
      }
      ++at;
    } else if ((op == 'P' || op == 'g') && next >= 'A' && next <= 'Z') {
      std::int64_t& slot = fixed[static_cast<std::size_t>(next - 'A')];
      if (op == 'P') {
        slot = stack.pop();
      } else {
        stack.push(slot);
      }
      ++at;
    } else if (op == '\'' && at + 1 < format.size() && format[at + 1] == '\'') {
      stack.push(static_cast<unsigned char>(format[at]));
      at += 2;
    } else if (op == '{') {
      // Digits and the closing brace, which is taken whatever stands there.
      std::int64_t n = 0;
      for (; at < format.size() && format[at] >= '0' && format[at] <= '9'; ++at) {
        n = n * 10 + (format[at] - '0');
      }
      if (at < format.size()) ++at;
      stack.push(n);
    } else if (op == 'l') {
      // The length of a text; a number has none.
      stack.pop();
      stack.push(0);
    } else if (isBinary(op)) {
      const std::int64_t y = stack.pop();
      const std::int64_t x = stack.pop();
      stack.push(binary(op, x, y));
    } else if (op == '!') {
      stack.push(stack.pop() == 0 ? 1 : 0);
    } else if (op == '~') {
      stack.push(~stack.pop());
    } else if (op == 'i') {
      ++parameters[0];
      ++parameters[1];
    } else if (op == 't') {
      if (stack.pop() == 0) at = skipPart(format, at, true);
    } else if (op == 'e') {
      at = skipPart(format, at, false);
    }
    // %? and %; mark the parts and do nothing themselves; anything else
    // is no operation terminfo knows, and prints nothing.
  }
  return out;
}

}  // namespace ringsift::platform::posix
