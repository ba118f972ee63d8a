#include "control/program.h"
#include "platform/posix/port_lock.h"
#include "platform/posix/posix_platform.h"

int main(int argc, char** argv) {
  ringsift::platform::posix::setArguments(argc, argv);
  ringsift::platform::posix::installSignalHandlers();
  ringsift::platform::posix::checkLockDirectoryAtStart();
  ringsift::runProgram();
}
