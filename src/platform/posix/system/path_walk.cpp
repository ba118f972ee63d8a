#include "platform/posix/system/path_walk.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/posix/text/bounded_text.h"

namespace ringsift::platform::posix {

namespace {

constexpr int kFileFlags = O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
constexpr int kDirectoryFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// The kernel's own limit for one path.
constexpr int kLinksFollowed = 40;

// One name of the path, as the system calls take it: a component is at
// most NAME_MAX bytes, and a longer one is refused by the kernel as it
// would be refused here.
using Name = BoundedText<256>;

const char* errorText(int error) {
  return std::strerror(error);
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A directory in which someone other than root and us could make or swap a
// name. POSIX ACLs show in the group bits.
bool othersMayWrite(const struct stat& directory) {
  const uid_t self = ::geteuid();
  return (directory.st_mode & (S_IWGRP | S_IWOTH)) != 0 ||
         (directory.st_uid != self && directory.st_uid != 0);
}

// The components still to walk, in one buffer: taken from the front, and
// a link's target put in front of what is left.
class Components {
 public:
  explicit Components(std::string_view path) : rest_(path) { skipSeparators(); }

  [[nodiscard]] bool empty() const { return rest_.empty(); }
  // Too long to hold: the path, or a link's target with what follows it.
  [[nodiscard]] bool tooLong() const { return rest_.cut(); }

  // The next component; `name` is cut when it is longer than any name can be.
  Name takeFront() {
    const std::string_view all = rest_.view();
    const std::size_t slash = all.find('/');
    Name name(all.substr(0, slash));
    rest_ = Path(slash == std::string_view::npos ? std::string_view() : all.substr(slash));
    skipSeparators();
    return name;
  }

  void putInFront(std::string_view target) {
    rest_ = Path(target, '/', rest_);
    skipSeparators();
  }

 private:
  // Leaves out the separators and "." at the front.
  void skipSeparators() {
    std::string_view all = rest_.view();
    const std::size_t before = all.size();
    while (all.starts_with('/') || all == "." || all.starts_with("./")) all.remove_prefix(1);
    if (all.size() != before && !rest_.cut()) rest_ = Path(all);
  }

  Path rest_;
};

// One directory of the walk, held open, and how to name it in a message.
class Directory {
 public:
  Directory() = default;
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  Directory(Directory&& other) noexcept { *this = static_cast<Directory&&>(other); }
  Directory& operator=(Directory&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.fd_;
      other.fd_ = -1;
      info_ = other.info_;
      shown_ = other.shown_;
    }
    return *this;
  }
  ~Directory() {
    if (fd_ >= 0) ::close(fd_);
  }

  // "/" for an absolute path, the working directory for a relative one.
  static Directory start(bool absolute, Message& why) {
    Directory d;
    if (absolute) d.shown_.append('/');
    d.fd_ = ::open(absolute ? "/" : ".", kDirectoryFlags);
    if (d.fd_ < 0 || ::fstat(d.fd_, &d.info_) != 0) {
      why = Message(absolute ? "/" : "the working directory", ": ", errorText(errno));
    }
    return d;
  }

  [[nodiscard]] int fd() const { return fd_; }
  [[nodiscard]] bool othersMayWriteHere() const { return othersMayWrite(info_); }
  [[nodiscard]] bool onProc() const {
    struct statfs fs {};
    return ::fstatfs(fd_, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
  }

  [[nodiscard]] Message shownChild(std::string_view name) const {
    if (shown_.empty()) return name;
    if (shown_.back() == '/') return {shown_, name};
    return {shown_, '/', name};
  }
  [[nodiscard]] Message shown() const {
    return shown_.empty() ? Message("the working directory") : shown_;
  }

  // The directory `name` in this one, which was `expected` when looked at;
  // none with `why` when it cannot be entered or is no longer that one.
  [[nodiscard]] Directory enter(const Name& name, const struct stat* expected, Message& why) const {
    Directory next;
    next.shown_ = shownChild(name);
    next.fd_ = ::openat(fd_, name.c_str(), kDirectoryFlags);
    if (next.fd_ < 0 || ::fstat(next.fd_, &next.info_) != 0) {
      why = Message(next.shown_, ": ", errorText(errno));
    } else if (expected != nullptr && !sameFile(*expected, next.info_)) {
      why = Message(next.shown_, " was replaced while it was being opened");
    }
    if (!why.empty() && next.fd_ >= 0) {
      ::close(next.fd_);
      next.fd_ = -1;
    }
    return next;
  }

 private:
  int fd_ = -1;
  struct stat info_ {};
  Message shown_;
};

OutputFile refused(const Message& why) {
  return {-1, why};
}

// What may take log lines: a regular file, a FIFO, a character device
// (/dev/null, a terminal). Empty when `info` is one, else why not.
std::string_view unfitKind(const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return "is a directory";
  if (S_ISSOCK(info.st_mode)) return "is a socket, not a file, FIFO or character device";
  if (S_ISBLK(info.st_mode)) return "is a block device, not a file, FIFO or character device";
  if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode) && !S_ISCHR(info.st_mode)) {
    return "is not a file, FIFO or character device";
  }
  return {};
}

Message whyNotOpened(const Message& shown, int error) {
  switch (error) {
    case ENXIO:
      return {shown, " is a FIFO that nothing reads"};
    case EACCES:
    case EPERM:
      return {shown, " may not be written (", errorText(error), ")"};
    case ELOOP:
      return {shown, " was replaced by a symbolic link while it was being opened"};
    default:
      return {shown, ": ", errorText(error)};
  }
}

// The existing file `name` in `dir`, as it was looked at (`seen`).
OutputFile openExisting(const Directory& dir, const Name& name, const struct stat& seen) {
  const Message shown = dir.shownChild(name);
  if (const std::string_view unfit = unfitKind(seen); !unfit.empty()) {
    return refused({shown, " ", unfit});
  }
  if (dir.othersMayWriteHere()) {
    if (seen.st_uid != ::geteuid()) {
      return refused({shown, " belongs to another user, in ", dir.shown(),
                      ", a directory other users can write"});
    }
    if (S_ISREG(seen.st_mode) && seen.st_nlink != 1) {
      return refused({shown, " has another name (a hard link), in ", dir.shown(),
                      ", a directory other users can write"});
    }
  }
  const int fd = ::openat(dir.fd(), name.c_str(), kFileFlags | O_NOFOLLOW);
  if (fd < 0) return refused(whyNotOpened(shown, errno));
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !sameFile(opened, seen)) {
    ::close(fd);
    return refused({shown, " was replaced while it was being opened"});
  }
  return {fd, {}};
}

