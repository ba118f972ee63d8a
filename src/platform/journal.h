// What the run saw and decided, for a backend that keeps a record of the
// calls (the Linux event log; the simulated PC's trace): the option words it
// refused and why, and what the watch read and did. Telling the journal
// never changes what the watch does, and a backend that keeps no record
// ignores it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ringsift::platform::journal {

enum class Phase : std::uint8_t { Watch, RingWindow, HoldOff };
enum class Ending : std::uint8_t { CallRecognised, KeyPressed };

// A read of modem text is either thrown away unsearched (on entering Watch)
// or searched for the ring keyword.
enum class TextUse : std::uint8_t { Discarded, Searched };

struct WatchSetup {
  std::string_view ringKeyword;
  std::string_view initString;
  std::string_view answerString;
  std::uint16_t ringWindowSeconds;
  std::uint16_t holdOffSeconds;
};

// Why a command word set no option, or ended the run.
enum class WordRefusal : std::uint8_t {
  NoOptionLetter,  // its first character is no option letter
  NoValue,         // no colon, or nothing after the first one
  NotAccepted,     // a value the setting does not take: the word is ignored
  Overflow,        // the value reads as a number beyond 16 bits: fault 6 follows
};

struct RefusedWord {
  std::string_view word;   // as typed
  std::string_view value;  // as typed: what follows the first colon, or empty
  char letter;             // the word's first character, upper-cased
  std::int16_t number;     // the value read as a number (NotAccepted)
  WordRefusal why;
};

// A command word that set no option, or whose value ends the run; told
// before that fault is raised.
void optionRefused(const RefusedWord& refused);

// The command tail is longer than the 127 bytes it may hold, or a word
// given whole (os::applyWholeOptionWords) longer than a word may be; fault
// 15 follows. Only a host that builds them itself (Linux) can pass them.
void commandTailTooLong(std::size_t bytes);
void optionWordTooLong(std::string_view word);

// The modem has been sent its initialisation string; the watch begins.
void watchStarted(const WatchSetup& setup);

// One read of modem text, and whether it held the ring keyword (always
// false for a discarded read: it is not searched).
void textRead(std::string_view text, TextUse use, bool holdsKeyword);

void phaseEntered(Phase phase);
void phaseLeft(Phase phase);

// The outcome is known; the hand-over follows.
void watchEnded(Ending ending);

// A fault ends the run; its report line follows on the console.
void faultReported(std::uint8_t number, std::uint32_t location);

}  // namespace ringsift::platform::journal
