// Interrupt vectors through DOS (functions 35h and 25h), so that DOS and
// any resident program see every change.

#include "platform/dos/bios.h"

namespace ringsift::platform::dos {

FarPointer getVector(std::uint8_t number) {
  Registers r{};
  r.eax = 0x3500u | number;
  callInterrupt(0x21, r);
  return FarPointer{static_cast<std::uint16_t>(r.ebx), r.es};
}

void setVector(std::uint8_t number, FarPointer handler) {
  Registers r{};
  r.eax = 0x2500u | number;
  r.edx = handler.offset;
  r.ds = handler.segment;
  callInterrupt(0x21, r);
}

}  // namespace ringsift::platform::dos
