// The program's arguments, handed to the DOS services (os.cpp) before the
// core runs: they make the command tail, and the option words given whole.
#pragma once

#include "platform/posix/process/front_end.h"

namespace ringsift::platform::posix {

// The words that make the command tail.
void setArguments(const WordList& words);

// What os::applyWholeOptionWords hands on: "N:TEXT", "A:TEXT".
// Kept by reference: the list outlives the run.
void setWholeOptionWords(const WordList& words);

}  // namespace ringsift::platform::posix
