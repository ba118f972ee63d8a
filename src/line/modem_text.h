// What is said to the modem and what is looked for in its text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/settings.h"

namespace ringsift {

// The text, then the terminator (the L setting); nothing else.
void sendModemText(std::string_view text, char terminator);

// Looks for ring reports in the modem's text, read after read, with case.
//
// The reads of one phase are searched as one text: a report cut by a read
// boundary counts once, in the read where it ends.
//
// Caller-ID fields are left out. A line ends at a carriage return or a line
// feed; a caller-ID field is a line that starts with one of the tags DATE,
// TIME, NMBR, NAME, MESG, DDN_NMBR, ANID, CDID, NDID, USER or PASS, then blanks or none,
// then "=" ("NAME = JOHN DOE", "NMBR=5551234"). A keyword in a field is no
// ring, and no keyword is made of bytes on both sides of one. A keyword that
// touches a line that may still become a field (it holds a tag's beginning,
// or a tag and blanks) counts once the line shows it is none.
//
//   keyword "RING": reads "\r\nRI", "NG\r\n"        -> no, yes
//   keyword "RING": "\r\nNAME = SPRINGFIELD\r\n"    -> no
class RingSearch {
 public:
  explicit RingSearch(std::string_view keyword) : keyword_(keyword) {}

  // The start of a phase: nothing read before counts towards its rings.
  void restart() {
    recent_ = 0;
    pending_ = false;
  }
  // Whether a ring report ends in this read of the phase.
  bool holdsRing(std::string_view text) { return scan(text, true); }
  // Text thrown away unsearched: only where its lines stand is kept, so that
  // a field it cuts is still one.
  void skip(std::string_view text) { scan(text, false); }

 private:
  enum class Line : std::uint8_t { Undecided, Field, Other };

  bool scan(std::string_view text, bool search);
  // Where the byte leaves its line.
  void followLine(char c, bool lineEnd);

  std::string_view keyword_;
  // The line: undecided while its bytes (after a blank) are a tag's
  // beginning, or a whole tag and blanks.
  Line line_ = Line::Undecided;
  bool wholeTag_ = false;
  std::uint8_t tagSize_ = 1;
  char tag_[10] = {' '};
  // The phase's latest searched bytes, at most the keyword's length.
  std::uint8_t recent_ = 0;
  char recentBytes_[kModemTextCapacity] = {};
  bool pending_ = false;  // a keyword touches the undecided line
};

}  // namespace ringsift
