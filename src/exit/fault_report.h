// Faults: an operation that cannot be carried out ends the run with one
// report line. Nothing catches, retries or ignores a fault.
//
// The report for fault 68 at location 1234 reads
//   "Error 68  at pgm-ctr: 1234 "
// starting a fresh line, in attribute 07h, and left without a line end.
#pragma once

#include <cstdint>

#include "base/fault.h"

namespace ringsift {

// Writes the report line and ends the run (exit status 2). Faults found by
// the platform layer enter here too, with their own number and location.
[[noreturn]] void reportFault(std::uint8_t number, std::uint32_t location);

}  // namespace ringsift
