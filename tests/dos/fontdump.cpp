// FONTDUMP.COM: writes the video BIOS's 8 x 16 character patterns (256
// characters, 16 bytes each, INT 10h AX=1130h BH=06h) to the named file,
// so that a screenshot can be drawn with the emulator's own font.
//
//   FONTDUMP FONT.BIN

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "helper_runtime.h"
#include "platform/dos/bios.h"

using namespace ringsift::platform::dos;

namespace {

constexpr std::size_t kFontBytes = 256 * 16;
std::uint8_t font[kFontBytes];
char outputName[80];

}  // namespace

extern "C" int main() {
  std::string_view tail = helper::commandTail();
  if (tail.empty() || tail.size() >= sizeof outputName) return 3;
  for (std::size_t i = 0; i < tail.size(); ++i) outputName[i] = tail[i];

  // The service answers in ES:BP, which the interrupt gate does not carry.
  std::uint16_t offset;
  std::uint16_t segment;
  asm volatile(
      "pushl %%ebp\n\tpushw %%es\n\tmovw $0x1130, %%ax\n\tmovb $6, %%bh\n\tint $0x10\n\t"
      "movw %%bp, %%cx\n\tmovw %%es, %%dx\n\tpopw %%es\n\tpopl %%ebp"
      : "=c"(offset), "=d"(segment)
      :
      : "eax", "ebx", "memory");
  for (std::size_t i = 0; i < kFontBytes; ++i)
    font[i] = peekByte(segment, static_cast<std::uint16_t>(offset + i));

  return helper::writeNewFile(outputName, font, kFontBytes) ? 0 : 4;
}
