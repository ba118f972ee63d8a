/*
 * Turns the command line into settings, or into a decision to show help, show the version or
 * refuse. Reader walks the arguments once with a single index, next_, through stages that must run
 * in this order: options, device, words up to "--", command, and last a check that the words ask
 * for a watch. The first stage that decides ends the reading, so help or a refusal found early
 * hides whatever follows it. The free functions below convert seconds to and from milliseconds and
 * make arguments printable for the refusals.
 */
#include "arguments.h"

#include <array>
#include <cstddef>

#include "ringsift_words.h"

namespace ringsift::loop {

namespace {

using Action = ArgumentsRead::Action;

constexpr std::string_view kSeeHelp = "; see ringsift-loop --help";
constexpr Milliseconds kLongestSetting = 86'400'000;  // a day

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The options that take a value, by their long name; -r is --delay.
enum class Valued : std::uint8_t { None, Device, Delay, LongestDelay };

Valued valuedOption(std::string_view name) {
  if (name == "device") return Valued::Device;
  if (name == "delay") return Valued::Delay;
  if (name == "max-delay") return Valued::LongestDelay;
  return Valued::None;
}

// Whether an argument is one of our options, and whether it takes a value.
enum class OwnOption : std::uint8_t { None, Flag, Valued };

// Used at two places: to find where the options end after --device, and to catch a misplaced
// option among the words. "-r" counts only alone or before a digit, so "-r5" is ours while "-rx"
// after --device begins the words.
OwnOption ownOption(std::string_view argument) {
  if (argument == "-h" || argument == "-V") return OwnOption::Flag;
  if (argument == "-r" ||
      (argument.starts_with("-r") && argument.size() > 2 && isDigit(argument[2]))) {
    return OwnOption::Valued;
  }
  if (!argument.starts_with("--")) return OwnOption::None;
  // Without "=" find() gives npos, and npos - 2 is still longer than any argument, so substr()
  // takes the whole rest.
  const std::string_view name = argument.substr(2, argument.find('=') - 2);
  if (name == "help" || name == "version") return OwnOption::Flag;
  return valuedOption(name) != Valued::None ? OwnOption::Valued : OwnOption::None;
}

class Reader {
 public:
  explicit Reader(std::span<const char* const> arguments) : arguments_(arguments) {}

  // Action::Run is the default and no stage sets it: reaching the end undecided is what means run.
  // By then the device and the command are both known to be non-empty. The result is moved out, so
  // a Reader serves for one call.
  ArgumentsRead read() {
    readOptions();
    if (!decided_) readDevice();
    if (!decided_) readWords();
    if (!decided_) readCommand();
    if (!decided_) refuseRequests();
    return std::move(read_);
  }

 private:
  [[nodiscard]] bool more() const { return next_ < arguments_.size(); }
  [[nodiscard]] std::string_view peek() const { return arguments_[next_]; }

  void decide(Action action) {
    read_.action = action;
    decided_ = true;
  }

  void refuse(std::string why) {
    read_.refusal = std::move(why);
    decide(Action::Refuse);
  }

  void readOptions() {
    while (more() && !decided_) {
      const std::string_view argument = peek();
      // A lone "-" ends the options like a plain word does; unless --device was given,
      // readDevice() then refuses it as lying outside /dev.
      if (argument == "--" || !argument.starts_with("-") || argument == "-") return;
      // After --device the words begin with the first argument that is none
      // of ours: --log=FILE, -C:2.
      if (!read_.settings.device.empty() && ownOption(argument) == OwnOption::None) return;
      // Stepped over before it is handled, because the handlers take a separate value from
      // arguments_[next_].
      ++next_;
      if (argument.starts_with("--")) {
        longOption(argument.substr(2));
      } else {
        shortOption(argument);
      }
    }
  }

