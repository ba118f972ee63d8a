// The event log of the Linux program: one line per event, each starting
// with the local time in ISO 8601, the words plain and stable enough to grep:
//
//   2026-12-20T08:16:03.512+01:00 start device=/dev/ttyACM0 port=COM1 speed=2400 format=8N1 ...
//   2026-12-20T08:16:03.513+01:00 watching
//   2026-12-20T08:16:09.020+01:00 ring
//   2026-12-20T08:16:09.021+01:00 ring-window-opened seconds=10
//   2026-12-20T08:16:10.530+01:00 caller-id number="5551234" name="JOHN DOE" date="1220"
//   time="0816" 2026-12-20T08:16:19.030+01:00 outcome call-recognised 2026-12-20T08:16:19.200+01:00
//   end status=0
//
// The lines go to the --log file in either mode, and to standard error
// when the status screen is not shown. Writing them never blocks the watch
// and never ends it: what a full disk, a full pipe or a reader that has
// gone does not take now is dropped, counted, and said once the log takes
// lines again. Modem text is outside input: every value is quoted, bounded
// and has its unprintable bytes escaped (text/log_text.h).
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
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/system/channel.h"
#include "platform/posix/system/ending.h"
#include "platform/posix/system/path_walk.h"
#include "platform/posix/system/standard_streams.h"
#include "platform/posix/text/log_text.h"

namespace ringsift::platform::posix {

namespace {

// Bounds of what one event shows of outside text.
constexpr std::size_t kTextShown = 80;          // a line of modem text
constexpr std::size_t kFieldShown = 40;         // one caller-ID field
constexpr std::size_t kPartialLine = 256;       // modem text kept for a line's end
constexpr std::size_t kModemLinesPerRead = 16;  // modem-text events for one read
constexpr std::size_t kIgnoredWordsKept = 64;   // as many as a tail can hold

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

  void write(const std::string& timestamp, std::string_view line) {
    if (fd_ < 0) return;
    if (lost_ != 0) {
      const std::string note = timestamp + " log-lines-lost count=" + std::to_string(lost_) + "\n";
      if (!put(note)) {
        ++lost_;
        return;
      }
      lost_ = 0;
    }
    if (!put(timestamp + " " + std::string(line) + "\n")) ++lost_;
  }

