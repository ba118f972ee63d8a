// The few C++ runtime entry points the core's headers can call for: static
// destructor registration (nothing is ever destroyed: the program ends
// through DOS), and the library's error paths, which here are faults.

#include <cstdint>

#include "exit/fault_report.h"

extern "C" {

void* __dso_handle = nullptr;

int __cxa_atexit(void (*)(void*), void*, void*) {
  return 0;
}

[[noreturn]] void __cxa_pure_virtual() {
  ringsift::raiseFault(ringsift::Fault::IllegalFunctionCall, ringsift::FaultSite::LibraryCheck);
}

}  // extern "C"

namespace std {

[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) {
  ringsift::raiseFault(ringsift::Fault::IllegalFunctionCall, ringsift::FaultSite::LibraryCheck);
}

[[noreturn]] void __throw_out_of_range(const char*) {
  ringsift::raiseFault(ringsift::Fault::IllegalFunctionCall, ringsift::FaultSite::LibraryCheck);
}

[[noreturn]] void __throw_length_error(const char*) {
  ringsift::raiseFault(ringsift::Fault::StringTooLong, ringsift::FaultSite::LibraryCheck);
}

[[noreturn]] void __throw_logic_error(const char*) {
  ringsift::raiseFault(ringsift::Fault::IllegalFunctionCall, ringsift::FaultSite::LibraryCheck);
}

[[noreturn]] void __throw_bad_optional_access() {
  ringsift::raiseFault(ringsift::Fault::IllegalFunctionCall, ringsift::FaultSite::LibraryCheck);
}

}  // namespace std
