// Keys come through curses, which turns a terminal's escape sequence (an
// arrow, a function key) into one key by terminfo. One key is held back
// between keyWaiting() and readKey(); while it is held, poll() leaves the
// terminal alone so a watch that does not read keys never spins on them.
#include "platform/keyboard.h"

#include <curses.h>
#include <unistd.h>

#include <cstdint>
#include <optional>

#include "platform/posix/posix_platform.h"

namespace ringsift::platform::posix {

namespace {

std::optional<int> heldKey;
bool keyboardGone = false;

// Takes the next key from curses into heldKey; a resize is no key.
void fetchKey() {
  if (heldKey || !screenActive()) return;
  for (;;) {
    const int key = wgetch(stdscr);
    if (key == ERR) return;
    if (key == KEY_RESIZE) {
      screenResized();
      continue;
    }
    heldKey = key;
    return;
  }
}

}  // namespace

int keyboardFd() {
  if (!screenActive() || keyboardGone || heldKey) return -1;
  return STDIN_FILENO;
}

void keyboardReadable() {
  fetchKey();
  // Readable yet no key: the end of input (a closed pipe). Stop watching it
  // rather than wake up for it on every pass.
  if (!heldKey && ::isatty(STDIN_FILENO) == 0) keyboardGone = true;
}

void keyboardClosed() {
  keyboardGone = true;
}

bool keyPending() {
  return heldKey.has_value();
}

}  // namespace ringsift::platform::posix

namespace ringsift::platform::keyboard {

using namespace ringsift::platform::posix;

bool keyWaiting() {
  noticeSignal();
  fetchKey();
  return heldKey.has_value();
}

// Plain keys come back as their byte; a key curses decoded from a sequence
// (KEY_UP and the like, 0x101 and above) keeps its curses number.
std::uint16_t readKey() {
  fetchKey();
  const int key = heldKey.value_or(0);
  heldKey.reset();
  return static_cast<std::uint16_t>(key);
}

void discardTypeAhead() {
  heldKey.reset();
  if (screenActive()) flushinp();
}

}  // namespace ringsift::platform::keyboard
