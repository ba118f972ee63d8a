// What the modem's replies to the commands of `ringsift --check` mean: the
// text read after each command, split into lines, the echo and the result
// code taken apart, and one sentence for the user.
//
//   readReply("AT", "AT\r\r\nOK\r\n")            -> lines {}, result "OK"
//   readReply("AT+VCID?", "\r\n1\r\n\r\nOK\r\n")  -> lines {"1"}, result "OK"
//   meaningOf(CheckStep::CallerId, that)          -> "caller ID is on"
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "platform/posix/text/bounded_text.h"

namespace ringsift::platform::posix {

enum class CheckStep { Attention, Identity, Init, CallerId };

// The lines and the result are views of the text read: a reply lives no
// longer than the text it was read from.
struct ModemReply {
  static constexpr std::size_t kLinesKept = 32;  // more than any modem's ATI gives

  // The information text, without echo and result code: its first
  // kLinesKept lines.
  std::array<std::string_view, kLinesKept> lines{};
  std::size_t lineCount = 0;
  std::string_view result;  // "OK", "ERROR", "NO CARRIER" ...; empty if none came
  bool echoed = false;      // the command came back first
  bool empty = true;        // nothing at all came

  [[nodiscard]] std::span<const std::string_view> information() const {
    return {lines.data(), lineCount};
  }
};

// The reply to `command` in the text received after it was sent. A result
// code in numbers (V0: "0", "4") counts only as the last line, once the
// time for the reply is over (complete false).
ModemReply readReply(std::string_view command, std::string_view received, bool complete);

// Whether the text holds a result code in words: the reply is over.
bool replyEnded(std::string_view command, std::string_view received);

bool acceptedBy(const ModemReply& reply);

// One sentence: what the reply says about the modem.
Message meaningOf(CheckStep step, const ModemReply& reply);

}  // namespace ringsift::platform::posix
