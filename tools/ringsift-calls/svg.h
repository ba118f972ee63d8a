// The advice as a picture: the calls as a timeline under the current
// setting (rings as ticks, ring windows and hold-offs as bars, the decision
// as the colour of a dot, the caller ID as the label, the calls decided
// otherwise than meant on red), and the settings as a heat map of the calls
// each decides otherwise than meant, with the current and the recommended
// setting marked.
//
// Its parts carry classes and data attributes ("cell" with data-r, data-w
// and data-wrong; "current"; "recommended"; "call" with data-call and
// data-right), so that a reader of the picture finds them.
#pragma once

#include <cstddef>
#include <string>

#include "advice.h"

namespace ringsift::calls {

// At most this many calls are drawn: those decided otherwise first.
inline constexpr std::size_t kCallsDrawn = 200;

std::string adviceSvg(const Advice& advice);

}  // namespace ringsift::calls
