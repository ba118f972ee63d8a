// The program's arguments, handed to the DOS services (os.cpp) before the
// core runs: they make the command tail, and the option words given whole.
#pragma once

#include <string>
#include <vector>

namespace ringsift::platform::posix {

// The arguments that make the command tail, argv[0] first.
void setArguments(int argc, char** argv);

// What os::applyWholeOptionWords hands on: "N:TEXT", "A:TEXT".
void setWholeOptionWords(std::vector<std::string> words);

}  // namespace ringsift::platform::posix
