#include "line/modem_text.h"

#include <string_view>

#include "control/settings.h"
#include "line/modem_port.h"

namespace ringsift {

void sendModemText(std::string_view text) {
  ModemPort::write(text);
  const char terminator = settings().terminator;
  ModemPort::write(std::string_view(&terminator, 1));
}

bool containsKeyword(std::string_view chunk) {
  const std::string_view keyword = settings().ringKeyword.view();
  // An empty keyword would make every read a ring.
  if (chunk.empty() || keyword.empty()) return false;
  return chunk.find(keyword) != std::string_view::npos;
}

}  // namespace ringsift
