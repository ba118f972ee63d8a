// COM1 and COM2 on a Linux serial device.
//
// Device map: COM1 is /dev/ttyS0 and COM2 /dev/ttyS1 unless $RINGSIFT_COM1
// or $RINGSIFT_COM2 names another device (a USB modem's /dev/ttyACM0, or the
// pseudo-terminal of ringsift-modem). The port is opened without becoming
// the controlling terminal and without waiting for carrier, set raw with the
// line settings and one stop bit, no flow control, carrier ignored; DTR and
// RTS are raised while open and dropped at close.
//
// Received bytes are moved from the kernel into a buffer of
// kReceiveCapacity bytes whenever poll() says text has come; when it is full the
// newest bytes are dropped, so the oldest text is kept and the kernel's
// queue never stays readable for poll(). During the hold-off poll() leaves
// the port alone and the text waits in the kernel: a serial driver keeps at
// least 64 KB, more than 4800 bit/s brings in the longest hold-off (120 s,
// 57,600 characters), and beyond that drops what comes, as no flow control
// is set; a pseudo-terminal (13,824 bytes here) makes its writer
// wait instead. The next serial::waiting() takes it all, and the watch then
// throws it away.
#include "platform/serial.h"
#include "platform/posix/line/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "base/receive_ring.h"
#include "platform/posix/line/device.h"
#include "platform/posix/line/port_lock.h"
#include "platform/posix/log/journal.h"
#include "platform/posix/system/clock.h"
#include "platform/posix/system/ending.h"
#include "platform/posix/system/signals.h"
#include "platform/posix/text/cp437.h"
#include "platform/posix/text/log_text.h"

namespace ringsift::platform::posix {

namespace {

struct Port {
  int fd = -1;
  bool failed = false;
  bool leftUnread = false;  // the kernel may hold text poll() was not asked about
  bool exclusive = false;   // TIOCEXCL taken: dropped before the close
  HeldDevice device;
  std::optional<termios> modesBefore;  // handed back at close

