// What the DOS helper programs of the tests share: their command tail and
// writing a whole buffer to a new file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ringsift::platform::dos::helper {

// The command tail from the PSP, leading blanks skipped.
std::string_view commandTail();

// Creates (or truncates) the file and writes the bytes into it.
bool writeNewFile(const char* name, const void* bytes, std::size_t count);

}  // namespace ringsift::platform::dos::helper
