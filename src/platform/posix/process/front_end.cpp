#include "platform/posix/process/front_end.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "control/word_rules.h"
#include "platform/posix/process/device_argument.h"
#include "platform/posix/text/cp437.h"
#include "platform/posix/text/log_text.h"

#ifndef RINGSIFT_VERSION
#error "the build defines RINGSIFT_VERSION"
#endif

namespace ringsift::platform::posix {

namespace {

using Action = FrontEndChoice::Action;

constexpr std::string_view kSeeHelp = "; see ringsift --help";

enum class Option : std::uint8_t { Version, Help, Device, Log, Init, Answer, Check };

// The Linux options, which drive both the reading of the arguments and the
// usage that --help prints. An option with a value takes it as --name=VALUE
// or as the next argument; its synopsis goes on the first usage line, that
// of one without on the second. The usage has three lines, so that with the
// 20 of the help and the prompt after them --help fits 80 x 24.
struct LinuxOption {
  Option option;
  std::string_view name;       // --name
  std::string_view shortForm;  // "-V", or empty
  bool takesValue;
  std::string_view synopsis;
  std::string_view meaning;  // usage lines of its own, or empty
};

constexpr std::array<LinuxOption, 7> kOptions{{
    {Option::Version, "version", "-V", false, "--version", ""},
    {Option::Help, "help", "-?", false, "--help", ""},
    {Option::Device, "device", "", true, "[DEVICE]",
     "DEVICE: a path or a name in /dev (ttyUSB0); else $RINGSIFT_COM1 or /dev/ttyS0.\n"},
    {Option::Log, "log", "", true, "[--log=FILE]", ""},
    // The modem strings whole: a word of the tail ends at a blank or an "=".
    {Option::Init, "init", "", true, "[--init=TEXT]", ""},
    {Option::Answer, "answer", "", true, "[--answer=TEXT]", ""},
    // Asks the modem AT, ATI, the init string and AT+VCID?; watches nothing.
    {Option::Check, "check", "", false, "--check [DEVICE] [WORD...]", ""},
}};

const LinuxOption* optionNamed(std::string_view name) {
  for (const LinuxOption& o : kOptions) {
    if (o.name == name) return &o;
  }
  return nullptr;
}

const LinuxOption* optionOfShortForm(std::string_view form) {
  for (const LinuxOption& o : kOptions) {
    if (!o.shortForm.empty() && o.shortForm == form) return &o;
  }
  return nullptr;
}

std::string shown(std::string_view argument) {
  return escaped(argument, TextKind::Utf8);
}

// The argument in code page 437, or the reason it has none.
std::optional<std::string> toCodePage437(std::string_view argument, std::string& why) {
  std::string out;
  for (std::string_view rest = argument; !rest.empty();) {
    const std::optional<Utf8Character> c = decodeUtf8(rest);
    if (!c) {
      why = "ringsift: \"" + shown(argument) + "\": the byte " +
            escaped(rest.substr(0, 1), TextKind::Modem) +
            " is no UTF-8 (the arguments are read as UTF-8)";
      return std::nullopt;
    }
    const std::optional<std::uint8_t> code = codeOf(c->code);
    if (!code) {
      std::string character;
      if (showsAsItself(c->code)) appendCodePoint(character, c->code);
      std::array<char, 16> number{};
      std::snprintf(number.data(), number.size(), "%04X", static_cast<unsigned>(c->code));
      why = "ringsift: \"" + shown(argument) + "\": the character " +
            (character.empty() ? "" : character + " ") + "(U+" + number.data() +
            ") has no code page 437 form";
      return std::nullopt;
    }
    out += static_cast<char>(*code);
    rest.remove_prefix(c->length);
  }
  return out;
}

// The DOS rules claim an argument whose first word holds a colon (C:2,
// /C:2/B:1200, N:AT/X: an option, or what the options ignore as one), whose
// first word is a request (H, /HELP, E), or that holds no word at all (/?,
// a lone comma), whatever files exist: only the others may name a device.
bool keepsDosWords(std::string_view argument) {
  for (std::string_view rest = argument; !rest.empty();) {
    const int token = nextToken(rest);
    if (token > 0) {
      const std::string_view first = rest.substr(0, static_cast<std::size_t>(token));
      return first.find(':') != std::string_view::npos || requestOfWord(first) != Request::Run;
    }
    rest.remove_prefix(static_cast<std::size_t>(-token));
  }
  return true;
}

// What a part of the tail that does not start it asks for: its first word
// alone, for a help mark ("/?") counts only at the tail's start. The "/"
// only separates words, so without it the words are the same.
Request requestOfLaterPart(std::string_view part) {
  while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
  if (startsWithHelpMark(part)) part.remove_prefix(1);
  return requestOf(part);
}

// An argument of one dash and more that is no DOS option or request.
bool isShortOption(std::string_view argument) {
  if (argument.size() < 2 || argument[0] != '-' || argument[1] == '-') return false;
  const std::string_view rest = argument.substr(1);
  if (rest.find(':') != std::string_view::npos) return false;  // -C:2, as DOS reads it
  return requestOfWord(rest) == Request::Run;  // -h, -help, -e: requests, as DOS reads them
}

class Reader {
 public:
  Reader(std::span<const char* const> arguments, LookUp lookUp)
      : arguments_(arguments), lookUp_(lookUp) {}

