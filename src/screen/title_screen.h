// The main screen: the stored picture copied into video memory, and the
// three title lines over its top rows.
#pragma once

namespace ringsift {

void showTitleScreen();

}  // namespace ringsift
