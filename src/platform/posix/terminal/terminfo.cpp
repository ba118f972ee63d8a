// Kept apart: <term.h> defines macros (lines, columns, bell) that clash with
// ordinary names elsewhere.
#include "platform/posix/terminal/terminfo.h"

#include <curses.h>
#include <sys/stat.h>
#include <term.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace ringsift::platform::posix {

namespace {

// The string capability, without padding ("$<5>"): delays are the
// terminal's business, and a program that sleeps for them would wait.
std::string capability(const char* name) {
  const char* value = tigetstr(const_cast<char*>(name));
  // (char*)-1 is how tigetstr says the name is no string capability.
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  std::string out;
  for (const char* p = value; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

std::string withParameters(const std::string& format, int first, int second = 0) {
  if (format.empty()) return {};
  const char* out = tiparm(format.c_str(), first, second);
  return out != nullptr ? std::string(out) : std::string();
}

// Whether a compiled entry for the type exists where terminfo looks: tells
// "unknown" from "known but too simple" (dumb), which setupterm() reports
// alike.
bool entryExists(const char* type) {
  std::string dirs;
  if (const char* own = std::getenv("TERMINFO")) dirs += std::string(own) + ":";
  if (const char* home = std::getenv("HOME")) dirs += std::string(home) + "/.terminfo:";
  if (const char* more = std::getenv("TERMINFO_DIRS")) dirs += std::string(more) + ":";
  dirs += "/etc/terminfo:/lib/terminfo:/usr/share/terminfo:/usr/lib/terminfo";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? end : end - start);
    start = end == std::string::npos ? dirs.size() + 1 : end + 1;
    if (dir.empty()) continue;
    struct stat info {};
    const std::string letter(1, type[0]);
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(type[0]));
    for (const std::string_view sub : {std::string_view(letter), std::string_view(hex)}) {
      std::string path = dir;
      path += '/';
      path += sub;
      path += '/';
      path += type;
      if (::stat(path.c_str(), &info) == 0) return true;
    }
  }
  return false;
}

}  // namespace

std::string TerminalAbilities::moveTo(int row, int column) const {
  return withParameters(cursorAddress, row, column);
}

AbilitiesOrWhy loadTerminalAbilities(const char* type, int fd) {
  const std::string quoted = std::string("the terminal type \"") + type + "\"";
  int error = 0;
  if (setupterm(const_cast<char*>(type), fd, &error) != OK) {
    if (error == 0 && entryExists(type)) return {std::nullopt, quoted + " cannot place the cursor"};
    return {std::nullopt, quoted + " is not known to terminfo"};
  }
  TerminalAbilities a;
  a.cursorAddress = capability("cup");
  if (a.cursorAddress.empty() || tigetflag(const_cast<char*>("hc")) > 0) {
    return {std::nullopt, quoted + " cannot place the cursor"};
  }
  a.enterScreen = capability("smcup");
  a.leaveScreen = capability("rmcup");
  a.clear = capability("clear");
  a.hideCursor = capability("civis");
  a.showCursor = capability("cnorm");
  a.plain = capability("sgr0");
  a.bold = capability("bold");
  a.blink = capability("blink");
  a.reverse = capability("rev");
  a.underline = capability("smul");
  a.alert = capability("bel");
  a.left = capability("cub1");
  const std::string setForeground = capability("setaf");
  const std::string setBackground = capability("setab");
  const int colours = tigetnum(const_cast<char*>("colors"));
  a.colours = colours >= 8 && !setForeground.empty() && !setBackground.empty() ? colours : 0;
  for (int c = 0; a.colours > 0 && c < static_cast<int>(a.foregrounds.size()); ++c) {
    if (c < a.colours) a.foregrounds[static_cast<std::size_t>(c)] = withParameters(setForeground, c);
    if (c < 8) a.backgrounds[static_cast<std::size_t>(c)] = withParameters(setBackground, c);
  }
  a.autoMargins = tigetflag(const_cast<char*>("am")) > 0;
  a.eatsNewline = tigetflag(const_cast<char*>("xenl")) > 0;
  return {std::move(a), {}};
}

}  // namespace ringsift::platform::posix
