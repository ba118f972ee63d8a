// UUCP lock files: LCK..<device> in the lock directory, holding the owner's
// process id as ten ASCII digits and a line feed ("      1234\n").
//
//   /dev/ttyS0       -> /run/lock/LCK..ttyS0
//   /dev/pts/7       -> /run/lock/LCK..pts_7
// A lock whose process is gone is stale and is taken over.
#pragma once

#include <sys/types.h>

#include <string>

namespace ringsift::platform::posix {

struct LockOutcome {
  enum class Kind { Taken, HeldByOther, NotPossible } kind;
  pid_t holder = 0;  // for HeldByOther
  std::string path;  // the lock file
};

// The lock file name for a device path (after symbolic links are followed).
std::string lockNameFor(const std::string& devicePath);

// The directory: $RINGSIFT_LOCK_DIR, else /run/lock, else /var/lock.
std::string lockDirectory();

// Takes the lock for the device, taking over a stale one. NotPossible when
// the directory cannot be written (the port is then used without a lock).
LockOutcome takePortLock(const std::string& devicePath);

// Removes the lock taken last, if it still names this process.
void releaseLock();

}  // namespace ringsift::platform::posix
