// The terminal's abilities are read from its compiled terminfo entry
// (term(5)), found where ncurses looks for it, rather than through
// setupterm(), which costs a fifth of the time to the first screen and
// reads more than the painter needs; the parameterized strings (the cursor
// address, the colours) are filled in by terminfo_format.cpp. So the
// program loads no terminal library at all.
#include "platform/posix/terminal/terminfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/posix/text/log_text.h"

namespace ringsift::platform::posix {

namespace {

// The compiled entries: the legacy format with 16-bit numbers, and the one
// ncurses 6.1 writes where a number needs 32 bits.
constexpr std::uint16_t kLegacyMagic = 0432;
constexpr std::uint16_t kWideNumbersMagic = 01036;
constexpr std::size_t kLargestEntry = 32768;
constexpr std::size_t kHeaderBytes = 12;

// Where each capability stands in an entry, in terminfo's own order.
namespace flag {
constexpr std::size_t kAutoMargins = 1;  // am
constexpr std::size_t kEatsNewline = 4;  // xenl
constexpr std::size_t kHardCopy = 7;     // hc
}  // namespace flag
namespace number {
constexpr std::size_t kColours = 13;  // colors
}  // namespace number
namespace text {
constexpr std::size_t kBell = 1;             // bel
constexpr std::size_t kClear = 5;            // clear
constexpr std::size_t kCursorAddress = 10;   // cup
constexpr std::size_t kHideCursor = 13;      // civis
constexpr std::size_t kLeft = 14;            // cub1
constexpr std::size_t kShowCursor = 16;      // cnorm
constexpr std::size_t kBlink = 26;           // blink
constexpr std::size_t kBold = 27;            // bold
constexpr std::size_t kEnterScreen = 28;     // smcup
constexpr std::size_t kReverse = 34;         // rev
constexpr std::size_t kUnderline = 36;       // smul
constexpr std::size_t kPlain = 39;           // sgr0
constexpr std::size_t kLeaveScreen = 40;     // rmcup
constexpr std::size_t kSetForeground = 359;  // setaf
constexpr std::size_t kSetBackground = 360;  // setab
}  // namespace text

// One entry's capabilities, as far as it has them: every offset checked
// against the file, which is outside input like any other.
class Entry {
 public:
  static std::optional<Entry> parse(std::string_view bytes) {
    if (bytes.size() < kHeaderBytes) return std::nullopt;
    Entry e;
    e.bytes_ = bytes;
    const std::uint16_t magic = e.unsigned16(0);
    if (magic != kLegacyMagic && magic != kWideNumbersMagic) return std::nullopt;
    e.numberBytes_ = magic == kLegacyMagic ? 2 : 4;
    const std::size_t namesSize = e.unsigned16(2);
    e.flagCount_ = e.unsigned16(4);
    e.numberCount_ = e.unsigned16(6);
    e.textCount_ = e.unsigned16(8);
    const std::size_t tableSize = e.unsigned16(10);
    e.flags_ = kHeaderBytes + namesSize;
    e.numbers_ = e.flags_ + e.flagCount_ + ((namesSize + e.flagCount_) % 2);  // to an even offset
    e.offsets_ = e.numbers_ + e.numberCount_ * e.numberBytes_;
    e.table_ = e.offsets_ + e.textCount_ * 2;
    e.tableEnd_ = e.table_ + tableSize;
    if (e.tableEnd_ > bytes.size()) return std::nullopt;
    return e;
  }

  [[nodiscard]] bool flag(std::size_t index) const {
    return index < flagCount_ && bytes_[flags_ + index] == 1;
  }

  // -1 where the entry has none (or cancels it).
  [[nodiscard]] std::int32_t number(std::size_t index) const {
    if (index >= numberCount_) return -1;
    const std::size_t at = numbers_ + index * numberBytes_;
    const std::int32_t value =
        numberBytes_ == 2 ? static_cast<std::int16_t>(unsigned16(at))
                          : static_cast<std::int32_t>(unsigned16(at) | (unsigned16(at + 2) << 16));
    return value < 0 ? -1 : value;
  }