 private:
  // The whole line, or nothing (as far as the file allows).
  bool put(std::string text) {
    if (!regular_ && channel_ == nullptr) {
      pollfd room{fd_, POLLOUT, 0};
      // A reader that has gone shows as an error: no write, so no SIGPIPE.
      if (::poll(&room, 1, 0) != 1 || (room.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 ||
          (room.revents & POLLOUT) == 0) {
        return false;
      }
    }
    // A line cut short by a full disk is ended by the next one that fits.
    if (midLine_) text.insert(text.begin(), '\n');
    std::string_view rest = text;
    while (!rest.empty()) {
      const ssize_t n = written(rest);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        midLine_ = rest.size() != text.size();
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
};

// The caller-ID fields of one call, gathered until the block ends.
struct CallerId {
  std::array<std::optional<std::string>, kCallerIdFields> fields;

  [[nodiscard]] bool any() const {
    for (const auto& f : fields) {
      if (f) return true;
    }
    return false;
  }
};

struct EventLog {
  bool active = false;
  Sink file;
  Sink standardError;
  bool toStandardError = false;

  std::string device;
  std::optional<serial::LineSettings> line;
  std::string keyword;
  std::uint16_t ringWindow = 0;
  std::uint16_t holdOff = 0;

  std::string lastEvent;  // for the status line: the latest event but modem text
  timespec lastEventAt{};
  std::string lastCallerId;  // the fields of the latest caller-ID event

  std::string partialLine;  // modem text after the last line end
  CallerId callerId;
  std::vector<std::string> ignoredWords;  // code page 437, as typed
};

EventLog events;

void event(std::string_view line) {
  if (!events.active) return;
  timespec when{};
  ::clock_gettime(CLOCK_REALTIME, &when);
  const std::string timestamp = isoTimestamp(when);
  if (!line.starts_with("modem-text")) {
    events.lastEvent = line;
    events.lastEventAt = when;
  }
  events.file.write(timestamp, line);
  if (events.toStandardError) events.standardError.write(timestamp, line);
}

void flushCallerId() {
  if (!events.callerId.any()) return;
  std::string line = "caller-id";
  // Number first: what a reader of the log looks for.
  for (const CallerIdField field :
       {CallerIdField::Number, CallerIdField::Name, CallerIdField::Date, CallerIdField::Time}) {
    const auto& value = events.callerId.fields[static_cast<std::size_t>(field)];
    if (!value) continue;
    line += " ";
    line += callerIdFieldName(field);
    line += "=" + quoted(*value, TextKind::Modem, kFieldShown);
  }
  events.callerId = CallerId{};
  events.lastCallerId = line.substr(std::string_view("caller-id ").size());
  event(line);
}

// One line of modem text: caller-ID fields are gathered, a ring is the
// read's own event, anything else is shown (when asked) as modem text.
void modemLine(std::string_view text, bool show, std::size_t& shownLines) {
  const auto fields = callerIdFields(text);
  if (!fields.empty()) {
    for (const auto& [field, value] : fields) {
      auto& slot = events.callerId.fields[static_cast<std::size_t>(field)];
      if (slot) flushCallerId();  // a field again: the next call's block
      events.callerId.fields[static_cast<std::size_t>(field)] = std::string(value);
    }
    return;
  }
  if (text.find_first_not_of(" \t") == std::string_view::npos) return;
  flushCallerId();  // the block has ended
  const bool ring = !events.keyword.empty() && text.find(events.keyword) != std::string_view::npos;
  if (!show || ring) return;
  if (++shownLines > kModemLinesPerRead) return;
  event("modem-text text=" + quoted(text, TextKind::Modem, kTextShown));
}

// The modem sends a caller-ID block in one burst, which one settled read
// takes whole: a read that ends at a line end closes the block, so that its
// line carries the time the block came, not the time the next text does.
void closeCallerIdAtReadEnd() {
  if (events.partialLine.empty()) flushCallerId();
}

// Splits a read into lines at CR and LF; the text after the last line end
// waits for the next read.
std::size_t modemText(std::string_view text, bool show) {
  std::size_t shownLines = 0;
  for (const char c : text) {
    if (c == '\r' || c == '\n') {
      modemLine(events.partialLine, show, shownLines);
      events.partialLine.clear();
      continue;
    }
    if (events.partialLine.size() == kPartialLine) {
      modemLine(events.partialLine, show, shownLines);
      events.partialLine.clear();
    }
    events.partialLine += c;
  }
  return shownLines;
}

std::size_t countOf(std::string_view text, std::string_view word) {
  if (word.empty()) return 0;
  std::size_t count = 0;
  for (std::size_t at = text.find(word); at != std::string_view::npos;
       at = text.find(word, at + word.size())) {
    ++count;
  }
  return count;
}

std::string lineText() {
  std::string text = "device=" + quoted(events.device, TextKind::Utf8, 200);
  if (!events.line) return text;
  const serial::LineSettings& s = *events.line;
  text += " port=COM" + std::to_string(s.port) + " speed=" + std::to_string(s.speed);
  text += " format=" + std::to_string(s.dataBits) + s.parity + std::to_string(s.stopBits);
  return text;
}

}  // namespace

std::string openEventLog(const std::string& path) {
  OutputFile opened = openOutputFile(path);
  if (opened.fd < 0) {
    return "ringsift: --log=" + escaped(path, TextKind::Utf8) + ": " +
           escaped(opened.why, TextKind::Utf8);
  }
  events.file = Sink(opened.fd);
  return {};
}

void startEventLog() {
  events.active = true;
  events.toStandardError = !screenShown();
  if (events.toStandardError) events.standardError = Sink(errorChannel());
}

void noteLineSettings(std::string_view device, const serial::LineSettings& settings) {
  events.device = device;
  events.line = settings;
}

void logRunEnd(ExitCode status, std::string_view reportLine, std::string_view reason,
               std::string_view endingSignal) {
  if (!events.active) return;
  flushCallerId();
  if (!reportLine.empty()) {
    std::string line = "fault report=" + quoted(reportLine, TextKind::Utf8, kTextShown);
    std::string_view why = reason;
    if (why.starts_with("ringsift: ")) why.remove_prefix(10);
    if (!why.empty()) line += " reason=" + quoted(why, TextKind::Utf8, 200);
    event(line);
  }
  event(endingSignal.empty() ? "end status=" + std::to_string(status)
                             : "end signal=" + std::string(endingSignal));
  events.active = false;
}

void reportIgnoredWords(std::int64_t deadline) {
  if (events.toStandardError) return;  // each went out as its event already
  for (const std::string& word : events.ignoredWords) {
    const std::string line = "ringsift: ignored " + quoted(word, TextKind::Cp437, kTextShown) +
                             ": no option, or a value the option does not take\n";
    writeWaiting(errorChannel(), line, deadline);
  }
  events.ignoredWords.clear();
}

std::string_view lastCallerId() {
  return events.lastCallerId;
}

std::string_view lastEvent() {
  return events.lastEvent;
}

timespec lastEventTime() {
  return events.lastEventAt;
}

}  // namespace ringsift::platform::posix

namespace ringsift::platform::journal {

using namespace ringsift::platform::posix;

void optionIgnored(std::string_view word) {
  if (!events.active) return;
  if (events.ignoredWords.size() < kIgnoredWordsKept) events.ignoredWords.emplace_back(word);
  event("ignored word=" + quoted(word, TextKind::Cp437, kTextShown));
}

void watchStarted(const WatchSetup& setup) {
  events.keyword = setup.ringKeyword;
  events.ringWindow = setup.ringWindowSeconds;
  events.holdOff = setup.holdOffSeconds;
  event("start " + lineText() + " ring-window=" + std::to_string(setup.ringWindowSeconds) +
        " hold-off=" + std::to_string(setup.holdOffSeconds) +
        " keyword=" + quoted(setup.ringKeyword, TextKind::Cp437, kTextShown) +
        " init=" + quoted(setup.initString, TextKind::Cp437, kTextShown) +
        " answer=" + quoted(setup.answerString, TextKind::Cp437, kTextShown));
}

void textRead(std::string_view text, TextUse use, bool holdsKeyword) {
  if (use == TextUse::Discarded) {
    modemText(text, false);
    closeCallerIdAtReadEnd();
    event("discarded bytes=" + std::to_string(text.size()) +
          " rings=" + std::to_string(countOf(text, events.keyword)));
    return;
  }
  const std::size_t shown = modemText(text, true);
  closeCallerIdAtReadEnd();
  if (shown > kModemLinesPerRead) {
    event("modem-text lines-not-shown=" + std::to_string(shown - kModemLinesPerRead));
  }
  if (holdsKeyword) event("ring");
}

void phaseEntered(Phase phase) {
  switch (phase) {
    case Phase::Watch:
      event("watching");
      return;
    case Phase::RingWindow:
      event("ring-window-opened seconds=" + std::to_string(events.ringWindow));
      return;
    case Phase::HoldOff:
      event("hold-off-started seconds=" + std::to_string(events.holdOff));
      return;
  }
}

void phaseLeft(Phase phase) {
  flushCallerId();
  if (phase == Phase::HoldOff) event("hold-off-ended");
}

void watchEnded(Ending ending) {
  flushCallerId();
  event(ending == Ending::KeyPressed ? "outcome key-pressed" : "outcome call-recognised");
}

void faultReported(std::uint8_t /*number*/, std::uint32_t /*location*/) {
  // The report line itself is logged at the end, as the screen shows it.
  noteFaultReported();
}

}  // namespace ringsift::platform::journal
