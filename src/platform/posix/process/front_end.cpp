#include "platform/posix/process/front_end.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string_view>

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

Escaped shown(std::string_view argument) {
  return {argument, TextKind::Utf8};
}

// An argument in code page 437: never longer than the argument itself, as
// every character takes one byte.
using Cp437Argument = BoundedText<WordList::kCapacity>;

// The argument in code page 437 into `out`, or false and the reason it has none.
bool toCodePage437(std::string_view argument, Cp437Argument& out, Message& why) {
  out.clear();
  for (std::string_view rest = argument; !rest.empty();) {
    const std::optional<Utf8Character> c = decodeUtf8(rest);
    if (!c) {
      why = Message("ringsift: \"", shown(argument), "\": the byte ",
                    Escaped{rest.substr(0, 1), TextKind::Modem},
                    " is no UTF-8 (the arguments are read as UTF-8)");
      return false;
    }
    const std::optional<std::uint8_t> code = codeOf(c->code);
    if (!code) {
      BoundedText<16> character;
      if (showsAsItself(c->code)) {
        appendCodePoint(character, c->code);
        character.append(' ');
      }
      BoundedText<16> number;
      number.appendHex(c->code, 4);
      why = Message("ringsift: \"", shown(argument), "\": the character ", character, "(U+", number,
                    ") has no code page 437 form");
      return false;
    }
    out.append(static_cast<char>(*code));
    rest.remove_prefix(c->length);
  }
  return true;
}

// The converted argument: one buffer, static, as an argument may be long.
constinit Cp437Argument converted;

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
  Reader(std::span<const char* const> arguments, LookUp lookUp, FrontEndChoice& choice)
      : arguments_(arguments), lookUp_(lookUp), choice_(choice) {}

  void read() {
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
      refuse(Message("ringsift: --check writes no event log; leave out --log", kSeeHelp));
    }
    if (!decided_) {
      choice_.watches = !request_ && !check_;
      if (check_ && !request_) choice_.action = Action::CheckModem;
    }
  }

 private:
  void decide(Action action) {
    choice_.action = action;
    decided_ = true;
  }

  void refuse(const Message& line) {
    choice_.refusal = line;
    decide(Action::Refuse);
  }

  // The argument being read asks for something other than a watch.
  void noteRequest() { choice_.requestArgument = arguments_[next_ - 1]; }

  void showHelp(bool linuxUsage) {
    noteRequest();
    choice_.words.clear();
    choice_.words.add("HELP");
    choice_.linuxUsage = linuxUsage;
    decide(Action::ShowHelp);
  }

  // The value of --name=value or of --name value; nothing (and refused)
  // when there is none.
  std::optional<std::string_view> valueOf(std::string_view name,
                                          std::optional<std::string_view> given) {
    if (!given && next_ < arguments_.size()) given = arguments_[next_++];
    if (!given || given->empty()) {
      refuse(Message("ringsift: option --", name, " needs a value", kSeeHelp));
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
      refuse(Message("ringsift: unknown option --", shown(name), kSeeHelp));
    } else if (!known->takesValue && given) {
      refuse(Message("ringsift: option --", name, " takes no value", kSeeHelp));
    } else if (!known->takesValue) {
      act(known->option, {});
    } else if (const auto value = valueOf(name, given)) {
      act(known->option, *value);
    }
  }

  void shortOption(std::string_view option) {
    const LinuxOption* known = optionOfShortForm(option);
    if (known == nullptr) {
      refuse(Message("ringsift: unknown option ", shown(option), kSeeHelp));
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
          refuse(Message("ringsift: option --log given twice", kSeeHelp));
          return;
        }
        choice_.logPath = value;  // one cut is refused where it is opened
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
    bool givenBefore = false;
    choice_.wholeWords.forEach(
        [&](std::string_view given) { givenBefore = givenBefore || given.starts_with(letter); });
    if (givenBefore) {
      refuse(Message("ringsift: option --", name, " given twice", kSeeHelp));
      return;
    }
    Message why;
    if (!toCodePage437(text, converted, why)) {
      refuse(why);
      return;
    }
    static constinit Cp437Argument whole;
    whole.assign(letter);
    whole.append(converted);
    choice_.wholeWords.add(whole);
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
      refuse(Message("ringsift: two devices given (", shown(choice_.device), " and ", shown(path),
                     "); one run watches one port"));
      return;
    }
    choice_.device = path;
  }

  void word(std::string_view argument) {
    Message why;
    if (!toCodePage437(argument, converted, why)) {
      refuse(why);
      return;
    }
    choice_.words.add(converted);
    if (!firstWordSeen_) lookAtFirstWord(converted);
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
  FrontEndChoice& choice_;
  bool pastBlanks_ = false;  // the tail holds more than blanks
  bool decided_ = false;
  bool firstWordSeen_ = false;
  bool request_ = false;
  bool check_ = false;
};

}  // namespace

void readArguments(std::span<const char* const> arguments, FrontEndChoice& choice, LookUp lookUp) {
  Reader(arguments, lookUp, choice).read();
}

BoundedText<64> versionLine() {
  return {"ringsift ", RINGSIFT_VERSION};
}

BoundedText<4096> linuxUsage() {
  BoundedText<512> withValues("Usage: ringsift");
  BoundedText<512> alone("       ringsift");
  BoundedText<4096> meanings;
  for (const LinuxOption& o : kOptions) {
    auto& line = o.takesValue ? withValues : alone;
    line.append(' ');
    line.append(o.synopsis);
    if (!o.takesValue) line.append(" |");
    meanings.append(o.meaning);
  }
  return {withValues, " [WORD...]\n", alone, " H | E\n", meanings};
}

}  // namespace ringsift::platform::posix