  // As never opened, in place: a Port{} on the stack would be KiBs of it
  // touched at every start.
  void forget() {
    fd = -1;
    failed = false;
    leftUnread = false;
    exclusive = false;
    forgetDevice(device);
    modesBefore.reset();
  }
};

constexpr std::int64_t kDrainMicroseconds = 2'000'000;
constexpr std::int64_t kDrainGraceMicroseconds = 250'000;
constexpr int kDrainStepMilliseconds = 5;
constexpr std::int64_t kWriteMicroseconds = 5'000'000;
// More than any kernel keeps for a port; a writer faster than we read
// cannot hold the program here.
constexpr std::size_t kMostTakenAtOnce = 1 << 20;

constinit Port port;
// The port's path and what it received, apart from `port`, whose
// descriptors start at -1: in zeroed memory, each page costs nothing until
// written (the port's own pages are in the program file, read in whole).
constinit Path portPath;
constinit ReceiveRing<serial::kReceiveCapacity> portReceived;
constinit Path chosenDevice;

Path devicePathFor(std::uint8_t number) {
  if (!chosenDevice.empty()) return chosenDevice;  // named on the command line
  const char* variable = number == 2 ? "RINGSIFT_COM2" : "RINGSIFT_COM1";
  if (const char* chosen = std::getenv(variable); chosen != nullptr && *chosen != 0) return chosen;
  return number == 2 ? "/dev/ttyS1" : "/dev/ttyS0";
}

speed_t speedFor(std::uint16_t bits) {
  switch (bits) {
    case 300:
      return B300;
    case 1200:
      return B1200;
    case 4800:
      return B4800;
    default:
      return B2400;
  }
}

// From the modes the port has (`mode`, as tcgetattr() gave them).
bool setLine(int fd, termios mode, const serial::LineSettings& settings) {
  ::cfmakeraw(&mode);
  mode.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  mode.c_cflag |= (settings.dataBits == 7 ? CS7 : CS8) | CLOCAL | CREAD | HUPCL;
  if (settings.parity == 'O') mode.c_cflag |= PARENB | PARODD;
  if (settings.parity == 'E') mode.c_cflag |= PARENB;
  // With O_NONBLOCK and VMIN 1 an empty queue reads as EAGAIN, so a read
  // of 0 bytes can only mean a hang-up.
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  ::cfsetispeed(&mode, speedFor(settings.speed));
  ::cfsetospeed(&mode, speedFor(settings.speed));
  return ::tcsetattr(fd, TCSANOW, &mode) == 0;
}

// A pseudo-terminal has no modem-control lines; that is no fault.
void setModemLines(int fd, bool raised) {
  int lines = TIOCM_DTR | TIOCM_RTS;
  const int result = ::ioctl(fd, raised ? TIOCMBIS : TIOCMBIC, &lines);
  (void)result;  // ENOTTY / EINVAL on a pty
}

serial::Status refuse(serial::Status status, std::string_view why) {
  // The path and the reason (which may name lock files after the device)
  // are shown escaped: the device's name is outside input.
  explainAtEnd(
      Message("ringsift: ", Escaped{portPath, TextKind::Utf8}, ": ", Escaped{why, TextKind::Utf8}));
  releaseLock();
  releaseDevice(port.device);
  return status;
}

serial::Status openError(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return refuse(serial::Status::PermissionDenied,
                    "permission denied (is the user in the port's group, e.g. dialout?)");
    case EBUSY:
      return refuse(serial::Status::Locked,
                    "the device is busy (another program uses it exclusively, TIOCEXCL)");
    case ESTALE:
      return refuse(serial::Status::Locked, "the name led to another device while it was opened");
    default:
      return refuse(serial::Status::NotAvailable, std::strerror(error));
  }
}

// Waits for the bytes written to leave, bounded: a port that does not drain
// must not hold up the end of the run. A stopping signal leaves it a short
// grace, long enough for an answer string at 300 bit/s. TIOCOUTQ is asked
// every few milliseconds in poll(), which a signal wakes; tcdrain() would
// sleep in the kernel for as long as the line likes. What is given up is
// flushed, so that close() does not wait for it either.
void drainOutput(int fd) {
  std::int64_t deadline = monotonicMicroseconds() + kDrainMicroseconds;
  bool graceGiven = false;
  for (;;) {
    int queued = 0;
    if (::ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0) return;
    if (stopSignalCame() && !graceGiven) {
      graceGiven = true;
      const std::int64_t graceEnds = monotonicMicroseconds() + kDrainGraceMicroseconds;
      if (graceEnds < deadline) deadline = graceEnds;
    }
    if (monotonicMicroseconds() > deadline) break;
    pollfd wake{signalFd(), POLLIN, 0};
    if (::poll(&wake, wake.fd >= 0 ? 1 : 0, kDrainStepMilliseconds) > 0) drainSignalPipe();
  }
  ::tcflush(fd, TCOFLUSH);
}

// What came after the watch's last read (the reply to the answer string,
// read while the tones sound) goes to the log; nobody else reads it.
void logWhatCameLast() {
  serialReadable();
  std::array<char, serial::kReceiveCapacity> text{};
  std::size_t size = 0;
  while (!portReceived.empty() && size < text.size()) {
    text[size++] = static_cast<char>(portReceived.take());
  }
  logTextAtClose(std::string_view(text.data(), size));
}

// Where the kernel's list of terminal drivers could not be read: a master
// side answers with its number.
bool isPseudoTerminalMaster(int fd) {
  unsigned number = 0;
  return ::ioctl(fd, TIOCGPTN, &number) == 0;
}

void markFailed() {
  if (port.failed) return;
  port.failed = true;
  explainAtEnd(Message("ringsift: the line on ", Escaped{portPath, TextKind::Utf8},
                       " failed (hung up or unplugged)"));
}

// Moves text from the kernel into the buffer: until a short read (all there
// was when poll() looked) or, with `toTheEnd`, until the kernel has none,
// since a pseudo-terminal hands over its queue in short reads. True if any
// came.
bool takeFromKernel(bool toTheEnd) {
  if (port.fd < 0 || port.failed) return false;
  std::array<char, 4096> chunk{};
  std::size_t taken = 0;
  while (taken < kMostTakenAtOnce) {
    const ssize_t n = ::read(port.fd, chunk.data(), chunk.size());
    if (n > 0) {
      for (const char c : std::span<const char>(chunk.data(), static_cast<std::size_t>(n))) {
        portReceived.put(static_cast<std::uint8_t>(c));
      }
      taken += static_cast<std::size_t>(n);
      if (!toTheEnd && static_cast<std::size_t>(n) < chunk.size()) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    markFailed();  // end of file (hang-up) or an I/O error (unplugged)
    break;
  }
  return taken > 0;
}

// How the status screen names the device: its path inside /dev ("ttyACM0",
// "pts/5"), or the file's own name where it lies deeper or elsewhere
// ("/dev/serial/by-id/usb-..." as "usb-...", "./modem" as "modem"), in code
// page 437, with "?" for what that lacks and for control characters.
BoundedText<256> screenNameOf(std::string_view path) {
  std::string_view name = path;
  const bool inDev = name.starts_with("/dev/");
  if (inDev) name.remove_prefix(5);
  const std::size_t slash = name.rfind('/');
  if (slash != std::string_view::npos && (!inDev || name.find('/') != slash)) {
    name.remove_prefix(slash + 1);
  }
  BoundedText<256> out;
  while (!name.empty()) {
    const std::optional<Utf8Character> c = decodeUtf8(name);
    const std::optional<std::uint8_t> code = c ? codeOf(c->code) : std::nullopt;
    out.append(code && *code >= 0x20 && *code != 0x7F ? static_cast<char>(*code) : '?');
    name.remove_prefix(c ? c->length : 1);
  }
  return out;
}

}  // namespace

void chooseDevice(std::string_view path) {
  chosenDevice = path;
}

std::string_view portDevicePath() {
  return portPath;
}

int serialFd() {
  return port.fd >= 0 && !port.failed ? port.fd : -1;
}

bool serialFailed() {
  return port.fd >= 0 && port.failed;
}

bool serialReadable() {
  return takeFromKernel(false);
}

void serialLeftUnread() {
  port.leftUnread = true;
}

bool serialTextWaiting() {
  return !portReceived.empty();
}

void releasePortLock() {
  releaseLock();
}

}  // namespace ringsift::platform::posix

