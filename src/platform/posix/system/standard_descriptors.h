// Descriptors 0 to 2 made valid before anything is opened: a closed one
// would otherwise be taken by the next open (a pipe, the port, a log) and
// written to or read from as if it were standard input or output. Shared
// by ringsift and ringsift-loop, which both start from whatever they were
// given.
#pragma once

#include <fcntl.h>
#include <unistd.h>

namespace ringsift::platform::posix {

inline void makeStandardDescriptorsValid() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) continue;
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

}  // namespace ringsift::platform::posix
