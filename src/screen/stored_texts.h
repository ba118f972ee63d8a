// The fixed texts in their stored forms, prepared at build time from the
// readable sources in assets/.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ringsift::stored {

// The 18 stored help lines (the plain "ex:" line is not among them).
extern const std::array<std::string_view, 18> helpLines;
extern const std::string_view dosTooOldNotice;
// Three scrambled title lines.
extern const std::array<std::string_view, 3> titleLines;
// 4000 masked bytes of the 80 x 25 picture and a closing zero.
extern const std::array<std::uint8_t, 4001> screenImage;
extern const std::uint8_t screenMask;

}  // namespace ringsift::stored
