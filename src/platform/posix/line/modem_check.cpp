#include "platform/posix/line/modem_check.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/text/log_text.h"

namespace ringsift::platform::posix {

namespace {

// What is shown of one line of the modem's text.
constexpr std::size_t kShown = 60;

// The final result codes of a command line, in words (V1).
constexpr std::array<std::string_view, 7> kResults{
    "OK", "ERROR", "NO CARRIER", "BUSY", "NO DIALTONE", "NO DIAL TONE", "NO ANSWER"};

bool isResult(std::string_view line) {
  for (const std::string_view word : kResults) {
    if (line == word) return true;
  }
  return line.starts_with("CONNECT");
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool sameCommand(std::string_view echoed, std::string_view sent) {
  while (!echoed.empty() && echoed.back() == ' ') echoed.remove_suffix(1);
  while (!sent.empty() && sent.back() == ' ') sent.remove_suffix(1);
  if (echoed.size() != sent.size()) return false;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    if (upper(echoed[i]) != upper(sent[i])) return false;
  }
  return true;
}

std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (const char c : text) {
    if (c == '\r' || c == '\n') {
      if (!line.empty()) lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string shown(std::string_view line) {
  return quoted(line, TextKind::Modem, kShown);
}

std::string shownLines(const ModemReply& reply) {
  std::string text;
  for (const std::string& line : reply.lines) {
    if (!text.empty()) text += " ";
    text += shown(line);
  }
  return text;
}

std::string withoutResult(const ModemReply& reply) {
  if (reply.empty) return "nothing came within 2 s";
  if (reply.lines.empty()) {
    return "only the command came back: the line echoes, but no modem answers";
  }
  return "text came, but no result code (" + shownLines(reply) +
         "): is the speed (B:) or the data format (D:, P:) the modem's?";
}

char lastDigit(const ModemReply& reply) {
  for (auto line = reply.lines.rbegin(); line != reply.lines.rend(); ++line) {
    for (auto c = line->rbegin(); c != line->rend(); ++c) {
      if (*c >= '0' && *c <= '9') return *c;
    }
  }
  return 0;
}

std::string callerIdMeaning(const ModemReply& reply) {
  if (reply.result == "ERROR") {
    return "the modem does not know AT+VCID: caller ID unknown (some modems take AT#CID=1)";
  }
  if (!acceptedBy(reply)) {
    return (reply.result.empty() ? withoutResult(reply) : "it answered " + reply.result) +
           ": caller ID unknown";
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
      return "caller ID unknown: the modem answered " + shownLines(reply);
  }
}

}  // namespace

ModemReply readReply(std::string_view command, std::string_view received, bool complete) {
  ModemReply reply;
  reply.empty = received.empty();
  std::vector<std::string> lines = linesOf(received);
  std::size_t first = 0;
  if (!lines.empty() && sameCommand(lines.front(), command)) {
    reply.echoed = true;
    first = 1;
  }
  for (std::size_t i = first; i < lines.size(); ++i) {
    if (isResult(lines[i])) {
      reply.result = lines[i];
      break;  // what follows belongs to no command of ours
    }
    reply.lines.push_back(lines[i]);
  }
  // Numbers instead of words (V0): only as the last thing that came.
  if (reply.result.empty() && complete && !reply.lines.empty()) {
    const std::string& last = reply.lines.back();
    if (last == "0" || last == "4") {
      reply.result = last == "0" ? "OK" : "ERROR";
      reply.lines.pop_back();
    }
  }
  return reply;
}

bool replyEnded(std::string_view command, std::string_view received) {
  return !readReply(command, received, false).result.empty();
}

bool acceptedBy(const ModemReply& reply) {
  return reply.result == "OK";
}

std::string meaningOf(CheckStep step, const ModemReply& reply) {
  switch (step) {
    case CheckStep::Attention:
      if (acceptedBy(reply)) return "the modem answers";
      if (reply.result == "ERROR") return "the modem answers, but refuses even AT";
      if (!reply.result.empty()) return "the modem answers " + reply.result + " to AT";
      if (reply.empty) {
        return "nothing came within 2 s: no modem, a modem switched off, or another speed (B:)";
      }
      return withoutResult(reply);
    case CheckStep::Identity:
      if (!reply.lines.empty() && !reply.result.empty())
        return "it calls itself " + shownLines(reply);
      if (reply.result == "ERROR" || acceptedBy(reply)) return "it gives no identity";
      return reply.result.empty() ? withoutResult(reply) : "it answered " + reply.result;
    case CheckStep::Init:
      if (acceptedBy(reply)) return "the modem accepted the init string";
      if (reply.result == "ERROR") {
        return "the modem refused the init string: give N: commands this modem knows";
      }
      if (!reply.result.empty()) return "the init string got " + reply.result + ", not OK";
      return withoutResult(reply) + ": the init string may not have been taken";
    case CheckStep::CallerId:
      return callerIdMeaning(reply);
  }
  return {};
}

}  // namespace ringsift::platform::posix
