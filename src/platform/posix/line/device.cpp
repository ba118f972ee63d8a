#include "platform/posix/line/device.h"

#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/posix/text/bounded_text.h"

namespace ringsift::platform::posix {

namespace {

// A small kernel file (/proc/tty/drivers, a uevent), of which the first
// 64 KiB are read; the buffer is static, each caller's own.
using KernelText = BoundedText<65536>;

// Never waits. False when it cannot be opened.
bool readKernelFile(const char* path, KernelText& text) {
  text.clear();
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  std::array<char, 4096> chunk{};
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || text.size() + chunk.size() > KernelText::kCapacity) break;
    text.append(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
  }
  ::close(fd);
  return true;
}

// The fields of a line split at blanks; of a line with more than fit, the
// first ones.
struct Fields {
  std::array<std::string_view, 16> at{};
  std::size_t count = 0;
  [[nodiscard]] std::string_view fromEnd(std::size_t n) const { return at[count - n]; }
};

Fields fieldsOf(std::string_view line) {
  Fields fields;
  while (!line.empty() && fields.count < fields.at.size()) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    line.remove_prefix(start);
    const std::size_t end = line.find_first_of(" \t");
    fields.at[fields.count++] = line.substr(0, end);
    if (end == std::string_view::npos) break;
    line.remove_prefix(end);
  }
  return fields;
}

std::optional<unsigned> numberOf(std::string_view text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value;
}

enum class TerminalKind {
  Unknown,               // the kernel's list could not be read
  None,                  // no terminal driver has this device
  Line,                  // a serial port, a pseudo-terminal's slave side, a USB modem
  PseudoTerminalMaster,  // /dev/ptmx and the master sides: each open makes a new one
  ControllingTerminal,   // /dev/tty: whichever terminal the opener has
  SystemConsole,         // /dev/console: where the kernel's messages go
  VirtualConsole,        // /dev/tty1 and its kind, /dev/tty0
};

TerminalKind kindOfType(std::string_view type, unsigned major, unsigned minor) {
  if (type.starts_with("pty:master") || (major == 5 && minor == 2)) {
    return TerminalKind::PseudoTerminalMaster;
  }
  if (type == "system:/dev/tty") return TerminalKind::ControllingTerminal;
  if (type == "system:console") return TerminalKind::SystemConsole;
  if (type == "console" || type == "system:vtmaster") return TerminalKind::VirtualConsole;
  return TerminalKind::Line;
}

// /proc/tty/drivers: "name  /dev/ttyS  4  64-111  serial", one driver a
// line: its node prefix, major number, range of minor numbers and type.
TerminalKind terminalKindOf(dev_t device) {
  static constinit KernelText table;
  if (!readKernelFile("/proc/tty/drivers", table)) return TerminalKind::Unknown;
  const unsigned major = ::major(device);
  const unsigned minor = ::minor(device);
  std::string_view rest = table;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const Fields f = fieldsOf(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (f.count < 5) continue;
    const std::string_view range = f.fromEnd(2);
    const std::size_t dash = range.find('-');
    const std::optional<unsigned> driverMajor = numberOf(f.fromEnd(3));
    const std::optional<unsigned> first = numberOf(range.substr(0, dash));
    const std::optional<unsigned> last =
        dash == std::string_view::npos ? first : numberOf(range.substr(dash + 1));
    if (!driverMajor || !first || !last || *driverMajor != major) continue;
    if (minor >= *first && minor <= *last) return kindOfType(f.fromEnd(1), major, minor);
  }
  return TerminalKind::None;
}

Path descriptorPath(int fd) {
  return {"/proc/self/fd/", fd};
}

// The device's own name: what the kernel calls it (udev names the node
// after it), else where the node was found.
Path kernelNameOf(int node, const struct stat& info, std::string_view given) {
  const BoundedText<64> uevent("/sys/dev/char/", ::major(info.st_rdev), ':', ::minor(info.st_rdev),
                               "/uevent");
  static constinit KernelText text;
  if (readKernelFile(uevent.c_str(), text)) {
    constexpr std::string_view kName = "DEVNAME=";
    const std::string_view all = text;
    for (std::size_t at = 0; at < all.size();) {
      const std::size_t end = all.find('\n', at);
      const std::string_view line =
          all.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
      if (line.starts_with(kName) && line.size() > kName.size() &&
          line.find("..") == std::string_view::npos) {
        return {"/dev/", line.substr(kName.size())};
      }
      if (end == std::string_view::npos) break;
      at = end + 1;
    }
  }
  std::array<char, PATH_MAX> found{};
  const ssize_t n = ::readlink(descriptorPath(node).c_str(), found.data(), found.size() - 1);
  if (n > 0 && found[0] == '/') return std::string_view(found.data(), static_cast<std::size_t>(n));
  return given;
}

// The name given as one absolute name: its folder with links resolved, then
// its own last component (which may itself be a link: /dev/modem).
// Returned in a buffer of its own, as a path is large: valid until the next call.
const Path* absoluteName(std::string_view given) {
  // Each at a page's start: a short path touches one page of it.
  alignas(4096) static constinit Path folder;
  alignas(4096) static constinit Path name;
  alignas(4096) static std::array<char, PATH_MAX> resolved;
  const std::size_t slash = given.rfind('/');
  folder.assign(slash == std::string_view::npos ? "."
                                                : (slash == 0 ? "/" : given.substr(0, slash)));
  const std::string_view last = slash == std::string_view::npos ? given : given.substr(slash + 1);
  if (last.empty() || last == "." || last == ".." || folder.cut()) return nullptr;
  if (::realpath(folder.c_str(), resolved.data()) == nullptr) return nullptr;
  const std::string_view base = resolved.data();
  name.assign(base);
  if (base != "/") name.append('/');
  name.append(last);
  return name.cut() ? nullptr : &name;
}