  FrontEndChoice read() {
    bool wordsOnly = false;
    for (next_ = 0; next_ < arguments_.size() && !decided_;) {
      const std::string_view argument = arguments_[next_++];
      if (wordsOnly) {
        word(argument);
        continue;
      }
      if (argument == "--") {
        wordsOnly = true;
      } else if (argument.starts_with("--")) {
        longOption(argument.substr(2));
      } else if (isShortOption(argument)) {
        shortOption(argument);
      } else if (!keepsDosWords(argument)) {
        wordOrDevice(argument);
      } else {
        word(argument);
      }
    }
    if (!decided_ && check_ && !request_ && !choice_.logPath.empty()) {
      refuse("ringsift: --check writes no event log; leave out --log" + std::string(kSeeHelp));
    }
    if (!decided_) {
      choice_.watches = !request_ && !check_;
      if (check_ && !request_) choice_.action = Action::CheckModem;
    }
    return std::move(choice_);
  }

 private:
  void decide(Action action) {
    choice_.action = action;
    decided_ = true;
  }

  void refuse(std::string line) {
    choice_.refusal = std::move(line);
    decide(Action::Refuse);
  }

  // The argument being read asks for something other than a watch.
  void noteRequest() { choice_.requestArgument = arguments_[next_ - 1]; }

  void showHelp(bool linuxUsage) {
    noteRequest();
    choice_.words = {"HELP"};
    choice_.linuxUsage = linuxUsage;
    decide(Action::ShowHelp);
  }

  // The value of --name=value or of --name value; nothing (and refused)
  // when there is none.
  std::optional<std::string_view> valueOf(std::string_view name,
                                          std::optional<std::string_view> given) {
    if (!given && next_ < arguments_.size()) given = arguments_[next_++];
    if (!given || given->empty()) {
      refuse("ringsift: option --" + std::string(name) + " needs a value" + std::string(kSeeHelp));
      return std::nullopt;
    }
    return given;
  }

  void longOption(std::string_view option) {
    const std::size_t equals = option.find('=');
    const std::string_view name = option.substr(0, equals);
    const std::optional<std::string_view> given =
        equals == std::string_view::npos ? std::nullopt : std::optional(option.substr(equals + 1));
    const LinuxOption* known = optionNamed(name);
    if (known == nullptr) {
      refuse("ringsift: unknown option --" + shown(name) + std::string(kSeeHelp));
    } else if (!known->takesValue && given) {
      refuse("ringsift: option --" + std::string(name) + " takes no value" + std::string(kSeeHelp));
    } else if (!known->takesValue) {
      act(known->option, {});
    } else if (const auto value = valueOf(name, given)) {
      act(known->option, *value);
    }
  }

  void shortOption(std::string_view option) {
    const LinuxOption* known = optionOfShortForm(option);
    if (known == nullptr) {
      refuse("ringsift: unknown option " + shown(option) + std::string(kSeeHelp));
      return;
    }
    act(known->option, {});
  }

