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
// The 80 x 25 picture, row by row: for each row a counted message text (a
// length byte, then the stored text) that expands to the row's 80
// characters and then its 80 colours. A character a message text cannot
// hold stands in as one the picture does not use otherwise, and each colour
// as a letter: the legends give each stand-in or letter, then the byte it
// stands for.
extern const std::string_view screenRows;
extern const std::string_view pictureGlyphs;
extern const std::string_view pictureColours;

}  // namespace ringsift::stored
