#include "platform/posix/line/port_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/posix/system/channel.h"
#include "platform/posix/system/clock.h"
#include "platform/posix/system/signals.h"
#include "platform/posix/system/standard_streams.h"

namespace ringsift::platform::posix {

namespace {

// A lock file is a pid and a line feed; anything larger is no lock of ours
// or of the programs we share the directory with.
constexpr std::size_t kLargestLock = 128;
// Another program creates its lock and then writes its pid: an empty lock
// younger than this is taken as being written, an older one as left behind.
constexpr std::time_t kYoungEmptySeconds = 10;
// The kernel's limit for pid_max on 64-bit systems.
constexpr std::int32_t kLargestPid = 4'194'304;
// Passes of link, examine, remove; only a taker busy with the same stale
// lock makes a pass wait (10 ms), so the whole stays well under a second.
constexpr int kPasses = 50;
// The temporary name is LCK..<device>.<pid>; when something already sits
// there (planted, or left by a process that had our pid), a random suffix.
constexpr int kTemporaryNames = 8;

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const Identity&) const = default;
};

Identity identityOf(const struct stat& info) {
  return {info.st_dev, info.st_ino};
}

// What this process has in the lock directory; one owner for the release.
struct OurLock {
  int directory = -1;  // kept open: every name below is looked up in it
  std::string path;    // the lock file's path, for messages
  std::string name;    // LCK..<device>
  std::string temporary;
  Identity temporaryFile;
  bool held = false;
};

OurLock ours;

std::string errorText(int error) {
  return std::strerror(error);
}

LockOutcome refused(std::string why) {
  return {LockOutcome::Kind::Refused, std::move(why)};
}

std::string typeOf(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "no regular file";
}

std::string takenAsLocked(const std::string& what) {
  return ours.path + " " + what + ": taken as locked";
}

// --- the lock directory ----------------------------------------------------

enum class Access {
  Usable,       // we can create files there
  OnlyTrusted,  // we cannot, and only root or we could: no one can hold a lock we miss
  Shared,       // we cannot, but others may: a lock of theirs could appear unseen
};

struct DirectoryState {
  Access access;
  std::string problem;   // why it cannot be used: "does not exist", "Permission denied"
  bool missing = false;  // no directory there at all
};

// Going on without a lock is sound only where no one else can make one:
// a directory that does not exist, or one that is neither group- nor
// world-writable (POSIX ACLs show in the group bits) and belongs to root or
// to us, or a read-only file system.
DirectoryState assessDirectory(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return {Access::OnlyTrusted, "does not exist", true};
    return {Access::Shared, errorText(error)};  // who may write there is unknown
  }
  if (!S_ISDIR(info.st_mode)) return {Access::OnlyTrusted, "is not a directory", true};
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0)
    return {Access::Usable, ""};
  const int error = errno;
  const bool othersCannotWrite =
      (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 && (info.st_uid == 0 || info.st_uid == ::geteuid());
  const bool trusted = error == EROFS || othersCannotWrite;
  return {trusted ? Access::OnlyTrusted : Access::Shared, errorText(error)};
}

std::string describeProblem(const std::string& directory, const DirectoryState& state) {
  if (state.missing) {
    return "the lock directory " + directory + " " + state.problem;
  }
  return "the lock directory " + directory + " cannot be used (" + state.problem + ")";
}

// --- reading a lock ----------------------------------------------------------

struct Content {
  enum class Kind { Pid, Empty, Garbage, TooLarge } kind;
  pid_t pid = 0;
};

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// "      1234\n", "1786", "100\n", "1234 name\n": blanks, up to ten digits,
// then the end or white space. Anything else that is exactly four bytes is
// an old binary lock, a native int, if it is a pid Linux can give (at most
// 2^22): the bytes of ASCII text never are.
Content parseLock(std::string_view bytes) {
  if (bytes.empty()) return {Content::Kind::Empty};
  std::size_t at = 0;
  while (at < bytes.size() && isBlank(bytes[at])) ++at;
  const std::size_t digitsFrom = at;
  std::int64_t value = 0;
  while (at < bytes.size() && at - digitsFrom < 10 && bytes[at] >= '0' && bytes[at] <= '9') {
    value = value * 10 + (bytes[at] - '0');
    ++at;
  }
  const bool ended =
      at == bytes.size() || isBlank(bytes[at]) || bytes[at] == '\n' || bytes[at] == '\r';
  if (at > digitsFrom && ended) {
    if (value > 0 && value <= INT_MAX) return {Content::Kind::Pid, static_cast<pid_t>(value)};
    return {Content::Kind::Garbage};
  }
  if (bytes.size() == 4) {
    std::int32_t binary = 0;
    std::memcpy(&binary, bytes.data(), sizeof binary);
    if (binary > 0 && binary <= kLargestPid)
      return {Content::Kind::Pid, static_cast<pid_t>(binary)};
  }
  return {Content::Kind::Garbage};
}

