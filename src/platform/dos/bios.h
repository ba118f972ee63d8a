// The machine as a real-mode DOS program sees it: software interrupts with a
// register block, I/O ports, memory in other segments, the interrupt flag.
//
//   Registers r{};
//   r.eax = 0x3000;               // DOS: get version
//   callInterrupt(0x21, r);
//   std::uint8_t major = r.eax & 0xFF;
//
// The program is one .COM segment: CS = DS = ES = SS, and a near pointer is
// an offset in that segment.
#pragma once

#include <cstdint>

namespace ringsift::platform::dos {

struct Registers {
  std::uint32_t eax;
  std::uint32_t ebx;
  std::uint32_t ecx;
  std::uint32_t edx;
  std::uint32_t esi;
  std::uint32_t edi;
  std::uint16_t ds;     // 0 means the program's own segment
  std::uint16_t es;     // 0 means the program's own segment
  std::uint16_t flags;  // out only
};

inline constexpr std::uint16_t kCarryFlag = 0x0001;
inline constexpr std::uint16_t kZeroFlag = 0x0040;

// Supported numbers: 10h, 14h, 15h, 16h, 21h, 2Fh. Any other number does
// nothing and returns the registers as they were given.
extern "C" void ringsiftCallInterrupt(std::uint8_t number, Registers* registers);

inline void callInterrupt(std::uint8_t number, Registers& registers) {
  ringsiftCallInterrupt(number, &registers);
}

inline std::uint16_t ownSegment() {
  std::uint16_t segment;
  asm volatile("movw %%cs, %0" : "=r"(segment));
  return segment;
}

// The near address of an object in the program's segment.
inline std::uint16_t nearAddress(const volatile void* pointer) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

inline std::uint8_t inByte(std::uint16_t port) {
  std::uint8_t value;
  asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port));
  return value;
}

inline void outByte(std::uint16_t port, std::uint8_t value) {
  asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port));
}

inline std::uint8_t peekByte(std::uint16_t segment, std::uint16_t offset) {
  std::uint8_t value;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%k2), %b0"
               : "=q"(value)
               : "r"(segment), "r"(static_cast<std::uint32_t>(offset))
               : "memory");
  return value;
}

inline std::uint16_t peekWord(std::uint16_t segment, std::uint16_t offset) {
  std::uint16_t value;
  asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%k2), %w0"
               : "=r"(value)
               : "r"(segment), "r"(static_cast<std::uint32_t>(offset))
               : "memory");
  return value;
}

inline std::uint32_t peekLong(std::uint16_t segment, std::uint16_t offset) {
  std::uint32_t value;
  asm volatile("movw %w1, %%fs\n\tmovl %%fs:(%k2), %0"
               : "=r"(value)
               : "r"(segment), "r"(static_cast<std::uint32_t>(offset))
               : "memory");
  return value;
}

inline void pokeByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  asm volatile("movw %w0, %%fs\n\tmovb %b2, %%fs:(%k1)"
               :
               : "r"(segment), "r"(static_cast<std::uint32_t>(offset)), "q"(value)
               : "memory");
}

inline void pokeWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  asm volatile("movw %w0, %%fs\n\tmovw %w2, %%fs:(%k1)"
               :
               : "r"(segment), "r"(static_cast<std::uint32_t>(offset)), "r"(value)
               : "memory");
}

// Saves the interrupt flag and disables interrupts; restoreInterrupts puts
// the flag back as it was, so nested sections keep interrupts off.
inline std::uint16_t disableInterruptsSaving() {
  std::uint16_t flags;
  asm volatile("pushfw\n\tpopw %0\n\tcli" : "=r"(flags) : : "memory");
  return flags;
}

inline void restoreInterrupts(std::uint16_t flags) {
  if (flags & 0x0200) asm volatile("sti" : : : "memory");
}

// An interrupt vector as DOS functions 35h and 25h handle it.
struct FarPointer {
  std::uint16_t offset;
  std::uint16_t segment;
};

FarPointer getVector(std::uint8_t number);
void setVector(std::uint8_t number, FarPointer handler);

// The far address of a routine of this program (an interrupt stub).
inline FarPointer ownRoutine(void (*routine)()) {
  return FarPointer{static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(routine)),
                    ownSegment()};
}

}  // namespace ringsift::platform::dos
