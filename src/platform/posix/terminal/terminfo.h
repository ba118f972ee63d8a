// What the terminal in use can do, from terminfo, as the painter needs it.
#pragma once

#include <optional>
#include <string>

namespace ringsift::platform::posix {

struct TerminalAbilities {
  std::string enterScreen;  // the alternate screen; empty where there is none
  std::string leaveScreen;
  std::string clear;
  std::string hideCursor;
  std::string showCursor;
  std::string plain;  // all attributes off
  std::string bold;
  std::string blink;
  std::string reverse;
  std::string alert;         // the bell
  std::string left;          // one column to the left
  int colours = 0;           // 0: none; 8 or more: setForeground/setBackground work
  bool autoMargins = false;  // writing the last column moves the cursor on
  bool eatsNewline = false;  // ... but not before the next character comes

  // The bytes that place the cursor at row, column (from 0).
  [[nodiscard]] std::string moveTo(int row, int column) const;
  [[nodiscard]] std::string foreground(int colour) const;
  [[nodiscard]] std::string background(int colour) const;

  std::string cursorAddress;  // terminfo's formats, filled in by the three above
  std::string setForeground;
  std::string setBackground;
};

// The abilities of the terminal type `type`, or why it cannot show the
// status screen (unknown to terminfo, or it cannot place the cursor).
struct AbilitiesOrWhy {
  std::optional<TerminalAbilities> abilities;
  std::string why;
};
AbilitiesOrWhy loadTerminalAbilities(const char* type, int fd);

}  // namespace ringsift::platform::posix
