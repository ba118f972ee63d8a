/*
 * Reads and writes a standard descriptor without waiting inside the call, and puts the waiting in
 * one place. Channel::open() looks at what the descriptor is and picks the way in which readSome()
 * and writeSome() then avoid blocking. writeWaiting() builds on writeSome(): it tries first, and
 * sleeps in poll() only after EAGAIN, until there is room, a signal or the deadline.
 */
#include "platform/posix/system/channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/posix/system/clock.h"
#include "platform/posix/system/signals.h"
#include "platform/posix/text/bounded_text.h"

namespace ringsift::platform::posix {

namespace {

int reopenNonBlocking(int fd, bool input) {
  const Path path("/proc/self/fd/", fd);
  const int flags = (input ? O_RDONLY : O_WRONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  return ::open(path.c_str(), flags);
}

// Sets O_NONBLOCK on the shared description for the length of one call.
template <typename Call>
ssize_t withNonBlocking(int fd, Call call) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return -1;
  if ((flags & O_NONBLOCK) == 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  const ssize_t result = call();
  // The restoring fcntl() may overwrite errno, by which writeWaiting() tells a full descriptor
  // from a failed one.
  const int error = errno;
  if ((flags & O_NONBLOCK) == 0) ::fcntl(fd, F_SETFL, flags);
  errno = error;
  return result;
}

}  // namespace

Channel Channel::open(int fd, bool input) {
  Channel channel;
  struct stat info {};
  // A closed descriptor gives an invalid channel, whose bytes writeWaiting() hands back untried.
  if (::fstat(fd, &info) != 0) return channel;
  channel.fd_ = fd;
  if (S_ISREG(info.st_mode) || (S_ISCHR(info.st_mode) && ::isatty(fd) == 0)) {
    channel.kind_ = Kind::Never;
  } else if (S_ISSOCK(info.st_mode)) {
    channel.kind_ = input ? Kind::Toggled : Kind::Socket;
  } else if (const int own = reopenNonBlocking(fd, input); own >= 0) {
    channel.fd_ = own;
    channel.kind_ = Kind::Own;
  } else {
    channel.kind_ = Kind::Toggled;
  }
  return channel;
}

ssize_t Channel::readSome(char* into, std::size_t size) const {
  if (kind_ == Kind::Toggled) return withNonBlocking(fd_, [&] { return ::read(fd_, into, size); });
  return ::read(fd_, into, size);
}

ssize_t Channel::writeSome(std::string_view bytes) const {
  switch (kind_) {
    case Kind::Socket:
      // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE.
      return ::send(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    case Kind::Toggled:
      return withNonBlocking(fd_, [&] { return ::write(fd_, bytes.data(), bytes.size()); });
    case Kind::Never:
    case Kind::Own:
      break;
  }
  return ::write(fd_, bytes.data(), bytes.size());
}

std::string_view writeWaiting(const Channel& channel, std::string_view bytes,
                              std::int64_t deadline) {
  if (!channel.valid()) return bytes;
  // Only a signal that comes during this call ends the wait, so the last lines of a run already
  // stopped by one can still go out.
  const unsigned signalsBefore = stopSignalCount();
  while (!bytes.empty()) {
    const ssize_t n = channel.writeSome(bytes);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno != EAGAIN) return bytes;  // gone: a hang-up, a closed pipe
    if (stopSignalCount() != signalsBefore) return bytes;
    int timeout = -1;
    if (deadline != kNoDeadline) {
      const std::int64_t left = deadline - monotonicMicroseconds();
      if (left <= 0) return bytes;
      // Rounded up: 300 microseconds left become 1 ms, where 0 would make poll() return at once
      // and the loop spin.
      timeout = static_cast<int>((left + 999) / 1000);
    }
    std::array<pollfd, 2> fds{pollfd{channel.fd(), POLLOUT, 0}, pollfd{signalFd(), POLLIN, 0}};
    ::poll(fds.data(), signalFd() >= 0 ? 2 : 1, timeout);
    // An undrained byte would wake each later poll() at once; the count above tells a stopping
    // signal from another wake-up.
    if ((fds[1].revents & POLLIN) != 0) drainSignalPipe();
    if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return bytes;
  }
  return bytes;
}

}  // namespace ringsift::platform::posix
