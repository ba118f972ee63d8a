// What the end of the process will say, and whether the end has begun.
// Kept here, below every part that can fail, so that the serial line or the
// painter can leave its explanation without reaching up to the end itself
// (process/process_end.cpp), which reads it.
#pragma once

#include <cstdint>
#include <string_view>

namespace ringsift::platform::posix {

// A line printed to standard error after the terminal is restored at the
// end of the run, to say what a fault report means here ("ringsift:
// /dev/ttyS0 is locked by process 1234"). The last one set wins.
void explainAtEnd(std::string_view text);
std::string_view explanationAtEnd();

// A line for the user that is no fault ("ringsift: /run/lock/LCK..ttyS0 was
// made by ..., ignored"): on standard error at once when no screen is shown,
// else kept until the screen is gone.
void tellUser(std::string_view line);
// The kept lines, written by the deadline (monotonic microseconds).
void tellKeptLines(std::int64_t deadline);

void beginEnding();
bool processEnding();  // the end of the process has begun

// The core has begun a fault report: the run ends with a report line,
// whatever its status (after the answer string it is the outcome's).
void noteFaultReported();
bool faultReported();

}  // namespace ringsift::platform::posix
