/*
 * Ends a run once the watch has an outcome: the modem is answered first, then the outcome becomes
 * the exit status.
 */
#include "line/hand_over.h"

#include <cstdint>

#include "exit/exit_status.h"
#include "line/modem_port.h"
#include "line/modem_text.h"
#include "line/tick_clock.h"
#include "platform/console.h"
#include "platform/speaker.h"

namespace ringsift {

namespace {

inline constexpr std::uint16_t kToneHertz = 500;
inline constexpr std::uint16_t kToneTicks = 1;
inline constexpr std::uint32_t kToneGapMilliseconds = 200;

ExitCode exitCodeFor(WatchOutcome outcome) {
  return outcome == WatchOutcome::KeyPressed ? kExitKeyPressed : kExitRecognised;
}

}  // namespace

void HandOver(WatchOutcome outcome, const Settings& settings) {
  // Sent after a key too: the modem answers the next call by itself.
  sendModemText(settings.answerString, settings.terminator);
  // Must follow the send: a port fault during sendModemText still ends the run with kExitFailure,
  // while from here on a fault or a stop request ends it with the outcome's status.
  beginHandOver(exitCodeFor(outcome));
  platform::speaker::startTone(kToneHertz, kToneTicks);
  waitMilliseconds(kToneGapMilliseconds);
  platform::speaker::startTone(kToneHertz, kToneTicks);
  platform::console::clearScreen();
  platform::console::setCursor({1, 1});
  platform::console::setCursorVisible(true);
  ModemPort::close();
  setExitCode(exitCodeFor(outcome));
  endProgram();
}

}  // namespace ringsift