  void longOption(std::string_view option) {
    const std::size_t equals = option.find('=');
    const std::string_view name = option.substr(0, equals);
    // Keeps "--delay" apart from "--delay=": the first has no value yet and may take the next
    // argument, the second has an empty one and is refused without touching the next.
    const std::optional<std::string_view> given =
        equals == std::string_view::npos ? std::nullopt : std::optional(option.substr(equals + 1));
    if (name == "help" || name == "version") {
      if (given) {
        refuse("option --" + shown(name) + " takes no value" + std::string(kSeeHelp));
      } else {
        decide(name == "help" ? Action::ShowHelp : Action::ShowVersion);
      }
      return;
    }
    const Valued which = valuedOption(name);
    if (which == Valued::None) {
      refuse("unknown option --" + shown(name) + std::string(kSeeHelp));
      return;
    }
    std::optional<std::string_view> value = given;
    // The next argument is taken whatever it looks like, so "--delay --" reads "--" as the value
    // and is refused as no number of seconds.
    if (!value && more()) value = arguments_[next_++];
    if (!value || value->empty()) {
      refuse("option --" + shown(name) + " needs a value" + std::string(kSeeHelp));
      return;
    }
    setValue(which, "--" + std::string(name), *value);
  }

  void shortOption(std::string_view option) {
    if (option == "-h") {
      decide(Action::ShowHelp);
    } else if (option == "-V") {
      decide(Action::ShowVersion);
    } else if (option.starts_with("-r")) {
      // An empty separate value is not caught here but in setValue(), where readSeconds() finds no
      // digit in it.
      std::optional<std::string_view> value;
      if (option.size() > 2) {
        value = option.substr(2);
      } else if (more()) {
        value = arguments_[next_++];
      }
      if (!value) {
        refuse("option -r needs a value" + std::string(kSeeHelp));
        return;
      }
      setValue(Valued::Delay, "-r", *value);
    } else {
      refuse("unknown option " + shown(option) + std::string(kSeeHelp));
    }
  }

  void setValue(Valued which, const std::string& name, std::string_view value) {
    if (which == Valued::Device) {
      // An empty device string stands for "none given yet". That holds because longOption()
      // refuses an empty value before it gets here.
      if (!read_.settings.device.empty()) {
        refuse("two devices given; one loop watches one port");
        return;
      }
      read_.settings.device = value;
      return;
    }
    const std::optional<Milliseconds> span = readSeconds(value);
    if (!span) {
      refuse(name + " takes seconds up to a day (10, 0.5), not \"" + shown(value) + "\"");
      return;
    }
    (which == Valued::Delay ? read_.settings.firstDelay : read_.settings.longestDelay) = *span;
  }

  void readDevice() {
    if (!read_.settings.device.empty()) return;
    // The "--" is left unread: it can't be the device, and taking it would hide that the device is
    // missing.
    if (!more() || peek() == "--") {
      refuse("no device" + std::string(kSeeHelp));
      return;
    }
    const std::string_view device = arguments_[next_++];
    // Only the prefix is tested, not whether the device exists. It catches a word given where the
    // device should be, such as "R:10".
    if (!device.starts_with("/dev/")) {
      // Appended, not "\"" + shown(...): GCC 12 at -O3 takes the insert at
      // the front of that temporary for an overlapping copy (a false -Wrestrict).
      std::string why = "\"";
      why += shown(device);
      why += "\" is no device in /dev; give --device=PATH for one elsewhere";
      why += kSeeHelp;
      refuse(why);
      return;
    }
    read_.settings.device = device;
  }

  void readWords() {
    while (more() && peek() != "--") {
      const std::string_view word = arguments_[next_++];
      // ringsift would refuse it as its own; its requests are refused below.
      if (ownOption(word) == OwnOption::Valued) {
        refuse(shown(word) + " is an option of ringsift-loop: give it before the device" +
               std::string(kSeeHelp));
        return;
      }
      read_.settings.words.emplace_back(word);
    }
  }

  void readCommand() {
    // readWords() stops only at "--" or at the end, so if anything is left here it is the "--".
    if (!more()) {
      refuse("no -- before the command" + std::string(kSeeHelp));
      return;
    }
    ++next_;  // the --
    if (!more()) {
      refuse("no command after --" + std::string(kSeeHelp));
      return;
    }
    // Nothing is interpreted from here on: options, and even a further "--", go to the command as
    // they are.
    for (; more(); ++next_) read_.settings.command.emplace_back(peek());
  }

  // Runs last, so a missing command is reported before a word that makes a request. Words that
  // requestAmong() reports nothing for are kept as they are.
  void refuseRequests() {
    if (const std::optional<RingsiftRequest> request = requestAmong(read_.settings.words)) {
      std::string why = "\"";  // appended, as in readDevice()
      why += shown(request->word);
      why += "\" asks ringsift for ";
      why += request->what;
      why += ", which watches nothing; the words are ringsift's options (R:10 W:48)";
      refuse(why);
    }
  }

