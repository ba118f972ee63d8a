/*
 * Queues log lines and writes as much of them as the descriptor takes at once. The constructor
 * picks the way of writing from the kind of descriptor, and writeOnce() follows that choice.
 * passOn() and say() both go through queue(), which tries to write straight away; what remains
 * waits for the caller to call writeSome() when poll() reports room, or finish() at the end.
 */
#include "error_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace ringsift::loop {

namespace {

Milliseconds monotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<Milliseconds>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

}  // namespace

ErrorOutput::ErrorOutput(int fd) : fd_(fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    broken_ = true;
    return;
  }
  if (S_ISREG(info.st_mode) || (S_ISCHR(info.st_mode) && ::isatty(fd) == 0)) return;
  // Handled apart because Linux can't open a socket through /proc/self/fd.
  if (S_ISSOCK(info.st_mode)) {
    kind_ = Kind::Socket;
    return;
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  // O_NOCTTY keeps a terminal from becoming the controlling one, and O_CLOEXEC keeps this
  // descriptor out of programs started later.
  const int own = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (own >= 0) {
    fd_ = own;
    kind_ = Kind::Own;
  } else {
    kind_ = Kind::Toggled;  // O_NONBLOCK set on the shared description for each write
  }
}

ErrorOutput::~ErrorOutput() {
  // In the other kinds fd_ is the caller's descriptor and stays open.
  if (kind_ == Kind::Own) ::close(fd_);
}

void ErrorOutput::passOn(std::string_view line) {
  // The ">=" leaves room for the line end: 65,530 bytes queued and a line of 5 make exactly 65,536
  // with it.
  if (queued_.size() + line.size() >= kQueueLimit) {
    ++lost_;
    return;
  }
  queue(std::string(line) + "\n");
}

void ErrorOutput::say(std::string_view text) {
  queue("ringsift-loop: " + std::string(text) + "\n");
}

void ErrorOutput::queue(std::string_view text) {
  if (broken_) return;
  // The count goes in ahead of the new text, so the notice stands where the lines are missing.
  if (lost_ != 0) {
    queued_ += "ringsift-loop: " + std::to_string(lost_) +
               " lines of ringsift's log were lost: standard error took no more\n";
    lost_ = 0;
  }
  queued_ += text;
  writeSome();
}

ssize_t ErrorOutput::writeOnce(std::string_view bytes) const {
  if (kind_ == Kind::Socket) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  }
  if (kind_ != Kind::Toggled) return ::write(fd_, bytes.data(), bytes.size());
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK) == 0) ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
  const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
  // Saved because restoring the flags may change errno, which writeSome() reads to tell a full
  // descriptor from a broken one.
  const int error = errno;
  if (flags >= 0 && (flags & O_NONBLOCK) == 0) ::fcntl(fd_, F_SETFL, flags);
  errno = error;
  return written;
}

void ErrorOutput::writeSome() {
  while (!queued_.empty() && !broken_) {
    const ssize_t n = writeOnce(queued_);
    if (n > 0) {
      // A write may take only part of the queue; the rest stays at the front for the next turn.
      queued_.erase(0, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return;
    } else {
      broken_ = true;  // a closed pipe, a hang-up: the run goes on without a log
      queued_.clear();
    }
  }
}

void ErrorOutput::finish(Milliseconds patience) {
  const Milliseconds deadline = monotonicMilliseconds() + patience;
  writeSome();
  while (waiting() && !broken_) {
    const Milliseconds left = deadline - monotonicMilliseconds();
    if (left <= 0) return;
    pollfd out{fd_, POLLOUT, 0};
    // The time left is worked out anew each turn, so a signal that interrupts poll() doesn't
    // lengthen the wait. A hang-up also wakes it, and the failing write then ends the loop through
    // broken_.
    if (::poll(&out, 1, static_cast<int>(left)) > 0) writeSome();
  }
}

}  // namespace ringsift::loop
