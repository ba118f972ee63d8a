// What the terminal in use can do, from its terminfo entry, as the painter
// needs it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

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

  // The colour strings, foreground 0..15 (8..15 where the terminal has
  // sixteen) and background 0..7, each formatted when first asked for.
  [[nodiscard]] const std::string& foreground(int colour) const;
  [[nodiscard]] const std::string& background(int colour) const;
  std::string setForeground;  // terminfo's formats, filled in by the two above
  std::string setBackground;

 private:
  mutable std::array<std::optional<std::string>, 16> foregrounds_;
  mutable std::array<std::optional<std::string>, 8> backgrounds_;
};

// The abilities of the terminal type `type`, or why it cannot show the
// status screen (unknown to terminfo, or it cannot place the cursor).
struct AbilitiesOrWhy {
  std::optional<TerminalAbilities> abilities;
  std::string why;
};
AbilitiesOrWhy loadTerminalAbilities(const char* type);
// The same from the bytes of a compiled terminfo entry.
AbilitiesOrWhy abilitiesFromEntry(std::string_view type, std::string_view entry);

}  // namespace ringsift::platform::posix
