// Writing the checksum into a linked program file: the value field of the
// first record gets the CRC-32 of the whole file taken with that field as
// zero, low byte first, which is what ChecksumScanner checks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "control/checksum.h"

namespace ringsift::textprep {

// The offset of the patched value field, or nothing when the file has no
// record (the file is then left as it was).
inline std::optional<std::size_t> patchChecksum(std::vector<std::uint8_t>& file) {
  const auto magic = checksumMagic();
  const auto at = std::search(file.begin(), file.end(), magic.begin(), magic.end());
  if (at == file.end() || file.end() - at < static_cast<std::ptrdiff_t>(kChecksumRecordSize)) {
    return std::nullopt;
  }
  const auto value = static_cast<std::size_t>(at - file.begin()) + kChecksumMagicSize;
  std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(value), 4, 0);
  const std::uint32_t sum = crc32Finish(crc32Update(crc32Start(), file));
  for (std::size_t k = 0; k < 4; ++k) file[value + k] = static_cast<std::uint8_t>(sum >> (8 * k));
  return value;
}

}  // namespace ringsift::textprep
