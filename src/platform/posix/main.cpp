#include <fcntl.h>
#include <unistd.h>

#include "control/program.h"
#include "platform/posix/port_lock.h"
#include "platform/posix/posix_platform.h"

namespace {

// Descriptors 0 to 2 are valid before anything is opened: a closed one
// would otherwise be taken by the next open (the signal pipe, the port) and
// written to or read from as if it were standard input or output.
void makeStandardDescriptorsValid() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) continue;
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  makeStandardDescriptorsValid();
  ringsift::platform::posix::setArguments(argc, argv);
  ringsift::platform::posix::installSignalHandlers();
  ringsift::platform::posix::checkLockDirectoryAtStart();
  ringsift::runProgram();
}
