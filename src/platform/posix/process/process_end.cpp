// The one place the Linux process ends: the port lock removed, the last
// picture and the report line shown, the terminal given back as it was, the
// explanation printed; then the process ends with the run's status, or, when
// a stopping signal ended the run before the hand-over, by that signal
// itself, so that a shell sees 130 or 143 and a loop stops on Ctrl-C. Once
// the answer string has gone out, the run ends with its outcome's status
// (stopRun() sees to that), whatever signal comes.
#include "platform/posix/process/process_end.h"

#include <unistd.h>

#include <cstdint>
#include <string_view>

#include "platform/keyboard.h"
#include "platform/posix/line/serial.h"
#include "platform/posix/log/journal.h"
#include "platform/posix/process/run_report.h"
#include "platform/posix/system/channel.h"
#include "platform/posix/system/clock.h"
#include "platform/posix/system/ending.h"
#include "platform/posix/system/signals.h"
#include "platform/posix/system/standard_streams.h"
#include "platform/posix/terminal/line_printer.h"
#include "platform/posix/terminal/painter.h"
#include "platform/posix/terminal/terminal.h"
#include "platform/posix/text/bounded_text.h"
#include "platform/posix/text/cp437.h"

namespace ringsift::platform::posix {

namespace {

// The unfinished line of the line printer is the report line of a fault
// raised before the screen started; without a terminal on standard output
// it goes where the user looks, to standard error.
void finishLines(bool failed, std::int64_t deadline) {
  const auto last = linePrinter().takeUnfinished();
  if (last.empty()) return;
  const bool toErrors = failed && !screenShown();
  writeWaiting(toErrors ? errorChannel() : outputChannel(), last, deadline);
}

Message explanationOfSignal(ExitCode code, int number) {
  const SignalName name = signalName(number);
  if (code == kExitFailure) return {"ringsift: stopped by ", name};
  return {"ringsift: ", name,
          " came after the answer string had gone out; the run ended as the watch had decided"};
}

// The fault report the run ends with: the cursor's row on the screen, the
// unfinished line before it.
Message reportText() {
  if (screenActive()) return Message(std::string_view(reportLine()));
  Message text;
  for (const char c : linePrinter().line()) appendUtf8(text, static_cast<std::uint8_t>(c));
  return text;
}

}  // namespace

void endProcess(ExitCode code) {
  beginEnding();
  releasePortLock();
  const std::int64_t deadline = monotonicMicroseconds() + kEndingPatienceMicroseconds;
  // A fault after the answer string ends with the outcome's status, but
  // with its report all the same.
  const bool failed = code == kExitFailure || faultReported();
  const Message report = failed ? reportText() : Message();
  if (screenActive()) {
    endScreen(failed);
  } else {
    finishLines(failed, deadline);
  }
  // Keys typed while the watch read none (the ring window, the hold-off)
  // are not left for the shell, as DOS empties its keyboard buffer.
  keyboard::discardTypeAhead();
  giveBackTerminal();
  // The signal the run acted on; else one that came while it was ending.
  const int stop = noticedSignal() != 0 ? noticedSignal() : stopSignalNumber();
  if (stop != 0 && (code != kExitFailure || explanationAtEnd().empty())) {
    explainAtEnd(explanationOfSignal(code, stop));
  }
  const std::string_view explanation = explanationAtEnd();
  const bool endsBySignal = stop != 0 && code == kExitFailure;
  logRunEnd(code, report, explanation, endsBySignal ? signalName(stop) : SignalName());
  reportAfterTheScreen(deadline);
  tellKeptLines(deadline);
  const auto ending = endOfRunLine(code, report, explanation);
  if (!ending.empty()) writeWaiting(errorChannel(), lineOf(ending), deadline);
  if (!explanation.empty()) writeWaiting(errorChannel(), lineOf(explanation), deadline);
  if (endsBySignal) endBySignal(stop);
  ::_exit(code);
}

}  // namespace ringsift::platform::posix
