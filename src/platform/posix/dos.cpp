// What DOS gives a program, on Linux: the arguments as the command tail,
// /proc/self/exe as the program file, _exit() as function 4Ch.
#include "platform/os.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/posix/posix_platform.h"

namespace ringsift::platform::posix {
namespace {

std::string tail;
int programFile = -1;

}  // namespace

// The words after the program name joined by single blanks, as a DOS
// prompt would pass them. A tail longer than DOS allows is not cut here: the
// core refuses it when it takes the tail.
void setArguments(int argc, char** argv) {
  tail.clear();
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
}

}  // namespace ringsift::platform::posix

namespace ringsift::platform::os {

using namespace ringsift::platform::posix;

// Every DOS service the program uses exists; it reports itself as DOS 6.
std::uint8_t majorVersion() {
  return 6;
}

std::string_view commandTail() {
  return tail;
}

bool openProgramFile() {
  closeProgramFile();
  programFile = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  return programFile >= 0;
}

std::ptrdiff_t readProgramFile(std::span<std::uint8_t> out) {
  if (programFile < 0) return -1;
  for (;;) {
    const ssize_t n = ::read(programFile, out.data(), out.size());
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

void closeProgramFile() {
  if (programFile >= 0) ::close(programFile);
  programFile = -1;
}

void terminate(std::uint8_t code) {
  closeProgramFile();
  endProcess(code);
}

}  // namespace ringsift::platform::os
