// The event log of the Linux program: one line per event, each starting
// with the local time in ISO 8601, the words plain and stable enough to grep:
//
//   2026-12-20T08:16:03.512+01:00 start version=2 device="/dev/ttyACM0" port=COM1 ...
//   2026-12-20T08:16:03.513+01:00 watching
//   2026-12-20T08:16:03.620+01:00 init-reply text="OK"
//   2026-12-20T08:16:09.020+01:00 ring
//
// The lines go to the --log file in either mode, and to standard error
// when the status screen is not shown. Writing them never blocks the watch
// and never ends it: what a full disk, a full pipe or a reader that has
// gone does not take now is dropped, counted, and said once the log takes
// lines again. A log file that has been moved away or removed (rotated) is
// opened again at the next event. What the lines say is event_log.cpp's.
#include "platform/journal.h"
#include "platform/posix/log/journal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>
#include <utility>

#include "platform/posix/log/event_log.h"
#include "platform/posix/log/option_reasons.h"
#include "platform/posix/system/channel.h"
#include "platform/posix/system/clock.h"
#include "platform/posix/system/ending.h"
#include "platform/posix/system/path_walk.h"
#include "platform/posix/system/standard_streams.h"
#include "platform/posix/text/log_text.h"

namespace ringsift::platform::posix {

namespace {

// One place the lines go: the --log file, or standard error through the
// channel that never blocks. What is not a regular file (a pipe, a FIFO, a
// terminal, a socket) takes each line only when it fits at once.
class Sink {
 public:
  Sink() = default;
  explicit Sink(int fd) : fd_(fd) {
    struct stat info {};
    if (::fstat(fd, &info) == 0) {
      regular_ = S_ISREG(info.st_mode);
      socket_ = S_ISSOCK(info.st_mode);
    }
  }
  explicit Sink(const Channel& channel) : fd_(channel.fd()), channel_(&channel) {
    struct stat info {};
    if (::fstat(fd_, &info) == 0) regular_ = S_ISREG(info.st_mode);
  }

  [[nodiscard]] int fd() const { return fd_; }
  [[nodiscard]] bool regular() const { return regular_; }
  [[nodiscard]] std::size_t lost() const { return lost_; }
  [[nodiscard]] int lastError() const { return lastError_; }

  // A file taken away: its lines are lost until another takes its place,
  // which carries on with the count.
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    midLine_ = false;
  }
  void replaceBy(const Sink& next) {
    const std::size_t lost = lost_;
    const int error = lastError_;
    *this = next;
    lost_ = lost;
    lastError_ = error;
  }
  void loseLine(int error) {
    ++lost_;
    lastError_ = error;
  }

  void write(LogLine& line) {
    if (fd_ < 0) {
      ++lost_;
      return;
    }
    if (lost_ != 0) {
      const std::string_view time = line.view().substr(0, line.view().find(' '));
      const BoundedText<96> note('\n', time.substr(0, 48), " log-lines-lost count=", lost_, '\n');
      if (!put(note)) {
        ++lost_;
        return;
      }
      lost_ = 0;
    }
    if (!put(line.terminated(true))) ++lost_;
  }

 private:
  // The whole line, or nothing (as far as the file allows). The text comes
  // with a line end in front, which only a line cut short before needs.
  bool put(std::string_view text) {
    if (!regular_ && channel_ == nullptr) {
      pollfd room{fd_, POLLOUT, 0};
      // A reader that has gone shows as an error: no write, so no SIGPIPE.
      if (::poll(&room, 1, 0) != 1 || (room.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 ||
          (room.revents & POLLOUT) == 0) {
        lastError_ = EAGAIN;
        return false;
      }
    }
    // A line cut short by a full disk is ended by the next one that fits.
    if (!midLine_) text.remove_prefix(1);
    std::string_view rest = text;
    while (!rest.empty()) {
      const ssize_t n = written(rest);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // EFBIG (past the file size limit, SIGXFSZ ignored), ENOSPC, EAGAIN.
        lastError_ = n < 0 ? errno : ENOSPC;
        midLine_ = midLine_ || rest.size() != text.size();
        return false;
      }
      rest.remove_prefix(static_cast<std::size_t>(n));
      if (!regular_ && !rest.empty()) {
        midLine_ = true;  // a pipe that took part of a line: the rest is lost
        return false;
      }
    }
    midLine_ = false;
    return true;
  }

