// The program's arguments, handed to the DOS services (os.cpp) before the
// core runs: they make the command tail.
#pragma once

namespace ringsift::platform::posix {

// The arguments that make the command tail, argv[0] first.
void setArguments(int argc, char** argv);

}  // namespace ringsift::platform::posix
