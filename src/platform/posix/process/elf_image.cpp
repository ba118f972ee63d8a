/*
 * Works out which byte ranges of an ELF file get loaded, from bytes the caller has already read;
 * nothing here does file access. The caller passes the file's start to programHeaderTable, reads
 * the range it returns, and hands both pieces to loadedRanges, which checks the header again
 * before it walks the segments. Templates carry the 32 and 64 bit layouts through the same steps,
 * and input that fails a check gives nullopt.
 */
#include "platform/posix/process/elf_image.h"

#include <elf.h>

#include <algorithm>
#include <cstring>

namespace ringsift::platform::posix::elf {

namespace {

// At most this many program headers: a file with more is not ours.

bool nativeByteOrder(std::uint8_t encoding) {
  // The first byte in memory of a 16-bit 1 is 1 on a little-endian machine and 0 on a big-endian
  // one.
  const std::uint16_t probe = 1;
  std::uint8_t first = 0;
  std::memcpy(&first, &probe, 1);
  return encoding == (first == 1 ? ELFDATA2LSB : ELFDATA2MSB);
}

template <typename Header>
std::optional<Header> headerOf(std::span<const std::uint8_t> bytes, std::uint8_t elfClass) {
  // The size test comes first, so the identification bytes indexed after it are within the span.
  if (bytes.size() < sizeof(Header) || !isElf(bytes) || bytes[EI_CLASS] != elfClass ||
      !nativeByteOrder(bytes[EI_DATA])) {
    return std::nullopt;
  }
  Header header;
  std::memcpy(&header, bytes.data(), sizeof header);
  return header;
}

template <typename Header, typename ProgramHeader>
std::optional<FileRange> tableOf(const Header& header) {
  // rangesOf steps by sizeof(ProgramHeader), so entries of another size would be misread; the cap
  // on the count keeps LoadedRanges::add inside its fixed array.
  if (header.e_phentsize != sizeof(ProgramHeader) || header.e_phnum == 0 ||
      header.e_phnum > kMostProgramHeaders) {
    return std::nullopt;
  }
  return FileRange{header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(ProgramHeader)};
}

template <typename ProgramHeader>
std::optional<LoadedRanges> rangesOf(std::span<const std::uint8_t> table, std::uint64_t fileSize) {
  LoadedRanges ranges;
  for (std::size_t at = 0; at + sizeof(ProgramHeader) <= table.size();
       at += sizeof(ProgramHeader)) {
    ProgramHeader segment;
    std::memcpy(&segment, table.data() + at, sizeof segment);
    if (segment.p_type != PT_LOAD || segment.p_filesz == 0) continue;
    // Subtracting avoids a sum that could wrap: with fileSize 1000, offset 900 and size 200, 200 >
    // 100 refuses the file.
    if (segment.p_offset > fileSize || segment.p_filesz > fileSize - segment.p_offset) {
      return std::nullopt;
    }
    ranges.add({segment.p_offset, segment.p_filesz});
  }
  if (ranges.empty()) return std::nullopt;
  std::sort(ranges.begin(), ranges.end(),
            [](const FileRange& a, const FileRange& b) { return a.offset < b.offset; });
  LoadedRanges merged;
  merged.add(ranges.front());
  for (const FileRange& r : std::span(ranges.begin(), ranges.end()).subspan(1)) {
    FileRange& last = merged.back();
    // Sorting lets each range be compared with the last one alone. {0, 4096} then {4000, 1000}
    // becomes {0, 5000}; max keeps the longer end when r lies wholly inside last.
    if (r.offset <= last.offset + last.size) {
      last.size = std::max(last.size, r.offset + r.size - last.offset);
    } else {
      merged.add(r);
    }
  }
  return merged;
}

template <typename Header>
void blank(std::span<std::uint8_t> bytes) {
  if (bytes.size() < sizeof(Header)) return;
  Header header;
  std::memcpy(&header, bytes.data(), sizeof header);
  header.e_shoff = 0;
  header.e_shentsize = 0;
  header.e_shnum = 0;
  header.e_shstrndx = 0;
  std::memcpy(bytes.data(), &header, sizeof header);
}

}  // namespace

bool isElf(std::span<const std::uint8_t> start) {
  return start.size() >= SELFMAG && std::memcmp(start.data(), ELFMAG, SELFMAG) == 0;
}

std::optional<FileRange> programHeaderTable(std::span<const std::uint8_t> header) {
  if (const auto h = headerOf<Elf64_Ehdr>(header, ELFCLASS64))
    return tableOf<Elf64_Ehdr, Elf64_Phdr>(*h);
  if (const auto h = headerOf<Elf32_Ehdr>(header, ELFCLASS32))
    return tableOf<Elf32_Ehdr, Elf32_Phdr>(*h);
  return std::nullopt;
}

std::optional<LoadedRanges> loadedRanges(std::span<const std::uint8_t> header,
                                         std::span<const std::uint8_t> programHeaders,
                                         std::uint64_t fileSize) {
  const auto table = programHeaderTable(header);
  if (!table || programHeaders.size() != table->size) return std::nullopt;
  if (header[EI_CLASS] == ELFCLASS64) return rangesOf<Elf64_Phdr>(programHeaders, fileSize);
  return rangesOf<Elf32_Phdr>(programHeaders, fileSize);
}

void blankSectionTableFields(std::span<std::uint8_t> header) {
  // isElf vouches for the magic only, so the class byte needs its own length check.
  if (!isElf(header) || header.size() <= EI_CLASS) return;
  if (header[EI_CLASS] == ELFCLASS64) blank<Elf64_Ehdr>(header);
  if (header[EI_CLASS] == ELFCLASS32) blank<Elf32_Ehdr>(header);
}

}  // namespace ringsift::platform::posix::elf
