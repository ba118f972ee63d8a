// A standard descriptor read or written without ever blocking, and without
// changing what the shell and other processes sharing it see.
//
// O_NONBLOCK belongs to the open file description, which a terminal or a
// pipe shares with the shell that started us: setting it on descriptor 1
// would make the shell's own reads fail after we end. So a terminal or a
// pipe is opened afresh (through /proc/self/fd) as a description of our
// own; a socket is written with MSG_DONTWAIT; a regular file or a device
// such as /dev/null never blocks and is used as it is. Where none of that
// works, the flag is set around each call and cleared again.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ringsift::platform::posix {

class Channel {
 public:
  Channel() = default;
  // For standard descriptor `fd`, read (input) or written (output).
  static Channel open(int fd, bool input);

  [[nodiscard]] int fd() const { return fd_; }  // for poll(); -1 when there is none
  [[nodiscard]] bool valid() const { return fd_ >= 0; }

  // As read()/write(), but -1 with errno EAGAIN instead of waiting.
  ssize_t readSome(char* into, std::size_t size) const;
  ssize_t writeSome(std::string_view bytes) const;

 private:
  enum class Kind { Never, Own, Socket, Toggled };
  int fd_ = -1;
  Kind kind_ = Kind::Never;
};

// How long the end of the run waits for a descriptor to take its last
// bytes (the restored terminal, the report line, the explanation).
inline constexpr std::int64_t kEndingPatienceMicroseconds = 300'000;

inline constexpr std::int64_t kNoDeadline = -1;

// Writes all of bytes, waiting in poll() for room until `deadline`
// (monotonic microseconds, or kNoDeadline). Gives up when a stopping signal
// comes while it waits, or the descriptor fails. Returns what was not
// written.
std::string_view writeWaiting(const Channel& channel, std::string_view bytes,
                              std::int64_t deadline);

}  // namespace ringsift::platform::posix
