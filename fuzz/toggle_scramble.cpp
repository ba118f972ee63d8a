// Any text of up to the scrambled capacity through toggleScramble:
//   - a plain text scrambles to the marker and one character for each of
//     its characters in 32..126, and unscrambles to exactly those;
//   - a text with the marker unscrambles or ends with fault 5; when it gives
//     characters in 32..126 only, scrambling them again restores the bytes;
//   - no other fault, except 15 when the marker does not fit a full text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "screen/scramble.h"

using namespace ringsift;
using namespace ringsift::fuzz;

namespace {

bool printable(unsigned char c) {
  return c >= 32 && c <= 126;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kScrambledCapacity) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::string once, twice;
  bool first = false;
  const Ending e = runOnMachine([&] {
    ScrambledText t(input);
    toggleScramble(t);
    once = std::string(t.view());
    first = true;
    toggleScramble(t);
    twice = std::string(t.view());
  });

  const bool marked = !input.empty() && static_cast<unsigned char>(input[0]) == kScrambleMarker;
  if (input.empty()) {
    require(e.returned && once.empty() && twice.empty(), "the empty text did not stay empty",
            input);
    return 0;
  }
  if (!marked) {
    std::string kept;
    std::copy_if(input.begin(), input.end(), std::back_inserter(kept),
                 [](char c) { return printable(static_cast<unsigned char>(c)); });
    if (kept.size() == kScrambledCapacity) {
      require(!e.returned && e.fault == 15u && !first,
              "a full text must be fault 15: the marker does not fit", input);
      return 0;
    }
    require(e.returned, "scrambling or unscrambling a plain text ended the run", input);
    require(
        once.size() == kept.size() + 1 && static_cast<unsigned char>(once[0]) == kScrambleMarker,
        "scrambling did not give the marker and one character for each kept one", input);
    require(twice == kept, "unscrambling did not give back the kept characters", input);
    return 0;
  }
  if (!first) {
    require(e.fault == 5u, "unscrambling ended with a fault other than 5", input);
    return 0;
  }
  require(e.returned, "scrambling an unscrambled text again ended the run", input);
  require(once.size() == input.size() - 1, "unscrambling did not just drop the marker", input);
  const bool allPrintable = std::all_of(
      once.begin(), once.end(), [](char c) { return printable(static_cast<unsigned char>(c)); });
  if (!allPrintable) return 0;  // scrambling drops those; nothing to compare
  if (once.empty()) {
    require(twice.empty(), "the empty text scrambled to something", input);
    return 0;
  }
  require(twice == input, "scrambling the plain text again changed the bytes", input);
  return 0;
}
