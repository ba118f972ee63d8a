// Keys from the terminal on standard input, read raw once the screen phase
// has begun; when standard input is no terminal, no key is ever read. What
// one read brings is one key: the bytes of an escape sequence (an arrow, a
// function key) come together, so they make one key and none of them is
// left behind for the shell. One key is held between its arrival and
// readKey(); while it is held, poll() leaves the terminal alone, so a phase
// that does not read keys never wakes for them.
#include "platform/keyboard.h"
#include "platform/posix/terminal/keyboard.h"

#include <termios.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>

#include "platform/posix/system/channel.h"
#include "platform/posix/system/signals.h"
#include "platform/posix/system/standard_streams.h"
#include "platform/posix/terminal/painter.h"

namespace ringsift::platform::posix {

namespace {

std::optional<std::uint16_t> heldKey;
bool keyboardGone = false;

bool keysReadable() {
  return keysFromTerminal() && screenActive() && !keyboardGone && inputChannel().valid();
}

}  // namespace

int keyboardFd() {
  if (!keysReadable() || heldKey) return -1;
  return inputChannel().fd();
}

void keyboardReadable() {
  if (!keysReadable() || heldKey) return;
  std::array<char, 64> bytes{};
  const ssize_t n = inputChannel().readSome(bytes.data(), bytes.size());
  if (n > 0) {
    heldKey = static_cast<std::uint8_t>(bytes[0]);
  } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
    keyboardGone = true;  // the terminal hung up: stop watching it
  }
}

bool keyPending() {
  return heldKey.has_value();
}

}  // namespace ringsift::platform::posix

namespace ringsift::platform::keyboard {

using namespace ringsift::platform::posix;

// A key that has come is noticed by the event loop's poll(); asking here
// costs no system call.
bool keyWaiting() {
  noticeSignal();
  return heldKey.has_value();
}

std::uint16_t readKey() {
  const std::uint16_t key = heldKey.value_or(0);
  heldKey.reset();
  return key;
}

void discardTypeAhead() {
  heldKey.reset();
  if (keysReadable()) ::tcflush(inputChannel().fd(), TCIFLUSH);
}

}  // namespace ringsift::platform::keyboard