  std::span<const char* const> arguments_;
  std::size_t next_ = 0;
  ArgumentsRead read_;
  bool decided_ = false;
};

}  // namespace

ArgumentsRead readLoopArguments(std::span<const char* const> arguments) {
  return Reader(arguments).read();
}

// Works in whole milliseconds, without floating point. A digit is required before the point and,
// if there is a point, after it: "5." and ".5" are both refused, as are signs, blanks and an empty
// text.
std::optional<Milliseconds> readSeconds(std::string_view text) {
  Milliseconds whole = 0;
  std::size_t i = 0;
  for (; i < text.size() && isDigit(text[i]); ++i) {
    whole = whole * 10 + (text[i] - '0');
    // Tested after each digit, so whole is at most 86400 before the next multiplication and a long
    // row of digits can't overflow.
    if (whole * 1000 > kLongestSetting) return std::nullopt;
  }
  if (i == 0) return std::nullopt;
  Milliseconds fraction = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    Milliseconds scale = 100;
    const std::size_t start = i;
    // The scale gives each digit its weight: "0.25" adds 2 * 100 and 5 * 10, making 250. After
    // three digits it reaches 0 and ends the loop, so a fourth digit is left over and fails the
    // check that the whole text was read.
    for (; i < text.size() && isDigit(text[i]) && scale > 0; ++i, scale /= 10) {
      fraction += (text[i] - '0') * scale;
    }
    if (i == start) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  const Milliseconds span = whole * 1000 + fraction;
  // Needed besides the check in the loop, which sees only whole seconds: "86400.5" passes there
  // and is refused here.
  if (span > kLongestSetting) return std::nullopt;
  return span;
}

std::string shownSeconds(Milliseconds span) {
  std::string text = std::to_string(span / 1000);
  Milliseconds fraction = span % 1000;
  if (fraction == 0) return text;
  std::array<char, 4> digits{};
  // Filled from the last digit backwards, so leading zeros stay: 50 ms gives "050", and the result
  // is "0.05", not "0.5".
  for (int i = 2; i >= 0; --i, fraction /= 10)
    digits[static_cast<std::size_t>(i)] = static_cast<char>('0' + fraction % 10);
  // Trailing zeros go next. The fraction isn't 0 here, so at least one digit remains after the
  // point.
  std::string_view decimals(digits.data(), 3);
  while (decimals.ends_with('0')) decimals.remove_suffix(1);
  return text + "." + std::string(decimals);
}

std::string shown(std::string_view argument) {
  std::string text;
  for (const char c : argument) {
    // Unsigned, because where char is signed the bytes from 0x80 up would be negative and count as
    // control characters. As it is, UTF-8 text passes unchanged, while a line feed becomes \x0A.
    const auto code = static_cast<unsigned char>(c);
    if (code >= 0x20 && code != 0x7F) {
      text += c;
      continue;
    }
    constexpr std::string_view kHex = "0123456789ABCDEF";
    text += "\\x";
    text += kHex[code >> 4];
    text += kHex[code & 0xF];
  }
  return text;
}

std::string_view loopUsage() {
  return "Usage: ringsift-loop [OPTION...] DEVICE [WORD...] -- COMMAND [ARGUMENT...]\n"
         "       ringsift-loop [OPTION...] --device=PATH [WORD...] -- COMMAND [ARGUMENT...]\n"
         "Watches DEVICE with ringsift, without a screen, over and over; after each call\n"
         "ringsift recognises for the machine it runs COMMAND ARGUMENT... DEVICE.\n"
         "WORDs are ringsift's own (R:10 W:48 --log=FILE).\n"
         "\n"
         "  --device=PATH       the serial device, for a path outside /dev\n"
         "  --delay=SECONDS     the wait after a fault that may pass (10); doubled after\n"
         "  -r SECONDS          each further one, up to --max-delay\n"
         "  --max-delay=SECONDS the longest wait (300)\n"
         "  -h, --help          this text;  -V, --version  the version\n"
         "\n"
         "Exit status: 0 a key ended the watch; 64 refused arguments; 78 ringsift says\n"
         "its settings can never work; 71 the loop could not start a process; ended by\n"
         "the signal that stopped it (SIGTERM, SIGINT, SIGHUP, SIGQUIT). More in\n"
         "ringsift-loop(1).\n";
}

}  // namespace ringsift::loop
