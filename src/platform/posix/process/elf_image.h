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

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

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
std::optional<std::vector<FileRange>> loadedRanges(std::span<const std::uint8_t> header,
                                                   std::span<const std::uint8_t> programHeaders,
                                                   std::uint64_t fileSize);

// Sets the section-table fields (offset, entry size, count, name index) of
// the ELF header at the start of bytes to zero.
void blankSectionTableFields(std::span<std::uint8_t> header);

}  // namespace ringsift::platform::posix::elf
