// Any bytes as an option value: the number read must be the exact value of
// the reference reader (halves to even, 16 bits or nothing), whatever the
// number of digits or the size of the exponent; leading blanks, tabs and
// line feeds change nothing, and neither does text after the number.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "control/options.h"
#include "fuzz_support.h"
#include "reference_options.h"

using namespace ringsift;
using namespace ringsift::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string value(reinterpret_cast<const char*>(data), size);
  std::optional<std::int16_t> read, padded, followed;
  const Ending e = runOnMachine([&] {
    read = readOptionNumber(value);
    padded = readOptionNumber(" \t\n" + value);
    followed = readOptionNumber(value + ",7");
  });
  require(e.returned, "reading a number ended the run", value);
  require(read == referenceNumber(value), "the number differs from the reference", value);
  require(padded == read, "leading blanks changed the number", value);
  // "," fits no number, so nothing after it may count.
  require(followed == read, "text after the number changed it", value);
  return 0;
}
