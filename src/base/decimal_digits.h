// The decimal digits of a whole number, most significant first, held in a
// plain array: no text capacity to check, so even the fault report can use it.
//   decimalDigits(1234).view() == "1234"    decimalDigits(0).view() == "0"
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ringsift {

struct DecimalDigits {
  char bytes[10];
  std::size_t length;
  [[nodiscard]] constexpr std::string_view view() const { return {bytes, length}; }
};

constexpr DecimalDigits decimalDigits(std::uint32_t n) {
  char reversed[10] = {};
  std::size_t count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  DecimalDigits digits{};
  while (count != 0) digits.bytes[digits.length++] = reversed[--count];
  return digits;
}

}  // namespace ringsift
