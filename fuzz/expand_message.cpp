// Stored message bytes, arbitrary or packed from a display text by an
// independent packer:
//   - arbitrary bytes expand or end the run with fault 5, never any other
//     way (and under the sanitizers never outside their buffers); what comes
//     back holds no "~" and fits the display capacity;
//   - a text packed by the rules expands back to itself, code 127 read as
//     the double quote and one trailing code 0 dropped.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "screen/message_text.h"

using namespace ringsift;
using namespace ringsift::fuzz;

namespace {

// The packing rule: up to 6 characters stored as they are; otherwise pad a
// length of 8k+7 with one code 0, store each full eight as seven bytes
// carrying the eighth in their bit 7s (b0 its bit 6), the rest unchanged.
std::string pack(const std::string& text) {
  if (text.size() <= 6) return text;
  std::string u = text;
  if (u.size() % 8 == 7) u += '\0';
  std::string stored;
  std::size_t i = 0;
  for (; i + 8 <= u.size(); i += 8) {
    const auto eighth = static_cast<unsigned char>(u[i + 7]);
    for (int k = 0; k < 7; ++k) {
      const unsigned bit = (eighth >> (6 - k)) & 1u;
      stored += static_cast<char>((static_cast<unsigned char>(u[i + k]) & 0x7F) | (bit << 7));
    }
  }
  stored += u.substr(i);
  return stored;
}

// A display text the packed form can carry: 7-bit characters in the
// groups, no "~", and a first stored byte that is not 0.
std::string displayable(const std::uint8_t* data, std::size_t size) {
  std::string u(reinterpret_cast<const char*>(data), size);
  const std::size_t groups = u.size() <= 6 ? 0 : (u.size() + (u.size() % 8 == 7)) / 8;
  for (std::size_t i = 0; i < u.size(); ++i) {
    if (i < groups * 8) u[i] = static_cast<char>(u[i] & 0x7F);
    if (u[i] == '~') u[i] = '-';
  }
  if (!u.empty() && u[0] == '\0') u[0] = ' ';
  return u;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 1024) return 0;
  const bool packed = (data[0] & 1) != 0;
  ++data;
  --size;
  std::string stored, expected;
  if (packed) {
    if (size < 1 || size > kMessageCapacity - 1) return 0;
    const std::string u = displayable(data, size);
    stored = pack(u);
    // The pad the packer adds is the one code 0 that expansion drops.
    expected = u.size() > 6 && u.size() % 8 == 7 ? u + '\0' : u;
    if (u.size() > 6) {
      for (char& c : expected) {
        if (static_cast<unsigned char>(c) == 127) c = '"';
      }
    }
    if (!expected.empty() && expected.back() == '\0') expected.pop_back();
  } else {
    stored.assign(reinterpret_cast<const char*>(data), size);
  }

  std::string result;
  const Ending e = runOnMachine([&] { result = std::string(expandMessage(stored).view()); });
  if (packed) {
    require(e.returned, "a packed text did not expand", stored);
    require(result == expected, "a packed text expanded to something else", stored);
    return 0;
  }
  if (!e.returned) {
    require(e.fault == 5u, "expansion ended with a fault other than 5", stored);
    return 0;
  }
  require(result.size() <= kMessageCapacity, "the expansion passed its capacity", stored);
  require(result.find('~') == std::string::npos, "a run escape was left in the result", stored);
  return 0;
}
