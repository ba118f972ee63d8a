#include "screen/picture.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/decimal_digits.h"

namespace ringsift {

namespace {

// A magnitude below 2^32 divided by 10^k rounds to 0 once k passes 9.
constexpr int kLargestShift = 9;

std::uint32_t powerOfTen(int k) {
  std::uint32_t p = 1;
  while (k-- > 0) p *= 10;
  return p;
}

// |value| / 10^shift, a half rounded away from zero.
std::uint32_t roundedQuotient(std::uint32_t magnitude, int shift) {
  if (shift <= 0) return magnitude;
  if (shift > kLargestShift) return 0;
  const std::uint32_t divisor = powerOfTen(shift);
  const std::uint32_t quotient = magnitude / divisor;
  const std::uint32_t remainder = magnitude % divisor;
  return remainder >= divisor - remainder ? quotient + 1 : quotient;
}

// The decimal digits of n, most significant first, at least minDigits of
// them (zeros in front).
PictureText digitsOf(std::uint32_t n, std::size_t minDigits) {
  const DecimalDigits plain = decimalDigits(n);
  PictureText digits;
  if (minDigits > plain.length) digits.appendRepeated('0', minDigits - plain.length);
  digits.append(plain.view());
  return digits;
}

}  // namespace

PictureText formatPicture(std::int32_t value, int scale, std::string_view picture) {
  const std::size_t point = picture.find('.');
  const std::size_t decimals = point == std::string_view::npos ? 0 : picture.size() - point - 1;
  const int shift = scale - static_cast<int>(decimals);

  const std::uint32_t magnitude =
      value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  const std::uint32_t rounded = roundedQuotient(magnitude, shift);
  // A value that rounds to zero is shown without a sign.
  const bool negative = value < 0 && rounded != 0;

  // At least one digit in front of the point; trailing zeros for a value
  // given with fewer decimals than the picture shows.
  const std::size_t minDigits =
      shift >= 0 ? decimals + 1 : static_cast<std::size_t>(scale > 0 ? scale + 1 : 1);
  PictureText digits = digitsOf(rounded, minDigits);
  if (shift < 0) digits.appendRepeated('0', static_cast<std::size_t>(-shift));
  const std::string_view all = digits.view();
  // Cut by pointer and length: substr would bring in a throwing range check.
  std::string_view whole(all.data(), all.size() - decimals);
  const std::string_view fraction(all.data() + whole.size(), decimals);

  const std::size_t signWidth = negative ? 1 : 0;
  const std::size_t pointWidth = point == std::string_view::npos ? 0 : 1;
  std::size_t width = signWidth + whole.size() + pointWidth + fraction.size();
  // The lone zero in front of the point goes first when the field is short.
  if (whole == "0" && decimals != 0 && width > picture.size()) {
    whole = {};
    --width;
  }

  PictureText out;
  if (width > picture.size()) {
    out.append('%');
  } else {
    out.appendRepeated(' ', picture.size() - width);
  }
  if (negative) out.append('-');
  out.append(whole);
  if (pointWidth != 0) out.append('.');
  out.append(fraction);
  return out;
}

}  // namespace ringsift
