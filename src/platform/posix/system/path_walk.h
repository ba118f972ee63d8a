// Opening a file to write whose path others may have a hand in (--log of
// ringsift and of ringsift-modem).
//
// The path is walked one component at a time, each looked up relative to
// the directory before it (openat, fstatat), so that what is checked is
// what is opened. A symbolic link is followed only where no other user can
// have made it: in a directory that is neither group- nor world-writable
// and belongs to root or to us (/var/run -> /run, a link in our own home).
// In any other directory (/tmp, a group's 2775 folder, another user's home)
// a link is refused, as a directory on the way or as the file itself, and
// so is a file there that is not our own or has a second name. Nothing is
// opened that could wait: a FIFO that nothing reads is refused at once.
//
//   openOutputFile("/tmp/calls.log")   -> the file, created 0600 if new
//   openOutputFile("D/ringsift/x.log") -> "D/ringsift is a symbolic link in
//                                          D, a directory other users can
//                                          write: not followed"
#pragma once

#include <string_view>

#include "platform/posix/text/bounded_text.h"

namespace ringsift::platform::posix {

struct OutputFile {
  int fd = -1;  // opened write-only, appending, non-blocking, close-on-exec
  Message why;  // when fd is -1: which component and why, raw (escape it to show it)
};

OutputFile openOutputFile(std::string_view path);

}  // namespace ringsift::platform::posix
