// Lines of the event log as ringsift-calls reads them: every form a line
// comes in, and the lines it must refuse rather than guess at.
#include "log_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ringsift::calls {
namespace {

// Each text is read once; a refused one must give no value at all, never a moment worked out from
// the part that could be read.
TEST(ReadInstant, TakesTheFormsTheLogAndTheJournalWrite) {
  struct Case {
    const char* text;
    // Empty marks a text that has to be refused; the offset beside it is then a filler that is
    // never compared.
    std::optional<std::int64_t> utcMillis;
    // Minutes east of UTC, so -05:00 is -300 and Z is 0.
    int offset;
  };
  // 2026-12-20T07:16:03Z is 1797664563 s after 1970.
  const Case cases[] = {
      {"2026-12-20T08:16:03.512+01:00", 1797750963512, 60},
      {"2026-12-20T07:16:03.512Z", 1797750963512, 0},
      {"2026-12-20T08:16:03+0100", 1797750963000, 60},  // journalctl -o short-iso
      {"2026-12-20T02:16:03.5-05:00", 1797750963500, -300},
      {"2026-12-20T08:16:03.123456+01:00", 1797750963123, 60},
      {"2024-02-29T00:00:00Z", 1709164800000, 0},
      {"2026-12-20T08:16:03", std::nullopt, 0},  // no offset: no moment
      {"2026-02-29T08:16:03Z", std::nullopt, 0},
      {"2026-12-20T24:00:00Z", std::nullopt, 0},
      {"2026-12-20 08:16:03Z", std::nullopt, 0},
      {"2026-12-20T08:16:0", std::nullopt, 0},
      {"2026-12-20T08:16:03.+01:00", std::nullopt, 0},
      {"2026-12-20T08:16:03+01:0", std::nullopt, 0},
      {"2026-12-20T08:16:03+01:00x", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    const std::optional<Instant> got = readInstant(c.text);
    ASSERT_EQ(got.has_value(), c.utcMillis.has_value()) << c.text;
    // The assertion above has already matched a refusal with an expected refusal, and an empty
    // result must not be dereferenced below.
    if (!got) continue;
    // The fraction is scaled to milliseconds and cut, not rounded: .5 gives 500 and .123456 gives
    // 123. The offset is taken off, so 02:16:03.5-05:00 and 07:16:03.5Z are the same moment.
    EXPECT_EQ(got->utcMillis, *c.utcMillis) << c.text;
    EXPECT_EQ(got->offsetMinutes, c.offset) << c.text;
    EXPECT_EQ(got->text, c.text);
  }
}

TEST(ReadLogLine, ReadsFieldsWordsAndEscapedValues) {
  // Two layers of escapes meet here: once C++ has read the literal, the line itself still holds
  // backslash sequences such as \" and \x1B, which readLogLine has to undo.
  const LogLine line = readLogLine(
      "2026-12-20T08:16:10.530+01:00 caller-id number=\"555\\\"12\" name=\"A\\\\B\\x1B\\r\" "
      "cut=57 mesg=\"\" x_y=7");
  ASSERT_EQ(line.kind, LineKind::Event);
  EXPECT_EQ(line.event.name, "caller-id");
  // Four, though five key=value pairs are written: cut=57 is not a field of its own but is
  // attached to the name before it.
  ASSERT_EQ(line.event.fields.size(), 4u);
  EXPECT_EQ(line.event.field("number")->value, "555\"12");
  EXPECT_EQ(line.event.field("name")->value, "A\\B\x1B\r");
  EXPECT_EQ(line.event.field("name")->cutFrom, 57u);
  EXPECT_EQ(line.event.field("mesg")->value, "");
  EXPECT_FALSE(line.event.field("x_y")->quoted);
  EXPECT_EQ(line.stream, "");

  // The carriage return at the end has to be dropped, or the last word would become part of a
  // different string and the comparison of words below would fail.
  const LogLine outcome = readLogLine("2026-12-20T08:16:19.030+01:00 outcome call-recognised\r");
  ASSERT_EQ(outcome.kind, LineKind::Event);
  EXPECT_EQ(outcome.event.words, std::vector<std::string>{"call-recognised"});
}

TEST(ReadLogLine, TakesTheLineOutOfAJournalLineAndNamesItsStream) {
  const LogLine line = readLogLine(
      "2026-12-20T08:16:03+0100 host ringsift-loop[123]: 2026-12-20T08:16:03.512+01:00 ring");
  ASSERT_EQ(line.kind, LineKind::Event);
  EXPECT_EQ(line.event.name, "ring");
  // The event keeps its own time with milliseconds, not the whole second that the journal put in
  // front.
  EXPECT_EQ(line.event.at.text, "2026-12-20T08:16:03.512+01:00");
  EXPECT_EQ(line.stream, "host ringsift-loop[123]");
  // A name with ": " in it does not fool the search for the line.
  const LogLine odd = readLogLine(
      "2026-12-20T08:16:03+0100 host ringsift-loop[9]: 2026-12-20T08:16:03.512+01:00 caller-id "
      "name=\"A: 2026-12-20T08:16:03.512+01:00 ring\"");
  // Searching from the end of the line would find the time inside the quoted name and report a
  // ring instead of the caller ID.
  ASSERT_EQ(odd.kind, LineKind::Event);
  EXPECT_EQ(odd.event.name, "caller-id");
}

TEST(ReadLogLine, SaysWhatIsWrongWithALineItCannotRead) {
  struct Case {
    const char* line;
    LineKind kind;
  };
  // A journal line whose message has no event time is Other, not an error. Unreadable is for a
  // line that begins as an event but breaks off or breaks the syntax, such as an unclosed quote,
  // and for one with raw control bytes.
  const Case cases[] = {
      {"", LineKind::Blank},
      {"   ", LineKind::Blank},
      {"-- Boot 4f1c2a --", LineKind::Other},
      {"2026-12-20T08:16:03+0100 host ringsift-loop[123]: ringsift-loop: watching",
       LineKind::Other},
      {"ringsift: ignored \"X:1\": no option", LineKind::Other},
      {"2026-12-20T08:16:10.530+01:00 caller-id number=\"5551", LineKind::Unreadable},  // cut
      {"2026-12-20T08:16:10.530+01:00 caller-id number=\"5\\q\"", LineKind::Unreadable},
      {"2026-12-20T08:16:10.530+01:00 caller-id number=\"5\\x4\"", LineKind::Unreadable},
      {"2026-12-20T08:16:10.530+01:00 caller-id number=\"5\"x", LineKind::Unreadable},
      {"2026-12-20T08:16:10.530+01:00", LineKind::Unreadable},
      {"2026-12-20T08:16:10.530+01:00 RING", LineKind::Unreadable},
      {"2026-12-20T08:16:10.530+01:00 ring \x01", LineKind::Unreadable},
      {"2026-12-20T08:1", LineKind::Unreadable},
      {"\x7F\x45LF garbage", LineKind::Unreadable},
  };
  for (const Case& c : cases) {
    const LogLine line = readLogLine(c.line);
    EXPECT_EQ(line.kind, c.kind) << c.line;
    if (c.kind == LineKind::Unreadable) {
      EXPECT_FALSE(line.why.empty()) << c.line;
    }
  }
}

TEST(ReadCount, TakesDigitsUpToABound) {
  EXPECT_EQ(readCount("40", 100), 40u);
  // The bound itself is still accepted; 101 is the first value refused.
  EXPECT_EQ(readCount("100", 100), 100u);
  EXPECT_EQ(readCount("101", 100), std::nullopt);
  EXPECT_EQ(readCount("", 100), std::nullopt);
  EXPECT_EQ(readCount("-1", 100), std::nullopt);
  EXPECT_EQ(readCount("4x", 100), std::nullopt);
  // With the largest bound possible, only an overflow check can refuse this; a sum that wrapped
  // round would pass as a count.
  EXPECT_EQ(readCount("99999999999999999999999", UINT64_MAX), std::nullopt);
}

}  // namespace
}  // namespace ringsift::calls
