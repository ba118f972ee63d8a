// Any bytes as the command tail, up to twice the longest tail DOS passes
// (the Linux program joins its arguments and may pass more): the split and
// the option parser together, checked against the references.
//   - a tail beyond 127 bytes after its leading blanks is fault 15;
//   - the words are exactly the words of the reference split: together with
//     the separator runs they cover the tail, and none is empty;
//   - element 0 holds the count as printed ("0" or " N");
//   - applying the words gives the reference settings, every field within
//     its accepted set, or ends with fault 6 where the reference overflows.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "control/command_words.h"
#include "control/options.h"
#include "fuzz_support.h"
#include "reference_options.h"

using namespace ringsift;
using namespace ringsift::fuzz;

namespace {

bool accepted(const Settings& s) {
  return (s.port == 1 || s.port == 2) &&
         (s.speed == 300 || s.speed == 1200 || s.speed == 2400 || s.speed == 4800) &&
         (s.dataBits == 7 || s.dataBits == 8) && s.parityIndex >= 0 && s.parityIndex <= 2 &&
         s.ringWindow >= 6 && s.ringWindow <= 30 && s.holdOff >= 10 && s.holdOff <= 120 &&
         s.ringKeyword.view() != " " && s.initString.view() != " " &&
         s.answerString.view() != " " && !s.ringKeyword.empty() && !s.initString.empty() &&
         !s.answerString.empty();
}

bool same(const Settings& s, const ReferenceSettings& r) {
  return s.port == r.port && s.speed == r.speed && s.dataBits == r.dataBits &&
         s.parityIndex == r.parityIndex && s.ringWindow == r.ringWindow && s.holdOff == r.holdOff &&
         s.ringKeyword.view() == r.ringKeyword && s.initString.view() == r.initString &&
         s.answerString.view() == r.answerString &&
         static_cast<unsigned char>(s.terminator) == r.terminator;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 2 * kCommandTailCapacity) return 0;
  const std::string tail(reinterpret_cast<const char*>(data), size);
  std::string_view stripped = tail;
  while (!stripped.empty() && stripped.front() == ' ') stripped.remove_prefix(1);

  std::vector<std::string> words;
  std::string countText;
  bool split = false;
  const Ending e = runOnMachine(
      [&] {
        readCommandTail();
        splitCommandTail();
        split = true;
        const CommandWords& w = commandWords();
        countText = std::string(w.element[0].view());
        for (std::size_t i = 1; i <= w.wordCount; ++i) words.emplace_back(w.element[i].view());
        setDefaults();
        applyOptions(commandWords());
      },
      tail);

  if (stripped.size() > kCommandTailCapacity) {
    require(!e.returned && e.fault == 15u, "a tail beyond 127 bytes must be fault 15", tail);
    return 0;
  }
  require(split, "the split itself ended the run", tail);

  const std::vector<std::string> expected = referenceWords(stripped);
  if (words != expected) {
    std::string both = "the words differ from the reference split: got";
    for (const std::string& w : words) both += " [" + escaped(w) + "]";
    both += ", expected";
    for (const std::string& w : expected) both += " [" + escaped(w) + "]";
    fail(both.c_str(), tail);
  }
  for (const std::string& w : words) require(!w.empty(), "an empty word", tail);
  // "0" for an empty tail; otherwise printed, blank first, even when the
  // tail held only separators.
  // Appended, not " " + std::to_string(...): GCC 12 at -O3 takes the insert
  // at the front of that temporary for an overlapping copy (a false -Wrestrict).
  std::string count = "0";
  if (!stripped.empty()) count = ' ' + std::to_string(words.size());
  require(countText == count, "element 0 does not hold the count as printed", tail);
  require(words.size() <= kMaxCommandWords, "more words than a tail can hold", tail);

  const ReferenceApplied ref = referenceApply(expected);
  if (ref.overflow) {
    require(!e.returned && e.fault == 6u, "an overflowing option value must be fault 6", tail);
  } else {
    require(e.returned, "the options ended the run without an overflow", tail);
  }
  // After a fault the settings hold what the words before it set.
  require(accepted(settings()), "a setting holds a value outside its accepted set", tail);
  require(same(settings(), ref.settings), "the settings differ from the reference", tail);
  if (e.returned) {
    const CommandWords& w = commandWords();
    for (std::size_t i = 1; i <= w.wordCount; ++i) {
      for (std::size_t k = 0; k < w.element[i].size(); ++k) {
        require(
            w.element[i].code(k) == referenceUpper(static_cast<unsigned char>(expected[i - 1][k])),
            "a word was not upper-cased in place", tail);
      }
    }
  }
  return 0;
}
