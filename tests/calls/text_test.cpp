// Outside text on its way to a terminal, JSON, CSV and SVG, and the times
// the filters take.
#include "text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "filters.h"

namespace ringsift::calls {
namespace {

TEST(Text, OutsideTextIsShownNeverActedOn) {
  struct Case {
    const char* text;
    const char* terminal;
    const char* json;
  };
  const Case cases[] = {
      {"JOHN DOE", "JOHN DOE", "\"JOHN DOE\""},
      {"A\x1B[2J", "A\\x1B[2J", "\"A\\u001B[2J\""},
      {"\"q\" \\", "\"q\" \\", "\"\\\"q\\\" \\\\\""},
      {"M\xC3\xBCller", "M\xC3\xBCller", "\"M\xC3\xBCller\""},  // well-formed UTF-8 stays
      {"M\xFCller", "M\\xFCller", "\"M\\u00FCller\""},          // a byte that is no UTF-8
      {"a\xC2\x9B"
       "b",
       "a\\xC2\\x9Bb", "\"a\\u009Bb\""},  // a C1 control in UTF-8
      {"a\xE2\x80\xAE"
       "b",
       "a\\xE2\\x80\\xAEb", "\"a\\u202Eb\""},                            // a direction override
      {"\xED\xA0\x80", "\\xED\\xA0\\x80", "\"\\u00ED\\u00A0\\u0080\""},  // a surrogate
      {"\r\n\t\x7F", "\\x0D\\x0A\\x09\\x7F", "\"\\r\\n\\t\\u007F\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown(c.text), c.terminal) << c.text;
    EXPECT_EQ(jsonString(c.text), c.json) << c.text;
  }
  // The name is seven bytes long, but the two bytes of the umlaut fill one column.
  EXPECT_EQ(columns(shown("M\xC3\xBCller")), 6u);
}

TEST(Text, CsvFieldsQuotedAndNoFormulas) {
  EXPECT_EQ(csvField("5551234"), "5551234");
  EXPECT_EQ(csvField("DOE, JOHN"), "\"DOE, JOHN\"");
  EXPECT_EQ(csvField("say \"hi\""), "\"say \"\"hi\"\"\"");
  // The apostrophe that stops a spreadsheet from evaluating the text goes inside the quotes, which
  // are there because the field holds quotes itself.
  EXPECT_EQ(csvField("=HYPERLINK(\"x\")"), "\"'=HYPERLINK(\"\"x\"\")\"");
  EXPECT_EQ(csvField("@SUM(A1)"), "'@SUM(A1)");
  EXPECT_EQ(csvField("-2+3"), "'-2+3");
  EXPECT_EQ(csvField("+4930123456"), "+4930123456");  // a number with its sign
  // The line break is escaped rather than quoted, so a record stays on one line.
  EXPECT_EQ(csvField("a\nb"), "a\\x0Ab");
}

TEST(Text, XmlTextEscapesMarkup) {
  EXPECT_EQ(xmlText("<b>&\"'"), "&lt;b&gt;&amp;&quot;&apos;");
  // XML 1.0 has no way to write this character, not even as a numeric reference, so it is spelled
  // out as visible text.
  EXPECT_EQ(xmlText("A\x01"), "A\\x01");
}

TEST(Text, DecimalsWithoutANegativeZero) {
  EXPECT_EQ(decimal(1.456, 2), "1.46");
  // This rounds to zero, and the sign must go with the digits that were lost.
  EXPECT_EQ(decimal(-0.001, 2), "0.00");
  EXPECT_EQ(decimal(-0.5, 1), "-0.5");
}

TEST(Filters, TimesWithAnOffsetOrInLocalTime) {
  // 2026-12-20T07:15:00Z is 1797750900 s after 1970.
  constexpr std::int64_t k0715 = 1797750900000;
  EXPECT_EQ(readWhen("2026-12-20T08:15+01:00", WhenEnd::Start), k0715);
  // The end is the start of the next unit that the text names: a minute later here, a second later
  // when seconds are given, the next midnight for a bare date.
  EXPECT_EQ(readWhen("2026-12-20T08:15+01:00", WhenEnd::End), k0715 + 60'000);
  EXPECT_EQ(readWhen("2026-12-20 07:15:00Z", WhenEnd::End), k0715 + 1000);
  ::setenv("TZ", "Europe/Berlin", 1);
  ::tzset();
  EXPECT_EQ(readWhen("2026-12-20T08:15", WhenEnd::Start), k0715);
  // Midnight in Berlin is 23:00 the day before in UTC.
  EXPECT_EQ(readWhen("2026-12-20", WhenEnd::Start), k0715 - (8 * 60 + 15) * 60'000);
  // 07:15 UTC plus 15 h 45 min is 23:00 UTC, which is midnight in Berlin as the 21st begins.
  EXPECT_EQ(readWhen("2026-12-20", WhenEnd::End), k0715 + (15 * 60 + 45) * 60'000);
  // The day the clocks go forward has 23 hours.
  EXPECT_EQ(*readWhen("2026-03-29", WhenEnd::End) - *readWhen("2026-03-29", WhenEnd::Start),
            23 * 3'600'000);
  ::unsetenv("TZ");
  ::tzset();
  for (const char* bad : {"", "2026-12", "2026-13-01", "2026-12-20T8:15", "2026-12-20T08",
                          "2026-12-20T08:15:1", "2026-12-20T08:15+1", "yesterday"}) {
    EXPECT_FALSE(readWhen(bad, WhenEnd::Start)) << bad;
  }
}

TEST(Filters, ChooseCallsByTimeNumberAndDevice) {
  Call c;
  c.start = *readInstant("2026-12-20T08:16:09.020+01:00");
  c.device = "/dev/ttyACM0";
  c.callerId = CallerId{};
  c.callerId->number = "+495551234";
  Filters f;
  EXPECT_TRUE(f.matches(c));
  f.since = readWhen("2026-12-20T08:16+01:00", WhenEnd::Start);
  f.until = readWhen("2026-12-20T08:16+01:00", WhenEnd::End);
  EXPECT_TRUE(f.matches(c));
  // The limit is now 08:16:00, nine seconds before the call starts.
  f.until = readWhen("2026-12-20T08:15+01:00", WhenEnd::End);
  EXPECT_FALSE(f.matches(c));
  f = Filters{};
  // Part of the number is enough: these digits end +495551234, without its country code.
  f.number = "5551234";
  EXPECT_TRUE(f.matches(c));
  f.number = "5559999";
  EXPECT_FALSE(f.matches(c));
  f = Filters{};
  f.device = "ttyACM0";
  EXPECT_TRUE(f.matches(c));
  f.device = "/dev/ttyACM0";
  EXPECT_TRUE(f.matches(c));
  f.device = "ttyUSB0";
  EXPECT_FALSE(f.matches(c));
  f = Filters{};
  // This digit does occur in the number used above, so only the missing caller ID can make the
  // match fail.
  f.number = "5";
  c.callerId.reset();
  EXPECT_FALSE(f.matches(c));  // no number to hold it
}

}  // namespace
}  // namespace ringsift::calls
