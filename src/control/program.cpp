/*
 * Carries the run in one straight sequence: the tail becomes words, the words fill the settings,
 * and the settings drive the port, the modem text and the watch. An old DOS or a request ends the
 * run before the screen is cleared or the port opened. Each step reads state that an earlier one
 * left, so the order matters.
 */
#include "control/program.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "control/command_words.h"
#include "control/options.h"
#include "control/requests.h"
#include "control/status_screen.h"
#include "control/word_rules.h"
#include "exit/exit_status.h"
#include "line/hand_over.h"
#include "line/modem_port.h"
#include "line/modem_text.h"
#include "line/ring_watch.h"
#include "platform/console.h"
#include "platform/os.h"
#include "screen/console_colours.h"
#include "screen/message_text.h"
#include "screen/stored_texts.h"
#include "screen/title_screen.h"

namespace ringsift {

namespace {

constexpr std::uint8_t kOldestDos = 3;

void refuseOldDos() {
  if (platform::os::majorVersion() >= kOldestDos) return;
  platform::console::write(expandMessage(stored::dosTooOldNotice));
  platform::console::newLine();
  setExitCode(kExitFailure);
  endProgram();
}

// Both requests end the run. The words are split already; what the first
// asks for is requestOf()'s rule, read off them.
void serveRequest(const CommandTail& tail, const CommandWords& words) {
  // Run matches neither test below, so an ordinary start returns to the caller.
  Request request = Request::Run;
  if (startsWithHelpMark(tail.view())) {
    request = Request::Help;
  } else if (words.wordCount > 0) {
    request = requestOfWord(words.element[1].view());
  }
  if (request == Request::Help) showHelp();
  if (request == Request::Examine) examineProgramFile();
}

}  // namespace

void runProgram() {
  adoptConsoleColours();
  refuseOldDos();

  readCommandTail();
  splitCommandTail();
  serveRequest(commandTail(), commandWords());

  platform::console::clearScreen();
  showTitleScreen();
  // Defaults go in first: a refused word stores nothing, so its setting must already hold a value.
  setDefaults();
  applyOptions(commandWords());
  showSettings();

  const Settings& s = settings();
  ModemPort::open(s.port, s.speed, s.dataBits, s.parityIndex);
  sendModemText(s.initString, s.terminator);
  StatusScreenView view;
  HandOver(RingWatch(s, view), s);
}

}  // namespace ringsift
