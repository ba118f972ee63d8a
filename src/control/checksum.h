// The program file's checksum record: an 8-byte magic followed by the
// CRC-32 (little endian) of the whole file computed with those four bytes
// taken as zero. The build patches the value in after linking.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace ringsift {

inline constexpr std::size_t kChecksumMagicSize = 8;
inline constexpr std::size_t kChecksumRecordSize = kChecksumMagicSize + 4;

// The magic, built at run time so that the search pattern itself never stands
// in the file.
std::array<std::uint8_t, kChecksumMagicSize> checksumMagic();

// The record in the program: the magic and a zero value until the build
// patches the sum in (textprep patch-checksum).
extern const std::array<std::uint8_t, kChecksumRecordSize> checksumRecord;

// CRC-32 (the polynomial EDB88320h, reflected, initial and final value
// FFFFFFFFh): crc32Update(crc32Start(), "123456789") finished is CBF43926h.
std::uint32_t crc32Start();
std::uint32_t crc32Update(std::uint32_t crc, std::span<const std::uint8_t> bytes);
std::uint32_t crc32Finish(std::uint32_t crc);

// Streams a file through the check in pieces of any size: finds the first
// record, takes its value field as zero for the sum and keeps the value.
class ChecksumScanner {
 public:
  void feed(std::span<const std::uint8_t> bytes);
  // True when a record was found and its value equals the sum of the file.
  [[nodiscard]] bool passed() const;
  [[nodiscard]] std::optional<std::size_t> recordOffset() const;  // offset of the value field
  [[nodiscard]] std::uint32_t sum() const { return crc32Finish(crc_); }

 private:
  std::uint32_t crc_ = crc32Start();
  std::size_t offset_ = 0;   // bytes fed so far
  std::size_t matched_ = 0;  // magic bytes matched so far
  std::optional<std::size_t> valueAt_;
  std::uint32_t stored_ = 0;
  std::array<std::uint8_t, kChecksumMagicSize> magic_ = checksumMagic();
};

}  // namespace ringsift
