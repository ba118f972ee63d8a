// The terminal's abilities read from compiled terminfo entries without
// ncurses' setupterm(): the same strings, numbers and flags as ncurses
// reads, for every entry installed on this machine and for entries made
// with tic in the forms the system's may lack (32-bit numbers, cancelled
// and padded strings).
#include "platform/posix/terminal/terminfo.h"

#include <curses.h>
#include <gtest/gtest.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bounded_text_print.h"
#include "platform/posix/terminal/terminfo_format.h"

namespace ringsift::platform::posix {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, not an error; the broken-entry test relies
// on this to tell which folder holds its entry.
std::string fileContents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// tigetstr() answers null for a string the entry lacks or cancels and (char*)-1 for a name that is
// no string capability; both become the empty string, so that they compare equal to an ability
// left empty. Padding is cut out wherever it stands: "\E[m$<2>" becomes "\E[m".
std::string withoutPadding(const char* value) {
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  std::string out;
  for (const char* p = value; *p != '\0'; ++p) {
    // Without a closing '>' this is no padding, and the '$' is kept as ordinary text.
    if (p[0] == '$' && p[1] == '<' && std::strchr(p, '>') != nullptr) {
      // Leaves p on the '>' itself; the loop's own ++p then steps past it.
      p = std::strchr(p, '>');
      continue;
    }
    out += *p;
  }
  return out;
}

// Asks the terminal ncurses has loaded at the moment, so setupterm() must have succeeded first;
// the same holds for ncursesFlag().
std::string ncursesString(const char* name) {
  return withoutPadding(tigetstr(const_cast<char*>(name)));
}

// tigetflag() gives 0 for a flag that is absent and -1 for a name that is no flag, hence the test
// for more than zero.
bool ncursesFlag(const char* name) {
  return tigetflag(const_cast<char*>(name)) > 0;
}

// The result is copied at once because tiparm() hands out a buffer of its own that the next call
// overwrites. A null result, its sign of failure, counts as empty text.
std::string ncursesFormatted(const std::string& format, int first, int second = 0) {
  const char* out = tiparm(format.c_str(), first, second);
  return out == nullptr ? std::string() : std::string(out);
}

// The abilities of an entry, or why there are none.
struct AbilitiesOrWhy {
  // Holds a value exactly when `why` is empty; fromEntry() and load() both keep to that.
  std::optional<TerminalAbilities> abilities;
  Message why;
};

// The optional starts filled so that the reader has an object to write into; on any message it is
// emptied again, so no caller sees a half-read entry.
AbilitiesOrWhy fromEntry(std::string_view type, std::string_view entry) {
  AbilitiesOrWhy read{TerminalAbilities{}, {}};
  read.why = abilitiesFromEntry(type, entry, *read.abilities);
  if (!read.why.empty()) read.abilities.reset();
  return read;
}

// As fromEntry(), but the entry is looked up by its type name instead of being handed over as
// bytes.
AbilitiesOrWhy load(const char* type) {
  AbilitiesOrWhy read{TerminalAbilities{}, {}};
  read.why = loadTerminalAbilities(type, *read.abilities);
  if (!read.why.empty()) read.abilities.reset();
  return read;
}

// What the painter would take from ncurses for the entry `path`.
void expectAsNcursesReadsIt(const fs::path& path) {
  // An entry lies at <root>/<short folder>/<type>: for /lib/terminfo/x/xterm the type is "xterm",
  // and TERMINFO must name /lib/terminfo, two levels up, for ncurses to read this very file.
  const std::string type = path.filename().string();
  SCOPED_TRACE(path.string());
  const AbilitiesOrWhy ours = fromEntry(type, fileContents(path));
  ::setenv("TERMINFO", path.parent_path().parent_path().c_str(), 1);
  int error = 0;
  // With somewhere to put the error, setupterm() returns ERR on failure; given a null pointer it
  // would print a message and end the test program.
  const bool loaded = setupterm(const_cast<char*>(type.c_str()), -1, &error) == OK;
  ::unsetenv("TERMINFO");
  // Each entry ncurses kept is freed (a hard-copy one too, though refused),
  // or the leak checker counts them all.
  struct Unload {
    // Being a destructor, this runs on the early returns and after a failed ASSERT too.
    ~Unload() {
      if (cur_term != nullptr) del_curterm(cur_term);
    }
  } const unload;
  // ncurses loads no hard-copy terminal at all.
  const std::string cup = loaded ? ncursesString("cup") : std::string();
  // The order matters: ncurses may be asked for a flag only once an entry is loaded. All three
  // cases must be refused with the same message.
  if (!loaded || cup.empty() || ncursesFlag("hc")) {
    EXPECT_FALSE(ours.abilities);
    EXPECT_NE(ours.why.view().find("cannot place the cursor"), std::string::npos) << ours.why;
    return;
  }
  // A failed ASSERT leaves only this function, so the caller's loop still goes on to the next
  // entry.
  ASSERT_TRUE(ours.abilities) << ours.why;
  const TerminalAbilities& a = *ours.abilities;
  EXPECT_EQ(a.cursorAddress, cup);
  EXPECT_EQ(a.enterScreen, ncursesString("smcup"));
  EXPECT_EQ(a.leaveScreen, ncursesString("rmcup"));
  EXPECT_EQ(a.clear, ncursesString("clear"));
  EXPECT_EQ(a.hideCursor, ncursesString("civis"));
  EXPECT_EQ(a.showCursor, ncursesString("cnorm"));
  EXPECT_EQ(a.plain, ncursesString("sgr0"));
  EXPECT_EQ(a.bold, ncursesString("bold"));
  EXPECT_EQ(a.blink, ncursesString("blink"));
  EXPECT_EQ(a.reverse, ncursesString("rev"));
  EXPECT_EQ(a.underline, ncursesString("smul"));
  EXPECT_EQ(a.alert, ncursesString("bel"));
  EXPECT_EQ(a.left, ncursesString("cub1"));
  EXPECT_EQ(a.setForeground, ncursesString("setaf"));
  EXPECT_EQ(a.setBackground, ncursesString("setab"));
  EXPECT_EQ(a.autoMargins, ncursesFlag("am"));
  EXPECT_EQ(a.eatsNewline, ncursesFlag("xenl"));
  const int colours = tigetnum(const_cast<char*>("colors"));
  const bool sets = !a.setForeground.empty() && !a.setBackground.empty();
  // Fewer than 8 colours (-1 when the entry gives no number), or a missing setter, means none; 8
  // to 256 stay as they are; more than 256 falls back to 8, so 0x1000000 gives 8.
  EXPECT_EQ(a.colours, colours < 8 || !sets ? 0 : colours > 256 ? 8 : colours);
  // The moves and colours the painter makes come out as ncurses formats them.
  for (const auto& [row, column] : {std::pair{0, 0}, {21, 46}, {24, 79}, {9, 130}, {130, 9}}) {
    // Rows and columns count from 0 here; a cup with %i adds one to each, so {21, 46} comes out as
    // 22;47. The pairs with 130 try three digits in either place.
    EXPECT_EQ(a.moveTo(row, column).view(), ncursesFormatted(cup, row, column))
        << row << "," << column;
  }
  if (a.colours == 0) return;
  // The foreground is compared for 16 colours when the entry has at least that many, the
  // background below for the first 8 only.
  for (int colour = 0; colour < (a.colours >= 16 ? 16 : 8); ++colour) {
    EXPECT_EQ(a.foreground(colour), ncursesFormatted(ncursesString("setaf"), colour)) << colour;
  }
  for (int colour = 0; colour < 8; ++colour) {
    EXPECT_EQ(a.background(colour), ncursesFormatted(ncursesString("setab"), colour)) << colour;
  }
}

std::vector<fs::path> installedEntries() {
  std::vector<fs::path> found;
  for (const char* folder : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    if (!fs::is_directory(folder)) continue;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
      // Entries sit in folders with names of one or two characters, by first letter or its hex
      // code; the length test passes over other files, such as one directly in the root.
      if (item.is_regular_file() && item.path().parent_path().filename().string().size() <= 2) {
        found.push_back(item.path());
      }
    }
  }
  return found;
}

