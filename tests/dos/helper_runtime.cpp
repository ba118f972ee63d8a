// The library error paths for the helper programs: they end the helper
// with status 9, which the test driver reports.

#include "helper_runtime.h"

#include <cstdint>

#include "platform/dos/bios.h"
#include "platform/dos/data_areas.h"

namespace {

// DOS function 4Ch ends the program with AL, here 9, as its status; the endless loop keeps the
// noreturn promise, since callInterrupt is an ordinary call to the compiler.
[[noreturn]] void failed() {
  ringsift::platform::dos::Registers r{};
  r.eax = 0x4C09;
  ringsift::platform::dos::callInterrupt(0x21, r);
  for (;;) {
  }
}

}  // namespace

namespace ringsift::platform::dos::helper {

std::string_view commandTail() {
  const std::size_t length =
      *reinterpret_cast<const volatile std::uint8_t*>(std::uintptr_t{psp::kTailLength});
  // The view points straight into the PSP, with no copy and no terminating zero; the cap of 127
  // keeps it within the PSP's 256 bytes.
  std::string_view tail(reinterpret_cast<const char*>(std::uintptr_t{psp::kTail}),
                        length > 127 ? 127 : length);
  while (!tail.empty() && tail.front() == ' ') tail.remove_prefix(1);
  return tail;
}

bool writeNewFile(const char* name, const void* bytes, std::size_t count) {
  Registers create{};
  create.eax = 0x3C00;
  create.edx = nearAddress(name);
  callInterrupt(0x21, create);
  // On carry AX holds an error code, not a handle, so nothing may be written or closed.
  if (create.flags & kCarryFlag) return false;
  const std::uint16_t handle = static_cast<std::uint16_t>(create.eax);
  Registers write{};
  write.eax = 0x4000;
  write.ebx = handle;
  write.ecx = static_cast<std::uint32_t>(count);
  write.edx = nearAddress(bytes);
  callInterrupt(0x21, write);
  Registers close{};
  close.eax = 0x3E00;
  close.ebx = handle;
  callInterrupt(0x21, close);
  // DOS reports a full disk as a short count without carry, so both are checked, after the handle
  // is closed either way.
  return !(write.flags & kCarryFlag) && write.eax == count;
}

// Builds the value from the left: "1C0D" in base 16 gives 1, 28, 448, 7181. An overflow wraps at
// 32 bits, and a bad character leaves the digits read so far in value.
bool parseNumber(std::string_view text, std::uint32_t base, std::uint32_t& value) {
  if (text.empty()) return false;
  value = 0;
  for (char c : text) {
    std::uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else {
      return false;
    }
    if (digit >= base) return false;
    value = value * base + digit;
  }
  return true;
}

}  // namespace ringsift::platform::dos::helper

extern "C" {
void* __dso_handle = nullptr;
// Reports success but registers nothing, so destructors of static objects do not run at exit.
int __cxa_atexit(void (*)(void*), void*, void*) {
  return 0;
}
}

namespace std {
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) {
  failed();
}
}  // namespace std
