/*
 * Checks the expansion of stored messages, which has two stages: groups of seven bytes are
 * unpacked into eight characters, then run escapes are replaced by the characters they repeat. The
 * first cases use stored bytes written by hand; later ones go through escapeRuns and packMessage
 * and must come back unchanged. Damaged data has to end the simulated run with fault 5 at the
 * message data site.
 */
#include "screen/message_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../tools/textprep/packing.h"
#include "platform/sim/machine.h"
#include "support/sim_support.h"

namespace ringsift {
namespace {

using namespace std::string_literals;

std::string expanded(std::string_view stored) {
  return std::string(expandMessage(stored).view());
}

struct Expansion {
  const char* what;
  std::string stored;
  std::string display;
};

// Stored bytes written out by hand from the packing rule, so that the
// expansion is checked independently of the packer.
TEST(ExpandMessage, FollowsTheStoredForm) {
  // The top bits of seven bytes, the first byte's highest, make the eighth character, and 0 there
  // is a pad. In a run, the byte after the tilde less 32 is the number of extra copies: # is 35,
  // so "-~#" is 1 + 3 dashes. Literals are split where a following letter would be read as part of
  // the hex escape, and the s suffix keeps zero bytes.
  const std::vector<Expansion> cases = {
      {"plain text as stored", "Hi!", "Hi!"},
      {"plain six bytes keep 127",
       "ab\x7F"
       "cde"s,
       "ab\x7F"
       "cde"},
      {"plain text drops a trailing 0", "ab\0"s, "ab"},
      {"only one trailing 0 is dropped", "ab\0\0"s, "ab\0"s},
      {"plain text still expands runs", "-~#", "----"},
      {"seven bytes make eight characters",
       "\xC1"
       "BCDEF\xC7"s,
       "ABCDEFGA"},  // eighth 1000001b
      {"seven bytes with a pad make seven", "ABCDEFG", "ABCDEFG"},
      {"group byte 255 is a quote and a 1 bit",
       "\xFF"
       "BCDEFGH"s,
       "\"BCDEFG@H"},
      {"tail byte 255 stays 255",
       "\xC1"
       "BCDEF\xC7\xFF"s,
       "ABCDEFGA\xFF"s},
      {"tail byte 127 becomes a quote",
       "\xC1"
       "BCDEF\xC7\x7F"s,
       "ABCDEFGA\""},
      {"assembled 127 becomes a quote", "\xC1\xC2\xC3\xC4\xC5\xC6\xC7"s, "ABCDEFG\""},
      {"a blank count adds nothing", "x~ ", "x"},
      {"escapes repeat what the last one made", "-~%~%", "-----------"},
      {"a tilde count is a count", "=~~", std::string(95, '=')},
  };
  for (const auto& c : cases) EXPECT_EQ(expanded(c.stored), c.display) << c.what;
}

TEST(ExpandMessage, PackedLengthsFollowTheGroups) {
  // 15 characters: two groups with a pad, 14 stored bytes.
  const std::string fifteen = "fifteen chars!!";
  const std::string packed15 = textprep::packMessage(fifteen);
  EXPECT_EQ(packed15.size(), 14u);
  EXPECT_EQ(expanded(packed15), fifteen);
  // 14 characters: one group and six tail bytes, 13 stored bytes.
  const std::string fourteen = "fourteen chars";
  const std::string packed14 = textprep::packMessage(fourteen);
  EXPECT_EQ(packed14.size(), 13u);
  EXPECT_EQ(expanded(packed14), fourteen);
}

TEST(ExpandMessage, RoundTripsEveryLengthThroughThePacker) {
  for (std::size_t length = 1; length <= 200; ++length) {
    std::string display;
    for (std::size_t i = 0; i < length; ++i) {
      // Printable characters with runs of several lengths mixed in.
      display += static_cast<char>(i % 23 < 6 ? '-' : 33 + (i * 37) % 93);
    }
    for (char& c : display)
      if (c == '~') c = '#';
    // Runs are escaped before packing because the expansion works in the opposite order: it
    // unpacks first and then looks for tildes.
    const std::string stored = textprep::packMessage(textprep::escapeRuns(display));
    EXPECT_EQ(expanded(stored), display) << "length " << length;
  }
}

TEST(ExpandMessage, LongRunsNeedSeveralEscapes) {
  const std::string rule(79, '-');
  const std::string escaped = textprep::escapeRuns(rule);
  EXPECT_LT(escaped.size(), 8u);
  EXPECT_EQ(expanded(textprep::packMessage(escaped)), rule);
}

TEST(ExpandMessage, UnpackInPlaceLeavesShortTextsAlone) {
  // Three bytes are too few for a group, so the 127 stays; inside a group it would have become a
  // quote.
  DisplayText work("ab\x7F");
  unpackInPlace(work);
  EXPECT_EQ(work, "ab\x7F");
}

struct FaultyData {
  const char* what;
  std::string stored;
};

TEST(ExpandMessage, FaultyStoredDataIsFault5) {
  // The capacity case asks for 1 + 3 * 94 = 283 characters. In the last case the eighth character,
  // f (1100110b), sets the top bit of the first stored byte, so the tilde is stored as 0xFE and
  // can be recognised only after unpacking.
  const std::vector<FaultyData> cases = {
      {"empty", ""},
      {"tilde first", "~#ab"},
      {"tilde last", "ab~"},
      {"count below 32", "ab~\x1F"},
      {"result beyond capacity", "a~~~~~~"},
      {"tilde first after unpacking", textprep::packMessage("~!abcdefgh")},
  };
  for (const auto& c : cases) {
    sim::Machine m;
    const sim::RunResult r = m.runFunction([&] { expandMessage(c.stored); });
    EXPECT_EQ(r.status, 2) << c.what;
    const auto report = test::reportLineAtCursor(m.screen());
    ASSERT_TRUE(report.has_value()) << c.what;
    EXPECT_EQ(report->number, 5) << c.what;
    EXPECT_EQ(report->location, static_cast<std::uint32_t>(FaultSite::MessageData)) << c.what;
  }
}

}  // namespace
}  // namespace ringsift
