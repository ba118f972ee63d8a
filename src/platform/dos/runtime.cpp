// What the compiler expects from a C library, for a program that has none:
// the memory and string routines and the 64-bit division helpers. (The
// 32-bit libgcc versions assume a flat 32-bit world and hang in real mode.)

#include <cstddef>
#include <cstdint>

namespace {

struct Quotient {
  std::uint64_t quotient;
  std::uint64_t remainder;
};

// Shift-and-subtract division: only shifts, compares and subtractions, so
// that no call to the helpers defined here can arise inside them.
Quotient divideUnsigned(std::uint64_t dividend, std::uint64_t divisor) {
  if (divisor == 0) {
    // The processor's own answer to a division by zero.
    asm volatile("int $0");
    return {0, 0};
  }
  Quotient result{0, 0};
  for (int bit = 63; bit >= 0; --bit) {
    result.remainder = (result.remainder << 1) | ((dividend >> bit) & 1);
    if (result.remainder >= divisor) {
      result.remainder -= divisor;
      result.quotient |= std::uint64_t{1} << bit;
    }
  }
  return result;
}

std::uint64_t magnitude(std::int64_t value) {
  return value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                   : static_cast<std::uint64_t>(value);
}

}  // namespace

extern "C" {

void* memcpy(void* destination, const void* source, std::size_t count) {
  void* d = destination;
  asm volatile("rep movsb" : "+D"(d), "+S"(source), "+c"(count) : : "memory");
  return destination;
}

void* memmove(void* destination, const void* source, std::size_t count) {
  auto* d = static_cast<unsigned char*>(destination);
  const auto* s = static_cast<const unsigned char*>(source);
  if (d <= s || d >= s + count) return memcpy(destination, source, count);
  // Overlapping with the destination above: copy from the end down.
  d += count - 1;
  s += count - 1;
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(count) : : "memory");
  return destination;
}

void* memset(void* destination, int value, std::size_t count) {
  void* d = destination;
  asm volatile("rep stosb" : "+D"(d), "+c"(count) : "a"(value) : "memory");
  return destination;
}

int memcmp(const void* left, const void* right, std::size_t count) {
  const auto* a = static_cast<const unsigned char*>(left);
  const auto* b = static_cast<const unsigned char*>(right);
  for (std::size_t i = 0; i < count; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

void* memchr(const void* where, int value, std::size_t count) {
  const auto* p = static_cast<const unsigned char*>(where);
  for (std::size_t i = 0; i < count; ++i) {
    if (p[i] == static_cast<unsigned char>(value)) return const_cast<unsigned char*>(p + i);
  }
  return nullptr;
}

std::size_t strlen(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

std::uint64_t __udivdi3(std::uint64_t a, std::uint64_t b) {
  return divideUnsigned(a, b).quotient;
}

std::uint64_t __umoddi3(std::uint64_t a, std::uint64_t b) {
  return divideUnsigned(a, b).remainder;
}

std::int64_t __divdi3(std::int64_t a, std::int64_t b) {
  const std::uint64_t q = divideUnsigned(magnitude(a), magnitude(b)).quotient;
  return (a < 0) != (b < 0) ? -static_cast<std::int64_t>(q) : static_cast<std::int64_t>(q);
}

std::int64_t __moddi3(std::int64_t a, std::int64_t b) {
  const std::uint64_t r = divideUnsigned(magnitude(a), magnitude(b)).remainder;
  return a < 0 ? -static_cast<std::int64_t>(r) : static_cast<std::int64_t>(r);
}

}  // extern "C"
