// The loop's standard error (the journal, under systemd): ringsift's event
// lines passed on and the loop's own decisions, in the order they came,
// written without ever blocking, so that a journal or terminal that takes
// nothing never keeps the loop from a stop or from ringsift's next line.
//
// O_NONBLOCK belongs to the open file description, which the host program
// and the shell share; so a terminal or a pipe is opened afresh through
// /proc/self/fd as a description of our own, a socket is written with
// MSG_DONTWAIT, and a file or /dev/null never blocks (where none of that
// works, O_NONBLOCK is set around each write). What cannot be
// written waits in a queue; past kQueueLimit ringsift's lines are dropped
// and counted, the loop's own never.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "arguments.h"

namespace ringsift::loop {

class ErrorOutput {
 public:
  static constexpr std::size_t kQueueLimit = 64 * 1024;

  explicit ErrorOutput(int fd);
  ErrorOutput(const ErrorOutput&) = delete;
  ErrorOutput& operator=(const ErrorOutput&) = delete;
  ~ErrorOutput();

  // A line of ringsift's, without its line end.
  void passOn(std::string_view line);
  // One of the loop's own: "ringsift-loop: " and the text.
  void say(std::string_view text);

  [[nodiscard]] bool waiting() const { return !queued_.empty(); }
  [[nodiscard]] int fd() const { return fd_; }  // for poll(): POLLOUT while waiting()
  void writeSome();
  // Before the loop ends: what is queued, for at most `patience`.
  void finish(Milliseconds patience);

 private:
  enum class Kind : std::uint8_t { Never, Own, Socket, Toggled };
  void queue(std::string_view text);
  ssize_t writeOnce(std::string_view bytes) const;

  int fd_;
  Kind kind_ = Kind::Never;
  std::string queued_;
  std::size_t lost_ = 0;
  bool broken_ = false;  // a reader gone: nothing more is written
};

}  // namespace ringsift::loop
