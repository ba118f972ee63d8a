#include "platform/posix/line/port_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <span>
#include <string_view>

#include "platform/posix/system/channel.h"
#include "platform/posix/system/clock.h"
#include "platform/posix/system/signals.h"
#include "platform/posix/system/standard_streams.h"
#include "platform/posix/text/log_text.h"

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

// Our lock before it is linked in place: its name and our pid, and a
// random part when that is taken.
using TemporaryName = BoundedText<LockName::kCapacity + 32>;

// One name in the lock directory.
struct LockFile {
  bool held = false;  // first: what a lock writes lies at the start of its entry
  LockName name;      // LCK..<device>
  Path path;          // the lock file's path, for messages
};

// What this process has in the lock directory; one owner for the release.
struct OurLocks {
  int directory = -1;         // kept open: every name in `lockFiles` is looked up in it
  std::size_t fileCount = 0;  // of `lockFiles`
  TemporaryName temporary;
  Identity temporaryFile;
  const HeldDevice* device = nullptr;  // while the locks are taken: whose locks count
};

constinit OurLocks ours;
// Apart from `ours`, whose descriptor starts at -1, so that it lies in
// zeroed memory: a page of it costs nothing until a lock is taken.
constinit std::array<LockFile, kLockNames> lockFiles;

const char* errorText(int error) {
  return std::strerror(error);
}

LockOutcome refused(std::string_view why) {
  LockOutcome outcome{LockOutcome::Kind::Refused};
  outcome.why = why;
  return outcome;
}

std::span<LockFile> ourFiles() {
  return {lockFiles.data(), ours.fileCount};
}

// Forgets what was taken; the directory is closed by the caller.
void forgetLocks() {
  ours.directory = -1;
  ours.fileCount = 0;
  ours.temporary.clear();
  ours.temporaryFile = {};
  ours.device = nullptr;
}

const char* typeOf(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "no regular file";
}

Message takenAsLocked(const LockFile& lock, std::string_view what) {
  return {lock.path, " ", what, ": taken as locked"};
}

Message userName(uid_t user) {
  static std::array<char, 4096> buffer;
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return {entry.pw_name, " (uid ", user, ")"};
  }
  return {"uid ", user};
}

// --- the lock directory ----------------------------------------------------

enum class Access {
  Usable,       // we can create files there
  OnlyTrusted,  // we cannot, and only root or we could: no one can hold a lock we miss
  Shared,       // we cannot, but others may: a lock of theirs could appear unseen
};

struct DirectoryState {
  Access access;
  const char* problem = "";  // why it cannot be used: "does not exist", "Permission denied"
  bool missing = false;      // no directory there at all
};

