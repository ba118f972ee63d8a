#include "control/program.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "control/command_words.h"
#include "control/requests.h"
#include "control/settings.h"
#include "control/status_screen.h"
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

bool isWord(const CommandWord& word, std::string_view upper) {
  if (word.size() != upper.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (upperCaseCode(word.code(i)) != static_cast<std::uint8_t>(upper[i])) return false;
  }
  return true;
}

// Only the first word can be a request; both requests end the run. "/?",
// the DOS habit for help, is one too when the tail starts with it, though it
// holds no word ("/" separates words and "?" belongs to none).
void serveRequest(const CommandTail& tail, const CommandWords& words) {
  if (tail.view().substr(0, 2) == "/?") showHelp();
  if (words.wordCount == 0) return;
  const CommandWord& first = words.element[1];
  if (isWord(first, "H") || isWord(first, "HELP")) showHelp();
  if (isWord(first, "E") || isWord(first, "EXAMINE")) examineProgramFile();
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
