// The journal on the simulated PC: each entry kept as text with its time, so
// that a test can compare the trace of a run with the one it expects.
#include "platform/journal.h"

#include <string>
#include <string_view>

#include "platform/sim/state.h"

namespace ringsift::platform::journal {

namespace {

// Core code a test calls without a machine (the options on their own) has
// nobody to keep its journal.
void note(std::string event) {
  sim::Machine::State* s = sim::runningOrNone();
  if (s != nullptr) s->journal.push_back({s->now, std::move(event)});
}

std::string_view nameOf(Phase phase) {
  switch (phase) {
    case Phase::Watch:
      return "Watch";
    case Phase::RingWindow:
      return "RingWindow";
    case Phase::HoldOff:
      return "HoldOff";
  }
  return "?";
}

}  // namespace

// "ignored WORD" for a word that set nothing, "overflow WORD" for one that
// ends the run; only the option reader's decision is kept, the Linux log
// words the reasons.
void optionRefused(const RefusedWord& refused) {
  const char* kind = refused.why == WordRefusal::Overflow ? "overflow " : "ignored ";
  note(kind + std::string(refused.word));
}

void commandTailTooLong(std::size_t bytes) {
  note("tail-too-long " + std::to_string(bytes));
}

void optionWordTooLong(std::string_view word) {
  note("word-too-long " + std::to_string(word.size()));
}

void watchStarted(const WatchSetup& /*setup*/) {
  note("start");
}

void textRead(std::string_view text, TextUse use, bool holdsKeyword) {
  const char* kind = use == TextUse::Discarded ? "discarded "
                     : holdsKeyword            ? "ring "
                                               : "searched ";
  note(kind + std::to_string(text.size()));
}

void phaseEntered(Phase phase) {
  note("enter " + std::string(nameOf(phase)));
}

void phaseLeft(Phase phase) {
  note("leave " + std::string(nameOf(phase)));
}

void watchEnded(Ending ending) {
  note(ending == Ending::CallRecognised ? "end CallRecognised" : "end KeyPressed");
}

void faultReported(std::uint8_t number, std::uint32_t location) {
  note("fault " + std::to_string(number) + " at " + std::to_string(location));
}

}  // namespace ringsift::platform::journal
