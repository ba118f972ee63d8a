// Text<N>: a counted byte string (code page 437) of at most N bytes, held in
// place. An operation that would pass the capacity is a fault (15), never a
// silent cut; so is an index past the end.
//
//   Text<4> t("AB");   t.append("CD");  // "ABCD"
//   t.append('E');                      // fault 15: string too long
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/fault.h"

namespace ringsift {

namespace text_detail {

// What Text<N> does for every capacity, kept out of line: one copy in the
// program, not one for each N (the DOS program counts its bytes).
[[gnu::noinline]] inline void appendBytes(char* bytes, std::size_t& length, std::size_t capacity,
                                          std::string_view text) {
  if (text.size() > capacity - length) raiseFault(Fault::StringTooLong, FaultSite::TextCapacity);
  std::copy(text.begin(), text.end(), bytes + length);
  length += text.size();
}

[[gnu::noinline]] inline void appendCopies(char* bytes, std::size_t& length, std::size_t capacity,
                                           char c, std::size_t count) {
  if (count > capacity - length) raiseFault(Fault::StringTooLong, FaultSite::TextCapacity);
  std::fill_n(bytes + length, count, c);
  length += count;
}

}  // namespace text_detail

template <std::size_t Capacity>
class Text {
 public:
  static constexpr std::size_t kCapacity = Capacity;

  constexpr Text() = default;
  explicit Text(std::string_view text) { append(text); }

  [[nodiscard]] constexpr std::size_t size() const { return length_; }
  [[nodiscard]] constexpr bool empty() const { return length_ == 0; }
  [[nodiscard]] constexpr std::string_view view() const { return {bytes_.data(), length_}; }
  // Implicit on purpose: a text goes wherever a string_view is taken.
  // NOLINTNEXTLINE(google-explicit-constructor)
  constexpr operator std::string_view() const { return view(); }

  // The byte at i as an unsigned code 0..255.
  [[nodiscard]] constexpr std::uint8_t code(std::size_t i) const {
    checkIndex(i);
    return static_cast<std::uint8_t>(bytes_[i]);
  }
  constexpr void setCode(std::size_t i, std::uint8_t value) {
    checkIndex(i);
    bytes_[i] = static_cast<char>(value);
  }
  [[nodiscard]] constexpr std::uint8_t back() const { return code(length_ - 1); }

  constexpr void clear() { length_ = 0; }

  void append(char c) { appendRepeated(c, 1); }
  void appendCode(std::uint8_t c) { append(static_cast<char>(c)); }
  void append(std::string_view text) {
    text_detail::appendBytes(bytes_.data(), length_, Capacity, text);
  }
  // count copies of c.
  void appendRepeated(char c, std::size_t count) {
    text_detail::appendCopies(bytes_.data(), length_, Capacity, c, count);
  }
  // Makes room for count more bytes at the end and gives them, to be filled
  // in place (by a device read, say) rather than copied in.
  constexpr std::span<char> extend(std::size_t count) {
    if (count > Capacity - length_) raiseFault(Fault::StringTooLong, FaultSite::TextCapacity);
    const std::span<char> room(bytes_.data() + length_, count);
    length_ += count;
    return room;
  }
  void assign(std::string_view text) {
    clear();
    append(text);
  }
  // Drops the first n bytes (n at most size()).
  constexpr void removePrefix(std::size_t n) {
    if (n > length_) raiseFault(Fault::IllegalFunctionCall, FaultSite::TextIndex);
    std::copy(bytes_.begin() + n, bytes_.begin() + length_, bytes_.begin());
    length_ -= n;
  }
  // Keeps the first n bytes (n at most size()).
  constexpr void truncate(std::size_t n) {
    if (n > length_) raiseFault(Fault::IllegalFunctionCall, FaultSite::TextIndex);
    length_ = n;
  }
  // Inserts c in front.
  constexpr void prepend(char c) {
    if (length_ >= Capacity) raiseFault(Fault::StringTooLong, FaultSite::TextCapacity);
    std::copy_backward(bytes_.begin(), bytes_.begin() + length_, bytes_.begin() + length_ + 1);
    bytes_[0] = c;
    ++length_;
  }

  friend constexpr bool operator==(const Text& a, std::string_view b) { return a.view() == b; }

 private:
  constexpr void checkIndex(std::size_t i) const {
    if (i >= length_) raiseFault(Fault::IllegalFunctionCall, FaultSite::TextIndex);
  }

  std::array<char, Capacity> bytes_{};
  std::size_t length_ = 0;
};

}  // namespace ringsift
