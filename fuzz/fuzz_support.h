// What every fuzz target shares: code under test runs as "the program" on
// the simulated PC, so that a fault ends it the way it ends a real run (the
// fault report, then the end of the process, which the machine catches),
// and the target reads back how it ended.
//
//   Ending e = runOnMachine([&] { toggleScramble(text); });
//   if (!e.returned) require(e.fault == 5, "only fault 5 may end it");
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sim/machine.h"

namespace ringsift::fuzz {

struct Ending {
  bool returned = false;             // the code came back normally
  std::uint8_t status = 0;           // the exit status when it did not
  std::optional<unsigned> fault;     // the number on the report line, if one was written
  std::optional<unsigned> location;  // and its location
};

// How a run on the simulated PC ended, read from its result and its screen.
Ending endingOf(const sim::Machine& machine, const sim::RunResult& result);

// Runs `program` on a freshly reset simulated PC whose DOS passes
// `commandTail`.
Ending runOnMachine(const std::function<void()>& program, std::string_view commandTail = {});

// A property that does not hold: print it with the input and abort, which
// libFuzzer records as a crash with the input that caused it.
[[noreturn]] void fail(const char* what, std::string_view input);

inline void require(bool holds, const char* what, std::string_view input) {
  if (!holds) fail(what, input);
}

// Printable form of bytes for messages: \xNN for anything outside 32..126.
std::string escaped(std::string_view bytes);

}  // namespace ringsift::fuzz
