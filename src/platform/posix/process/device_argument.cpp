#include "platform/posix/process/device_argument.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/posix/text/log_text.h"

namespace ringsift::platform::posix {

namespace {

using Kind = FileFound::Kind;

constexpr std::string_view kDevices = "/dev/";
constexpr std::string_view kTerminalClass = "tty";

// The class the kernel files a character device under, from the link
// /sys/dev/char/MAJOR:MINOR/subsystem (.../class/tty). /sys is the kernel's
// own, so it can be read without care; a pseudo-terminal has no entry.
DeviceClass classOf(dev_t device) {
  const BoundedText<64> link("/sys/dev/char/", major(device), ':', minor(device), "/subsystem");
  std::array<char, 256> target{};
  const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return {};
  const std::string_view path(target.data(), static_cast<std::size_t>(length));
  return path.substr(path.rfind('/') + 1);
}

Kind kindOf(mode_t mode) {
  switch (mode & S_IFMT) {
    case S_IFCHR:
      return Kind::CharacterDevice;
    case S_IFBLK:
      return Kind::BlockDevice;
    case S_IFDIR:
      return Kind::Directory;
    case S_IFIFO:
      return Kind::Fifo;
    case S_IFSOCK:
      return Kind::Socket;
    default:
      return Kind::RegularFile;
  }
}

bool looksLikePath(std::string_view argument) {
  return argument.find('/') != std::string_view::npos || argument.starts_with('.') ||
         argument.starts_with('~');
}

// A name that may be meant below /dev: ttyUSB0, pts/5, serial/by-id/...
bool isRelativeName(std::string_view argument) {
  return !argument.empty() && argument.front() != '/' && argument.front() != '.' &&
         argument.front() != '~';
}

// The names the kernel gives serial lines below /dev (ttyS0, ttyUSB0,
// ttyACM0, ttyAMA0): no DOS option or request starts so.
bool isSerialLineName(std::string_view argument) {
  return argument.size() > 3 && argument.starts_with(kTerminalClass) &&
         argument.find_first_of(":/") == std::string_view::npos;
}

Message refusal(std::string_view path, std::string_view why) {
  return {"ringsift: ", Escaped{path, TextKind::Utf8}, ": ", why};
}

Message namesNothing(std::string_view argument) {
  if (argument.starts_with('~')) {
    return refusal(argument,
                   "no such file or device (a leading ~ is expanded by the shell, "
                   "and only where it is not quoted)");
  }
  if (isRelativeName(argument)) return refusal(argument, "no such file or device, here or in /dev");
  return refusal(argument, "no such file or device");
}

// Why what was found cannot be a serial line; empty when it may be one
// (the port's opening still checks that it is a terminal).
Message whyNoSerialDevice(const FileFound& found) {
  switch (found.kind) {
    case Kind::Nothing:
    case Kind::CharacterDevice:
      break;
    case Kind::BlockDevice:
      return "a block device (a disk), not a serial device";
    case Kind::Directory:
      return "a directory, not a serial device";
    case Kind::RegularFile:
      return "a plain file, not a serial device";
    case Kind::Fifo:
      return "a FIFO, not a serial device";
    case Kind::Socket:
      return "a socket, not a serial device";
  }
  if (!found.deviceClass.empty() && found.deviceClass != kTerminalClass) {
    return {"a character device of class ", Escaped{found.deviceClass, TextKind::Utf8},
            ", not a terminal"};
  }
  return {};
}

}  // namespace

FileFound lookUpFile(const Path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  FileFound found{kindOf(info.st_mode), {}};
  if (found.kind == Kind::CharacterDevice) found.deviceClass = classOf(info.st_rdev);
  return found;
}

std::optional<DeviceArgument> deviceArgument(std::string_view argument, bool named, LookUp lookUp) {
  Path path(argument);
  // Longer than any path the system takes: it names nothing.
  if (path.cut()) {
    if (!named && !looksLikePath(argument)) return std::nullopt;  // a word
    return DeviceArgument{{}, refusal(argument, std::strerror(ENAMETOOLONG))};
  }
  FileFound found = lookUp(path);
  if (found.kind == Kind::Nothing && isRelativeName(argument)) {
    const Path underDevices(kDevices, path);
    if (const FileFound there = lookUp(underDevices);
        there.kind != Kind::Nothing && !underDevices.cut()) {
      path = underDevices;
      found = there;
    }
  }
  if (found.kind == Kind::Nothing && isSerialLineName(argument)) {
    // ttyUSB0 unplugged is still the device asked for, never a word that
    // leaves the run on the default port.
    path = Path(kDevices, argument);
  }
  if (found.kind == Kind::Nothing) {
    if (!named && !looksLikePath(path)) return std::nullopt;  // a word
    // Devices come and go there (a USB modem unplugged, a loop waiting
    // for it to come back): the port's opening says it is not available
    // (fault 68), as for the ports of the device map.
    if (path.view().starts_with(kDevices) && !path.cut()) return DeviceArgument{path, {}};
    return DeviceArgument{{}, namesNothing(argument)};
  }
  if (const Message why = whyNoSerialDevice(found); !why.empty()) {
    return DeviceArgument{{}, refusal(path, why)};
  }
  return DeviceArgument{path, {}};
}

}  // namespace ringsift::platform::posix
