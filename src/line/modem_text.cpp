#include "line/modem_text.h"

#include <cstring>
#include <string_view>

#include "line/modem_port.h"

namespace ringsift {

namespace {

// Each tag between blanks, so that " NAM" is found as a tag's beginning and
// " NAME " as a whole tag.
constexpr std::string_view kFieldTags = " DATE TIME NMBR NAME MESG DDN_NMBR ANID CDID NDID USER PASS ";

}  // namespace

void sendModemText(std::string_view text, char terminator) {
  ModemPort::write(text);
  ModemPort::write(std::string_view(&terminator, 1));
}

void RingSearch::followLine(char c, bool lineEnd) {
  if (lineEnd) {
    line_ = Line::Undecided;
    wholeTag_ = false;
    tagSize_ = 1;
    return;
  }
  if (line_ != Line::Undecided) return;
  if (wholeTag_) {
    if (c != ' ') line_ = c == '=' ? Line::Field : Line::Other;
    return;
  }
  line_ = Line::Other;
  if (tagSize_ == sizeof tag_) return;
  tag_[tagSize_++] = c;
  for (std::uint8_t at = 0; at + tagSize_ < kFieldTags.size(); ++at) {
    if (std::memcmp(kFieldTags.data() + at, tag_, tagSize_) == 0) {
      line_ = Line::Undecided;
      wholeTag_ = kFieldTags[at + tagSize_] == ' ';
      return;
    }
  }
}

bool RingSearch::scan(std::string_view text, bool search) {
  const std::size_t size = keyword_.size();
  bool found = false;
  for (const char c : text) {
    const bool lineEnd = c == '\r' || c == '\n';
    followLine(c, lineEnd);
    // An empty keyword would make every read a ring.
    if (!search || size == 0) continue;
    if (line_ == Line::Field) {
      restart();
      continue;
    }
    // A line that ends, or goes on as no tag does, is no field.
    if (line_ != Line::Undecided || lineEnd) {
      found = found || pending_;
      pending_ = false;
    }
    if (recent_ == size) {
      std::memmove(recentBytes_, recentBytes_ + 1, size - 1);
      --recent_;
    }
    recentBytes_[recent_++] = c;
    if (recent_ < size || std::memcmp(recentBytes_, keyword_.data(), size) != 0) continue;
    if (line_ == Line::Undecided && !lineEnd) {
      pending_ = true;
    } else {
      found = true;
    }
  }
  return found;
}

}  // namespace ringsift
