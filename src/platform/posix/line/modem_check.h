// What the modem's replies to the commands of `ringsift --check` mean: the
// text read after each command, split into lines, the echo and the result
// code taken apart, and one sentence for the user.
//
//   readReply("AT", "AT\r\r\nOK\r\n")            -> lines {}, result "OK"
//   readReply("AT+VCID?", "\r\n1\r\n\r\nOK\r\n")  -> lines {"1"}, result "OK"
//   meaningOf(CheckStep::CallerId, that)          -> "caller ID is on"
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ringsift::platform::posix {

enum class CheckStep { Attention, Identity, Init, CallerId };

struct ModemReply {
  std::vector<std::string> lines;  // the information text, without echo and result code
  std::string result;              // "OK", "ERROR", "NO CARRIER" ...; empty if none came
  bool echoed = false;             // the command came back first
  bool empty = true;               // nothing at all came
};

// The reply to `command` in the text received after it was sent. A result
// code in numbers (V0: "0", "4") counts only as the last line, once the
// time for the reply is over (complete false).
ModemReply readReply(std::string_view command, std::string_view received, bool complete);

// Whether the text holds a result code in words: the reply is over.
bool replyEnded(std::string_view command, std::string_view received);

bool acceptedBy(const ModemReply& reply);

// One sentence: what the reply says about the modem.
std::string meaningOf(CheckStep step, const ModemReply& reply);

}  // namespace ringsift::platform::posix
