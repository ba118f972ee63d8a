/*
 * Turns the way one run of ringsift ended, and what its log reported, into the loop's next step
 * with a reason for the log. A death by signal is judged first, then a shell's form of one, then
 * the plain exit status; status 0 and status 2 also need the report to decide. Backoff alone keeps
 * state between calls: the wait to use next.
 */
#include "verdict.h"

#include <signal.h>

#include <algorithm>
#include <string_view>

namespace ringsift::loop {

namespace {

bool isStoppingSignal(int number) {
  return number == SIGHUP || number == SIGINT || number == SIGQUIT || number == SIGTERM;
}

// ringsift's fault numbers, as its man page names them. The option faults
// come from the words themselves: the same words give them again.
struct FaultKind {
  std::string_view meaning;
  int number;
  bool permanent;
};

constexpr FaultKind kFaults[] = {
    {"an argument the operation cannot take", 5, true},
    {"a number too large", 6, true},
    {"a text too long", 15, true},
    {"the line failed", 57, false},
    {"no such serial device", 68, false},
    {"the port is locked or may not be opened", 70, false},
    {"no terminal for the screen", 71, false},
    {"stopped from outside", 72, false},
};

Verdict judgeFault(const WatchReport& report) {
  // Without a number nothing shows the fault to be permanent, so it counts as one that may pass.
  if (!report.fault) return {Step::WatchAgain, "ringsift ended with status 2 (a fault)"};
  const int number = *report.fault;
  const std::string named = "fault " + std::to_string(number);
  for (const FaultKind& kind : kFaults) {
    if (kind.number != number) continue;
    const std::string why = named + " (" + std::string(kind.meaning) + ")";
    if (kind.permanent) return {Step::GiveUp, why + " comes from the words: it can never pass"};
    return {Step::WatchAgain, why};
  }
  // A number missing from the table is retried too, as giving up would end the whole loop.
  return {Step::WatchAgain, named};
}

}  // namespace

std::string signalName(int number) {
  switch (number) {
    case SIGHUP:
      return "SIGHUP";
    case SIGINT:
      return "SIGINT";
    case SIGQUIT:
      return "SIGQUIT";
    case SIGTERM:
      return "SIGTERM";
    case SIGKILL:
      return "SIGKILL";
    case SIGSEGV:
      return "SIGSEGV";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "signal " + std::to_string(number);
  }
}

std::string shownEnd(ProcessEnd end) {
  return end.signalled ? signalName(end.code) : "status " + std::to_string(end.code);
}

Verdict judgeWatch(ProcessEnd end, const WatchReport& report) {
  if (end.signalled) {
    if (isStoppingSignal(end.code)) {
      // The number travels in the verdict because the loop then raises that same signal on itself.
      return {Step::EndByStop, "ringsift was stopped by " + signalName(end.code), end.code};
    }
    return {Step::WatchAgain, "ringsift was ended by " + signalName(end.code)};
  }
  // A shell between us and ringsift reports its stop as 128 + the signal.
  if (end.code > 128 && isStoppingSignal(end.code - 128)) {
    // With SIGTERM as 15, status 143 gives 143 - 128 = 15 and stops the loop; 137 gives SIGKILL,
    // no stopping signal, and falls through to a new watch.
    return {Step::EndByStop,
            "ringsift ended with status " + std::to_string(end.code) + " (stopped by " +
                signalName(end.code - 128) + ")",
            end.code - 128};
  }
  switch (end.code) {
    case 0:
      // Status 0 alone does not start the host program; the log must have named the call as well.
      if (report.callRecognised) {
        return {Step::RunHost, "a call for the machine: running the host program"};
      }
      return {Step::WatchAgain, "ringsift ended with status 0 but recognised no call"};
    case 1:
      return {Step::EndByKey, "a key ended the watch"};
    case 2:
      return judgeFault(report);
    case 64:
      return {Step::GiveUp, "ringsift refused its words (status 64): they can never work"};
    case 126:
    case 127:
      return {Step::GiveUp, "ringsift could not be run (status " + std::to_string(end.code) + ")"};
    default:
      return {Step::WatchAgain, "ringsift ended with status " + std::to_string(end.code)};
  }
}

// Raising the limit to the first wait keeps std::min in next() from shortening it.
Backoff::Backoff(Milliseconds first, Milliseconds longest)
    : first_(first), longest_(std::max(first, longest)), now_(first) {}

Milliseconds Backoff::next() {
  const Milliseconds wait = now_;
  // From 1000 with a limit of 5000 the waits are 1000, 2000, 4000, 5000, 5000; a first wait of 0
  // stays 0.
  now_ = std::min(longest_, now_ * 2);
  return wait;
}

}  // namespace ringsift::loop
