// An allocation that fails calls the new handler, which raises fault 7:
// the report line, the lock removed, the terminal restored, status 2. The
// end itself needs memory (the report's text, the explanation, the log's
// last lines), so a reserve taken at the start is given back first. Should
// memory fail again while the run ends, or should not even the reserve
// have been had, the report line is written as it is and the process ends
// at once; nothing has been opened yet in that second case.
#include "platform/posix/system/memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

#include "exit/fault_report.h"
#include "platform/posix/system/ending.h"

namespace ringsift::platform::posix {

namespace {

// Far more than the end of a run takes; small beside any limit that lets
// the program load at all.
constexpr std::size_t kReserveBytes = std::size_t{64} * 1024;

void* reserve = nullptr;

[[noreturn]] void endWithoutMemory() {
  constexpr std::string_view kLines = "Error 7  at pgm-ctr: 913 \nringsift: out of memory\n";
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kLines.data(), kLines.size());
  ::_exit(2);
}

// What the limit is, where one is set (prlimit --as, ulimit -v).
std::string limitNamed() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return "";
  return " (the address space is limited to " + std::to_string(limit.rlim_cur / 1024) +
         " KiB: ulimit -v)";
}

void onAllocationRefused() {
  if (reserve == nullptr) endWithoutMemory();
  std::free(reserve);
  reserve = nullptr;
  explainAtEnd("ringsift: out of memory" + limitNamed());
  raiseFault(Fault::OutOfMemory, FaultSite::PlatformMemory);
}

}  // namespace

void reserveMemoryForTheEnd() {
  reserve = std::malloc(kReserveBytes);
  std::set_new_handler(onAllocationRefused);
}

}  // namespace ringsift::platform::posix
