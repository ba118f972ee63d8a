/*
 * Checks how a text attribute byte splits into colours and goes back together, how colours out of
 * range are refused, and how the colours at the DOS prompt are taken over. Calls that use the
 * console or may fault run inside a sim::Machine, whose screen is read afterwards; pure
 * conversions are called directly. A refusal shows as status 2 and a report line at the cursor
 * with fault 5 and its site.
 */
#include "screen/console_colours.h"

#include <gtest/gtest.h>

#include <vector>

#include "exit/fault_report.h"
#include "platform/console.h"
#include "platform/sim/machine.h"
#include "support/sim_support.h"

namespace ringsift {
namespace {

TEST(ConsoleColours, EveryAttributeComesBackUnchanged) {
  sim::Machine m;
  std::vector<int> seen;
  m.runFunction([&] {
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would not
    // end.
    for (int a = 0; a <= 255; ++a) {
      setColoursFromAttribute(static_cast<std::uint8_t>(a));
      seen.push_back(platform::console::attribute());
    }
  });
  ASSERT_EQ(seen.size(), 256u);
  for (int a = 0; a <= 255; ++a) EXPECT_EQ(seen[static_cast<std::size_t>(a)], a);
}

TEST(ConsoleColours, SplitsAnAttributeIntoItsColours) {
  struct Case {
    std::uint8_t attribute;
    int foreground, background;
  };
  // The foreground is the low four bits plus 16 when bit 7 is set, the background bits 4 to 6:
  // 0x8E gives 14 + 16 = 30 on 0.
  for (const Case c : {Case{0x07, 7, 0}, Case{0x1F, 15, 1}, Case{0x8E, 30, 0}, Case{0xF0, 16, 7}}) {
    const ConsoleColours colours = consoleColoursFor(c.attribute);
    EXPECT_EQ(colours.foreground, c.foreground) << +c.attribute;
    EXPECT_EQ(colours.background, c.background) << +c.attribute;
  }
  // Only the low three bits of the background count.
  EXPECT_EQ(attributeFor({7, 9}), 0x17);
  EXPECT_EQ(attributeFor({31, 15}), 0xFF);
}

TEST(ConsoleColours, RefusesColoursOutOfRange) {
  for (const ConsoleColours bad : {ConsoleColours{32, 0}, ConsoleColours{0, 16},
                                   ConsoleColours{-1, 0}, ConsoleColours{0, -1}}) {
    sim::Machine m;
    const sim::RunResult r = m.runFunction([&] { setConsoleColours(bad); });
    EXPECT_EQ(r.status, 2);
    const auto report = test::reportLineAtCursor(m.screen());
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->number, 5);
    EXPECT_EQ(report->location, static_cast<std::uint32_t>(FaultSite::ConsoleColours));
  }
}

TEST(AdoptConsoleColours, TakesColumnOneOfTheCursorsRow) {
  sim::Machine m;
  m.initialScreen.setCursor({5, 1});
  m.initialScreen.setAttribute(0x1E);
  m.initialScreen.write("C:\\>");  // the prompt, in the colours DOS was using
  m.initialScreen.setAttribute(0x4F);
  m.initialScreen.write("xyz");  // other colours under the cursor
  // Set after the writes, which move the cursor. It now stands on the y, whose colour 0x4F differs
  // from the 0x1E of column 1, so the result shows which cell was read.
  m.initialScreen.setCursor({5, 6});
  std::uint8_t adopted = 0;
  m.runFunction([&] {
    adoptConsoleColours();
    adopted = platform::console::attribute();
  });
  EXPECT_EQ(adopted, 0x1E);
  EXPECT_EQ(m.screen().cursor.row, 5);
  EXPECT_EQ(m.screen().cursor.column, 1);
  EXPECT_EQ(m.screen().text(5, 1, 7), "C:\\>x z") << "the blank went out through DOS at the cursor";
}

TEST(DosWrite, SendsTheBytesAndRefuses255) {
  sim::Machine m;
  m.runFunction([] { dosWrite("ok"); });
  EXPECT_EQ(m.screen().text(1, 1, 2), "ok");

  sim::Machine refused;
  const sim::RunResult r = refused.runFunction([] { dosWrite("a\xFF"); });
  EXPECT_EQ(r.status, 2);
  const auto report = test::reportLineAtCursor(refused.screen());
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->number, 5);
  EXPECT_EQ(report->location, static_cast<std::uint32_t>(FaultSite::DosWrite));
  EXPECT_NE(refused.screen().text(1, 1, 1), "a") << "nothing is written before the refusal";
}

}  // namespace
}  // namespace ringsift