  // The string without padding ("$<5>"): delays are the terminal's
  // business, and a program that sleeps for them would wait. "" where the
  // entry has none.
  [[nodiscard]] Capability text(std::size_t index) const {
    if (index >= textCount_) return {};
    const auto offset = static_cast<std::int16_t>(unsigned16(offsets_ + index * 2));
    if (offset < 0) return {};  // absent (-1) or cancelled (-2)
    const std::size_t start = table_ + static_cast<std::size_t>(offset);
    if (start >= tableEnd_) return {};
    const std::string_view rest = bytes_.substr(start, tableEnd_ - start);
    const std::size_t end = rest.find('\0');
    if (end == std::string_view::npos) return {};
    return withoutPadding(rest.substr(0, end));
  }

 private:
  [[nodiscard]] std::uint32_t unsigned16(std::size_t at) const {
    if (at + 2 > bytes_.size()) return 0xFFFF;
    return static_cast<std::uint8_t>(bytes_[at]) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes_[at + 1])) << 8);
  }

  // One too long for a Capability is taken as absent: cut, it could end
  // inside an escape sequence.
  static Capability withoutPadding(std::string_view value) {
    Capability out;
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (value.substr(i, 2) == "$<") {
        const std::size_t close = value.find('>', i);
        if (close != std::string_view::npos) {
          i = close;
          continue;
        }
      }
      out.append(value[i]);
    }
    if (out.cut()) return {};
    return out;
  }

  std::string_view bytes_;
  std::size_t numberBytes_ = 2;
  std::size_t flagCount_ = 0;
  std::size_t numberCount_ = 0;
  std::size_t textCount_ = 0;
  std::size_t flags_ = 0;
  std::size_t numbers_ = 0;
  std::size_t offsets_ = 0;
  std::size_t table_ = 0;
  std::size_t tableEnd_ = 0;
};

// The places ncurses looks, in its order: $TERMINFO, ~/.terminfo, each of
// $TERMINFO_DIRS, then the system's. Calls each(folder) until it returns true.
template <typename Each>
bool eachTerminfoFolder(Each each) {
  if (const char* own = std::getenv("TERMINFO"); own != nullptr && *own != '\0') {
    if (each(std::string_view(own))) return true;
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    if (each(Path(home, "/.terminfo"))) return true;
  }
  if (const char* more = std::getenv("TERMINFO_DIRS")) {
    std::string_view list = more;
    while (!list.empty()) {
      const std::size_t colon = list.find(':');
      if (colon != 0 && each(list.substr(0, colon))) return true;
      if (colon == std::string_view::npos) break;
      list.remove_prefix(colon + 1);
    }
  }
  for (const char* system : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    if (each(std::string_view(system))) return true;
  }
  return false;
}

// The entry as read: static, as it is large and read once.
using EntryBytes = BoundedText<kLargestEntry>;
constinit EntryBytes entryRead;

// The whole of a regular file of at most kLargestEntry bytes into `out`;
// opened so that nothing planted there (a FIFO) can make us wait.
bool readSmallFile(const Path& path, EntryBytes& out, int& openError) {
  if (path.cut()) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR) openError = errno;
    return false;
  }
  struct stat info {};
  bool whole = false;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::size_t>(info.st_size) <= kLargestEntry) {
    out.clear();
    const auto size = static_cast<std::size_t>(info.st_size);
    std::array<char, 4096> chunk{};
    while (out.size() < size) {
      const std::size_t want = size - out.size() < chunk.size() ? size - out.size() : chunk.size();
      const ssize_t n = ::read(fd, chunk.data(), want);
      if (n <= 0) break;
      out.append(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
    }
    whole = out.size() == size && !out.cut();
  }
  ::close(fd);
  return whole;
}

// A name that can only name an entry: TERM is outside input, and "../x"
// must not reach a file elsewhere.
bool fitsAnEntryName(std::string_view type) {
  return !type.empty() && type.size() <= 256 && type.find('/') == std::string_view::npos &&
         type != "." && type != "..";
}