bool hasAccessAcl(int node) {
  return ::getxattr(descriptorPath(node).c_str(), "system.posix_acl_access", nullptr, 0) > 0;
}

const char* kindOfFile(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISBLK(mode)) return "a block device";
  return "no device";
}

DeviceLookup refusal(DeviceLookup::Kind kind, std::string_view why) {
  return {kind, why};
}

std::string_view whyNoLine(TerminalKind kind) {
  switch (kind) {
    case TerminalKind::None:
      return "not a serial line (a character device that is no terminal)";
    case TerminalKind::PseudoTerminalMaster:
      return "not a serial line: a pseudo-terminal master makes a new pseudo-terminal at each "
             "open, with nobody on its other side (give the /dev/pts/N of the program that "
             "plays the modem)";
    case TerminalKind::ControllingTerminal:
      return "not a serial line: /dev/tty is whatever terminal the program runs in";
    case TerminalKind::SystemConsole:
      return "not a serial line: the system console";
    case TerminalKind::VirtualConsole:
      return "not a serial line: a virtual console";
    case TerminalKind::Unknown:
    case TerminalKind::Line:
      break;
  }
  return {};
}

bool inGroup(uid_t user, gid_t group, bool& known) {
  // Larger than any entry of the user database.
  static std::array<char, 16384> buffer;
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    known = false;
    return false;
  }
  known = true;
  if (entry.pw_gid == group) return true;
  // The kernel's own limit of groups for one process (NGROUPS_MAX).
  static std::array<gid_t, 65536> groups;
  int count = static_cast<int>(groups.size());
  if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
    known = false;
    return false;
  }
  for (int i = 0; i < count; ++i) {
    if (groups[static_cast<std::size_t>(i)] == group) return true;
  }
  return false;
}

}  // namespace

void forgetDevice(HeldDevice& device) {
  device.node = -1;
  device.info = {};
  device.given.clear();
  device.kernelName.clear();
  device.accessControl = false;
}

DeviceLookup holdDevice(std::string_view name, HeldDevice& device) {
  forgetDevice(device);
  device.given = name;
  if (device.given.cut()) return refusal(DeviceLookup::Kind::Missing, std::strerror(ENAMETOOLONG));
  device.node = ::open(device.given.c_str(), O_PATH | O_CLOEXEC);
  if (device.node < 0) {
    const int error = errno;
    if (error == EACCES) {
      return refusal(DeviceLookup::Kind::Denied,
                     Message("cannot be looked up (", std::strerror(error), ")"));
    }
    return refusal(DeviceLookup::Kind::Missing, std::strerror(error));
  }
  if (::fstat(device.node, &device.info) != 0) {
    const int error = errno;
    releaseDevice(device);
    return refusal(DeviceLookup::Kind::Missing, std::strerror(error));
  }
  if (!S_ISCHR(device.info.st_mode)) {
    const char* kind = kindOfFile(device.info.st_mode);
    releaseDevice(device);
    return refusal(DeviceLookup::Kind::NotASerialLine, Message("not a serial device (", kind, ")"));
  }
  if (const std::string_view why = whyNoLine(terminalKindOf(device.info.st_rdev)); !why.empty()) {
    releaseDevice(device);
    return refusal(DeviceLookup::Kind::NotASerialLine, why);
  }
  device.kernelName = kernelNameOf(device.node, device.info, name);
  device.accessControl = hasAccessAcl(device.node);
  return {DeviceLookup::Kind::Held, {}};
}

LockName lockNameFor(std::string_view path) {
  if (path.starts_with("/dev/")) path.remove_prefix(5);
  LockName name("LCK..");
  for (const char c : path) name.append(c == '/' ? '_' : c);
  return name;
}

LockNames lockNamesOf(const HeldDevice& device) {
  LockNames names;
  names.names[names.count++] = lockNameFor(device.kernelName);
  if (const Path* given = absoluteName(device.given)) {
    const LockName other = lockNameFor(*given);
    if (other.view() != names.names[0].view()) names.names[names.count++] = other;
  }
  return names;
}

bool stillLeadsThere(const HeldDevice& device) {
  struct stat now {};
  return ::stat(device.given.c_str(), &now) == 0 && S_ISCHR(now.st_mode) &&
         now.st_rdev == device.info.st_rdev;
}

int openHeldDevice(const HeldDevice& device) {
  constexpr int kFlags = O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  const int fd = ::open(descriptorPath(device.node).c_str(), kFlags);
  if (fd >= 0 || errno != ENOENT) return fd;
  // Without /proc: by the name, and only if it is still that device.
  const int byName = ::open(device.given.c_str(), kFlags);
  if (byName < 0) return byName;
  struct stat opened {};
  if (::fstat(byName, &opened) == 0 && S_ISCHR(opened.st_mode) &&
      opened.st_rdev == device.info.st_rdev) {
    return byName;
  }
  ::close(byName);
  errno = ESTALE;
  return -1;
}

Maker makerOf(const struct stat& file) {
  return {file.st_uid, file.st_gid};
}

bool makerMayOpen(const HeldDevice& device, const Maker& maker) {
  if (maker.user == 0 || device.accessControl) return true;
  const struct stat& info = device.info;
  if ((info.st_mode & (S_IROTH | S_IWOTH)) == (S_IROTH | S_IWOTH)) return true;
  if (maker.user == info.st_uid || maker.group == info.st_gid) return true;
  bool known = false;
  const bool member = inGroup(maker.user, info.st_gid, known);
  return member || !known;
}

void releaseDevice(HeldDevice& device) {
  if (device.node >= 0) ::close(device.node);
  device.node = -1;
}

}  // namespace ringsift::platform::posix
