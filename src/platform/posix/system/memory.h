// Running out of memory (an address-space limit, a full machine) is a
// fault like any other: the report line and the one end, never an abort or
// a death by signal (memory.cpp).
#pragma once

namespace ringsift::platform::posix {

// Ends the process with fault 7 when an address-space limit (ulimit -v,
// prlimit --as) leaves less room than a run needs beyond what is mapped
// already. Called first thing in main, before anything is opened.
void checkAddressSpace();

}  // namespace ringsift::platform::posix
