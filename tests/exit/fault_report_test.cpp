// The fault report and the end of a run, on the simulated PC.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "control/options.h"
#include "exit/exit_status.h"
#include "exit/fault_report.h"
#include "line/modem_port.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/sim/machine.h"
#include "platform/speaker.h"

namespace ringsift {
namespace {

namespace console = platform::console;

// The program leaves the cursor in mid-row, another colour set and a tone still playing. The
// report has to start on the next row, use attribute 07h whatever was set before, and let the tone
// run out before the run ends.
TEST(FaultReport, OneUnendedLineInGreyAndStatusTwo) {
  sim::Machine m;
  const sim::RunResult r = m.runFunction([] {
    console::setAttribute(0x1E);
    console::setCursor({5, 10});
    console::write("busy");
    platform::speaker::startTone(500, 4);
    reportFault(68, 1234);
  });
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 2);
  // Not before the tone has ended.
  EXPECT_GE(r.endedAt, sim::ticks(4));
  const sim::Screen s = m.screen();
  const std::string line = "Error 68  at pgm-ctr: 1234 ";
  // The line is 27 characters long, its trailing space included; reading 28 cells also checks that
  // the next one is blank.
  EXPECT_EQ(s.text(6, 1, static_cast<int>(line.size()) + 1), line + " ");
  for (int column = 1; column <= static_cast<int>(line.size()); ++column) {
    EXPECT_EQ(s.attributeAt(6, column), 0x07) << "column " << column;
  }
  // No line end follows the text, so the cursor stays on the report's row, in column 28.
  EXPECT_EQ(s.cursor.row, 6);
  EXPECT_EQ(s.cursor.column, static_cast<int>(line.size()) + 1);
}

// Row 25 has no row below it, so the screen moves up by one: "last" goes to row 24 and the report
// takes row 25. The fault and site given by name print as 6 and 201.
TEST(FaultReport, ScrollsAtTheBottomRow) {
  sim::Machine m;
  m.runFunction([] {
    console::setCursor({25, 1});
    console::write("last");
    raiseFault(Fault::Overflow, FaultSite::OptionNumber);
  });
  const sim::Screen s = m.screen();
  EXPECT_EQ(s.text(24, 1, 4), "last");
  EXPECT_EQ(s.text(25, 1, 25), "Error 6  at pgm-ctr: 201 ");
}

// One set of arguments for open, the ports the machine has, and the report expected. Site 301 goes
// with a refused setting, 302 with legal settings on a port that is absent.
struct PortFault {
  const char* what;
  int port, speed, dataBits;
  std::array<bool, 2> present;
  const char* report;
};

TEST(FaultReport, PortFaultsCloseThePortAndEndWithTwo) {
  const PortFault cases[] = {
      {"port 3", 3, 2400, 8, {true, true}, "Error 5  at pgm-ctr: 301 "},
      {"speed 9600", 1, 9600, 8, {true, true}, "Error 5  at pgm-ctr: 301 "},
      {"6 data bits", 1, 2400, 6, {true, true}, "Error 5  at pgm-ctr: 301 "},
      {"no COM2", 2, 1200, 7, {true, false}, "Error 68  at pgm-ctr: 302 "},
  };
  for (const PortFault& c : cases) {
    sim::Machine m;
    m.portPresent = c.present;
    const sim::RunResult r =
        m.runFunction([&c] { ModemPort::open(c.port, c.speed, c.dataBits, 0); });
    EXPECT_EQ(r.status, 2) << c.what;
    EXPECT_EQ(m.screen().text(2, 1, static_cast<int>(std::string(c.report).size())), c.report)
        << c.what;
    EXPECT_FALSE(m.portOpen()) << c.what;
    // No opening is recorded, so the fault has to come before the device is opened, not after.
    EXPECT_TRUE(m.portOpenings().empty()) << c.what;
  }
}

// The write goes out before the line fails at 1 s. The 2 s wait carries the run past that moment,
// so waitingCount is the first port call to meet the failure.
TEST(FaultReport, FailedLineWhileOpenIsReportedAndThePortClosed) {
  sim::Machine m;
  m.lineFailsAt = sim::seconds(1);
  const sim::RunResult r = m.runFunction([] {
    setDefaults();
    ModemPort::open(1, 2400, 8, 0);
    ModemPort::write("AT\r");
    platform::clock::waitMicroseconds(2'000'000);
    ModemPort::waitingCount();
  });
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(m.sentText(), "AT\r");
  EXPECT_EQ(m.screen().text(2, 1, 25), "Error 57  at pgm-ctr: 303");
  EXPECT_FALSE(m.portOpen());
}

// The report itself can fault (a console that fails while it writes): the
// run still ends through endProgram, with status 2 and the port closed, and
// the report is not tried again.
TEST(FaultReport, AFaultWhileTheReportIsWrittenStillEndsTheRunAndClosesThePort) {
  // With 0 s the console is already failing when the program raises a fault of its own, so only
  // the report is hit. With 1 s the program waits for 2 s and its own write faults; the report
  // then meets the same failing console.
  struct Case {
    const char* what;
    double consoleFailsAt;
    std::function<void()> program;
  };
  const Case cases[] = {
      {"a fault of the program", 0,
       [] {
         ModemPort::open(1, 2400, 8, 0);
         platform::speaker::startTone(500, 4);
         raiseFault(Fault::Overflow, FaultSite::OptionNumber);
       }},
      {"the console's own fault", 1,
       [] {
         ModemPort::open(1, 2400, 8, 0);
         platform::clock::waitMicroseconds(2'000'000);
         console::write("too late");
       }},
  };
  for (const Case& c : cases) {
    sim::Machine m;
    m.consoleFailsAt = sim::seconds(c.consoleFailsAt);
    const sim::RunResult r = m.runFunction(c.program);
    ASSERT_FALSE(r.timedOut) << c.what;
    EXPECT_FALSE(r.returned) << c.what;
    EXPECT_EQ(r.status, 2) << c.what;
    EXPECT_FALSE(m.portOpen()) << c.what;
    EXPECT_EQ(m.screen().text(1), std::string(80, ' ')) << c.what;
    EXPECT_EQ(m.screen().text(2), std::string(80, ' ')) << c.what;
  }
}

// Once the answer string has gone out the modem has been told to answer: a
// fault then still shows its report but ends with the outcome's status, as
// a stop would, so that a batch loop starts its host program.
TEST(FaultReport, AFaultAfterTheAnswerStringEndsWithTheOutcomesStatus) {
  for (const ExitCode outcome : {kExitRecognised, kExitKeyPressed}) {
    sim::Machine m;
    const sim::RunResult r = m.runFunction([outcome] {
      ModemPort::open(1, 2400, 8, 0);
      // This has to precede the fault: without a hand-over begun, the status would be 2, as in the
      // tests above.
      beginHandOver(outcome);
      raiseFault(Fault::DeviceIoError, FaultSite::PlatformSerial);
    });
    EXPECT_EQ(r.status, outcome);
    EXPECT_EQ(m.screen().text(2, 1, 25), "Error 57  at pgm-ctr: 902");
    EXPECT_FALSE(m.portOpen());
    ASSERT_FALSE(m.journal().empty());
    EXPECT_EQ(m.journal().back().event, "fault 57 at 902");
  }
}

// The program leaves the port open, so closing it falls to endProgram. The second run uses the
// same machine and sets no code, so a 1 kept from the first would show.
TEST(ExitStatus, EndProgramClosesThePortAndReturnsTheCode) {
  sim::Machine m;
  const sim::RunResult r = m.runFunction([] {
    ModemPort::open(1, 2400, 8, 0);
    setExitCode(kExitKeyPressed);
    endProgram();
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(m.portOpen());
  // The next run starts from 0 again.
  const sim::RunResult again = m.runFunction([] { endProgram(); });
  EXPECT_EQ(again.status, 0);
}

}  // namespace
}  // namespace ringsift
