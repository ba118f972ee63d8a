#include "control/checksum.h"

namespace ringsift {
namespace {

// The magic complemented, read through volatile so that the compiler cannot
// fold the plain magic into the program as a constant. Its first byte occurs
// nowhere else in it, so no prefix of the magic is also a suffix and the
// scanner never has to fall back inside a partial match.
const volatile std::uint8_t kMagicComplement[kChecksumMagicSize] = {0x3D, 0x79, 0xA6, 0xB4,
                                                                    0x1C, 0x8E, 0x52, 0xE1};

// CRC-32 four bits at a time: a 16-entry table is small enough for the
// program file and needs no start-up work.
constexpr std::uint32_t kNibbleTable[16] = {0x00000000u, 0x1DB71064u, 0x3B6E20C8u, 0x26D930ACu,
                                            0x76DC4190u, 0x6B6B51F4u, 0x4DB26158u, 0x5005713Cu,
                                            0xEDB88320u, 0xF00F9344u, 0xD6D6A3E8u, 0xCB61B38Cu,
                                            0x9B64C2B0u, 0x86D3D2D4u, 0xA00AE278u, 0xBDBDF21Cu};

std::uint32_t crc32Byte(std::uint32_t crc, std::uint8_t byte) {
  crc ^= byte;
  crc = (crc >> 4) ^ kNibbleTable[crc & 0x0F];
  crc = (crc >> 4) ^ kNibbleTable[crc & 0x0F];
  return crc;
}

}  // namespace

// The one place where the magic stands in the program: the record that the
// build patches after linking. Kept even though no code refers to it.
[[gnu::used, gnu::retain]] const std::array<std::uint8_t, kChecksumRecordSize> checksumRecord = {
    0xC2, 0x86, 0x59, 0x4B, 0xE3, 0x71, 0xAD, 0x1E, 0, 0, 0, 0};

std::array<std::uint8_t, kChecksumMagicSize> checksumMagic() {
  std::array<std::uint8_t, kChecksumMagicSize> magic{};
  for (std::size_t i = 0; i < kChecksumMagicSize; ++i) {
    magic[i] = static_cast<std::uint8_t>(~kMagicComplement[i]);
  }
  return magic;
}

std::uint32_t crc32Start() {
  return 0xFFFFFFFFu;
}

std::uint32_t crc32Update(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t b : bytes) crc = crc32Byte(crc, b);
  return crc;
}

std::uint32_t crc32Finish(std::uint32_t crc) {
  return crc ^ 0xFFFFFFFFu;
}

void ChecksumScanner::feed(std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t b : bytes) {
    if (valueAt_ && offset_ >= *valueAt_ && offset_ < *valueAt_ + 4) {
      // The value field counts as zero; its bytes are kept, low byte first.
      stored_ |= static_cast<std::uint32_t>(b) << (8 * (offset_ - *valueAt_));
      crc_ = crc32Byte(crc_, 0);
    } else {
      crc_ = crc32Byte(crc_, b);
      if (!valueAt_) {
        matched_ = (b == magic_[matched_]) ? matched_ + 1 : (b == magic_[0] ? 1 : 0);
        if (matched_ == kChecksumMagicSize) valueAt_ = offset_ + 1;
      }
    }
    ++offset_;
  }
}

bool ChecksumScanner::passed() const {
  return valueAt_ && offset_ >= *valueAt_ + 4 && stored_ == sum();
}

std::optional<std::size_t> ChecksumScanner::recordOffset() const {
  return valueAt_;
}

}  // namespace ringsift
