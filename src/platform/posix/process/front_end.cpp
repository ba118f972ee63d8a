#include "platform/posix/process/front_end.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "control/command_words.h"
#include "platform/posix/text/cp437.h"
#include "platform/posix/text/log_text.h"

#ifndef RINGSIFT_VERSION
#error "the build defines RINGSIFT_VERSION"
#endif

namespace ringsift::platform::posix {

namespace {

using Action = FrontEndChoice::Action;

constexpr std::string_view kSeeHelp = "; see ringsift --help";
constexpr std::string_view kDevicePrefix = "/dev/";

std::string shown(std::string_view argument) {
  return escaped(argument, TextKind::Utf8);
}

bool sameLetters(std::string_view word, std::string_view upper) {
  if (word.size() != upper.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

bool isHelpWord(std::string_view word) {
  return sameLetters(word, "H") || sameLetters(word, "HELP");
}

bool isExamineWord(std::string_view word) {
  return sameLetters(word, "E") || sameLetters(word, "EXAMINE");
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

// An argument of one dash and more that is no DOS option or request.
bool isShortOption(std::string_view argument) {
  if (argument.size() < 2 || argument[0] != '-' || argument[1] == '-') return false;
  const std::string_view rest = argument.substr(1);
  if (rest.find(':') != std::string_view::npos) return false;  // -C:2, as DOS reads it
  return !isHelpWord(rest) && !isExamineWord(rest);
}

class Reader {
 public:
  explicit Reader(std::span<const char* const> arguments) : arguments_(arguments) {}

  FrontEndChoice read() {
    bool wordsOnly = false;
    for (next_ = 0; next_ < arguments_.size() && !decided_;) {
      const std::string_view argument = arguments_[next_++];
      if (wordsOnly) {
        word(argument);
      } else if (argument == "--") {
        wordsOnly = true;
      } else if (argument.starts_with("--")) {
        longOption(argument.substr(2));
      } else if (isShortOption(argument)) {
        shortOption(argument);
      } else if (argument.starts_with(kDevicePrefix)) {
        device(argument);
      } else {
        word(argument);
      }
    }
    if (!decided_) choice_.watches = !request_;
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

  void showHelp(bool linuxUsage) {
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
    if (name == "version" || name == "help") {
      if (given) {
        refuse("ringsift: option --" + std::string(name) + " takes no value" +
               std::string(kSeeHelp));
      } else if (name == "version") {
        decide(Action::ShowVersion);
      } else {
        showHelp(true);
      }
      return;
    }
    if (name == "device") {
      if (const auto value = valueOf(name, given)) device(*value);
      return;
    }
    if (name == "log") {
      const auto value = valueOf(name, given);
      if (!value) return;
      if (!choice_.logPath.empty()) {
        refuse("ringsift: option --log given twice" + std::string(kSeeHelp));
        return;
      }
      choice_.logPath = *value;
      return;
    }
    refuse("ringsift: unknown option --" + shown(name) + std::string(kSeeHelp));
  }

  void shortOption(std::string_view option) {
    if (option == "-V") {
      decide(Action::ShowVersion);
    } else if (option == "-?") {
      showHelp(true);
    } else {
      refuse("ringsift: unknown option " + shown(option) + std::string(kSeeHelp));
    }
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
    if (!choice_.words.empty()) tail_ += ' ';
    tail_ += *converted;
    choice_.words.push_back(*converted);
    if (!firstWordSeen_) lookAtFirstWord();
  }

  // The request test of the core, made as soon as the first word is known,
  // so that a help request wins over whatever follows it.
  void lookAtFirstWord() {
    std::string_view rest = tail_;
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (rest.starts_with("/?")) {
      showHelp(false);
      return;
    }
    while (!rest.empty()) {
      const int token = nextToken(rest);
      if (token > 0) {
        firstWordSeen_ = true;
        const std::string_view first = rest.substr(0, static_cast<std::size_t>(token));
        if (isHelpWord(first)) {
          showHelp(false);
        } else {
          request_ = isExamineWord(first);
        }
        return;
      }
      rest.remove_prefix(static_cast<std::size_t>(-token));
    }
  }

  std::span<const char* const> arguments_;
  std::size_t next_ = 0;
  FrontEndChoice choice_;
  std::string tail_;
  bool decided_ = false;
  bool firstWordSeen_ = false;
  bool request_ = false;
};

}  // namespace

FrontEndChoice readArguments(std::span<const char* const> arguments) {
  return Reader(arguments).read();
}

std::string versionLine() {
  return std::string("ringsift ") + RINGSIFT_VERSION;
}

std::string_view linuxUsage() {
  return "Usage: ringsift [DEVICE] [--log=FILE] [WORD...]\n"
         "       ringsift --version | --help | H | E\n"
         "DEVICE (/dev/ttyACM0, or --device=PATH) is the serial device for this run;\n"
         "without one, COM1 is /dev/ttyS0 and COM2 /dev/ttyS1, or $RINGSIFT_COM1/2.\n"
         "--log=FILE appends one line per event (rings, caller ID, outcome) to FILE.\n"
         "More in ringsift(1). The words, as on DOS:\n"
         "\n";
}

}  // namespace ringsift::platform::posix