// The compiled entry of the type, under its first letter or that letter in
// hex (as on file systems that ignore case), into entryRead. openError: why
// a file that may be the entry could not be opened (EMFILE, EACCES), else 0.
bool findEntry(std::string_view type, int& openError) {
  if (!fitsAnEntryName(type)) return false;
  // The hex folders are named in lower case.
  constexpr std::string_view kHexDigits = "0123456789abcdef";
  const auto first = static_cast<unsigned char>(type[0]);
  const std::array<char, 2> hex{kHexDigits[first >> 4], kHexDigits[first & 0x0F]};
  return eachTerminfoFolder([&](std::string_view folder) {
    for (const std::string_view sub : {type.substr(0, 1), std::string_view(hex.data(), 2)}) {
      if (readSmallFile(Path(folder, '/', sub, '/', type), entryRead, openError)) return true;
    }
    return false;
  });
}

// TERM is outside input: shown escaped.
Message quotedType(std::string_view type) {
  return {"the terminal type \"", Escaped{type, TextKind::Utf8}, '"'};
}

}  // namespace

TerminfoText TerminalAbilities::moveTo(int row, int column) const {
  return formatTerminfo(cursorAddress, row, column);
}

// A colour string cut to fit is no colour string: none is sent.
std::string_view TerminalAbilities::foreground(int colour) const {
  auto& kept = foregrounds_.at(static_cast<std::size_t>(colour));
  if (!kept) kept = setForeground.empty() ? TerminfoText() : formatTerminfo(setForeground, colour);
  return kept->cut() ? std::string_view() : kept->view();
}

std::string_view TerminalAbilities::background(int colour) const {
  auto& kept = backgrounds_.at(static_cast<std::size_t>(colour));
  if (!kept) kept = setBackground.empty() ? TerminfoText() : formatTerminfo(setBackground, colour);
  return kept->cut() ? std::string_view() : kept->view();
}

Message abilitiesFromEntry(std::string_view type, std::string_view entry, TerminalAbilities& a) {
  const std::optional<Entry> e = Entry::parse(entry);
  if (!e) return {quotedType(type), " has a terminfo entry that cannot be read"};
  a.cursorAddress = e->text(text::kCursorAddress);
  if (a.cursorAddress.empty() || e->flag(flag::kHardCopy)) {
    return {quotedType(type), " cannot place the cursor"};
  }
  a.enterScreen = e->text(text::kEnterScreen);
  a.leaveScreen = e->text(text::kLeaveScreen);
  a.clear = e->text(text::kClear);
  a.hideCursor = e->text(text::kHideCursor);
  a.showCursor = e->text(text::kShowCursor);
  a.plain = e->text(text::kPlain);
  a.bold = e->text(text::kBold);
  a.blink = e->text(text::kBlink);
  a.reverse = e->text(text::kReverse);
  a.underline = e->text(text::kUnderline);
  a.alert = e->text(text::kBell);
  a.left = e->text(text::kLeft);
  a.setForeground = e->text(text::kSetForeground);
  a.setBackground = e->text(text::kSetBackground);
  // A direct-colour terminal (colors#0x1000000) takes 0..7 as the ANSI
  // colours and anything above as red-green-blue: eight colours, as far as
  // the adapter's are concerned.
  const std::int32_t colours = e->number(number::kColours);
  const bool setsColours = !a.setForeground.empty() && !a.setBackground.empty();
  a.colours = colours < 8 || !setsColours ? 0 : colours > 256 ? 8 : static_cast<int>(colours);
  a.autoMargins = e->flag(flag::kAutoMargins);
  a.eatsNewline = e->flag(flag::kEatsNewline);
  return {};
}

Message loadTerminalAbilities(const char* type, TerminalAbilities& into) {
  int openError = 0;
  const bool found = findEntry(type, openError);
  if (!found && openError != 0) {
    // Out of descriptors, or an entry we may not read: not an unknown type.
    return {quotedType(type), " has a terminfo entry that cannot be opened (",
            std::strerror(openError), ")"};
  }
  if (!found) return {quotedType(type), " is not known to terminfo"};
  return abilitiesFromEntry(type, entryRead, into);
}

}  // namespace ringsift::platform::posix
