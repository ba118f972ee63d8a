#include "line/modem_text.h"

#include <string_view>

#include "line/modem_port.h"

namespace ringsift {

void sendModemText(std::string_view text, char terminator) {
  ModemPort::write(text);
  ModemPort::write(std::string_view(&terminator, 1));
}

bool containsKeyword(std::string_view chunk, std::string_view keyword) {
  // An empty keyword would make every read a ring.
  if (chunk.empty() || keyword.empty()) return false;
  return chunk.find(keyword) != std::string_view::npos;
}

}  // namespace ringsift
