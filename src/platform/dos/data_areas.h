// The fields of the BIOS data area (segment 40h) and of a program segment
// prefix that RINGSIFT.COM and the DOS test helpers read, by offset. Each is
// named once here for C++ and for the assembly files (start.S): in C++ a
// constant of namespace dos::bda or dos::psp (bda::kKeyboardHead), in
// assembly a symbol (bda_kKeyboardHead).
#pragma once

#ifdef __ASSEMBLER__
#define RINGSIFT_DATA_FIELD(area, name, value) .set area##_##name, value
#else
#include <cstdint>
#define RINGSIFT_DATA_FIELD(area, name, value) \
  namespace ringsift::platform::dos::area {    \
  inline constexpr std::uint16_t name = value; \
  }
#endif

// The BIOS data area.
RINGSIFT_DATA_FIELD(bda, kSegment, 0x40)
RINGSIFT_DATA_FIELD(bda, kComPorts, 0x00)   // words: the base of COM1, COM2, ...; 0 for none
RINGSIFT_DATA_FIELD(bda, kEquipment, 0x10)  // bits 4-5 = 11b: 80 x 25 monochrome
RINGSIFT_DATA_FIELD(bda, kKeyboardHead, 0x1A)
RINGSIFT_DATA_FIELD(bda, kKeyboardTail, 0x1C)
// Where the keyboard buffer lies on BIOSes that predate its bounds at 80h.
RINGSIFT_DATA_FIELD(bda, kClassicKeyboardStart, 0x1E)
RINGSIFT_DATA_FIELD(bda, kClassicKeyboardEnd, 0x3E)
RINGSIFT_DATA_FIELD(bda, kVideoMode, 0x49)
RINGSIFT_DATA_FIELD(bda, kVideoColumns, 0x4A)
RINGSIFT_DATA_FIELD(bda, kVideoPageStart, 0x4E)   // offset of the page shown in video memory
RINGSIFT_DATA_FIELD(bda, kCursorPositions, 0x50)  // a word per page: column, row (from 0)
RINGSIFT_DATA_FIELD(bda, kCursorShape, 0x60)
RINGSIFT_DATA_FIELD(bda, kActivePage, 0x62)
RINGSIFT_DATA_FIELD(bda, kTickCount, 0x6C)
RINGSIFT_DATA_FIELD(bda, kKeyboardStart, 0x80)
RINGSIFT_DATA_FIELD(bda, kKeyboardEnd, 0x82)
RINGSIFT_DATA_FIELD(bda, kVideoLastRow, 0x84)     // rows less one; EGA and later, 0 before
RINGSIFT_DATA_FIELD(bda, kCharacterHeight, 0x85)  // scan lines of a character; EGA and later
RINGSIFT_DATA_FIELD(bda, kKeyboardFlags3, 0x96)   // bit 4: an enhanced keyboard is installed
RINGSIFT_DATA_FIELD(bda, kEnhancedKeyboardBit, 0x10)

// The program segment prefix, at offset 0 of a program's segment.
RINGSIFT_DATA_FIELD(psp, kMemoryTop, 0x02)  // the segment just above the memory DOS gave
RINGSIFT_DATA_FIELD(psp, kEnvironment, 0x2C)
RINGSIFT_DATA_FIELD(psp, kTailLength, 0x80)
RINGSIFT_DATA_FIELD(psp, kTail, 0x81)

#undef RINGSIFT_DATA_FIELD
