// What of an ELF program file is the program: the bytes of its loadable
// segments. The examination checks these and nothing else, so that strip,
// which drops symbols and debug sections and rewrites the section table,
// leaves the check passing, while a change to any byte that is loaded into
// memory still fails it.
//
// The loaded view is the file ranges of the PT_LOAD segments in file order,
// each byte once where segments share a page, with the section-table fields
// of the ELF header (which lies inside the first segment and which strip
// rewrites) taken as zero. Both the build (textprep patch-checksum) and the
// program itself (ringsift E) read the file through it.
//
//   auto table = elf::programHeaderTable(header);       // where to read them
//   auto ranges = elf::loadedRanges(header, headers, fileSize);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace ringsift::platform::posix::elf {

struct FileRange {
  std::uint64_t offset;
  std::uint64_t size;
};

// Enough of the file's start to hold the ELF header of either class.
inline constexpr std::size_t kHeaderBytes = 64;

// Whether the file starts with the ELF magic.
bool isElf(std::span<const std::uint8_t> start);

// Where the program header table lies, for an ELF header of this machine's
// byte order (32 or 64 bit); nothing when the header is not one or its table
// is implausible.
std::optional<FileRange> programHeaderTable(std::span<const std::uint8_t> header);

// The loaded ranges, sorted, overlaps merged; nothing when a segment lies
// outside the file or there is no loadable segment.
// More program headers than any linker writes.
inline constexpr std::size_t kMostProgramHeaders = 256;

// The loaded ranges of a file, in order.
class LoadedRanges {
 public:
  void add(FileRange r) { ranges_[count_++] = r; }  // at most kMostProgramHeaders
  [[nodiscard]] std::size_t size() const { return count_; }
  [[nodiscard]] bool empty() const { return count_ == 0; }
  [[nodiscard]] const FileRange* begin() const { return ranges_.data(); }
  [[nodiscard]] const FileRange* end() const { return ranges_.data() + count_; }
  FileRange* begin() { return ranges_.data(); }
  FileRange* end() { return ranges_.data() + count_; }
  [[nodiscard]] const FileRange& front() const { return ranges_[0]; }
  FileRange& back() { return ranges_[count_ - 1]; }
  const FileRange& operator[](std::size_t i) const { return ranges_[i]; }

 private:
  std::array<FileRange, kMostProgramHeaders> ranges_{};
  std::size_t count_ = 0;
};

std::optional<LoadedRanges> loadedRanges(std::span<const std::uint8_t> header,
                                         std::span<const std::uint8_t> programHeaders,
                                         std::uint64_t fileSize);

// Sets the section-table fields (offset, entry size, count, name index) of
// the ELF header at the start of bytes to zero.
void blankSectionTableFields(std::span<std::uint8_t> header);

}  // namespace ringsift::platform::posix::elf
