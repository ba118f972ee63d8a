// RTTEST.COM: runs the DOS runtime's 64-bit division helpers and memmove
// on cases from a file, so that the host can check the answers.
//
//   RTTEST DIV.IN DIV.OUT
//
// DIV.IN holds pairs of 64-bit little-endian numbers a, b (b never 0);
// DIV.OUT gets for each pair a / b and a % b unsigned, then signed (8
// bytes each), and at the end the 16 bytes of "0123456789ABCDEF" after
// memmove by 3 to the right and then by 5 to the left (in a 20-byte
// buffer, zero behind the text).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "helper_runtime.h"
#include "platform/dos/bios.h"

using namespace ringsift::platform::dos;

namespace {

constexpr std::size_t kMaxPairs = 640;
std::uint8_t input[kMaxPairs * 16];
std::uint8_t output[kMaxPairs * 32 + 32];
char inputName[40];
char outputName[40];

bool splitNames() {
  std::string_view tail = helper::commandTail();
  const std::size_t blank = tail.find(' ');
  if (blank == std::string_view::npos || blank >= sizeof inputName) return false;
  const std::string_view second = tail.substr(blank + 1);
  if (second.empty() || second.size() >= sizeof outputName) return false;
  for (std::size_t i = 0; i < blank; ++i) inputName[i] = tail[i];
  for (std::size_t i = 0; i < second.size(); ++i) outputName[i] = second[i];
  return true;
}

std::uint16_t dosCall(std::uint32_t ax, std::uint32_t bx, std::uint32_t cx, const void* dx,
                      bool& failed) {
  Registers r{};
  r.eax = ax;
  r.ebx = bx;
  r.ecx = cx;
  r.edx = nearAddress(dx);
  callInterrupt(0x21, r);
  failed = (r.flags & kCarryFlag) != 0;
  return static_cast<std::uint16_t>(r.eax);
}

// Kept out of line and fed through volatile, so that the compiler calls
// the helpers instead of working the answers out itself.
volatile std::uint64_t ua;
volatile std::uint64_t ub;
volatile std::int64_t sa;
volatile std::int64_t sb;

}  // namespace

extern "C" int main() {
  if (!splitNames()) return 3;
  bool failed = false;
  const std::uint16_t in = dosCall(0x3D00, 0, 0, inputName, failed);
  if (failed) return 4;
  const std::uint16_t count = dosCall(0x3F00, in, sizeof input, input, failed);
  dosCall(0x3E00, in, 0, nullptr, failed);
  const std::size_t pairs = count / 16;
  std::size_t at = 0;
  for (std::size_t i = 0; i < pairs; ++i) {
    std::uint64_t a;
    std::uint64_t b;
    std::memcpy(&a, input + i * 16, 8);
    std::memcpy(&b, input + i * 16 + 8, 8);
    ua = a;
    ub = b;
    sa = static_cast<std::int64_t>(a);
    sb = static_cast<std::int64_t>(b);
    const std::uint64_t results[4] = {ua / ub, ua % ub, static_cast<std::uint64_t>(sa / sb),
                                      static_cast<std::uint64_t>(sa % sb)};
    std::memcpy(output + at, results, sizeof results);
    at += sizeof results;
  }
  char moved[20] = "0123456789ABCDEF";
  std::memmove(moved + 3, moved, 16);
  std::memmove(moved, moved + 5, 15);
  std::memcpy(output + at, moved, 16);
  at += 16;
  return helper::writeNewFile(outputName, output, at) ? 0 : 5;
}