  ssize_t written(std::string_view bytes) const {
    if (channel_ != nullptr) return channel_->writeSome(bytes);
    if (socket_) return ::send(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    return ::write(fd_, bytes.data(), bytes.size());
  }

  int fd_ = -1;
  const Channel* channel_ = nullptr;
  bool regular_ = false;
  bool socket_ = false;
  bool midLine_ = false;
  std::size_t lost_ = 0;
  int lastError_ = 0;
};

// The --log file: its path, to open it again by the same rules when it has
// been rotated, and the file it led to.
struct LogFilePlace {
  Path path;
  Message shownPath;  // escaped, for the lines on standard error
  dev_t device = 0;
  ino_t inode = 0;
  Message reopenRefused;  // why it could not be opened again
};

// The words the options ignored, each with why, kept for the lines after the
// screen: at most as many as a command tail holds.
class IgnoredWords {
 public:
  void keep(std::string_view word, std::string_view reason) {
    if (count_ == kKept) return;
    words_[count_++] = {word, reason};
  }
  template <typename Each>
  void forEach(Each each) const {
    for (std::size_t i = 0; i < count_; ++i) each(words_[i].word.view(), words_[i].reason.view());
  }

 private:
  static constexpr std::size_t kKept = 64;
  struct Kept {
    BoundedText<256> word;  // longer than any word a command tail holds
    Message reason;
  };
  std::array<Kept, kKept> words_;
  std::size_t count_ = 0;
};

void writeToSinks(LogLine& line, void* context);

struct Journal {
  bool active = false;
  Sink file;
  Sink standardError;
  bool toStandardError = false;

  std::size_t deviceSize = 0;  // of `deviceName`
  serial::LineSettings line{};
  bool lineKnown = false;

