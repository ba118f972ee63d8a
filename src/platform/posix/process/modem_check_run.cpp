#include "platform/posix/process/modem_check_run.h"

#include <cstdint>
#include <string_view>

#include "control/command_words.h"
#include "control/options.h"
#include "exit/exit_status.h"
#include "line/modem_port.h"
#include "line/modem_text.h"
#include "platform/clock.h"
#include "platform/posix/line/modem_check.h"
#include "platform/posix/line/serial.h"
#include "platform/posix/system/channel.h"
#include "platform/posix/system/clock.h"
#include "platform/posix/system/standard_streams.h"
#include "platform/posix/text/log_text.h"

namespace ringsift::platform::posix {

namespace {

// As long as the watch waits for the reply to its init string.
constexpr std::int64_t kReplyMicroseconds = 2'000'000;
// Some modems take a moment after a result code before the next command.
constexpr std::uint32_t kPauseMicroseconds = 100'000;

void say(std::string_view line) {
  writeWaiting(outputChannel(), lineOf(line), kNoDeadline);
}

ModemChunk chunk;  // each read fills it in place

void throwAwayWaiting() {
  if (const std::size_t count = ModemPort::waitingCount(); count > 0) ModemPort::read(count, chunk);
}

// What came until a result code in words, or until the time is over. Waits
// in the one loop, so that a stopping signal ends the check as it ends a watch.
// The text after a command, of which a reply is read: more than a modem
// sends for one.
using Received = BoundedText<4096>;

Received collectReply(std::string_view command) {
  Received received;
  const std::int64_t deadline = monotonicMicroseconds() + kReplyMicroseconds;
  for (;;) {
    if (const std::size_t count = ModemPort::waitingCount(); count > 0) {
      ModemPort::read(count, chunk);
      received.append(chunk.view());
    }
    if (replyEnded(command, received) || monotonicMicroseconds() >= deadline) return received;
    // On input, at the latest one tick on.
    platform::clock::idle((platform::clock::ticksOfDay() + 1) % platform::clock::kTicksPerDay,
                          platform::clock::Line::Read);
  }
}

Message shownReply(const ModemReply& reply) {
  Message text;
  for (const std::string_view line : reply.information()) {
    text += Quoted{line, TextKind::Modem, 60};
    text += ' ';
  }
  if (!reply.result.empty()) return {text, reply.result};
  if (reply.empty) return "nothing";
  return {text, reply.lineCount == 0 ? "its own echo only" : "no result code"};
}

bool ask(CheckStep step, std::string_view command, char terminator) {
  throwAwayWaiting();
  sendModemText(command, terminator);
  const Received received = collectReply(command);
  const ModemReply reply = readReply(command, received, true);
  say(Message(Escaped{command, TextKind::Cp437}, ": ", shownReply(reply)));
  say(Message("  ", meaningOf(step, reply)));
  platform::clock::waitMicroseconds(kPauseMicroseconds);
  return acceptedBy(reply);
}

Message lineSettingsText(const Settings& s) {
  constexpr std::string_view kParity = "NOE";
  return {"COM",
          s.port,
          ", ",
          s.speed,
          " bit/s, ",
          s.dataBits,
          kParity[static_cast<std::size_t>(s.parityIndex) % 3],
          "1"};
}

}  // namespace

void runModemCheck() {
  readCommandTail();
  splitCommandTail();
  setDefaults();
  applyOptions(commandWords());
  const Settings& s = settings();
  ModemPort::open(s.port, s.speed, s.dataBits, s.parityIndex);
  say(Message("ringsift --check: ", Escaped{portDevicePath(), TextKind::Utf8}, " as ",
              lineSettingsText(s)));

  ask(CheckStep::Attention, "AT", s.terminator);
  ask(CheckStep::Identity, "ATI", s.terminator);
  const bool initAccepted = ask(CheckStep::Init, s.initString.view(), s.terminator);
  ask(CheckStep::CallerId, "AT+VCID?", s.terminator);
  say("&D2: set AT&D2 (hang up when DTR drops) and store it with AT&W while S0=0, never while "
      "S0=1: after ringsift the modem then answers only while a program holds the port");
  ModemPort::close();
  say(initAccepted ? "ringsift: the modem accepted the init string"
                   : "ringsift: the modem did not accept the init string");
  setExitCode(initAccepted ? kExitRecognised : kExitFailure);
  endProgram();
}

}  // namespace ringsift::platform::posix