// The content of an open regular file, at most kLargestLock bytes.
Content readContent(int fd, const struct stat& info) {
  if (info.st_size > static_cast<off_t>(kLargestLock)) return {Content::Kind::TooLarge};
  std::array<char, kLargestLock> buffer{};
  ssize_t n = -1;
  do {
    n = ::pread(fd, buffer.data(), buffer.size(), 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return {Content::Kind::Garbage};
  return parseLock({buffer.data(), static_cast<std::size_t>(n)});
}

// Opens the name in the lock directory for reading, never through a link and
// never waiting (a FIFO opened for reading with O_NONBLOCK returns at once).
// Returns the fd, or -1 with errno set.
int openInDirectory(const std::string& name) {
  return ::openat(ours.directory, name.c_str(),
                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

struct Examined {
  enum class Kind { Absent, Alive, Stale, Unknown } kind;
  std::string why;  // Alive, Stale, Unknown: what the explanation says
  pid_t pid = 0;    // Alive, Stale (0 for an old empty lock)
  int fd = -1;      // Stale: the lock file, kept open for the takeover
  Identity file;
};

Examined absent() {
  return {Examined::Kind::Absent, "", 0, -1, {}};
}

Examined unknown(const std::string& what) {
  return {Examined::Kind::Unknown, takenAsLocked(what), 0, -1, {}};
}

bool isAlive(pid_t pid) {
  // A process of another user answers EPERM: it is there.
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Judges an open regular file found under the lock name. Closes fd unless
// the lock is stale.
Examined judge(int fd, const struct stat& info) {
  const Content content = readContent(fd, info);
  Examined found{Examined::Kind::Unknown, "", 0, -1, identityOf(info)};
  switch (content.kind) {
    case Content::Kind::TooLarge:
      found.why = takenAsLocked("is too large for a lock file (" +
                                std::to_string(static_cast<long long>(info.st_size)) + " bytes)");
      break;
    case Content::Kind::Garbage:
      found.why = takenAsLocked("holds no process id");
      break;
    case Content::Kind::Empty: {
      const std::time_t age = std::time(nullptr) - info.st_mtime;
      const std::string aged =
          "is empty and " + std::to_string(static_cast<long long>(age)) + " s old";
      if (age < kYoungEmptySeconds) {  // also one from the future
        found.why = takenAsLocked(aged + " (another program may be writing it)");
      } else {
        found.kind = Examined::Kind::Stale;
        found.why = ours.path + " " + aged + " (left behind)";
      }
      break;
    }
    case Content::Kind::Pid:
      found.pid = content.pid;
      // A lock with our pid was left by an earlier process that had it.
      if (content.pid != ::getpid() && isAlive(content.pid)) {
        found.kind = Examined::Kind::Alive;
        found.why = "locked by process " + std::to_string(content.pid) + " (" + ours.path + ")";
      } else {
        found.kind = Examined::Kind::Stale;
        found.why =
            ours.path + " was left by process " + std::to_string(content.pid) + ", which is gone";
      }
      break;
  }
  if (found.kind == Examined::Kind::Stale) {
    found.fd = fd;
  } else {
    ::close(fd);
  }
  return found;
}

// What sits under the lock name now. Only a regular file is opened.
Examined examine() {
  struct stat named {};
  if (::fstatat(ours.directory, ours.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
    const int error = errno;
    if (error == ENOENT) return absent();
    return unknown("cannot be examined (" + errorText(error) + ")");
  }
  if (!S_ISREG(named.st_mode)) {
    return unknown("is " + typeOf(named.st_mode) + ", not a lock file");
  }
  const int fd = openInDirectory(ours.name);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT) return absent();  // removed since
    if (error == ELOOP) return unknown("is a symbolic link, not a lock file");
    return unknown("cannot be read (" + errorText(error) + ")");
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    const mode_t mode = opened.st_mode;
    ::close(fd);
    return unknown("is " + typeOf(mode) + ", not a lock file");
  }
  return judge(fd, opened);
}

// --- taking it -----------------------------------------------------------------

std::string randomSuffix() {
  std::uint32_t value = 0;
  if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value)) {
    value = static_cast<std::uint32_t>(monotonicMicroseconds()) ^
            (static_cast<std::uint32_t>(::getpid()) << 16);
  }
  std::array<char, 9> text{};
  std::snprintf(text.data(), text.size(), "%08x", value);
  return text.data();
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void removeTemporary() {
  if (ours.temporary.empty()) return;
  struct stat info {};
  if (::fstatat(ours.directory, ours.temporary.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      identityOf(info) == ours.temporaryFile) {
    ::unlinkat(ours.directory, ours.temporary.c_str(), 0);
  }
  ours.temporary.clear();
}

// Our complete lock under a name of our own: created with O_EXCL, so
// nothing planted there is opened or written, whatever it is. Empty when
// done, else why not.
std::string createTemporary() {
  const std::string base = ours.name + "." + std::to_string(::getpid());
  for (int attempt = 0; attempt < kTemporaryNames; ++attempt) {
    const std::string name = attempt == 0 ? base : base + "." + randomSuffix();
    const int fd = ::openat(
        ours.directory, name.c_str(),
        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return "cannot make a lock file in the lock directory (" + errorText(errno) + ")";
    }
    struct stat info {};
    ::fstat(fd, &info);
    ours.temporary = name;
    ours.temporaryFile = identityOf(info);
    std::array<char, 16> text{};
    const int length =
        std::snprintf(text.data(), text.size(), "%10d\n", static_cast<int>(::getpid()));
    const bool written = ::fchmod(fd, 0644) == 0 &&  // readable whatever the umask
                         writeAll(fd, {text.data(), static_cast<std::size_t>(length)});
    const int error = errno;
    ::close(fd);
    if (!written) {
      removeTemporary();
      return "cannot write a lock file in the lock directory (" + errorText(error) + ")";
    }
    return {};
  }
  return "cannot make a lock file: every temporary name in the lock directory is taken";
}

// A pass or two may meet another ringsift taking over the same stale lock;
// a stopping signal ends the wait at once.
void pauseBriefly() {
  pollfd stop{signalFd(), POLLIN, 0};
  ::poll(&stop, stop.fd >= 0 ? 1 : 0, 10);
  noticeSignal();
}

enum class Removal { Removed, Busy, Changed, Failed };

// Removes a stale lock only while it still is that stale lock. The flock on
// the lock file itself keeps other ringsift out while we look again and
// remove it: one that judged the same lock stale waits, then finds the name
// holds another file and starts over.
Removal removeStale(Examined& stale, std::string& why) {
  const int fd = stale.fd;
  stale.fd = -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return Removal::Busy;
  }
  struct stat named {};
  struct stat opened {};
  const bool same =
      ::fstatat(ours.directory, ours.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      ::fstat(fd, &opened) == 0 && identityOf(named) == stale.file &&
      identityOf(opened) == stale.file;
  if (!same) {
    ::close(fd);
    return Removal::Changed;
  }
  Examined again = judge(fd, opened);  // the content and the holder, once more
  if (again.kind != Examined::Kind::Stale || again.pid != stale.pid) {
    if (again.fd >= 0) ::close(again.fd);
    return Removal::Changed;
  }
  const bool removed = ::unlinkat(ours.directory, ours.name.c_str(), 0) == 0;
  const int error = errno;
  ::close(again.fd);
  if (removed) return Removal::Removed;
  why = stale.why + ", but may not be removed (" + errorText(error) + ")";
  return Removal::Failed;
}

// link() makes the complete lock appear under its name, or fails if
// anything is there; a lock is ours only after our link succeeded and the
// name holds our file.
LockOutcome linkInPlace() {
  for (int pass = 0; pass < kPasses; ++pass) {
    if (::linkat(ours.directory, ours.temporary.c_str(), ours.directory, ours.name.c_str(), 0) ==
        0) {
      struct stat named {};
      const bool ourFile =
          ::fstatat(ours.directory, ours.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
          identityOf(named) == ours.temporaryFile;
      removeTemporary();
      if (!ourFile) return refused(ours.path + " was changed under us");
      ours.held = true;
      return {LockOutcome::Kind::Taken, ""};
    }
    if (errno != EEXIST) {
      return refused("cannot make a lock file in the lock directory (link: " + errorText(errno) +
                     ")");
    }
    Examined found = examine();
    switch (found.kind) {
      case Examined::Kind::Absent:
        continue;  // removed since: link again
      case Examined::Kind::Alive:
      case Examined::Kind::Unknown:
        return refused(found.why);
      case Examined::Kind::Stale: {
        std::string why;
        const Removal removal = removeStale(found, why);
        if (removal == Removal::Failed) return refused(why);
        if (removal == Removal::Busy) pauseBriefly();
        continue;
      }
    }
  }
  return refused(ours.path + " is being taken over by another process");
}

// A directory we cannot write but no one else can either: the port may be
// used without a lock, unless a lock is there already.
LockOutcome honourExistingLock(const std::string& problem) {
  Examined found = examine();
  if (found.fd >= 0) ::close(found.fd);
  switch (found.kind) {
    case Examined::Kind::Absent:
      return {LockOutcome::Kind::WithoutLock, ""};
    case Examined::Kind::Stale:
      return refused(found.why + ", but the lock directory cannot be written (" + problem + ")");
    default:
      return refused(found.why);
  }
}

}  // namespace

std::string lockNameFor(const std::string& devicePath) {
  std::string name = devicePath;
  std::array<char, PATH_MAX> resolved{};
  if (::realpath(devicePath.c_str(), resolved.data()) != nullptr) name = resolved.data();
  if (name.rfind("/dev/", 0) == 0) name.erase(0, 5);
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return "LCK.." + name;
}

std::string lockDirectory() {
  if (const char* chosen = std::getenv("RINGSIFT_LOCK_DIR"); chosen != nullptr && *chosen != 0) {
    return chosen;
  }
  // The first that exists: locks are only seen by those looking in the same
  // place, so a writable second choice is no help.
  for (const char* candidate : {"/run/lock", "/var/lock"}) {
    struct stat info {};
    if (::stat(candidate, &info) == 0 && S_ISDIR(info.st_mode)) return candidate;
  }
  return "/run/lock";
}

void checkLockDirectoryAtStart() {
  const std::string directory = lockDirectory();
  const DirectoryState state = assessDirectory(directory);
  if (state.access == Access::Usable) return;
  const std::string line =
      "ringsift: " + describeProblem(directory, state) +
      (state.access == Access::OnlyTrusted
           ? "; the port is used without a lock file, as no other user can make one there\n"
           : " and other users may write there; the port will be refused (fault 70)\n");
  // Never blocks: a standard error that takes nothing waits for a stop.
  writeWaiting(errorChannel(), line, kNoDeadline);
}

LockOutcome takePortLock(const std::string& devicePath) {
  releaseLock();
  const std::string directory = lockDirectory();
  ours.name = lockNameFor(devicePath);
  ours.path = directory + "/" + ours.name;
  const DirectoryState state = assessDirectory(directory);
  if (state.access == Access::Shared) {
    return refused(describeProblem(directory, state) + " and other users may write there");
  }
  ours.directory = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (ours.directory < 0) {
    if (state.access == Access::OnlyTrusted) return {LockOutcome::Kind::WithoutLock, ""};
    return refused("cannot open the lock directory " + directory + " (" + errorText(errno) + ")");
  }
  if (state.access == Access::OnlyTrusted) return honourExistingLock(state.problem);
  if (const std::string why = createTemporary(); !why.empty()) return refused(why);
  return linkInPlace();
}

void releaseLock() {
  if (ours.directory < 0) return;
  if (ours.held) {
    const int fd = openInDirectory(ours.name);
    struct stat info {};
    if (fd >= 0) {
      const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
      const Content content = regular ? readContent(fd, info) : Content{Content::Kind::Garbage};
      const bool ourPid = content.kind == Content::Kind::Pid && content.pid == ::getpid();
      ::close(fd);
      if (ourPid) ::unlinkat(ours.directory, ours.name.c_str(), 0);
    }
  }
  removeTemporary();
  ::close(ours.directory);
  ours = OurLock{};
}

std::string lockOpenDevice(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return {};
  if (errno == EWOULDBLOCK) return "locked by another program (flock)";
  return "cannot be locked (flock: " + errorText(errno) + ")";
}

}  // namespace ringsift::platform::posix
