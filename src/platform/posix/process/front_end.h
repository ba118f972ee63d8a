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

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "platform/posix/process/device_argument.h"
#include "platform/posix/text/bounded_text.h"

namespace ringsift::platform::posix {

// Words one after the other in one buffer, each with its length in front.
// Far more room than a command tail can use (the core refuses a tail
// beyond 127 bytes); a word that does not fit is left out.
class WordList {
 public:
  static constexpr std::size_t kCapacity = std::size_t{64} * 1024;

  // A word that does not fit is left out.
  void add(std::string_view word) {
    if (word.size() > kCapacity - kLengthBytes - size_) return;
    const auto length = static_cast<std::uint32_t>(word.size());
    std::memcpy(bytes_ + size_, &length, kLengthBytes);
    if (!word.empty()) std::memcpy(bytes_ + size_ + kLengthBytes, word.data(), word.size());
    size_ += kLengthBytes + word.size();
    ++count_;
  }
  void clear() {
    size_ = 0;
    count_ = 0;
  }
  [[nodiscard]] std::size_t count() const { return count_; }
  // Calls each(word) for every word, in order.
  template <typename Each>
  void forEach(Each each) const {
    for (std::size_t at = 0; at < size_;) {
      const std::size_t length = lengthAt(at);
      each(std::string_view(bytes_ + at + kLengthBytes, length));
      at += kLengthBytes + length;
    }
  }

 private:
  static constexpr std::size_t kLengthBytes = 4;
  [[nodiscard]] std::size_t lengthAt(std::size_t at) const {
    std::uint32_t length = 0;
    std::memcpy(&length, bytes_ + at, kLengthBytes);
    return length;
  }

  std::size_t size_ = 0;
  std::size_t count_ = 0;
  char bytes_[kCapacity]{};  // NOLINT: zeroed, so that a static one costs nothing until used
};

struct FrontEndChoice {
  enum class Action : std::uint8_t {
    Run,          // the core takes the words (a watch, or E / EXAMINE)
    ShowHelp,     // the core shows the help (the words are just HELP)
    ShowVersion,  // print the version and end with status 0
    CheckModem,   // open the port, ask the modem, say what it answered (--check)
    Refuse,       // print `refusal` on standard error and end with status 64
  };
  // The small fields first, on the page the words start on: each large
  // text below costs a page only once it is written.
  Action action = Action::Run;
  bool linuxUsage = false;  // --help or -?: print the Linux usage first
  bool watches = false;     // a run that will watch (no request first)
  WordList words;           // code page 437, for the command tail
  // --init and --answer as whole option words ("N:ATS0=0 X3 V1"), code page 437
  WordList wholeWords;
  Path device;           // empty: the device map decides
  Path logPath;          // empty: no log file
  Path requestArgument;  // the argument that asks for the help, the
                         // version, the check or the examination, as given
  Message refusal;       // the whole line, without its line end
};

// Reads the arguments after the program name; lookUp says what a path
// names (the system's, or a test's).
// Fills `choice`, as constructed (large: the program keeps its one in
// static storage, where what is not written costs no memory).
void readArguments(std::span<const char* const> arguments, FrontEndChoice& choice,
                   LookUp lookUp = lookUpFile);

// The line --version prints: "ringsift 1.0".
BoundedText<64> versionLine();

// The Linux lines that --help prints before the help.
BoundedText<4096> linuxUsage();

}  // namespace ringsift::platform::posix
