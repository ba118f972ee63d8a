// The C++ library's error paths that its headers call for (std::string_view,
// std::array, std::optional checks), as faults, the same as in the DOS
// program (platform/dos/cxx_support.cpp): with them here, ringsift needs
// nothing of the C++ runtime, and the linker leaves libstdc++ out. Linked
// into ringsift alone: the tests keep the library's own, which throw.
#include "exit/fault_report.h"

namespace std {

[[noreturn]] void __throw_out_of_range_fmt(const char* /*format*/, ...) {
  ringsift::raiseFault(ringsift::Fault::IllegalFunctionCall, ringsift::FaultSite::LibraryCheck);
}

[[noreturn]] void __throw_out_of_range(const char* /*what*/) {
  ringsift::raiseFault(ringsift::Fault::IllegalFunctionCall, ringsift::FaultSite::LibraryCheck);
}

[[noreturn]] void __throw_length_error(const char* /*what*/) {
  ringsift::raiseFault(ringsift::Fault::StringTooLong, ringsift::FaultSite::LibraryCheck);
}

[[noreturn]] void __throw_logic_error(const char* /*what*/) {
  ringsift::raiseFault(ringsift::Fault::IllegalFunctionCall, ringsift::FaultSite::LibraryCheck);
}

[[noreturn]] void __throw_bad_optional_access() {
  ringsift::raiseFault(ringsift::Fault::IllegalFunctionCall, ringsift::FaultSite::LibraryCheck);
}

}  // namespace std
