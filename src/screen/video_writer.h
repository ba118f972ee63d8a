// Direct video writes: a text centred between two columns of a row, stored
// straight into video memory with one attribute, each character at the start
// of a retrace, interrupts off for the whole text.
//
// Row 1 between columns 1 and 80 centres on column 40: a text of 53
// characters starts in column 14, one of 25 in column 28.
#pragma once

#include <cstdint>
#include <string_view>

namespace ringsift {

void writeCentred(int row, int left, int right, std::string_view text, std::uint16_t attribute);

// The segment of text-mode video memory for a BIOS mode: B000h for 7, else B800h.
std::uint16_t videoSegmentFor(std::uint8_t mode);

}  // namespace ringsift
