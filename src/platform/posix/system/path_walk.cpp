#include "platform/posix/system/path_walk.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

namespace ringsift::platform::posix {

namespace {

constexpr int kFileFlags = O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
constexpr int kDirectoryFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// The kernel's own limit for one path.
constexpr int kLinksFollowed = 40;

std::string errorText(int error) {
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

std::deque<std::string> componentsOf(std::string_view path) {
  std::deque<std::string> parts;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

// One directory of the walk, held open, and how to name it in a message.
class Directory {
 public:
  Directory() = default;
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  Directory(Directory&& other) noexcept { *this = std::move(other); }
  Directory& operator=(Directory&& other) noexcept {
    std::swap(fd_, other.fd_);
    std::swap(info_, other.info_);
    std::swap(shown_, other.shown_);
    return *this;
  }
  ~Directory() {
    if (fd_ >= 0) ::close(fd_);
  }

  // "/" for an absolute path, the working directory for a relative one.
  static Directory start(bool absolute, std::string& why) {
    Directory d;
    if (absolute) d.shown_.push_back('/');
    d.fd_ = ::open(absolute ? "/" : ".", kDirectoryFlags);
    if (d.fd_ < 0 || ::fstat(d.fd_, &d.info_) != 0) {
      why = (absolute ? std::string("/") : std::string("the working directory")) + ": " +
            errorText(errno);
    }
    return d;
  }

  [[nodiscard]] int fd() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }
  [[nodiscard]] bool othersMayWriteHere() const { return othersMayWrite(info_); }
  [[nodiscard]] bool onProc() const {
    struct statfs fs {};
    return ::fstatfs(fd_, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
  }

  [[nodiscard]] std::string shownChild(std::string_view name) const {
    if (shown_.empty()) return std::string(name);
    if (shown_.back() == '/') return shown_ + std::string(name);
    return shown_ + "/" + std::string(name);
  }
  [[nodiscard]] std::string shown() const {
    return shown_.empty() ? std::string("the working directory") : shown_;
  }

  // The directory `name` in this one, which was `expected` when looked at;
  // empty with `why` when it cannot be entered or is no longer that one.
  [[nodiscard]] Directory enter(const std::string& name, const struct stat* expected,
                                std::string& why) const {
    Directory next;
    next.shown_ = shownChild(name);
    next.fd_ = ::openat(fd_, name.c_str(), kDirectoryFlags);
    if (next.fd_ < 0 || ::fstat(next.fd_, &next.info_) != 0) {
      why = next.shown_ + ": " + errorText(errno);
    } else if (expected != nullptr && !sameFile(*expected, next.info_)) {
      why = next.shown_ + " was replaced while it was being opened";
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
  std::string shown_;
};

OutputFile refused(std::string why) {
  return {-1, std::move(why)};
}

// What may take log lines: a regular file, a FIFO, a character device
// (/dev/null, a terminal). Empty when `info` is one, else why not.
std::string unfitKind(const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return "is a directory";
  if (S_ISSOCK(info.st_mode)) return "is a socket, not a file, FIFO or character device";
  if (S_ISBLK(info.st_mode)) return "is a block device, not a file, FIFO or character device";
  if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode) && !S_ISCHR(info.st_mode)) {
    return "is not a file, FIFO or character device";
  }
  return {};
}

std::string whyNotOpened(const std::string& shown, int error) {
  switch (error) {
    case ENXIO:
      return shown + " is a FIFO that nothing reads";
    case EACCES:
    case EPERM:
      return shown + " may not be written (" + errorText(error) + ")";
    case ELOOP:
      return shown + " was replaced by a symbolic link while it was being opened";
    default:
      return shown + ": " + errorText(error);
  }
}

// The existing file `name` in `dir`, as it was looked at (`seen`).
OutputFile openExisting(const Directory& dir, const std::string& name, const struct stat& seen) {
  const std::string shown = dir.shownChild(name);
  if (std::string unfit = unfitKind(seen); !unfit.empty()) return refused(shown + " " + unfit);
  if (dir.othersMayWriteHere()) {
    if (seen.st_uid != ::geteuid()) {
      return refused(shown + " belongs to another user, in " + dir.shown() +
                     ", a directory other users can write");
    }
    if (S_ISREG(seen.st_mode) && seen.st_nlink != 1) {
      return refused(shown + " has another name (a hard link), in " + dir.shown() +
                     ", a directory other users can write");
    }
  }
  const int fd = ::openat(dir.fd(), name.c_str(), kFileFlags | O_NOFOLLOW);
  if (fd < 0) return refused(whyNotOpened(shown, errno));
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !sameFile(opened, seen)) {
    ::close(fd);
    return refused(shown + " was replaced while it was being opened");
  }
  return {fd, {}};
}

// A file that is not there yet: made for its owner only, since caller
// numbers are personal. O_EXCL, so that nothing that appears meanwhile is
// opened instead.
OutputFile create(const Directory& dir, const std::string& name) {
  const int fd = ::openat(dir.fd(), name.c_str(), kFileFlags | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (fd >= 0) return {fd, {}};
  const int error = errno;
  const std::string shown = dir.shownChild(name);
  if (error == EEXIST) {
    struct stat appeared {};
    if (::fstatat(dir.fd(), name.c_str(), &appeared, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISLNK(appeared.st_mode)) {
      return openExisting(dir, name, appeared);
    }
    return refused(shown + " appeared while it was being made");
  }
  if (error == EACCES || error == EPERM) {
    return refused(shown + " cannot be made: " + dir.shown() + " may not be written (" +
                   errorText(error) + ")");
  }
  return refused(shown + " cannot be made (" + errorText(error) + ")");
}

// A link in /proc (/dev/stderr leads to /proc/self/fd/2) leads to a file
// this process has open, not along a path: the kernel takes it there.
OutputFile openMagicLink(const Directory& dir, const std::string& name) {
  const std::string shown = dir.shownChild(name);
  struct stat target {};
  if (::fstatat(dir.fd(), name.c_str(), &target, 0) != 0) {
    return refused(shown + ": " + errorText(errno));
  }
  if (std::string unfit = unfitKind(target); !unfit.empty()) return refused(shown + " " + unfit);
  const int fd = ::openat(dir.fd(), name.c_str(), kFileFlags);
  if (fd < 0) return refused(whyNotOpened(shown, errno));
  return {fd, {}};
}

std::string readLink(const Directory& dir, const std::string& name, std::string& why) {
  std::array<char, 4096> target{};
  const ssize_t n = ::readlinkat(dir.fd(), name.c_str(), target.data(), target.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) {
    why = dir.shownChild(name) + ": " + (n < 0 ? errorText(errno) : "an unusable symbolic link");
    return {};
  }
  return {target.data(), static_cast<std::size_t>(n)};
}

}  // namespace

OutputFile openOutputFile(const std::string& path) {
  if (path.empty()) return refused("names no file");
  if (path.back() == '/') return refused("names a directory, not a file");
  std::string why;
  Directory dir = Directory::start(path.front() == '/', why);
  if (!why.empty()) return refused(why);
  std::deque<std::string> rest = componentsOf(path);
  if (rest.empty()) return refused("names a directory, not a file");
  int links = 0;
  while (!rest.empty()) {
    const std::string name = std::move(rest.front());
    rest.pop_front();
    const bool last = rest.empty();
    const std::string shown = dir.shownChild(name);
    if (name == "..") {  // never a link
      if (last) return refused(shown + " is a directory");
      dir = dir.enter(name, nullptr, why);
      if (!why.empty()) return refused(why);
      continue;
    }
    struct stat here {};
    if (::fstatat(dir.fd(), name.c_str(), &here, AT_SYMLINK_NOFOLLOW) != 0) {
      const int error = errno;
      if (error == ENOENT && last) return create(dir, name);
      if (error == ENOENT) return refused(shown + " does not exist");
      if (error == EACCES) {
        return refused(shown + " cannot be looked up: " + dir.shown() + " may not be searched (" +
                       errorText(error) + ")");
      }
      return refused(shown + ": " + errorText(error));
    }
    if (S_ISLNK(here.st_mode)) {
      if (dir.othersMayWriteHere()) {
        return refused(shown + " is a symbolic link in " + dir.shown() +
                       ", a directory other users can write: not followed");
      }
      if (++links > kLinksFollowed) return refused(shown + ": too many symbolic links");
      if (last && dir.onProc()) return openMagicLink(dir, name);
      const std::string target = readLink(dir, name, why);
      if (!why.empty()) return refused(why);
      std::deque<std::string> parts = componentsOf(target);
      rest.insert(rest.begin(), parts.begin(), parts.end());
      if (target.front() == '/') {
        dir = Directory::start(true, why);
        if (!why.empty()) return refused(why);
      }
      if (rest.empty()) return refused(shown + " leads to a directory, not a file");
      continue;
    }
    if (last) return openExisting(dir, name, here);
    if (!S_ISDIR(here.st_mode)) return refused(shown + " is not a directory");
    dir = dir.enter(name, &here, why);
    if (!why.empty()) return refused(why);
  }
  return refused("names a directory, not a file");
}

}  // namespace ringsift::platform::posix
