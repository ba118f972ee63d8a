// The device a port's name leads to, held from the moment it is first
// looked up, so that what is locked and what is opened are one device.
//
// The name is looked up once, into a descriptor that only holds the device
// node (O_PATH: no open of the device itself, nothing raised, nothing that
// can wait). The lock names come from that descriptor and from the name
// given; after locking, the name must still lead to the same device
// (st_rdev); the device is then opened through the descriptor, never
// through the name again.
//
//   "/dev/modem" -> /dev/ttyACM0   lock names LCK..ttyACM0 and LCK..modem
//   "/dev/pts/7"                   lock name  LCK..pts_7
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "platform/posix/text/bounded_text.h"

namespace ringsift::platform::posix {

struct HeldDevice {
  int node = -1;               // O_PATH descriptor of the device node
  struct stat info {};         // of that node
  Path given;                  // the name as given
  Path kernelName;             // the device's own name: /dev/ttyACM0, /dev/pts/7
  bool accessControl = false;  // the node has an access ACL: its mode does not tell who may open it
};

// Back to a HeldDevice{} in place (it is KiBs; no descriptor is closed).
void forgetDevice(HeldDevice& device);

struct DeviceLookup {
  enum class Kind {
    Held,            // device holds the node
    Missing,         // no such file, or it may not be looked up
    NotASerialLine,  // a file, a FIFO, a device that is no terminal, /dev/ptmx, a console
    Denied,          // looking it up was refused
  } kind;
  Message why;  // for all but Held: what the explanation says
};

// Looks the name up (following links: /dev/modem, /dev/serial/by-id/...)
// and checks from the kernel's list of terminal drivers that it is a
// terminal one may watch a modem on, before anything opens it.
// The device is filled in place (it is large: the port keeps it).
DeviceLookup holdDevice(std::string_view name, HeldDevice& device);

// The lock file names of the device: its own name and, when it differs, the
// name given (a link, another node). One rule: /dev/ is left out and every
// further "/" becomes "_".
inline constexpr std::size_t kLockNames = 2;
// A name in the lock directory: one component, at most NAME_MAX bytes; a
// longer one is cut() and cannot be made.
using LockName = BoundedText<255>;
struct LockNames {
  std::array<LockName, kLockNames> names;
  std::size_t count = 0;
  [[nodiscard]] std::span<const LockName> all() const { return {names.data(), count}; }
};
LockNames lockNamesOf(const HeldDevice& device);

// The lock file name for one path: "/dev/pts/7" -> "LCK..pts_7".
LockName lockNameFor(std::string_view path);

// Whether the name given still leads to the same device.
bool stillLeadsThere(const HeldDevice& device);

// Opens the held device for reading and writing, non-blocking, not as the
// controlling terminal. -1 with errno set when it cannot be opened.
int openHeldDevice(const HeldDevice& device);

// Who made a file: its owner and its group (the creator's group then).
struct Maker {
  uid_t user;
  gid_t group;
};
Maker makerOf(const struct stat& file);

// Whether the maker of a file may open the device by its mode: root, the
// device's owner, a process that ran with the device's group (a setgid
// dialout program makes its files so), a member of that group, or anyone
// when the mode lets every user read and write it. An ACL on the node, or a
// user whose groups cannot be found, counts as may.
bool makerMayOpen(const HeldDevice& device, const Maker& maker);

void releaseDevice(HeldDevice& device);

}  // namespace ringsift::platform::posix
