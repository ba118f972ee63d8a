// What the loop does after each run of ringsift, and how long it waits
// before watching again. The loop's own exit statuses are here too; the
// unit names the two that mean "it can never work" in
// RestartPreventExitStatus=.
#pragma once

#include <cstdint>
#include <string>

#include "arguments.h"
#include "watch_report.h"

namespace ringsift::loop {

inline constexpr int kLoopSuccess = 0;       // a key ended the watch; --help, --version
inline constexpr int kLoopRefused = 64;      // EX_USAGE: the loop's own arguments
inline constexpr int kLoopSystemFault = 71;  // EX_OSERR: no process, pipe or signal set
inline constexpr int kLoopCannotWork = 78;   // EX_CONFIG: ringsift says it never will

enum class Step : std::uint8_t {
  RunHost,     // a call for the machine: run the host program, then watch again
  EndByKey,    // end with kLoopSuccess
  EndByStop,   // ringsift was stopped from outside: the loop ends by the same signal
  GiveUp,      // it can never work: end with kLoopCannotWork
  WatchAgain,  // it may pass: wait, then watch again
};

struct Verdict {
  Step step = Step::WatchAgain;
  std::string why;  // one line for the log, without the program's name
  int signal = 0;   // for EndByStop
};

// How a process ended: its exit status, or the signal that killed it.
struct ProcessEnd {
  bool signalled = false;
  int code = 0;
};

Verdict judgeWatch(ProcessEnd end, const WatchReport& report);

// SIGTERM -> "SIGTERM"; others by number.
std::string signalName(int number);

// How a process ended, in words: "status 3", "SIGKILL".
std::string shownEnd(ProcessEnd end);

// The waits between watches after faults that may pass: the first, then
// each twice as long as the one before, never longer than the longest (or
// the first, if that is longer); from the first again after a watch ran.
class Backoff {
 public:
  Backoff(Milliseconds first, Milliseconds longest);
  Milliseconds next();
  void reset() { now_ = first_; }

 private:
  Milliseconds first_;
  Milliseconds longest_;
  Milliseconds now_;
};

}  // namespace ringsift::loop