// A file that is not there yet: made for its owner only, since caller
// numbers are personal. O_EXCL, so that nothing that appears meanwhile is
// opened instead.
OutputFile create(const Directory& dir, const Name& name) {
  const int fd = ::openat(dir.fd(), name.c_str(), kFileFlags | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (fd >= 0) return {fd, {}};
  const int error = errno;
  const Message shown = dir.shownChild(name);
  if (error == EEXIST) {
    struct stat appeared {};
    if (::fstatat(dir.fd(), name.c_str(), &appeared, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISLNK(appeared.st_mode)) {
      return openExisting(dir, name, appeared);
    }
    return refused({shown, " appeared while it was being made"});
  }
  if (error == EACCES || error == EPERM) {
    return refused(
        {shown, " cannot be made: ", dir.shown(), " may not be written (", errorText(error), ")"});
  }
  return refused({shown, " cannot be made (", errorText(error), ")"});
}

// A link in /proc (/dev/stderr leads to /proc/self/fd/2) leads to a file
// this process has open, not along a path: the kernel takes it there.
OutputFile openMagicLink(const Directory& dir, const Name& name) {
  const Message shown = dir.shownChild(name);
  struct stat target {};
  if (::fstatat(dir.fd(), name.c_str(), &target, 0) != 0) {
    return refused({shown, ": ", errorText(errno)});
  }
  if (const std::string_view unfit = unfitKind(target); !unfit.empty()) {
    return refused({shown, " ", unfit});
  }
  const int fd = ::openat(dir.fd(), name.c_str(), kFileFlags);
  if (fd < 0) return refused(whyNotOpened(shown, errno));
  return {fd, {}};
}

// The target of the link `name`; empty, with `why`, when it cannot be read.
Path readLink(const Directory& dir, const Name& name, Message& why) {
  char target[kPathCapacity];  // NOLINT: filled by the kernel, only as far as it says
  const ssize_t n = ::readlinkat(dir.fd(), name.c_str(), target, sizeof target);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) {
    why = n < 0 ? Message(dir.shownChild(name), ": ", errorText(errno))
                : Message(dir.shownChild(name), ": an unusable symbolic link");
    return {};
  }
  return std::string_view(target, static_cast<std::size_t>(n));
}

}  // namespace

OutputFile openOutputFile(std::string_view path) {
  if (path.empty()) return refused("names no file");
  if (path.back() == '/') return refused("names a directory, not a file");
  if (path.size() >= kPathCapacity) return refused({"the path: ", errorText(ENAMETOOLONG)});
  Message why;
  Directory dir = Directory::start(path.front() == '/', why);
  if (!why.empty()) return refused(why);
  Components rest(path);
  if (rest.empty()) return refused("names a directory, not a file");
  int links = 0;
  while (!rest.empty()) {
    const Name name = rest.takeFront();
    const bool last = rest.empty();
    const Message shown = dir.shownChild(name);
    if (name.cut()) return refused({shown, ": ", errorText(ENAMETOOLONG)});
    if (name == "..") {  // never a link
      if (last) return refused({shown, " is a directory"});
      dir = dir.enter(name, nullptr, why);
      if (!why.empty()) return refused(why);
      continue;
    }
    struct stat here {};
    if (::fstatat(dir.fd(), name.c_str(), &here, AT_SYMLINK_NOFOLLOW) != 0) {
      const int error = errno;
      if (error == ENOENT && last) return create(dir, name);
      if (error == ENOENT) return refused({shown, " does not exist"});
      if (error == EACCES) {
        return refused({shown, " cannot be looked up: ", dir.shown(), " may not be searched (",
                        errorText(error), ")"});
      }
      return refused({shown, ": ", errorText(error)});
    }
    if (S_ISLNK(here.st_mode)) {
      if (dir.othersMayWriteHere()) {
        return refused({shown, " is a symbolic link in ", dir.shown(),
                        ", a directory other users can write: not followed"});
      }
      if (++links > kLinksFollowed) return refused({shown, ": too many symbolic links"});
      if (last && dir.onProc()) return openMagicLink(dir, name);
      const Path target = readLink(dir, name, why);
      if (!why.empty()) return refused(why);
      rest.putInFront(target);
      if (rest.tooLong()) return refused({shown, ": ", errorText(ENAMETOOLONG)});
      if (target.view().front() == '/') {
        dir = Directory::start(true, why);
        if (!why.empty()) return refused(why);
      }
      if (rest.empty()) return refused({shown, " leads to a directory, not a file"});
      continue;
    }
    if (last) return openExisting(dir, name, here);
    if (!S_ISDIR(here.st_mode)) return refused({shown, " is not a directory"});
    dir = dir.enter(name, &here, why);
    if (!why.empty()) return refused(why);
  }
  return refused("names a directory, not a file");
}

}  // namespace ringsift::platform::posix
