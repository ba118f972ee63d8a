// What the DOS helper programs of the tests share: their command tail,
// reading a number from it and writing a whole buffer to a new file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ringsift::platform::dos::helper {

// The command tail from the PSP, leading blanks skipped.
std::string_view commandTail();

// Reads digits of the base (2..16, either letter case) into value; false for
// an empty text or a character that is no digit of the base.
bool parseNumber(std::string_view text, std::uint32_t base, std::uint32_t& value);

// Creates (or truncates) the file and writes the bytes into it.
bool writeNewFile(const char* name, const void* bytes, std::size_t count);

}  // namespace ringsift::platform::dos::helper
