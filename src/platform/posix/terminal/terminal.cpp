// The terminal: the one owner of its state. It holds the modes the terminal
// had before the run and the bytes handed to it that it has not taken yet;
// the descriptors we read keys from and draw on are the standard channels
// (system/standard_streams.h).
//
// Keys are read raw: no echo, no line editing, no flow control (Ctrl-S and
// Ctrl-Q are keys like any other); Ctrl-C, Ctrl-\ and Ctrl-Z stay signals.
// The same modes are set on the terminal of standard output when it is
// another one, so that typing there does not write over the picture.
//
// Output never waits: what the terminal does not take now stays queued (at
// most one frame, which may end inside an escape sequence and so must go
// whole), and the painter makes no new frame until the queue is empty.
#include "platform/posix/terminal/terminal.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/posix/system/channel.h"
#include "platform/posix/system/standard_streams.h"

namespace ringsift::platform::posix {

namespace {

struct ModesKept {
  int fd = -1;
  dev_t device = 0;
  termios before{};
};

// What was handed to the terminal and not taken by it yet. The painter
// sends a frame only once the last is taken, so this holds one frame and
// the few bytes of a bell or of leaving the screen; should more come, the
// queue is written out first, as long as it takes or until a stopping
// signal.
class Queue {
 public:
  [[nodiscard]] bool empty() const { return start_ == end_; }
  [[nodiscard]] std::string_view view() const { return {bytes_.data() + start_, end_ - start_}; }
  [[nodiscard]] std::size_t room() const { return bytes_.size() - (end_ - start_); }
  void append(std::string_view more) {
    if (more.size() > bytes_.size() - end_) {
      std::memmove(bytes_.data(), bytes_.data() + start_, end_ - start_);
      end_ -= start_;
      start_ = 0;
    }
    if (!more.empty()) std::memcpy(bytes_.data() + end_, more.data(), more.size());
    end_ += more.size();
  }
  void drop(std::size_t count) {
    start_ += count;
    if (start_ == end_) clear();
  }
  void clear() { start_ = end_ = 0; }

 private:
  std::array<char, std::size_t{64} * 1024> bytes_{};
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

struct Terminal {
  std::array<ModesKept, 2> modes{};
  std::size_t modeCount = 0;
  bool taken = false;
  bool gone = false;  // it hung up or failed: nothing more is sent
};

constinit Terminal terminal;
// Handed to the terminal, not taken by it yet: apart from `terminal`, whose
// descriptors start at -1, so that it lies in zeroed memory and costs only
// what it holds.
constinit Queue queued;

void keepModesOf(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return;
  for (std::size_t i = 0; i < terminal.modeCount; ++i) {
    if (terminal.modes[i].device == info.st_rdev) return;
  }
  ModesKept kept{fd, info.st_rdev, {}};
  if (::tcgetattr(fd, &kept.before) != 0) return;
  terminal.modes[terminal.modeCount++] = kept;
}

termios rawFrom(termios mode) {
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  mode.c_lflag |= ISIG;
  mode.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

// TCSANOW: TCSADRAIN would wait for output a stalled terminal never takes.
void applyRawModes() {
  for (std::size_t i = 0; i < terminal.modeCount; ++i) {
    const termios raw = rawFrom(terminal.modes[i].before);
    ::tcsetattr(terminal.modes[i].fd, TCSANOW, &raw);
  }
}

void restoreModes() {
  for (std::size_t i = 0; i < terminal.modeCount; ++i) {
    ::tcsetattr(terminal.modes[i].fd, TCSANOW, &terminal.modes[i].before);
  }
}

// Writes from the front of `bytes` what the terminal takes now; how much.
std::size_t writeWhatIsTaken(std::string_view bytes) {
  const Channel& out = outputChannel();
  std::size_t taken = 0;
  while (taken < bytes.size() && !terminal.gone) {
    const ssize_t n = out.writeSome(bytes.substr(taken));
    if (n > 0) {
      taken += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    terminal.gone = true;  // EIO after a hang-up, or the like
  }
  return taken;
}

void writeQueued() {
  queued.drop(writeWhatIsTaken(queued.view()));
  if (terminal.gone) queued.clear();
}

}  // namespace

TerminalSize terminalSize() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
    return {0, 0};
  }
  return {size.ws_row, size.ws_col};
}

void takeTerminal() {
  if (!terminal.taken) {
    terminal.taken = true;
    if (keysFromTerminal()) keepModesOf(STDIN_FILENO);
    if (screenShown()) keepModesOf(STDOUT_FILENO);
  }
  applyRawModes();
}

void giveBackTerminal() {
  if (terminal.taken) restoreModes();
}

bool sendToTerminal(std::string_view bytes) {
  if (terminal.gone || !outputChannel().valid()) return false;
  if (queued.empty()) {
    // What the terminal takes at once is not copied: only the rest waits.
    bytes.remove_prefix(writeWhatIsTaken(bytes));
    if (bytes.empty() || terminal.gone) return true;
  }
  while (bytes.size() > queued.room() && !terminal.gone) {
    // More than the queue holds: what it has goes first, waiting for it.
    const std::size_t part = queued.room();
    queued.append(bytes.substr(0, part));
    bytes.remove_prefix(part);
    flushTerminal(kNoDeadline);        // a stopping signal ends the wait
    if (!queued.empty()) return true;  // stopped: the rest is not wanted
  }
  if (terminal.gone) return false;
  queued.append(bytes);
  writeQueued();
  return true;
}

bool terminalBusy() {
  return !queued.empty();
}

int terminalOutputFd() {
  return queued.empty() || terminal.gone ? -1 : outputChannel().fd();
}

void terminalWritable() {
  writeQueued();
}

void terminalFailed() {
  terminal.gone = true;
  queued.clear();
}

void flushTerminal(std::int64_t deadline) {
  if (queued.empty() || terminal.gone) return;
  const std::string_view all = queued.view();
  const std::string_view left = writeWaiting(outputChannel(), all, deadline);
  queued.drop(all.size() - left.size());
}

}  // namespace ringsift::platform::posix
