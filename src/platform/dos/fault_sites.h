// Fault locations of the DOS platform layer (the core's own are in
// exit/fault.h; these lie in the platform's 900 range beyond them).
#pragma once

#include <cstdint>

namespace ringsift::dos {

inline constexpr std::uint32_t kSiteBreak = 903;         // Ctrl-C or Ctrl-Break
inline constexpr std::uint32_t kSiteLibraryError = 910;  // a library check (out of range)
inline constexpr std::uint32_t kSiteConsoleByte = 912;   // the byte 255 for DOS output

}  // namespace ringsift::dos
