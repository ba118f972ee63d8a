// ringsift allocates nothing: its texts, paths and the event log live in
// buffers of their own, and the C library's few allocations (the time
// zone, a user's name) fail softly. What a run still needs once main has
// begun is address space: the stack as it deepens, the pages of the C
// library's own. Where a limit leaves less than that, the run could only
// die half-way (a stack that cannot grow is a SIGSEGV), so it ends at once
// with fault 7 and says what the limit is, before anything is opened.
#include "platform/posix/system/memory.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/posix/text/bounded_text.h"

namespace ringsift::platform::posix {

namespace {

// Far more than a run takes beyond what is mapped at the start (the stack
// of the deepest call, the time zone, the pages the C library maps for
// itself), and small beside any limit the loader can work within.
constexpr std::uint64_t kRoomNeeded = std::uint64_t{1024} * 1024;

// The address space mapped now, from the kernel's own count (the first
// field of /proc/self/statm, in pages); 0 when it cannot be read.
std::uint64_t mappedBytes() {
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::array<char, 64> text{};
  const ssize_t n = ::read(fd, text.data(), text.size());
  ::close(fd);
  std::uint64_t pages = 0;
  for (ssize_t i = 0; i < n && text[static_cast<std::size_t>(i)] >= '0' &&
                      text[static_cast<std::size_t>(i)] <= '9';
       ++i) {
    pages = pages * 10 + static_cast<std::uint64_t>(text[static_cast<std::size_t>(i)] - '0');
  }
  return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

[[noreturn]] void endWithoutRoom(std::uint64_t limit) {
  const Message lines("Error 7  at pgm-ctr: 913 \n",
                      "ringsift: out of memory (the address space is limited to ", limit / 1024,
                      " KiB: ulimit -v)\n");
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, lines.c_str(), lines.size());
  ::_exit(2);
}

}  // namespace

void checkAddressSpace() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
  const std::uint64_t mapped = mappedBytes();
  if (mapped + kRoomNeeded > limit.rlim_cur) endWithoutRoom(limit.rlim_cur);
}

}  // namespace ringsift::platform::posix
