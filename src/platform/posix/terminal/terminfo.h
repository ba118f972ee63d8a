// What the terminal in use can do, from its terminfo entry, as the painter
// needs it.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "platform/posix/terminal/terminfo_format.h"
#include "platform/posix/text/bounded_text.h"

namespace ringsift::platform::posix {

// A string of the entry; one longer than this is taken as absent.
using Capability = BoundedText<512>;

struct TerminalAbilities {
  Capability enterScreen;  // the alternate screen; empty where there is none
  Capability leaveScreen;
  Capability clear;
  Capability hideCursor;
  Capability showCursor;
  Capability plain;  // all attributes off
  Capability bold;
  Capability blink;
  Capability reverse;
  Capability underline;
  Capability alert;          // the bell
  Capability left;           // one column to the left
  int colours = 0;           // 0: none; 8 or more: the colour strings below are set
  bool autoMargins = false;  // writing the last column moves the cursor on
  bool eatsNewline = false;  // ... but not before the next character comes

  // The bytes that place the cursor at row, column (from 0).
  [[nodiscard]] TerminfoText moveTo(int row, int column) const;
  Capability cursorAddress;  // terminfo's format, filled in by moveTo

  // The colour strings, foreground 0..15 (8..15 where the terminal has
  // sixteen) and background 0..7, each formatted when first asked for.
  [[nodiscard]] std::string_view foreground(int colour) const;
  [[nodiscard]] std::string_view background(int colour) const;
  Capability setForeground;  // terminfo's formats, filled in by the two above
  Capability setBackground;

 private:
  mutable std::array<std::optional<TerminfoText>, 16> foregrounds_{};
  mutable std::array<std::optional<TerminfoText>, 8> backgrounds_{};
};

// The abilities of the terminal type `type`, or why it cannot show the
// status screen (unknown to terminfo, or it cannot place the cursor).
// Fills `into`, a default-constructed one, in place (the abilities are
// large: no copy of them is made) and returns nothing; or returns why not,
// `into` then half filled.
Message loadTerminalAbilities(const char* type, TerminalAbilities& into);
// The same from the bytes of a compiled terminfo entry.
Message abilitiesFromEntry(std::string_view type, std::string_view entry, TerminalAbilities& into);

}  // namespace ringsift::platform::posix