TEST(Terminfo, EveryInstalledEntryReadsAsNcursesReadsIt) {
  const std::vector<fs::path> entries = installedEntries();
  // Keeps the test from passing with next to nothing compared.
  ASSERT_GT(entries.size(), 10u);
  for (const fs::path& path : entries) expectAsNcursesReadsIt(path);
  std::cout << "terminfo: " << entries.size() << " installed entries compared with ncurses\n";
}

// Entries compiled here: 32-bit numbers (a direct-colour terminal), a
// cancelled string, padding, a hard-copy terminal and one without cup.
TEST(Terminfo, EntriesInEveryFormReadAsNcursesReadsThem) {
  const fs::path folder =
      fs::temp_directory_path() / ("ringsift-terminfo-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path source = folder / "entries.src";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before tic reads it.
  std::ofstream(source) << "ringsift-direct|direct colours, 32-bit numbers,\n"
                           "\tam, xenl, colors#0x1000000, pairs#0x10000, cup=\\E[%i%p1%d;%p2%dH,\n"
                           "\tsetaf=\\E[%?%p1%{8}%<%t3%p1%d%e38:2::%p1%{65536}%/%d:%p1%{256}%/"
                           "%{255}%&%d:%p1%{255}%&%d%;m,\n"
                           "\tsetab=\\E[%?%p1%{8}%<%t4%p1%d%e48:2::%p1%{65536}%/%d:%p1%{256}%/"
                           "%{255}%&%d:%p1%{255}%&%d%;m,\n"
                           "\tsgr0=\\E[m$<2>, bold=\\E[1m, smcup=\\E[?1049h, rmcup=\\E[?1049l,\n"
                           "\tclear=\\E[H\\E[2J$<50/>,\n"
                           "ringsift-cancelled|a terminal that cancels what it builds on,\n"
                           "\tbold@, smcup@, use=ringsift-direct,\n"
                           "ringsift-paper|a hard-copy terminal, hc, cup=\\E[%p1%d;%p2%dH,\n"
                           "ringsift-glass|no cursor address, am, bel=^G,\n";
  const std::string compile =
      "tic -x -o " + folder.string() + " " + source.string() + " 2>/dev/null";
  ASSERT_EQ(std::system(compile.c_str()), 0);
  for (const char* type :
       {"ringsift-direct", "ringsift-cancelled", "ringsift-paper", "ringsift-glass"}) {
    // tic files an entry under its first letter, and all four names begin with "r".
    expectAsNcursesReadsIt(folder / "r" / type);
  }
  const AbilitiesOrWhy direct =
      fromEntry("ringsift-direct", fileContents(folder / "r" / "ringsift-direct"));
  ASSERT_TRUE(direct.abilities);
  EXPECT_EQ(direct.abilities->colours, 8);  // 0..7 are the only ANSI colours it has
  // The source has sgr0=\E[m$<2>: the padding must be gone from what is kept.
  EXPECT_EQ(direct.abilities->plain, "\x1b[m");
  fs::remove_all(folder);
}

// The parts of the language the installed entries may not use, each
// against ncurses: flags, widths and bases, characters and constants,
// arithmetic, logic, variables, nested conditions, and what goes wrong.
TEST(TerminfoFormat, FillsInAsNcursesDoes) {
  const std::vector<std::string> formats{
      "%p1%d;%p2%d",
      "%i%p1%d;%p2%d",
      "%p1%02d%p2%03d",
      "%p1%:-5d|%p2%:+d|",
      "%p1% d",
      "%p1%x%p2%X%p1%o",
      "%p1%#x %p1%#o",
      "%p1%5.3d",
      "%p1%c%p2%c",
      "%p1%{32}%+%c",
      "%'A'%p1%+%c",
      "%p1%{-3}%*%d",
      "%p1%{7}%/%d %p1%{7}%m%d",
      "%p1%{0}%/%d",
      "%p1%{12}%&%d %p1%{3}%|%d %p1%{5}%^%d",
      "%p1%!%d %p1%~%d",
      "%p1%p2%=%d%p1%p2%<%d%p1%p2%>%d",
      "%p1%p2%A%d%p1%{0}%O%d",
      "%p1%Pa%p2%Pb%gb%ga%-%d",
      "%p1%PZ%gZ%d",
      "%d%d%p1",
      "100%%",
      "%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m",
      "%?%p1%t%?%p2%tboth%eone%;%eneither%;",
      "%?%p1%{1}%=%tA%e%p1%{2}%=%tB%eC%;",
      "%z%p1%d",
      "%",
  };
  for (const std::string& format : formats) {
    // The pairs reach the different branches: in the nested condition {0, 0} gives "neither", {1,
    // 0} "one" and {2, 1} "both"; in the colour format 2 gives "32m", 9 gives "91m" and 65 gives
    // "38;5;65m".
    for (const auto& [first, second] : {std::pair{0, 0}, {1, 0}, {2, 1}, {9, 46}, {65, 200}}) {
      EXPECT_EQ(formatTerminfo(format, first, second).view(),
                ncursesFormatted(format, first, second))
          << format << " with " << first << ", " << second;
    }
  }
}

TEST(Terminfo, ABrokenEntryOrANameThatLeavesTheFoldersIsRefused) {
  const std::string entry = fileContents("/lib/terminfo/x/xterm-256color").empty()
                                ? fileContents("/usr/share/terminfo/x/xterm-256color")
                                : fileContents("/lib/terminfo/x/xterm-256color");
  ASSERT_FALSE(entry.empty());
  // Nothing at all, part of the 12-byte header, the header without its tables, and an entry that
  // breaks off halfway.
  for (const std::size_t cut :
       {std::size_t{0}, std::size_t{5}, std::size_t{12}, entry.size() / 2}) {
    const AbilitiesOrWhy broken = fromEntry("xterm-256color", entry.substr(0, cut));
    EXPECT_FALSE(broken.abilities) << cut;
  }
  std::string wrongMagic = entry;
  // The first two bytes are the format's magic number; the rest of the entry stays intact, so only
  // that can be the reason for the refusal.
  wrongMagic[0] = 'x';
  EXPECT_FALSE(fromEntry("xterm-256color", wrongMagic).abilities);
  for (const char* type : {"../x/xterm-256color", "x/xterm-256color", "..", ""}) {
    const AbilitiesOrWhy refused = load(type);
    EXPECT_FALSE(refused.abilities) << type;
    EXPECT_NE(refused.why.view().find("is not known to terminfo"), std::string::npos)
        << refused.why;
  }
  // The plain name loads, which shows that the names above were refused for their form and not
  // because the entry is missing.
  EXPECT_TRUE(load("xterm-256color").abilities);
}

}  // namespace
}  // namespace ringsift::platform::posix
