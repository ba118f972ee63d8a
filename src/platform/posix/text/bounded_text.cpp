/*
 * Writes text and numbers into a caller's fixed buffer. The number functions build their digits in
 * a local array and hand them to appendBytes, where the writing, the size, the cut flag and the
 * closing NUL are kept together. The buffer needs capacity + 1 bytes, since the NUL follows even a
 * full text.
 */
#include "platform/posix/text/bounded_text.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace ringsift::platform::posix::bounded_detail {

namespace {

constexpr std::string_view kCutMark = "...";

}  // namespace

void appendBytes(char* bytes, std::size_t& size, bool& cut, std::size_t capacity,
                 std::string_view text) {
  // A cut text stays as it is until its owner clears the flag, even if truncate() has made room
  // again.
  if (cut) return;
  if (text.size() <= capacity - size) {
    // An empty view may hold no pointer at all, which memcpy may not take.
    if (!text.empty()) std::memcpy(bytes + size, text.data(), text.size());
    size += text.size();
  } else {
    // As much as leaves room for the mark (a rare path: byte by byte).
    const std::size_t room = capacity - kCutMark.size();
    // With capacity 8, size 2 and 7 new bytes, room is 5: three bytes go in, then the mark. At
    // size 7 nothing is copied and the mark overwrites the last bytes.
    for (std::size_t from = 0; size < room; ++from) bytes[size++] = text[from];
    std::memcpy(bytes + room, kCutMark.data(), kCutMark.size());
    size = capacity;
    cut = true;
  }
  bytes[size] = '\0';
}

void appendUnsigned(char* bytes, std::size_t& size, bool& cut, std::size_t capacity,
                    std::uint64_t n) {
  // 20 digits hold the largest 64-bit value.
  std::array<char, 20> digits{};
  std::size_t count = digits.size();
  do {
    digits[--count] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  appendBytes(bytes, size, cut, capacity,
              std::string_view(digits.data() + count, digits.size() - count));
}

void appendSigned(char* bytes, std::size_t& size, bool& cut, std::size_t capacity, std::int64_t n) {
  if (n < 0) appendBytes(bytes, size, cut, capacity, "-");
  // The magnitude as unsigned: -INT64_MIN does not fit an int64_t.
  const std::uint64_t magnitude =
      n < 0 ? ~static_cast<std::uint64_t>(n) + 1 : static_cast<std::uint64_t>(n);
  appendUnsigned(bytes, size, cut, capacity, magnitude);
}

void appendHex(char* bytes, std::size_t& size, bool& cut, std::size_t capacity, std::uint64_t n,
               int digits) {
  constexpr std::string_view kHexDigits = "0123456789ABCDEF";
  std::array<char, 16> out{};
  std::size_t count = out.size();
  // Runs at least once, so 0 gives a digit; digits is a minimum: 0xA with 4 gives 000A.
  do {
    out[--count] = kHexDigits[n & 0x0F];
    n >>= 4;
  } while (n != 0);
  while (count > 0 && static_cast<int>(out.size() - count) < digits) out[--count] = '0';
  appendBytes(bytes, size, cut, capacity, std::string_view(out.data() + count, out.size() - count));
}

}  // namespace ringsift::platform::posix::bounded_detail
