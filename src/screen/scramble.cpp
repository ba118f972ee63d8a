#include "screen/scramble.h"

#include <cstdint>

#include "base/fault.h"

namespace ringsift {
namespace {

// O and R keep every scrambled character of a plain 32..126 inside 0..255:
// 32 + 37 - 9 = 60 and 126 + 37 + 9 = 172, well clear of the marker too.
constexpr int kOffset = 37;
constexpr std::uint32_t kRange = 9;
constexpr std::uint32_t kSeedConstant = 0x5EED1D5Au;

// A 32-bit linear congruential generator; the top 24 bits make the uniform
// value in [0, 1), so R * u + 1 is computed as (R * (x >> 8)) >> 24 + 1.
class Draws {
 public:
  explicit Draws(std::size_t length)
      : state_(kSeedConstant ^ (static_cast<std::uint32_t>(length) * 0x9E3779B1u)) {}

  int next() {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<int>(((kRange * (state_ >> 8)) >> 24) + 1);
  }

 private:
  std::uint32_t state_;
};

void keepPrintable(ScrambledText& text) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint8_t c = text.code(i);
    if (c >= 32 && c <= 126) text.setCode(kept++, c);
  }
  text.truncate(kept);
}

}  // namespace

void toggleScramble(ScrambledText& text) {
  if (text.empty()) return;
  const bool unscramble = text.code(0) == kScrambleMarker;
  if (unscramble) {
    text.removePrefix(1);
  } else {
    keepPrintable(text);
  }
  Draws draws(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int sign = (i % 2 == 0) ? 1 : -1;  // position i + 1 counted from 1: odd moves up
    const int r = draws.next();
    int value = text.code(i);
    value = unscramble ? value - sign * r - kOffset : value + kOffset + sign * r;
    if (value < 0 || value > 255) raiseFault(Fault::IllegalFunctionCall, FaultSite::ScrambleData);
    text.setCode(i, static_cast<std::uint8_t>(value));
  }
  if (!unscramble) text.prepend(static_cast<char>(kScrambleMarker));
}

}  // namespace ringsift
