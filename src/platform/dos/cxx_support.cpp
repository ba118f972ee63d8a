// The few C++ runtime entry points the core's headers can call for: static
// destructor registration (nothing is ever destroyed: the program ends
// through DOS), and the library's error paths, which here are faults.

#include <cstdint>

#include "exit/fault.h"
#include "platform/dos/fault_sites.h"

extern "C" {

void* __dso_handle = nullptr;

int __cxa_atexit(void (*)(void*), void*, void*) {
  return 0;
}

[[noreturn]] void __cxa_pure_virtual() {
  ringsift::reportFault(static_cast<std::uint8_t>(ringsift::Fault::IllegalFunctionCall),
                        ringsift::dos::kSiteLibraryError);
}

}  // extern "C"

namespace std {

[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) {
  ringsift::reportFault(static_cast<std::uint8_t>(ringsift::Fault::IllegalFunctionCall),
                        ringsift::dos::kSiteLibraryError);
}

[[noreturn]] void __throw_out_of_range(const char*) {
  ringsift::reportFault(static_cast<std::uint8_t>(ringsift::Fault::IllegalFunctionCall),
                        ringsift::dos::kSiteLibraryError);
}

[[noreturn]] void __throw_length_error(const char*) {
  ringsift::reportFault(static_cast<std::uint8_t>(ringsift::Fault::StringTooLong),
                        ringsift::dos::kSiteLibraryError);
}

[[noreturn]] void __throw_logic_error(const char*) {
  ringsift::reportFault(static_cast<std::uint8_t>(ringsift::Fault::IllegalFunctionCall),
                        ringsift::dos::kSiteLibraryError);
}

[[noreturn]] void __throw_bad_optional_access() {
  ringsift::reportFault(static_cast<std::uint8_t>(ringsift::Fault::IllegalFunctionCall),
                        ringsift::dos::kSiteLibraryError);
}

}  // namespace std