  EventLog log{writeToSinks, nullptr};
};

// What starts at zero is kept apart from the journal, whose descriptors
// start at -1: in zeroed memory, each page costs nothing until written (the
// journal's own pages are in the program file, read in whole).
constinit Journal state;
constinit LogFilePlace logPlace;
constinit std::array<char, 4096> deviceName{};
constinit LogLine message;  // a line on standard error
constinit IgnoredWords ignoredWords;

Moment now() {
  Moment moment{monotonicMicroseconds(), {}};
  ::clock_gettime(CLOCK_REALTIME, &moment.wall);
  return moment;
}

Message refusalFor(std::string_view shownPath, std::string_view why) {
  return {"ringsift: --log=", shownPath, ": ", why};
}

// The file the path leads to now, by openOutputFile's rules; -1 with the
// reason when there is none that may be used.
int openLogAt(LogFilePlace& place, Message& why) {
  OutputFile opened = openOutputFile(place.path);
  if (opened.fd < 0) {
    why = opened.why;
    return -1;
  }
  struct stat info {};
  if (::fstat(opened.fd, &info) == 0) {
    place.device = info.st_dev;
    place.inode = info.st_ino;
  }
  return opened.fd;
}

// A regular log file that no longer has its name (moved away, removed,
// another file put there) is replaced by what the name leads to now,
// opened as the first one was. The name is looked at without following a
// link in its place; the open walks the path again.
void followRotation() {
  Sink& file = state.file;
  if (logPlace.path.empty() || (file.fd() >= 0 && !file.regular())) return;
  struct stat now {};
  const bool named = ::fstatat(AT_FDCWD, logPlace.path.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
  if (file.fd() >= 0 && named && now.st_dev == logPlace.device && now.st_ino == logPlace.inode)
    return;
  file.close();
  Message why;
  const int fd = openLogAt(logPlace, why);
  if (fd < 0) {
    logPlace.reopenRefused = why;
    return;
  }
  logPlace.reopenRefused.clear();
  file.replaceBy(Sink(fd));
}

void writeToSinks(LogLine& line, void* /*context*/) {
  // Without --log there is no file, and no line is lost to it.
  if (!logPlace.path.empty()) {
    followRotation();
    state.file.write(line);
  }
  if (state.toStandardError) state.standardError.write(line);
}

void writeMessage(std::int64_t deadline) {
  writeWaiting(errorChannel(), message.terminated(false), deadline);
}

}  // namespace

Message openEventLog(const Path& path) {
  logPlace.path = path;
  logPlace.shownPath = escaped(path, TextKind::Utf8);
  if (logPlace.path.cut()) {
    logPlace.path.clear();
    return refusalFor(logPlace.shownPath, "File name too long");
  }
  Message why;
  const int fd = openLogAt(logPlace, why);
  if (fd < 0) {
    logPlace.path.clear();
    return refusalFor(logPlace.shownPath, escaped(why, TextKind::Utf8));
  }
  state.file = Sink(fd);
  return {};
}

void startEventLog() {
  state.active = true;
  state.toStandardError = !screenShown();
  if (state.toStandardError) state.standardError = Sink(errorChannel());
  state.log.setLinesRead(state.toStandardError || !logPlace.path.empty());
}

void noteLineSettings(std::string_view device, const serial::LineSettings& settings) {
  state.deviceSize = device.size() < deviceName.size() ? device.size() : deviceName.size();
  std::memcpy(deviceName.data(), device.data(), state.deviceSize);
  state.line = settings;
  state.lineKnown = true;
}

void logTextAtClose(std::string_view text) {
  if (state.active) state.log.textAtClose(now(), text);
}

void logRunEnd(ExitCode status, std::string_view reportLine, std::string_view reason,
               std::string_view endingSignal) {
  if (!state.active) return;
  state.log.runEnded(now(), status, reportLine, reason, endingSignal);
  state.active = false;
}

void reportAfterTheScreen(std::int64_t deadline) {
  LogLine& text = message;
  if (!state.toStandardError) {  // else each went out as its event already
    ignoredWords.forEach([&](std::string_view word, std::string_view reason) {
      text.clear();
      text.append("ringsift: ignored ");
      text.appendQuoted(word, TextKind::Cp437, kTextShown);
      text.append(": ");
      text.append(reason);  // ours: its outside text is quoted already
      writeMessage(deadline);
    });
    for (const LogWarning warning : state.log.warnings()) {
      text.clear();
      text.append("ringsift: warning: ");
      text.append(reasonOf(warning));
      writeMessage(deadline);
    }
  }
  if (state.file.lost() == 0) return;
  text.clear();
  text.append("ringsift: --log=");
  text.append(logPlace.shownPath);
  text.append(": ");
  text.appendNumber(state.file.lost());
  text.append(state.file.lost() == 1 ? " event line" : " event lines");
  text.append(" could not be written (");
  if (logPlace.reopenRefused.empty()) {
    text.append(std::strerror(state.file.lastError()));
  } else {
    text.appendEscaped(logPlace.reopenRefused, TextKind::Utf8);
  }
  text.append(")");
  writeMessage(deadline);
}

std::int64_t eventLogDeadline() {
  return state.active ? state.log.deadline() : kNoLogDeadline;
}

void eventLogTimePassed() {
  if (state.active) state.log.timePassed(now());
}

std::string_view lastCallerId() {
  return state.log.lastCallerId();
}

std::string_view lastEvent() {
  return state.log.lastEvent();
}

timespec lastEventTime() {
  return state.log.lastEventTime();
}

}  // namespace ringsift::platform::posix

namespace ringsift::platform::journal {

using namespace ringsift::platform::posix;

// A word whose value ends the run is said at the end, after the report
// line and in the fault event; an ignored one is an event and, once the
// screen is gone, a line of its own.
void optionRefused(const RefusedWord& refused) {
  const Message why = refusalReason(refused);
  if (refused.why == WordRefusal::Overflow) {
    explainAtEnd(Message("ringsift: ", why));
    return;
  }
  if (!posix::state.active) return;
  posix::state.log.ignoredWord(now(), refused.word, why);
  posix::ignoredWords.keep(refused.word, why);
}

void commandTailTooLong(std::size_t bytes) {
  explainAtEnd(Message("ringsift: ", longTailReason(bytes)));
}

void optionWordTooLong(std::string_view word) {
  explainAtEnd(Message("ringsift: ", longWordReason(word)));
}

void watchStarted(const WatchSetup& setup) {
  if (!posix::state.active) return;
  const std::string_view device(posix::deviceName.data(), posix::state.deviceSize);
  posix::state.log.watchStarted(now(), device,
                                posix::state.lineKnown ? &posix::state.line : nullptr, setup);
}

void textRead(std::string_view text, TextUse use, bool holdsKeyword) {
  if (posix::state.active) posix::state.log.textRead(now(), text, use, holdsKeyword);
}

void phaseEntered(Phase phase) {
  if (posix::state.active) posix::state.log.phaseEntered(now(), phase);
}

void phaseLeft(Phase phase) {
  if (posix::state.active) posix::state.log.phaseLeft(now(), phase);
}

void watchEnded(Ending ending) {
  if (posix::state.active) posix::state.log.watchEnded(now(), ending);
}

void faultReported(std::uint8_t /*number*/, std::uint32_t /*location*/) {
  // The report line itself is logged at the end, as the screen shows it.
  noteFaultReported();
}

}  // namespace ringsift::platform::journal
