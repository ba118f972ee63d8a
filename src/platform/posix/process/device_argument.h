// Whether an argument names the serial device, and whether what it names
// can be one, decided without opening anything (device_argument.cpp). The
// front end asks only about arguments that the DOS rules do not claim.
//
// An argument is the device when it names an existing file (here, or under
// /dev for a relative name: ttyUSB0, pts/5), or when it looks like a path:
// it holds a "/", or starts with "." or "~". A path that names nothing, or a
// file that cannot be a serial line (a directory, a plain file, /dev/null),
// is refused with one line; but a path in /dev that names nothing is a
// device not there now, which the port's opening reports (fault 68).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/posix/text/bounded_text.h"

namespace ringsift::platform::posix {

using DeviceClass = BoundedText<64>;

// What a path names, as stat() shows it (links followed).
struct FileFound {
  enum class Kind : std::uint8_t {
    Nothing,
    CharacterDevice,
    BlockDevice,
    Directory,
    RegularFile,
    Fifo,
    Socket,
  };
  Kind kind = Kind::Nothing;
  // A character device's class in /sys ("tty", "mem", "misc"); empty when
  // the system does not say (a pseudo-terminal, no /sys).
  DeviceClass deviceClass;
};

using LookUp = FileFound (*)(const Path& path);

// The system's answer: stat(), and the class from /sys/dev/char.
FileFound lookUpFile(const Path& path);

struct DeviceArgument {
  Path path;        // the device, when the argument names one
  Message refusal;  // else, when it looks like a path: the line that says why not
};

// What an argument that may be the device means; nullopt: a word. With
// `named` (--device=PATH) it is the device whatever it looks like.
std::optional<DeviceArgument> deviceArgument(std::string_view argument, bool named, LookUp lookUp);

}  // namespace ringsift::platform::posix
