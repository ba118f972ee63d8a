#include "platform/posix/port_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace ringsift::platform::posix {

namespace {

std::string heldLock;  // the path of our lock, empty when none

bool isWritableDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         ::access(path.c_str(), W_OK) == 0;
}

// The pid of a lock file: ten ASCII digits by custom; an old binary lock
// is four bytes of a native int.
std::optional<pid_t> readHolder(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::array<char, 64> buffer{};
  const ssize_t n = ::read(fd, buffer.data(), buffer.size() - 1);
  ::close(fd);
  if (n == 4) {
    int binary = 0;
    std::copy_n(buffer.data(), 4, reinterpret_cast<char*>(&binary));
    if (binary > 0) return static_cast<pid_t>(binary);
  }
  if (n <= 0) return std::nullopt;
  char* end = nullptr;
  const long value = std::strtol(buffer.data(), &end, 10);
  if (end == buffer.data() || value <= 0) return std::nullopt;
  return static_cast<pid_t>(value);
}

bool isAlive(pid_t pid) {
  return pid != ::getpid() && (::kill(pid, 0) == 0 || errno == EPERM);
}

// Writes our pid to a private file and links it to the lock name: the lock
// appears complete or not at all.
bool linkNewLock(const std::string& lock) {
  const std::string temporary = lock + "." + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::array<char, 16> text{};
  const int length =
      std::snprintf(text.data(), text.size(), "%10d\n", static_cast<int>(::getpid()));
  const bool written = ::write(fd, text.data(), static_cast<std::size_t>(length)) == length;
  ::close(fd);
  const bool linked = written && ::link(temporary.c_str(), lock.c_str()) == 0;
  const int linkError = errno;
  ::unlink(temporary.c_str());
  errno = linked ? 0 : linkError;
  return linked;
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
  for (const char* candidate : {"/run/lock", "/var/lock"}) {
    if (isWritableDirectory(candidate)) return candidate;
  }
  return "/run/lock";
}

LockOutcome takePortLock(const std::string& devicePath) {
  const std::string directory = lockDirectory();
  const std::string lock = directory + "/" + lockNameFor(devicePath);
  if (!isWritableDirectory(directory)) return {LockOutcome::Kind::NotPossible, 0, lock};
  // Twice: once more after a stale lock has been removed.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (linkNewLock(lock)) {
      heldLock = lock;
      return {LockOutcome::Kind::Taken, 0, lock};
    }
    if (errno != EEXIST) return {LockOutcome::Kind::NotPossible, 0, lock};
    const std::optional<pid_t> holder = readHolder(lock);
    if (holder && isAlive(*holder)) return {LockOutcome::Kind::HeldByOther, *holder, lock};
    ::unlink(lock.c_str());  // stale: its process is gone
  }
  return {LockOutcome::Kind::NotPossible, 0, lock};
}

void releaseLock() {
  if (heldLock.empty()) return;
  const std::optional<pid_t> holder = readHolder(heldLock);
  if (holder && *holder == ::getpid()) ::unlink(heldLock.c_str());
  heldLock.clear();
}

}  // namespace ringsift::platform::posix
