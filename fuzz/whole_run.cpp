// Any bytes as the command tail of a whole run on the simulated PC, which
// rings once at 1 s and has a key pressed at 20 s. Whatever the tail:
//   - the run ends, never hangs, with status 0, 1 or 2;
//   - a tail beyond 127 bytes is fault 15, an overflowing option fault 6;
//   - a help request shows the help (status 0), an examination of a
//     program file the machine does not have fails (status 2);
//   - otherwise the port is opened with the reference settings, and the
//     modem gets exactly the initialisation string, then the answer string,
//     each with the terminator: the call is recognised (status 0) when the
//     keyword is RING, ring window and all, or else the key ends it (1).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "platform/sim/machine.h"
#include "reference_options.h"

using namespace ringsift;
using namespace ringsift::fuzz;

namespace {

std::string upper(std::string w) {
  for (char& c : w) c = static_cast<char>(referenceUpper(static_cast<unsigned char>(c)));
  return w;
}

std::string deviceString(const ReferenceSettings& s) {
  char text[40];
  std::snprintf(text, sizeof text, "COM%d:%4d,%c,%d,1,CS,DS,CD", s.port, s.speed,
                "NOE"[s.parityIndex], s.dataBits);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 2 * 127) return 0;
  const std::string tail(reinterpret_cast<const char*>(data), size);
  sim::Machine m;  // fresh: the scripted ring and key are this run's only
  m.commandTail = tail;
  m.modemSends(sim::seconds(1), "\r\nRING\r\n", sim::seconds(1.0 / 240));
  m.pressKey(sim::seconds(20));
  m.limit = sim::seconds(120);
  const sim::RunResult r = m.run();
  const Ending e = endingOf(m, r);
  require(!e.returned, "the program returned instead of ending", tail);
  require(e.status <= 2, "an exit status other than 0, 1 and 2", tail);

  std::string_view stripped = tail;
  while (!stripped.empty() && stripped.front() == ' ') stripped.remove_prefix(1);
  if (stripped.size() > 127) {
    require(e.status == 2 && e.fault == 15u, "a tail beyond 127 bytes must be fault 15", tail);
    return 0;
  }
  const std::vector<std::string> words = referenceWords(stripped);
  const std::string first = words.empty() ? "" : upper(words[0]);
  // "/?" at the head of the tail is a help request, though it holds no word.
  if (first == "H" || first == "HELP" || stripped.substr(0, 2) == "/?") {
    require(e.status == 0 && m.portOpenings().empty(), "help must end at once with 0", tail);
    return 0;
  }
  if (first == "E" || first == "EXAMINE") {
    require(e.status == 2 && m.portOpenings().empty(),
            "an examination without a program file must fail before the port", tail);
    return 0;
  }
  const ReferenceApplied ref = referenceApply(words);
  if (ref.overflow) {
    require(e.status == 2 && e.fault == 6u && m.portOpenings().empty(),
            "an overflowing option must be fault 6 before the port is opened", tail);
    return 0;
  }
  require(m.portOpenings().size() == 1, "the port must be opened once", tail);
  require(m.portOpenings()[0].deviceString == deviceString(ref.settings),
          "the device string differs from the reference settings", tail);
  const std::string terminator(1, static_cast<char>(ref.settings.terminator));
  require(
      m.sentText() == ref.settings.initString + terminator + ref.settings.answerString + terminator,
      "the modem did not get the two strings of the reference settings", tail);
  require(!m.portOpen(), "the port was left open", tail);
  const bool rings =
      std::string_view("\r\nRING\r\n").find(ref.settings.ringKeyword) != std::string_view::npos;
  require(e.status == (rings ? 0 : 1), "the run ended another way than the settings say", tail);
  return 0;
}
