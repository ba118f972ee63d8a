// The library error paths for the helper programs: they end the helper
// with status 9, which the test driver reports.

#include <cstdint>

#include "platform/dos/bios.h"

namespace {

[[noreturn]] void failed() {
  ringsift::dos::Registers r{};
  r.eax = 0x4C09;
  ringsift::dos::callInterrupt(0x21, r);
  for (;;) {
  }
}

}  // namespace

extern "C" {
void* __dso_handle = nullptr;
int __cxa_atexit(void (*)(void*), void*, void*) {
  return 0;
}
}

namespace std {
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) {
  failed();
}
}  // namespace std
