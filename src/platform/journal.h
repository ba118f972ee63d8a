// What the run saw and decided, for a backend that keeps a record of the
// calls (the Linux event log; the simulated PC's trace): the option words it
// ignored, and what the watch read and did. Telling the journal
// never changes what the watch does, and a backend that keeps no record
// ignores it.
#pragma once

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

// A command word that set no option (not an option, or a value the setting
// does not take), as typed.
void optionIgnored(std::string_view word);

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
