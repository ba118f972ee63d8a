// DOS services for the core: version, command tail, direct console output,
// the program's own file and the end of the process.

#include "platform/os.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "exit/fault_report.h"
#include "platform/dos/bios.h"
#include "platform/dos/data_areas.h"
#include "platform/dos/machine_state.h"

namespace ringsift::platform::os {

namespace {

using ringsift::platform::dos::callDos;
using ringsift::platform::dos::callInterrupt;
using ringsift::platform::dos::kCarryFlag;
using ringsift::platform::dos::Registers;

constexpr std::size_t kTailMaximum = 127;

// DOS paths are at most 64 bytes plus drive; leave room for odd shells.
constexpr std::size_t kPathCapacity = 128;
// An environment block is at most 32 KB.
constexpr std::uint16_t kEnvironmentLimit = 0x8000;

std::uint16_t programFileHandle = 0;
bool programFileOpen = false;

// Finds the program's own path behind the environment strings: they end
// with an empty string, then comes a count (1 or more) and the path.
bool findProgramPath(char (&path)[kPathCapacity]) {
  const std::uint16_t own = dos::ownSegment();
  const std::uint16_t environment = dos::peekWord(own, dos::psp::kEnvironment);
  if (environment == 0) return false;
  std::uint16_t at = 0;
  // Skip "NAME=value\0" strings up to the empty one.
  while (dos::peekByte(environment, at) != 0) {
    while (dos::peekByte(environment, at) != 0) {
      if (++at >= kEnvironmentLimit) return false;
    }
    if (++at >= kEnvironmentLimit) return false;
  }
  ++at;
  if (dos::peekWord(environment, at) == 0) return false;  // DOS 2: no path
  at += 2;
  for (std::size_t i = 0; i < kPathCapacity; ++i) {
    path[i] = static_cast<char>(dos::peekByte(environment, static_cast<std::uint16_t>(at + i)));
    if (path[i] == '\0') return i > 0;
  }
  return false;
}

}  // namespace

std::uint8_t majorVersion() {
  Registers r{};
  r.eax = 0x3000;
  callDos(r);
  return static_cast<std::uint8_t>(r.eax & 0xFF);
}

std::string_view commandTail() {
  std::size_t length =
      *reinterpret_cast<const volatile std::uint8_t*>(std::uintptr_t{dos::psp::kTailLength});
  if (length > kTailMaximum) length = kTailMaximum;
  const char* tail = reinterpret_cast<const char*>(std::uintptr_t{dos::psp::kTail});
  // Some loaders count the closing carriage return; it is not part of the tail.
  for (std::size_t i = 0; i < length; ++i) {
    if (tail[i] == '\r') {
      length = i;
      break;
    }
  }
  return {tail, length};
}

void applyWholeOptionWords() {}

void directConsoleOutput(std::uint8_t byte) {
  if (byte == 0xFF) {
    // DOS would read a key here instead of writing.
    raiseFault(Fault::IllegalFunctionCall, FaultSite::ConsoleByte);
  }
  Registers r{};
  r.eax = 0x0600;
  r.edx = byte;
  callDos(r);
}

bool openProgramFile() {
  if (programFileOpen) closeProgramFile();
  char path[kPathCapacity];
  if (!findProgramPath(path)) return false;
  Registers r{};
  r.eax = 0x3D00;  // open for reading
  r.edx = dos::nearAddress(path);
  callDos(r);
  if (r.flags & kCarryFlag) return false;
  programFileHandle = static_cast<std::uint16_t>(r.eax);
  programFileOpen = true;
  return true;
}

std::ptrdiff_t readProgramFile(std::span<std::uint8_t> out) {
  if (!programFileOpen) return -1;
  // One DOS read takes at most 65535 bytes.
  const std::size_t count = out.size() > 0xFFF0 ? 0xFFF0 : out.size();
  Registers r{};
  r.eax = 0x3F00;
  r.ebx = programFileHandle;
  r.ecx = static_cast<std::uint32_t>(count);
  r.edx = dos::nearAddress(out.data());
  callDos(r);
  if (r.flags & kCarryFlag) return -1;
  return static_cast<std::ptrdiff_t>(r.eax & 0xFFFF);
}

void closeProgramFile() {
  if (!programFileOpen) return;
  programFileOpen = false;
  Registers r{};
  r.eax = 0x3E00;
  r.ebx = programFileHandle;
  callDos(r);
}

void terminate(std::uint8_t code) {
  dos::restoreMachine();
  Registers r{};
  r.eax = 0x4C00u | code;
  callInterrupt(0x21, r);
  for (;;) {
  }
}

}  // namespace ringsift::platform::os