// Going on without a lock is sound only where no one else can make one:
// a directory that does not exist, or one that is neither group- nor
// world-writable (POSIX ACLs show in the group bits) and belongs to root or
// to us, or a read-only file system.
DirectoryState assessDirectory(const Path& path) {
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

Message describeProblem(std::string_view directory, const DirectoryState& state) {
  if (state.missing) {
    return {"the lock directory ", directory, " ", state.problem};
  }
  return {"the lock directory ", directory, " cannot be used (", state.problem, ")"};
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
int openInDirectory(const LockName& name) {
  return ::openat(ours.directory, name.c_str(),
                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

struct Examined {
  enum class Kind {
    Absent,
    Alive,
    Stale,
    Unknown,
    Meaningless,  // would be Alive or Unknown, but its owner may not open the device
  } kind;
  Message why;    // all but Absent: what the explanation says
  pid_t pid = 0;  // Alive, Stale (0 for an old empty lock)
  int fd = -1;    // Stale, Meaningless: the lock file if it is a regular one, for the takeover
  Identity file;
  std::optional<Maker> maker;  // who made it, where that could be seen
};

Examined absent() {
  return {Examined::Kind::Absent, "", 0, -1, {}, std::nullopt};
}

Examined unknown(const LockFile& lock, std::string_view what,
                 std::optional<Maker> maker = std::nullopt, Identity file = {}) {
  return {Examined::Kind::Unknown, takenAsLocked(lock, what), 0, -1, file, maker};
}

void closeExamined(Examined& found) {
  if (found.fd >= 0) ::close(found.fd);
  found.fd = -1;
}

// A lock keeps a port safe only for someone who may use the port: one made
// by a user who may not open the device (anyone can write in the lock
// directory) is ignored, whatever it holds.
Examined meaningful(const LockFile& lock, Examined found) {
  const bool holds = found.kind == Examined::Kind::Alive || found.kind == Examined::Kind::Unknown;
  if (!holds || !found.maker || ours.device == nullptr ||
      makerMayOpen(*ours.device, *found.maker)) {
    return found;
  }
  found.kind = Examined::Kind::Meaningless;
  found.why = Message(lock.path, " was made by ", userName(found.maker->user),
                      ", who may not open ", ours.device->kernelName, ": ignored");
  return found;
}

bool isAlive(pid_t pid) {
  // A process of another user answers EPERM: it is there.
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

Message describeEmpty(const LockFile& lock, const struct stat& info, bool& left) {
  const std::time_t age = std::time(nullptr) - info.st_mtime;
  left = age >= kYoungEmptySeconds;
  if (age < 0) {
    // Its age cannot be told: the clock may have been set back since.
    return takenAsLocked(lock, Message("is empty and dated ", static_cast<std::int64_t>(-age),
                                       " s in the future (the clock may have been set back)"));
  }
  const Message aged("is empty and ", static_cast<std::int64_t>(age), " s old");
  if (!left) {
    return takenAsLocked(lock, Message(aged, " (another program may be writing it)"));
  }
  return {lock.path, " ", aged, " (left behind)"};
}

// Judges an open regular file found under the lock name. The fd stays in
// what is returned.
Examined judge(const LockFile& lock, int fd, const struct stat& info) {
  const Content content = readContent(fd, info);
  Examined found{Examined::Kind::Unknown, {}, 0, fd, identityOf(info), makerOf(info)};
  switch (content.kind) {
    case Content::Kind::TooLarge:
      found.why = takenAsLocked(lock, Message("is too large for a lock file (",
                                              static_cast<std::int64_t>(info.st_size), " bytes)"));
      break;
    case Content::Kind::Garbage:
      found.why = takenAsLocked(lock, "holds no process id");
      break;
    case Content::Kind::Empty: {
      bool left = false;
      found.why = describeEmpty(lock, info, left);
      if (left) found.kind = Examined::Kind::Stale;
      break;
    }
    case Content::Kind::Pid:
      found.pid = content.pid;
      // A lock with our pid was left by an earlier process that had it.
      if (content.pid != ::getpid() && isAlive(content.pid)) {
        found.kind = Examined::Kind::Alive;
        found.why = Message("locked by process ", content.pid, " (", lock.path, ")");
      } else {
        found.kind = Examined::Kind::Stale;
        found.why = Message(lock.path, " was left by process ", content.pid, ", which is gone");
      }
      break;
  }
  return found;
}

// Only a lock that may be taken over keeps its file open.
Examined keptIfTakenOver(Examined found) {
  if (found.kind != Examined::Kind::Stale && found.kind != Examined::Kind::Meaningless) {
    closeExamined(found);
  }
  return found;
}

// What sits under the lock name now. Only a regular file is opened; it
// stays open in what is returned only when it may be taken over.
Examined examine(const LockFile& lock) {
  struct stat named {};
  if (::fstatat(ours.directory, lock.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
    const int error = errno;
    if (error == ENOENT) return absent();
    return unknown(lock, Message("cannot be examined (", errorText(error), ")"));
  }
  if (!S_ISREG(named.st_mode)) {
    return meaningful(lock,
                      unknown(lock, Message("is ", typeOf(named.st_mode), ", not a lock file"),
                              makerOf(named), identityOf(named)));
  }
  const int fd = openInDirectory(lock.name);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT) return absent();  // removed since
    if (error == ELOOP) return unknown(lock, "is a symbolic link, not a lock file");
    return meaningful(lock, unknown(lock, Message("cannot be read (", errorText(error), ")"),
                                    makerOf(named), identityOf(named)));
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    const mode_t mode = opened.st_mode;
    ::close(fd);
    return unknown(lock, Message("is ", typeOf(mode), ", not a lock file"));
  }
  return keptIfTakenOver(meaningful(lock, judge(lock, fd, opened)));
}

// --- taking it -----------------------------------------------------------------

BoundedText<16> randomSuffix() {
  std::uint32_t value = 0;
  if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value)) {
    value = static_cast<std::uint32_t>(monotonicMicroseconds()) ^
            (static_cast<std::uint32_t>(::getpid()) << 16);
  }
  BoundedText<16> text;
  text.appendHex(value, 8);
  return text;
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
Message createTemporary(const LockFile& lock) {
  const pid_t pid = ::getpid();
  const TemporaryName base(lock.name, ".", pid);
  for (int attempt = 0; attempt < kTemporaryNames; ++attempt) {
    const TemporaryName name = attempt == 0 ? base : TemporaryName(base, ".", randomSuffix());
    if (name.cut()) {
      return {"cannot make a lock file in the lock directory (", errorText(ENAMETOOLONG), ")"};
    }
    const int fd = ::openat(
        ours.directory, name.c_str(),
        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return {"cannot make a lock file in the lock directory (", errorText(errno), ")"};
    }
    struct stat info {};
    const bool examined = ::fstat(fd, &info) == 0;
    ours.temporary = name;
    ours.temporaryFile = identityOf(info);
    // The process id right-aligned in ten places and a line end, as every
    // program that reads these locks expects.
    BoundedText<16> number;
    number.appendNumber(pid);
    BoundedText<16> text;
    for (std::size_t pad = number.size(); pad < 10; ++pad) text.append(' ');
    text.append(number);
    text.append('\n');
    // Readable whatever the umask: set unless the file has that mode already.
    const bool readable = (examined && (info.st_mode & 07777) == 0644) || ::fchmod(fd, 0644) == 0;
    const bool written = readable && writeAll(fd, text);
    const int error = errno;
    ::close(fd);
    if (!written) {
      removeTemporary();
      return {"cannot write a lock file in the lock directory (", errorText(error), ")"};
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

// Removes a stale (or meaningless) lock file only while it still is that
// file with that content. The flock on the lock file itself keeps other
// ringsift out while we look again and remove it: one that judged the same
// lock stale waits, then finds the name holds another file and starts over.
Removal removeStale(const LockFile& lock, Examined& stale, Message& why) {
  const int fd = stale.fd;
  stale.fd = -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return Removal::Busy;
  }
  struct stat named {};
  struct stat opened {};
  const bool same =
      ::fstatat(ours.directory, lock.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      ::fstat(fd, &opened) == 0 && identityOf(named) == stale.file &&
      identityOf(opened) == stale.file;
  if (!same) {
    ::close(fd);
    return Removal::Changed;
  }
  const Examined again = meaningful(lock, judge(lock, fd, opened));  // once more; fd stays ours
  if (again.kind != stale.kind || again.pid != stale.pid) {
    ::close(fd);
    return Removal::Changed;
  }
  const bool removed = ::unlinkat(ours.directory, lock.name.c_str(), 0) == 0;
  const int error = errno;
  ::close(fd);
  if (removed) return Removal::Removed;
  why = Message(stale.why, ", but may not be removed (", errorText(error), ")");
  return Removal::Failed;
}

// A meaningless lock that is no regular file (a link, a FIFO, a directory):
// removed by its name while the name still holds it. A directory goes only
// if it is empty.
Removal removeByName(const LockFile& lock, const Examined& found, Message& why) {
  struct stat named {};
  if (::fstatat(ours.directory, lock.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      identityOf(named) != found.file) {
    return Removal::Changed;
  }
  const int flags = S_ISDIR(named.st_mode) ? AT_REMOVEDIR : 0;
  if (::unlinkat(ours.directory, lock.name.c_str(), flags) == 0) return Removal::Removed;
  why = errorText(errno);
  return Removal::Failed;
}

// link() makes the complete lock appear under its name, or fails if
// anything is there; a lock is ours only after our link succeeded and the
// name holds our file.
LockOutcome linkInPlace(LockFile& lock) {
  LockOutcome taken{LockOutcome::Kind::Taken};
  for (int pass = 0; pass < kPasses; ++pass) {
    if (::linkat(ours.directory, ours.temporary.c_str(), ours.directory, lock.name.c_str(), 0) ==
        0) {
      struct stat named {};
      const bool ourFile =
          ::fstatat(ours.directory, lock.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
          identityOf(named) == ours.temporaryFile;
      removeTemporary();
      if (!ourFile) return refused(Message(lock.path, " was changed under us"));
      lock.held = true;
      return taken;
    }
    if (errno != EEXIST) {
      return refused(
          Message("cannot make a lock file in the lock directory (link: ", errorText(errno), ")"));
    }
    Examined found = examine(lock);
    switch (found.kind) {
      case Examined::Kind::Absent:
        continue;  // removed since: link again
      case Examined::Kind::Alive:
      case Examined::Kind::Unknown:
        return refused(found.why);
      case Examined::Kind::Stale: {
        Message why;
        const Removal removal = removeStale(lock, found, why);
        if (removal == Removal::Failed) return refused(why);
        if (removal == Removal::Busy) pauseBriefly();
        continue;
      }
      case Examined::Kind::Meaningless: {
        Message why;
        const Removal removal =
            found.fd >= 0 ? removeStale(lock, found, why) : removeByName(lock, found, why);
        if (removal == Removal::Removed) {
          taken.note(Message(found.why, " and replaced"));
        } else if (removal == Removal::Failed) {
          // It keeps out only programs that honour it; we are kept apart
          // from careful ones by flock and exclusive use.
          removeTemporary();
          taken.note(
              Message(found.why, ", but may not be removed: the port is used without ", lock.name));
          return taken;
        } else if (removal == Removal::Busy) {
          pauseBriefly();
        }
        continue;
      }
    }
  }
  return refused(Message(lock.path, " is being taken over by another process"));
}

// A directory we cannot write but no one else can either: the port may be
// used without a lock, unless a lock is there already.
LockOutcome honourExistingLocks(std::string_view problem) {
  LockOutcome without{LockOutcome::Kind::WithoutLock};
  for (const LockFile& lock : ourFiles()) {
    Examined found = examine(lock);
    closeExamined(found);
    switch (found.kind) {
      case Examined::Kind::Absent:
        break;
      case Examined::Kind::Meaningless:
        without.note(found.why);
        break;
      case Examined::Kind::Stale:
        return refused(
            Message(found.why, ", but the lock directory cannot be written (", problem, ")"));
      case Examined::Kind::Alive:
      case Examined::Kind::Unknown:
        return refused(found.why);
    }
  }
  return without;
}

// Takes one lock file after the other; the first refusal gives back those
// taken before it.
LockOutcome takeEach() {
  LockOutcome outcome{LockOutcome::Kind::Taken};
  for (LockFile& lock : ourFiles()) {
    if (const Message why = createTemporary(lock); !why.empty()) return refused(why);
    const LockOutcome one = linkInPlace(lock);
    for (const Message& note : one.notesTaken()) outcome.note(note);
    if (one.kind == LockOutcome::Kind::Refused) {
      outcome.kind = one.kind;
      outcome.why = one.why;
      return outcome;
    }
  }
  return outcome;
}

}  // namespace

Path lockDirectory() {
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
  const Path directory = lockDirectory();
  const DirectoryState state = assessDirectory(directory);
  if (state.access == Access::Usable) return;
  // The directory may come from the environment: shown escaped.
  const MessageLine line(
      "ringsift: ", Escaped{describeProblem(directory, state), TextKind::Utf8},
      state.access == Access::OnlyTrusted
          ? "; the port is used without a lock file, as no other user can make one there\n"
          : " and other users may write there; the port will be refused (fault 70)\n");
  // Never blocks: a standard error that takes nothing waits for a stop.
  writeWaiting(errorChannel(), line, kNoDeadline);
}

LockOutcome takePortLocks(const HeldDevice& device) {
  releaseLock();
  const Path directory = lockDirectory();
  const LockNames names = lockNamesOf(device);
  for (const LockName& name : names.all()) {
    if (name.cut()) {
      return refused(
          Message("cannot make the lock file ", name, " (", errorText(ENAMETOOLONG), ")"));
    }
    LockFile& file = lockFiles[ours.fileCount++];
    file.name = name;
    file.path = Path(directory, '/', name);
    file.held = false;
  }
  const DirectoryState state = assessDirectory(directory);
  if (state.access == Access::Shared) {
    return refused(Message(describeProblem(directory, state), " and other users may write there"));
  }
  ours.directory = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (ours.directory < 0) {
    if (state.access == Access::OnlyTrusted) return {LockOutcome::Kind::WithoutLock};
    return refused(
        Message("cannot open the lock directory ", directory, " (", errorText(errno), ")"));
  }
  ours.device = &device;
  LockOutcome outcome =
      state.access == Access::OnlyTrusted ? honourExistingLocks(state.problem) : takeEach();
  ours.device = nullptr;
  if (outcome.kind == LockOutcome::Kind::Refused) releaseLock();  // the notes stay
  return outcome;
}

void releaseLock() {
  if (ours.directory < 0) {
    forgetLocks();
    return;
  }
  for (const LockFile& lock : ourFiles()) {
    if (!lock.held) continue;
    const int fd = openInDirectory(lock.name);
    struct stat info {};
    if (fd >= 0) {
      const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
      const Content content = regular ? readContent(fd, info) : Content{Content::Kind::Garbage};
      const bool ourPid = content.kind == Content::Kind::Pid && content.pid == ::getpid();
      ::close(fd);
      if (ourPid) ::unlinkat(ours.directory, lock.name.c_str(), 0);
    }
  }
  removeTemporary();
  ::close(ours.directory);
  forgetLocks();
}

Message lockOpenDevice(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return {};
  if (errno == EWOULDBLOCK) return "locked by another program (flock)";
  return {"cannot be locked (flock: ", errorText(errno), ")"};
}

}  // namespace ringsift::platform::posix
