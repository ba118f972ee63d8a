// What DOS gives a program, on Linux: the arguments as the command tail,
// what is loaded of /proc/self/exe as the program file (so that strip
// leaves the examination passing; see elf_image.h), teletype output on the
// console, _exit() as function 4Ch.
#include "platform/os.h"
#include "platform/posix/process/arguments.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <span>
#include <string_view>

#include "control/options.h"
#include "platform/posix/process/elf_image.h"
#include "platform/posix/process/process_end.h"
#include "platform/posix/terminal/line_printer.h"
#include "platform/posix/terminal/painter.h"

namespace ringsift::platform::posix {
namespace {

// The command tail: the words joined by blanks, in room for every word
// the front end kept.
using TailText = BoundedText<2 * WordList::kCapacity>;
constinit TailText tail;
const WordList* wholeWords = nullptr;

// The program file as the examination reads it: its loaded ranges one
// after the other, the ELF header's section-table fields as zero.
struct ProgramFile {
  elf::LoadedRanges ranges;
  std::size_t range = 0;                                 // the range being read
  std::uint64_t within = 0;                              // bytes of it read so far
  std::array<std::uint8_t, elf::kHeaderBytes> header{};  // as read, fields blanked
  std::size_t headerSize = 0;                            // 0 for a file that is no ELF
};

constinit ProgramFile program;
// Apart from `program`, which starts at zero and so costs nothing until the
// examination reads the file.
int programFd = -1;

// Reads exactly out.size() bytes at offset; false on a short read or error.
bool readAt(int fd, std::span<std::uint8_t> out, std::uint64_t offset) {
  while (!out.empty()) {
    const ssize_t n = ::pread(fd, out.data(), out.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out = out.subspan(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

// The ranges to read: the loaded segments of an ELF file, the whole of any
// other. False when the file cannot be read or is a malformed ELF file.
bool planReading(int fd, ProgramFile& file) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  const auto size = static_cast<std::uint64_t>(info.st_size);
  const std::size_t headerSize = std::min<std::uint64_t>(size, elf::kHeaderBytes);
  const std::span<std::uint8_t> header(file.header.data(), headerSize);
  if (!readAt(fd, header, 0)) return false;
  if (!elf::isElf(header)) {
    file.ranges = {};
    file.ranges.add({0, size});
    return true;
  }
  const auto table = elf::programHeaderTable(header);
  if (!table || table->offset > size || table->size > size - table->offset) return false;
  // The table's size is checked against the most headers an ELF file has.
  static std::array<std::uint8_t, elf::kMostProgramHeaders * 64> room;
  if (table->size > room.size()) return false;
  const std::span<std::uint8_t> headers(room.data(), static_cast<std::size_t>(table->size));
  if (!readAt(fd, headers, table->offset)) return false;
  const auto ranges = elf::loadedRanges(header, headers, size);
  if (!ranges) return false;
  file.ranges = *ranges;
  elf::blankSectionTableFields(header);
  file.headerSize = headerSize;
  return true;
}

}  // namespace

// The words joined by single blanks, as a DOS prompt would pass them. A
// tail longer than DOS allows is not cut here: the core refuses it when it
// takes the tail, and says how long it was (of words beyond the front end's
// 64 KiB, the length it kept).
void setArguments(const WordList& words) {
  tail.clear();
  bool first = true;
  words.forEach([&](std::string_view word) {
    if (!first) tail.append(' ');
    tail.append(word);
    first = false;
  });
}

void setWholeOptionWords(const WordList& words) {
  wholeWords = &words;
}

}  // namespace ringsift::platform::posix

namespace ringsift::platform::os {

using namespace ringsift::platform::posix;

// Every DOS service the program uses exists; it reports itself as DOS 6.
std::uint8_t majorVersion() {
  return 6;
}

std::string_view commandTail() {
  return tail;
}

void applyWholeOptionWords() {
  if (wholeWords != nullptr) wholeWords->forEach(applyWholeOptionWord);
}

bool openProgramFile() {
  closeProgramFile();
  programFd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  if (programFd < 0) return false;
  if (!planReading(programFd, program)) {
    closeProgramFile();
    return false;
  }
  return true;
}

std::ptrdiff_t readProgramFile(std::span<std::uint8_t> out) {
  if (programFd < 0) return -1;
  if (program.range == program.ranges.size() || out.empty()) return 0;
  const elf::FileRange& range = program.ranges[program.range];
  const std::uint64_t offset = range.offset + program.within;
  const auto count =
      static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), range.size - program.within));
  // A file that shrinks while it is read is not the file that was planned.
  if (!readAt(programFd, out.first(count), offset)) return -1;
  for (std::uint64_t at = offset; at < program.headerSize && at < offset + count; ++at) {
    out[static_cast<std::size_t>(at - offset)] = program.header[static_cast<std::size_t>(at)];
  }
  program.within += count;
  if (program.within == range.size) {
    ++program.range;
    program.within = 0;
  }
  return static_cast<std::ptrdiff_t>(count);
}

void closeProgramFile() {
  if (programFd >= 0) ::close(programFd);
  programFd = -1;
  program = ProgramFile{};
}

// DOS teletype output: carriage return, line feed, backspace and bell act,
// every other byte is a glyph.
void directConsoleOutput(std::uint8_t byte) {
  if (screenActive()) {
    screenCells().writeCharacter(byte);
    screenChanged();
    return;
  }
  switch (byte) {
    case '\r':
      linePrinter().column = 0;
      return;
    case '\n':
      linePrinter().endLine();
      return;
    case '\b':
      if (linePrinter().column > 0) --linePrinter().column;
      return;
    case '\a':
      return;
    default:
      linePrinter().put(byte);
  }
}

void terminate(ExitCode code) {
  closeProgramFile();
  endProcess(code);
}

}  // namespace ringsift::platform::os
