/*
 * Turns the raw text that came after a modem command into a ModemReply, and that reply into one
 * sentence for the user. readReply() splits the text into lines, sets the echo aside and stops at
 * the first result code. replyEnded() runs the same parse on whatever has come so far, to tell
 * whether a result code in words is there yet. meaningOf() then chooses the sentence by step, with
 * withoutResult() covering replies that lack a result code. Nothing is kept between calls: each
 * works from its arguments alone.
 */
#include "platform/posix/line/modem_check.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "platform/posix/text/log_text.h"

namespace ringsift::platform::posix {

namespace {

// What is shown of one line of the modem's text.
constexpr std::size_t kShown = 60;

// The final result codes of a command line, in words (V1).
constexpr std::array<std::string_view, 7> kResults{
    "OK", "ERROR", "NO CARRIER", "BUSY", "NO DIALTONE", "NO DIAL TONE", "NO ANSWER"};

// The words must match the whole line, so information text that merely contains "OK" does not end
// a reply. CONNECT is matched as a prefix because a speed may follow it, as in "CONNECT 9600".
bool isResult(std::string_view line) {
  for (const std::string_view word : kResults) {
    if (line == word) return true;
  }
  return line.starts_with("CONNECT");
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Case and trailing spaces are ignored: "at+vcid? " counts as the echo of "AT+VCID?".
bool sameCommand(std::string_view echoed, std::string_view sent) {
  while (!echoed.empty() && echoed.back() == ' ') echoed.remove_suffix(1);
  while (!sent.empty() && sent.back() == ' ') sent.remove_suffix(1);
  // Equal lengths also keep echoed[i] in range in the loop below.
  if (echoed.size() != sent.size()) return false;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    if (upper(echoed[i]) != upper(sent[i])) return false;
  }
  return true;
}

// The lines of the text, empty ones left out: at most `out.size()`.
std::size_t linesOf(std::string_view text, std::span<std::string_view> out) {
  std::size_t count = 0;
  while (!text.empty() && count < out.size()) {
    // Each CR or LF ends a line by itself, so "AT\r\r\nOK\r\n" gives empty pieces between "AT" and
    // "OK", which are skipped. Text after the last line end counts as a line too.
    const std::size_t end = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, end);
    if (!line.empty()) out[count++] = line;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return count;
}

Quoted shown(std::string_view line) {
  return {line, TextKind::Modem, kShown};
}

Message shownLines(const ModemReply& reply) {
  Message text;
  for (const std::string_view line : reply.information()) {
    if (!text.empty()) text.append(' ');
    shown(line).appendTo(text);
  }
  return text;
}

Message withoutResult(const ModemReply& reply) {
  // Tested before lineCount, which is 0 in this case as well.
  if (reply.empty) return "nothing came within 2 s";
  if (reply.lineCount == 0) {
    return "only the command came back: the line echoes, but no modem answers";
  }
  return {"text came, but no result code (", shownLines(reply),
          "): is the speed (B:) or the data format (D:, P:) the modem's?"};
}

// Searches backwards from the last information line, so "+VCID: 1" gives '1'. Without any digit it
// returns a NUL character, which callerIdMeaning() handles in its default case.
char lastDigit(const ModemReply& reply) {
  for (std::size_t i = reply.lineCount; i-- > 0;) {
    const std::string_view line = reply.lines[i];
    for (std::size_t j = line.size(); j-- > 0;) {
      if (line[j] >= '0' && line[j] <= '9') return line[j];
    }
  }
  return 0;
}

Message callerIdMeaning(const ModemReply& reply) {
  if (reply.result == "ERROR") {
    return "the modem does not know AT+VCID: caller ID unknown (some modems take AT#CID=1)";
  }
  // A digit is read as the setting only after OK; with any other result, or none, the state stays
  // unknown.
  if (!acceptedBy(reply)) {
    if (reply.result.empty()) return {withoutResult(reply), ": caller ID unknown"};
    return {"it answered ", reply.result, ": caller ID unknown"};
  }
  switch (lastDigit(reply)) {
    case '0':
      return "caller ID is off: AT+VCID=1 switches it on (put it in the init string: many "
             "modems forget it at a reset)";
    case '1':
      return "caller ID is on: the event log shows each caller";
    case '2':
      return "caller ID is on, unformatted: the event log reads the formatted form "
             "(AT+VCID=1)";
    default:
      return {"caller ID unknown: the modem answered ", shownLines(reply)};
  }
}

}  // namespace

ModemReply readReply(std::string_view command, std::string_view received, bool complete) {
  ModemReply reply;
  reply.empty = received.empty();
  // One more than is kept, for the echo.
  std::array<std::string_view, ModemReply::kLinesKept + 1> lines{};
  const std::size_t count = linesOf(received, lines);
  std::size_t first = 0;
  // Only the first line can be the echo; the same text further down is kept as information.
  if (count > 0 && sameCommand(lines[0], command)) {
    reply.echoed = true;
    first = 1;
  }
  for (std::size_t i = first; i < count; ++i) {
    if (isResult(lines[i])) {
      reply.result = lines[i];
      break;  // what follows belongs to no command of ours
    }
    // Without an echo all 33 slots of `lines` may hold information, one more than the reply keeps;
    // the surplus line is dropped.
    if (reply.lineCount < reply.lines.size()) reply.lines[reply.lineCount++] = lines[i];
  }
  // Numbers instead of words (V0): only as the last thing that came.
  if (reply.result.empty() && complete && reply.lineCount > 0) {
    const std::string_view last = reply.lines[reply.lineCount - 1];
    // The code is taken off the information lines: "1", "0" becomes lines {"1"} with result "OK",
    // so lastDigit() finds the setting 1 and not the code 0. Before `complete`, a lone "0" might
    // still be the answer itself, with its OK to follow.
    if (last == "0" || last == "4") {
      reply.result = last == "0" ? "OK" : "ERROR";
      --reply.lineCount;
    }
  }
  return reply;
}

// Passing false means a numeric code never ends the reply here; it is recognised only by a later
// readReply() with `complete` true.
bool replyEnded(std::string_view command, std::string_view received) {
  return !readReply(command, received, false).result.empty();
}

bool acceptedBy(const ModemReply& reply) {
  return reply.result == "OK";
}

Message meaningOf(CheckStep step, const ModemReply& reply) {
  switch (step) {
    case CheckStep::Attention:
      if (acceptedBy(reply)) return "the modem answers";
      if (reply.result == "ERROR") return "the modem answers, but refuses even AT";
      if (!reply.result.empty()) return {"the modem answers ", reply.result, " to AT"};
      if (reply.empty) {
        return "nothing came within 2 s: no modem, a modem switched off, or another speed (B:)";
      }
      return withoutResult(reply);
    case CheckStep::Identity:
      // Text counts as an identity only together with a result code; without one it may be noise
      // from a wrong speed, which withoutResult() explains.
      if (reply.lineCount > 0 && !reply.result.empty()) {
        return {"it calls itself ", shownLines(reply)};
      }
      if (reply.result == "ERROR" || acceptedBy(reply)) return "it gives no identity";
      if (reply.result.empty()) return withoutResult(reply);
      return {"it answered ", reply.result};
    case CheckStep::Init:
      if (acceptedBy(reply)) return "the modem accepted the init string";
      if (reply.result == "ERROR") {
        return "the modem refused the init string: give N: commands this modem knows";
      }
      if (!reply.result.empty()) return {"the init string got ", reply.result, ", not OK"};
      return {withoutResult(reply), ": the init string may not have been taken"};
    case CheckStep::CallerId:
      return callerIdMeaning(reply);
  }
  return {};
}

}  // namespace ringsift::platform::posix