namespace ringsift::platform::serial {

using namespace ringsift::platform::posix;

void biosInitialise(std::uint8_t /*portIndex*/, std::uint8_t /*parameter*/) {}

std::string_view portName(std::uint8_t number, std::size_t width) {
  static constinit BoundedText<256> name;
  name = screenNameOf(devicePathFor(number));
  name.truncate(width);
  while (name.size() < width && !name.cut()) name.append(' ');
  return name.view().substr(0, width);
}

Status open(const LineSettings& settings, std::string_view /*deviceString*/) {
  port.forget();
  portReceived.clear();
  portPath = devicePathFor(settings.port);
  noteLineSettings(portPath, settings);

  const DeviceLookup lookup = holdDevice(portPath, port.device);
  switch (lookup.kind) {
    case DeviceLookup::Kind::Held:
      break;
    case DeviceLookup::Kind::Denied:
      return refuse(Status::PermissionDenied, lookup.why);
    case DeviceLookup::Kind::Missing:
    case DeviceLookup::Kind::NotASerialLine:
      return refuse(Status::NotAvailable, lookup.why);
  }

  const LockOutcome lock = takePortLocks(port.device);
  for (const Message& note : lock.notesTaken()) tellUser(Message("ringsift: ", note));
  if (lock.kind == LockOutcome::Kind::Refused) return refuse(Status::Locked, lock.why);
  if (!stillLeadsThere(port.device)) {
    return refuse(Status::Locked, "the name led to another device while it was being locked");
  }

  const int fd = openHeldDevice(port.device);
  if (fd < 0) return openError(errno);
  releaseDevice(port.device);
  if (const Message busy = lockOpenDevice(fd); !busy.empty()) {
    ::close(fd);
    return refuse(Status::Locked, busy);
  }
  // A terminal answers tcgetattr(), as isatty() asks; its modes are kept
  // to be handed back at the close.
  termios before{};
  if (::tcgetattr(fd, &before) != 0 || isPseudoTerminalMaster(fd)) {
    ::close(fd);
    return refuse(Status::NotAvailable, "not a serial line");
  }
  port.modesBefore = before;
  if (!setLine(fd, before, settings)) {
    ::close(fd);
    return refuse(Status::NotAvailable, "not a serial line");
  }
  // No other program opens the line while we watch it (but root's).
  port.exclusive = ::ioctl(fd, TIOCEXCL) == 0;
  setModemLines(fd, true);
  ::tcflush(fd, TCIFLUSH);  // text from before the open is no reply to us
  port.fd = fd;
  return Status::Ok;
}

// What the event loop has moved from the kernel: it reads the port whenever
// poll() says text has come, so asking costs no system call; after a
// hold-off, what the kernel kept meanwhile is taken first.
Waiting waiting() {
  if (port.leftUnread) {
    port.leftUnread = false;
    takeFromKernel(true);
  }
  if (serialFailed()) return {ReadState::Closed, 0};
  return {portReceived.empty() ? ReadState::Nothing : ReadState::Data, portReceived.size()};
}

void read(std::span<char> out) {
  const std::size_t count = out.size() < portReceived.size() ? out.size() : portReceived.size();
  for (char& c : out.first(count)) c = static_cast<char>(portReceived.take());
}

Status write(std::string_view bytes) {
  if (port.fd < 0 || port.failed) return Status::LineFailed;
  const std::int64_t deadline = monotonicMicroseconds() + kWriteMicroseconds;
  while (!bytes.empty()) {
    const ssize_t n = ::write(port.fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && monotonicMicroseconds() < deadline) {
      // The line takes nothing now: wait for room, or for a stopping
      // signal, which stops the run here.
      std::array<pollfd, 2> fds{pollfd{port.fd, POLLOUT, 0}, pollfd{signalFd(), POLLIN, 0}};
      ::poll(fds.data(), fds[1].fd >= 0 ? 2 : 1, 50);
      if ((fds[1].revents & POLLIN) != 0) drainSignalPipe();
      noticeSignal();
      continue;
    }
    markFailed();
    return Status::LineFailed;
  }
  return Status::Ok;
}

// The answer string is on its way; the modes the port had before the run
// are handed back once DTR is down, so that the host program opens the
// port as it was found.
void close() {
  if (port.fd >= 0) {
    if (!port.failed) drainOutput(port.fd);
    logWhatCameLast();
    setModemLines(port.fd, false);
    if (port.modesBefore) ::tcsetattr(port.fd, TCSANOW, &*port.modesBefore);
    // A pseudo-terminal keeps the flag after our close, while its other side is open.
    if (port.exclusive) ::ioctl(port.fd, TIOCNXCL);
    ::close(port.fd);
    port.fd = -1;
  }
  releaseLock();
}

bool isOpen() {
  return port.fd >= 0;
}

}  // namespace ringsift::platform::serial
