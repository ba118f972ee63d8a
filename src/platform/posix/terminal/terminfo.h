// What the terminal in use can do, from terminfo, as the painter needs it.
#pragma once

#include <array>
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
  std::string underline;
  std::string alert;         // the bell
  std::string left;          // one column to the left
  int colours = 0;           // 0: none; 8 or more: the colour strings below are set
  bool autoMargins = false;  // writing the last column moves the cursor on
  bool eatsNewline = false;  // ... but not before the next character comes

  // The bytes that place the cursor at row, column (from 0).
  [[nodiscard]] std::string moveTo(int row, int column) const;
  std::string cursorAddress;  // terminfo's format, filled in by moveTo

  // The colours, formatted once: foreground 0..15 (8..15 where the terminal
  // has sixteen), background 0..7.
  std::array<std::string, 16> foregrounds;
  std::array<std::string, 8> backgrounds;
};

// The abilities of the terminal type `type`, or why it cannot show the
// status screen (unknown to terminfo, or it cannot place the cursor).
struct AbilitiesOrWhy {
  std::optional<TerminalAbilities> abilities;
  std::string why;
};
AbilitiesOrWhy loadTerminalAbilities(const char* type, int fd);

}  // namespace ringsift::platform::posix
