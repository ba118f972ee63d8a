// The checksum of an ELF program file over what is loaded of it (see
// platform/posix/process/elf_image.h): the record is found, and the sum taken, in
// the loaded view; the four value bytes are then written back at their
// places in the file. A file that is no ELF keeps the whole-file sum of
// checksum_patch.h (the DOS program).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "checksum_patch.h"
#include "control/checksum.h"
#include "platform/posix/process/elf_image.h"

namespace ringsift::textprep {

struct LoadedView {
  std::vector<std::uint8_t> bytes;
  std::vector<platform::posix::elf::FileRange> ranges;  // the file ranges, in view order
};

// Nothing when the ELF file is malformed.
inline std::optional<LoadedView> loadedView(const std::vector<std::uint8_t>& file) {
  namespace elf = platform::posix::elf;
  const std::span<const std::uint8_t> all(file);
  const auto header = all.first(std::min(file.size(), elf::kHeaderBytes));
  const auto table = elf::programHeaderTable(header);
  if (!table || table->offset > file.size() || table->size > file.size() - table->offset) {
    return std::nullopt;
  }
  const auto ranges =
      elf::loadedRanges(header, all.subspan(table->offset, table->size), file.size());
  if (!ranges) return std::nullopt;
  LoadedView view{{}, {ranges->begin(), ranges->end()}};
  for (const elf::FileRange& r : *ranges) {
    view.bytes.insert(view.bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(r.offset),
                      file.begin() + static_cast<std::ptrdiff_t>(r.offset + r.size));
  }
  if (ranges->front().offset == 0) elf::blankSectionTableFields(view.bytes);
  return view;
}

inline std::uint64_t fileOffsetOf(const LoadedView& view, std::uint64_t at) {
  for (const auto& r : view.ranges) {
    if (at < r.size) return r.offset + at;
    at -= r.size;
  }
  return at;  // not reached for an offset inside the view
}

// The offset in the file of the patched value field, or nothing when the
// loaded view holds no record (or the ELF file is malformed).
inline std::optional<std::size_t> patchLoadedChecksum(std::vector<std::uint8_t>& file) {
  if (!platform::posix::elf::isElf(file)) return patchChecksum(file);
  auto view = loadedView(file);
  if (!view) return std::nullopt;
  const auto value = patchChecksum(view->bytes);
  if (!value) return std::nullopt;
  for (std::size_t k = 0; k < 4; ++k)
    file[fileOffsetOf(*view, *value + k)] = view->bytes[*value + k];
  return fileOffsetOf(*view, *value);
}

// What the program's examination sees: the loaded view of an ELF file, the
// whole of any other.
inline bool loadedChecksumPasses(const std::vector<std::uint8_t>& file) {
  ChecksumScanner check;
  if (!platform::posix::elf::isElf(file)) {
    check.feed(file);
    return check.passed();
  }
  const auto view = loadedView(file);
  if (!view) return false;
  check.feed(view->bytes);
  return check.passed();
}

}  // namespace ringsift::textprep
