// BoundedText<N>: up to N bytes held in place, for the Linux program's
// messages, paths and names, so that the program allocates nothing and
// needs no C++ runtime. What does not fit is left off, the last bytes then
// read "..." and cut() says so: a message stays readable, and a path that
// was cut is refused where it is made, never used.
//
//   Message why("ringsift: ", Escaped{path, TextKind::Utf8}, ": ", strerror(e));
//   Path lock(directory, "/LCK..", name);  if (lock.cut()) ... refuse it
//   Message line;  line.append("process ");  line.appendNumber(pid);
//
// A piece of the constructor is a text (string_view, a C string, another
// BoundedText), a char, a whole number (written in decimal), or anything
// with appendTo(sink) (Escaped and Quoted, log_text.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace ringsift::platform::posix {

namespace bounded_detail {

// Kept out of line: one copy for every capacity.
void appendBytes(char* bytes, std::size_t& size, bool& cut, std::size_t capacity,
                 std::string_view text);
void appendSigned(char* bytes, std::size_t& size, bool& cut, std::size_t capacity, std::int64_t n);
void appendUnsigned(char* bytes, std::size_t& size, bool& cut, std::size_t capacity,
                    std::uint64_t n);
// At least `digits` upper-case hex digits.
void appendHex(char* bytes, std::size_t& size, bool& cut, std::size_t capacity, std::uint64_t n,
               int digits);

}  // namespace bounded_detail

template <std::size_t Capacity>
class BoundedText {
  static_assert(Capacity >= 8, "room for the mark of a cut text");

 public:
  static constexpr std::size_t kCapacity = Capacity;

  // Zeroed when made at compile time, so that a static one lies in zeroed
  // memory and costs nothing until used; made at run time, only the bytes
  // written are touched: a Path on the stack costs what it holds, not a
  // clear of 4 KiB and the stack pages under it. No byte past size() is
  // ever read (c_str() has its NUL written with the text).
  constexpr BoundedText() {
    if (std::is_constant_evaluated()) {
      for (char& c : bytes_) c = '\0';
    }
  }
  // Implicit on purpose, as std::string's: a text goes where a text is taken.
  // NOLINTNEXTLINE(google-explicit-constructor)
  BoundedText(std::string_view text) : BoundedText() { append(text); }
  // NOLINTNEXTLINE(google-explicit-constructor)
  BoundedText(const char* text) : BoundedText(std::string_view(text)) {}
  template <std::size_t Other>
  // NOLINTNEXTLINE(google-explicit-constructor)
  BoundedText(const BoundedText<Other>& other) : BoundedText() {
    append(other.view());
    cut_ = cut_ || other.cut();
  }
  template <typename First, typename Second, typename... Rest>
  BoundedText(const First& first, const Second& second, const Rest&... rest) : BoundedText() {
    put(first);
    put(second);
    (put(rest), ...);
  }

  // Copies only the bytes in use: the untouched rest of the buffer costs no memory.
  BoundedText(const BoundedText& other) : BoundedText() { *this = other; }
  BoundedText& operator=(const BoundedText& other) {
    if (this != &other) {
      size_ = 0;
      cut_ = false;
      append(other.view());
      cut_ = other.cut_;
    }
    return *this;
  }
  // In place, without a BoundedText on the way (a Path is 4 KiB).
  BoundedText& operator=(std::string_view text) {
    assign(text);
    return *this;
  }
  BoundedText& operator=(const char* text) { return *this = std::string_view(text); }
  template <std::size_t Other>
  BoundedText& operator=(const BoundedText<Other>& other) {
    assign(other.view());
    cut_ = cut_ || other.cut();
    return *this;
  }
  ~BoundedText() = default;

  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] bool cut() const { return cut_; }
  [[nodiscard]] std::string_view view() const { return {bytes_, size_}; }
  // NOLINTNEXTLINE(google-explicit-constructor)
  operator std::string_view() const { return view(); }
  // Ends with a NUL, for the system calls.
  [[nodiscard]] const char* c_str() const { return size_ == 0 ? "" : bytes_; }
  [[nodiscard]] char back() const { return size_ == 0 ? '\0' : bytes_[size_ - 1]; }

  void clear() {
    size_ = 0;
    cut_ = false;
  }
  void assign(std::string_view text) {
    clear();
    append(text);
  }
  void append(std::string_view text) {
    bounded_detail::appendBytes(bytes_, size_, cut_, Capacity, text);
  }
  void append(char c) { append(std::string_view(&c, 1)); }
  void appendNumber(std::int64_t n) {
    bounded_detail::appendSigned(bytes_, size_, cut_, Capacity, n);
  }
  void appendUnsigned(std::uint64_t n) {
    bounded_detail::appendUnsigned(bytes_, size_, cut_, Capacity, n);
  }
  void appendHex(std::uint64_t n, int digits) {
    bounded_detail::appendHex(bytes_, size_, cut_, Capacity, n, digits);
  }
  template <typename Piece>
  BoundedText& operator+=(const Piece& piece) {
    put(piece);
    return *this;
  }
  // Keeps the first n bytes (n at most size()).
  void truncate(std::size_t n) {
    if (n >= size_) return;
    size_ = n;
    bytes_[size_] = '\0';  // NOLINT: n < size_ <= Capacity
  }

  friend bool operator==(const BoundedText& a, std::string_view b) { return a.view() == b; }

 private:
  template <typename Piece>
  void put(const Piece& piece) {
    if constexpr (std::is_same_v<Piece, char>) {
      append(piece);
    } else if constexpr (std::is_same_v<Piece, bool>) {
      static_assert(!std::is_same_v<Piece, bool>, "a bool is no piece of text");
    } else if constexpr (std::is_integral_v<Piece> && std::is_signed_v<Piece>) {
      appendNumber(piece);
    } else if constexpr (std::is_integral_v<Piece>) {
      appendUnsigned(piece);
    } else if constexpr (requires { piece.appendTo(*this); }) {
      piece.appendTo(*this);
    } else {
      append(std::string_view(piece));
    }
  }

  std::size_t size_ = 0;  // first, so that a short text touches only the start of the buffer
  bool cut_ = false;
  char bytes_[Capacity + 1];  // NOLINT: written as used (the constructor says why)
};

// A line for the user: an explanation, a refusal, a note on standard error.
inline constexpr std::size_t kMessageCapacity = 1024;
using Message = BoundedText<kMessageCapacity>;

// A message with its line end, however long the message was.
using MessageLine = BoundedText<kMessageCapacity + 1>;
inline MessageLine lineOf(std::string_view text) {
  MessageLine line(Message{text});
  line.append('\n');
  return line;
}

// A path as the kernel takes it (PATH_MAX with its NUL).
inline constexpr std::size_t kPathCapacity = 4096;
using Path = BoundedText<kPathCapacity>;

}  // namespace ringsift::platform::posix