  void act(Option option, std::string_view value) {
    switch (option) {
      case Option::Version:
        noteRequest();
        decide(Action::ShowVersion);
        return;
      case Option::Help:
        showHelp(true);
        return;
      case Option::Device:
        namedDevice(value, true);
        return;
      case Option::Log:
        if (!choice_.logPath.empty()) {
          refuse("ringsift: option --log given twice" + std::string(kSeeHelp));
          return;
        }
        choice_.logPath = value;
        return;
      case Option::Init:
        wholeWord("init", "N:", value);
        return;
      case Option::Answer:
        wholeWord("answer", "A:", value);
        return;
      case Option::Check:
        noteRequest();  // unless a request of the words follows
        check_ = true;  // the device and the words follow as for a watch
        return;
    }
  }

  // --init=TEXT and --answer=TEXT: the N: and A: options with the whole
  // text, which the core applies after the tail's words.
  void wholeWord(std::string_view name, std::string_view letter, std::string_view text) {
    for (const std::string& given : choice_.wholeWords) {
      if (given.starts_with(letter)) {
        refuse("ringsift: option --" + std::string(name) + " given twice" + std::string(kSeeHelp));
        return;
      }
    }
    std::string why;
    const std::optional<std::string> converted = toCodePage437(text, why);
    if (!converted) {
      refuse(std::move(why));
      return;
    }
    choice_.wholeWords.push_back(std::string(letter) + *converted);
  }

  void wordOrDevice(std::string_view argument) {
    if (!namedDevice(argument, false)) word(argument);
  }

  // False when the argument is no device after all but a word.
  bool namedDevice(std::string_view argument, bool named) {
    const std::optional<DeviceArgument> found = deviceArgument(argument, named, lookUp_);
    if (!found) return false;
    if (found->path.empty()) {
      refuse(found->refusal);
    } else {
      device(found->path);
    }
    return true;
  }

  void device(std::string_view path) {
    if (!choice_.device.empty()) {
      refuse("ringsift: two devices given (" + shown(choice_.device) + " and " + shown(path) +
             "); one run watches one port");
      return;
    }
    choice_.device = path;
  }

  void word(std::string_view argument) {
    std::string why;
    const std::optional<std::string> converted = toCodePage437(argument, why);
    if (!converted) {
      refuse(std::move(why));
      return;
    }
    choice_.words.push_back(*converted);
    if (!firstWordSeen_) lookAtFirstWord(*converted);
  }

  // The core's request test, made as soon as the tail holds its first
  // word, so that a help request wins over whatever follows it. Each
  // argument is read once, as it comes: until the first word, the tail
  // holds separators only, which need no second look.
  void lookAtFirstWord(std::string_view argument) {
    const bool startsTail = !pastBlanks_;
    if (startsTail && argument.find_first_not_of(' ') == std::string_view::npos) return;
    pastBlanks_ = true;
    switch (startsTail ? requestOf(argument) : requestOfLaterPart(argument)) {
      case Request::Undecided:
        return;
      case Request::Help:
        showHelp(false);
        return;
      case Request::Examine:
        noteRequest();
        request_ = true;
        break;
      case Request::Run:
        break;
    }
    firstWordSeen_ = true;
  }

  std::span<const char* const> arguments_;
  LookUp lookUp_;
  std::size_t next_ = 0;
  FrontEndChoice choice_;
  bool pastBlanks_ = false;  // the tail holds more than blanks
  bool decided_ = false;
  bool firstWordSeen_ = false;
  bool request_ = false;
  bool check_ = false;
};

}  // namespace

FrontEndChoice readArguments(std::span<const char* const> arguments, LookUp lookUp) {
  return Reader(arguments, lookUp).read();
}

std::string versionLine() {
  return std::string("ringsift ") + RINGSIFT_VERSION;
}

std::string linuxUsage() {
  std::string withValues = "Usage: ringsift";
  std::string alone = "       ringsift";
  std::string meanings;
  for (const LinuxOption& o : kOptions) {
    // Appended piece by piece: GCC 12 at -O3 takes " " + std::string(...)
    // for an overlapping copy (a false -Wrestrict).
    std::string& line = o.takesValue ? withValues : alone;
    line += ' ';
    line += o.synopsis;
    if (!o.takesValue) line += " |";
    meanings += o.meaning;
  }
  return withValues + " [WORD...]\n" + alone + " H | E\n" + meanings;
}

}  // namespace ringsift::platform::posix
