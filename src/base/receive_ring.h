// ReceiveRing<N>: the receive buffer of a serial line, N bytes in a ring.
// One side puts received bytes in (on DOS the UART's interrupt handler), the
// other takes them out oldest first. When it is full, a byte that comes is
// dropped, so the oldest text is kept until it is read.
//
//   ReceiveRing<4> r;   r.put('A') .. r.put('D');   r.put('E') == false
//   r.take() == 'A';    r.put('E') == true;  // then B C D E
//
// The counter is the only field both sides change. put() is meant to run
// without being interrupted by take() (an interrupt handler runs with
// interrupts off); take() lets its caller hold the putting side off just
// for the counter's update, and the indexes are each written by one side
// only. The fields are volatile so that each access reaches memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ringsift {

template <std::size_t Capacity>
class ReceiveRing {
 public:
  static constexpr std::size_t kCapacity = Capacity;

  // Whether the byte was kept; a full ring drops it.
  bool put(std::uint8_t byte) {
    if (stored_ >= Capacity) return false;
    bytes_[head_] = byte;
    head_ = following(head_);
    stored_ = stored_ + 1;
    return true;
  }

  [[nodiscard]] std::size_t size() const { return stored_; }
  [[nodiscard]] bool empty() const { return stored_ == 0; }

  // The oldest byte, taken out; call only when not empty. `holdOff` runs
  // the counter's update it is given with the putting side held off, e.g.
  // with interrupts disabled: holdOff([&] { ... }).
  template <typename HoldOff>
  std::uint8_t take(HoldOff holdOff) {
    const std::uint8_t byte = bytes_[tail_];
    tail_ = following(tail_);
    holdOff([this] { stored_ = stored_ - 1; });
    return byte;
  }
  // The same where nothing puts meanwhile (one thread, no interrupts).
  std::uint8_t take() {
    return take([](auto update) { update(); });
  }

  // Empties the ring; call while nothing puts.
  void clear() {
    head_ = 0;
    tail_ = 0;
    stored_ = 0;
  }

 private:
  static constexpr std::size_t following(std::size_t index) { return (index + 1) % Capacity; }

  std::uint8_t bytes_[Capacity] = {};
  volatile std::size_t head_ = 0;    // where the next byte goes; the putting side's
  volatile std::size_t tail_ = 0;    // the oldest byte; the taking side's
  volatile std::size_t stored_ = 0;  // bytes held; both sides
};

}  // namespace ringsift
