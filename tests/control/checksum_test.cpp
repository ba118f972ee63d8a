/*
 * Checks the CRC-32 arithmetic against known values, then the scanner that finds a checksum record
 * in a program file and judges the file by it. The scanner tests build a small file in memory, let
 * patchChecksum write the right value into it, and feed it to a new scanner piece by piece. A file
 * must be patched before it can pass. From there the tests vary the piece size, damage single
 * bytes or cut the file short.
 */
#include "control/checksum.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "../../tools/textprep/checksum_patch.h"

namespace ringsift {
namespace {

std::uint32_t crcOf(std::string_view s) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  return crc32Finish(crc32Update(crc32Start(), {p, s.size()}));
}

ChecksumScanner scanned(const std::vector<std::uint8_t>& file, std::size_t chunk) {
  ChecksumScanner scanner;
  // The last piece may be shorter than chunk, hence the min. A chunk of 0 would never advance, so
  // callers pass at least 1.
  for (std::size_t at = 0; at < file.size(); at += chunk) {
    scanner.feed(std::span(file).subspan(at, std::min(chunk, file.size() - at)));
  }
  return scanner;
}

// A small program file: filler, a false start of the magic, then the record.
std::vector<std::uint8_t> fakeProgram() {
  std::vector<std::uint8_t> file;
  for (int i = 0; i < 40; ++i) file.push_back(static_cast<std::uint8_t>(i * 13 + 5));
  const auto magic = checksumMagic();
  // Five bytes of the magic and then the whole of it: a scanner that lost its place on the failed
  // match would miss the record, which starts at 45.
  file.insert(file.end(), magic.begin(), magic.begin() + 5);
  file.insert(file.end(), magic.begin(), magic.end());
  file.insert(file.end(), {0xAA, 0xBB, 0xCC, 0xDD});
  for (int i = 0; i < 30; ++i) file.push_back(static_cast<std::uint8_t>(i * 7));
  return file;
}

TEST(Crc32, MatchesTheCheckValue) {
  EXPECT_EQ(crcOf("123456789"), 0xCBF43926u);
  EXPECT_EQ(crcOf(""), 0u);
  EXPECT_EQ(crcOf("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
}

TEST(ChecksumMagic, IsTheProgramsRecordAndCannotOverlapItself) {
  const auto magic = checksumMagic();
  EXPECT_TRUE(std::equal(magic.begin(), magic.end(), checksumRecord.begin()));
  // If a prefix were also a suffix, the end of one copy could be the start of another, and a
  // search would have to allow for both.
  for (std::size_t k = 1; k < magic.size(); ++k) {
    EXPECT_FALSE(std::equal(magic.begin(), magic.begin() + static_cast<std::ptrdiff_t>(k),
                            magic.end() - static_cast<std::ptrdiff_t>(k)))
        << "a prefix of " << k << " bytes is also a suffix";
  }
}

TEST(ChecksumScanner, PatchedFilePassesInAnyChunkSize) {
  std::vector<std::uint8_t> file = fakeProgram();
  EXPECT_FALSE(scanned(file, file.size()).passed()) << "not patched yet";
  const auto value = textprep::patchChecksum(file);
  ASSERT_TRUE(value.has_value());
  // 40 filler bytes, 5 of the false start and 8 of the magic: the offset is that of the value
  // field, 53, not of the magic.
  EXPECT_EQ(*value, 40u + 5u + 8u);
  // From single bytes to the whole 87-byte file, so that piece borders fall inside the magic and
  // inside the value as well.
  for (std::size_t chunk = 1; chunk <= file.size(); ++chunk) {
    const ChecksumScanner s = scanned(file, chunk);
    EXPECT_TRUE(s.passed()) << "chunk " << chunk;
    EXPECT_EQ(s.recordOffset(), value) << "chunk " << chunk;
  }
}

TEST(ChecksumScanner, AnyFlippedByteFails) {
  std::vector<std::uint8_t> file = fakeProgram();
  ASSERT_TRUE(textprep::patchChecksum(file).has_value());
  for (std::size_t i = 0; i < file.size(); ++i) {
    for (const std::uint8_t flip : {std::uint8_t{0x01}, std::uint8_t{0x80}, std::uint8_t{0xFF}}) {
      std::vector<std::uint8_t> damaged = file;
      damaged[i] ^= flip;
      // The plus promotes the byte to int, so that the message shows a number and not a character.
      EXPECT_FALSE(scanned(damaged, 7).passed()) << "byte " << i << " flipped by " << +flip;
    }
  }
}

TEST(ChecksumScanner, FailsWithoutARecordOrWithACutOffValue) {
  const std::vector<std::uint8_t> none = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  EXPECT_FALSE(scanned(none, 4).passed());
  EXPECT_FALSE(scanned(none, 4).recordOffset().has_value());

  std::vector<std::uint8_t> file = fakeProgram();
  ASSERT_TRUE(textprep::patchChecksum(file).has_value());
  file.resize(40 + 5 + 8 + 2);  // the file ends inside the value field
  EXPECT_FALSE(scanned(file, 3).passed());
}

}  // namespace
}  // namespace ringsift
