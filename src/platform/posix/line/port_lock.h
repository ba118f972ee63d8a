// The port lock: a UUCP lock file for every name the device goes by, in
// the lock directory, holding the owner's process id as ten ASCII digits and
// a line feed ("      1234\n"), and flock(LOCK_EX) on the opened device.
//
//   /dev/ttyS0       -> /run/lock/LCK..ttyS0
//   /dev/pts/7       -> /run/lock/LCK..pts_7
//   /dev/modem       -> /run/lock/LCK..ttyACM0 and /run/lock/LCK..modem
//
// Every local user can write in the lock directory, so all that is found
// there is outside input: nothing there is opened through a symbolic link or
// in a way that can block, only regular files are read, and at most a few
// bytes of them. A lock whose holder cannot be established is held, unless
// it was made by a user who may not open the device at all: such a lock
// keeps no one's use of the port safe, and is ignored (replaced where we
// may remove it). The rules and what each kind of file gets are in
// docs/posix.md.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "platform/posix/line/device.h"
#include "platform/posix/text/bounded_text.h"

namespace ringsift::platform::posix {

struct LockOutcome {
  enum class Kind {
    Taken,        // our lock file is in place
    WithoutLock,  // the directory cannot be used, and no one else can write there
    Refused,      // held by another, unknown, or the directory is unusable: fault 70
  } kind;
  Message why{};  // for Refused: what the report's explanation says
  // One line for each lock found and ignored: at most one for each name.
  std::array<Message, kLockNames> notes{};
  std::size_t noteCount = 0;

  void note(std::string_view line) {
    if (noteCount < notes.size()) notes[noteCount++] = line;
  }
  [[nodiscard]] std::span<const Message> notesTaken() const { return {notes.data(), noteCount}; }
};

// The directory: $RINGSIFT_LOCK_DIR, else /run/lock if it is a directory,
// else /var/lock.
Path lockDirectory();

// At start, before the screen: one line on standard error when the lock
// directory cannot be used, saying whether ports will be used without a lock
// or refused. Prints nothing when it can be used.
void checkLockDirectoryAtStart();

// Takes a lock file for each of the device's names (lockNamesOf), taking
// over stale ones; refused if any is held, and then none is kept.
LockOutcome takePortLocks(const HeldDevice& device);

// Removes each of our lock files that still holds our pid (and a temporary
// file left by an interrupted take). Safe to call at any time.
void releaseLock();

// flock(LOCK_EX | LOCK_NB) on the opened device, so that other careful
// programs and ringsift see each other. Empty when taken, else why not.
Message lockOpenDevice(int fd);

}  // namespace ringsift::platform::posix
