// Running out of memory (an address-space limit, a full machine) is a
// fault like any other: the report line and the one end, never an abort
// from deep inside the C++ library (memory.cpp).
#pragma once

namespace ringsift::platform::posix {

// Sets aside the memory the end of a run needs and makes an allocation that
// fails raise fault 7 instead of throwing. Called first thing in main.
void reserveMemoryForTheEnd();

}  // namespace ringsift::platform::posix
