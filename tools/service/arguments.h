// ringsift-loop's command line:
//
//   ringsift-loop [OPTION...] DEVICE [WORD...] -- COMMAND [ARGUMENT...]
//   ringsift-loop [OPTION...] --device=PATH [WORD...] -- COMMAND [ARGUMENT...]
//
// The loop's own options come first and end at DEVICE (a path in /dev) or,
// after --device, at the first WORD. The WORDs are ringsift's (R:10,
// --log=FILE); the loop refuses those that would make ringsift answer a
// request instead of watching, and its own options given among them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ringsift::loop {

using Milliseconds = std::int64_t;

struct LoopSettings {
  std::string device;
  std::vector<std::string> words;    // for ringsift, after --device=DEVICE
  std::vector<std::string> command;  // the host program and its arguments
  Milliseconds firstDelay = 10'000;  // the wait after the first fault that may pass
  Milliseconds longestDelay = 300'000;
};

struct ArgumentsRead {
  enum class Action : std::uint8_t { Run, ShowHelp, ShowVersion, Refuse };
  Action action = Action::Run;
  LoopSettings settings;
  std::string refusal;  // what is wrong, without the program's name
};

ArgumentsRead readLoopArguments(std::span<const char* const> arguments);

// "10", "0.25": seconds with at most three decimals, up to a day.
std::optional<Milliseconds> readSeconds(std::string_view text);

// 10000 -> "10", 250 -> "0.25".
std::string shownSeconds(Milliseconds span);

// An argument as our lines show it: control characters and DEL as \xNN,
// so that no argument can start a line of its own in the journal.
std::string shown(std::string_view argument);

// The lines --help prints.
std::string_view loopUsage();

}  // namespace ringsift::loop
