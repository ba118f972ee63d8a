// The Linux front end: what the arguments mean before they become the
// command tail. The core's words are left exactly as the DOS program reads
// them; only what a Linux user types out of habit is taken here first: the
// options of the one table in front_end.cpp (--version and -V, --help and
// -?, --device, --log, --check, --init and --answer, which give the
// initialisation and answer strings whole; the table also makes the usage
// --help prints), a device (device_argument.h: an argument that names a
// file, here or in /dev, or that looks like a path), and "--", after which
// every argument is a word.
//
// Any other argument that starts with "--", and a single dash with letters
// that the DOS rules would only ignore (-v, -x), is refused before any
// port is opened, so that a typo never starts a watch. A dash before an
// option (-C:2) or a request (-h, -help, -e) stays a DOS word, as on DOS.
// The words are converted from UTF-8 to code page 437. A first word H or
// HELP (or a tail starting with "/?") is the help whatever follows it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/process/device_argument.h"

namespace ringsift::platform::posix {

struct FrontEndChoice {
  enum class Action : std::uint8_t {
    Run,          // the core takes the words (a watch, or E / EXAMINE)
    ShowHelp,     // the core shows the help (the words are just HELP)
    ShowVersion,  // print the version and end with status 0
    CheckModem,   // open the port, ask the modem, say what it answered (--check)
    Refuse,       // print `refusal` on standard error and end with status 64
  };
  Action action = Action::Run;
  std::vector<std::string> words;  // code page 437, for the command tail
  // --init and --answer as whole option words ("N:ATS0=0 X3 V1"), code page 437
  std::vector<std::string> wholeWords;
  std::string device;           // empty: the device map decides
  std::string logPath;          // empty: no log file
  bool linuxUsage = false;      // --help or -?: print the Linux usage first
  bool watches = false;         // a run that will watch (no request first)
  std::string requestArgument;  // the argument that asks for the help, the
                                // version, the check or the examination, as given
  std::string refusal;          // the whole line, without its line end
};

// Reads the arguments after the program name; lookUp says what a path
// names (the system's, or a test's).
FrontEndChoice readArguments(std::span<const char* const> arguments, LookUp lookUp = lookUpFile);

// The line --version prints: "ringsift 1.0".
std::string versionLine();

// The Linux lines that --help prints before the help.
std::string linuxUsage();

}  // namespace ringsift::platform::posix
