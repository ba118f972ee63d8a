#include <fcntl.h>
#include <unistd.h>

#include <span>
#include <string_view>

#include "base/exit_code.h"
#include "control/program.h"
#include "platform/posix/line/port_lock.h"
#include "platform/posix/line/serial.h"
#include "platform/posix/log/journal.h"
#include "platform/posix/process/arguments.h"
#include "platform/posix/process/front_end.h"
#include "platform/posix/process/modem_check_run.h"
#include "platform/posix/system/memory.h"
#include "platform/posix/system/signals.h"
#include "platform/posix/system/standard_descriptors.h"
#include "platform/posix/text/bounded_text.h"

namespace {

namespace posix = ringsift::platform::posix;

void print(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// What the arguments ask for: large (the words), so kept here rather than
// on the stack.
constinit posix::FrontEndChoice choice;

// The texts printed here are KiBs: made in frames of their own, not in
// main's, which lies under every call of the run.
[[gnu::noinline]] void printLine(int fd, std::string_view text) {
  print(fd, posix::lineOf(text));
}

[[gnu::noinline]] void printLinuxUsage() {
  print(STDOUT_FILENO, posix::linuxUsage());
}

// Why the --log file cannot be opened, printed; false when it can.
[[gnu::noinline]] bool refuseEventLog() {
  const posix::Message why = posix::openEventLog(choice.logPath);
  if (why.empty()) return false;
  print(STDERR_FILENO, posix::lineOf(why));
  return true;
}

}  // namespace

// The front end decides first, so that --version, a typo or a log file that
// cannot be opened never reach the port.
int main(int argc, char** argv) {
  posix::checkAddressSpace();
  posix::makeStandardDescriptorsValid();
  posix::ignoreWriteSignals();
  posix::readArguments(
      std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)),
      choice);
  switch (choice.action) {
    case posix::FrontEndChoice::Action::ShowVersion:
      printLine(STDOUT_FILENO, posix::versionLine());
      return ringsift::kExitSuccess;
    case posix::FrontEndChoice::Action::Refuse:
      printLine(STDERR_FILENO, choice.refusal);
      return ringsift::kExitRefused;
    case posix::FrontEndChoice::Action::ShowHelp:
      if (choice.linuxUsage) printLinuxUsage();
      break;
    case posix::FrontEndChoice::Action::Run:
      // A fault, not a refusal: a directory not mounted yet or a FIFO whose
      // reader has not started may be there at the next try.
      if (choice.watches && !choice.logPath.empty() && refuseEventLog()) {
        return ringsift::kExitFailure;
      }
      if (choice.watches) posix::startEventLog();
      posix::chooseDevice(choice.device);
      break;
    case posix::FrontEndChoice::Action::CheckModem:
      posix::chooseDevice(choice.device);
      break;
  }
  posix::setArguments(choice.words);
  posix::setWholeOptionWords(choice.wholeWords);
  posix::installSignalHandlers();
  posix::checkLockDirectoryAtStart();
  if (choice.action == posix::FrontEndChoice::Action::CheckModem) posix::runModemCheck();
  ringsift::runProgram();
}
