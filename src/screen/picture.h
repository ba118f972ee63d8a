// Numbers written with a picture such as "##.##" or "####".
//
// The field is as wide as the picture; the number is rounded to as many
// decimals as the picture has "#" after its point and right-aligned. A number
// too wide for the field is written in full with "%" in front.
//   formatPicture(2400, 0, "####")  -> "2400"
//   formatPicture(650, 2, "##.##")  -> " 6.50"   (6.50 given in hundredths)
//   formatPicture(120, 0, "##")     -> "%120"
//   formatPicture(-5, 2, "##.##")   -> "-0.05"
#pragma once

#include <cstdint>
#include <string_view>

#include "base/text.h"

namespace ringsift {

using PictureText = Text<24>;

// value is a fixed-point number with scale decimals (value / 10^scale); it is
// rounded (half away from zero) to the picture's decimals first.
PictureText formatPicture(std::int32_t value, int scale, std::string_view picture);

}  // namespace ringsift
