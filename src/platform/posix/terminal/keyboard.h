// The keyboard as the event loop sees it (keyboard.cpp): the descriptor to
// poll while a key may come, and the one key held until the core reads it.
#pragma once

namespace ringsift::platform::posix {

int keyboardFd();  // to poll while a key may come, else -1
void keyboardReadable();
bool keyPending();

}  // namespace ringsift::platform::posix
