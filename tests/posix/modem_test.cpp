// The simulated modem's command handling and call line, without a pty.
#include "modem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ringsift::modem {
namespace {

// Puts a modem between two recorders, with DTR up from time 0. The callbacks hold the address of
// this bench, so a copy would still write into the first one. The recorders are declared before
// the modem and therefore exist when it is built. Time is a number that the tests pass in; nothing
// waits.
struct Bench {
  std::string sent;  // bytes to the computer
  std::vector<std::string> events;
  Modem modem{[this](std::string_view b) { sent += b; },
              [this](const std::string& e) { events.push_back(e); }};
  Bench() { modem.setDtr(true, 0); }
  std::string say(const std::string& line, Seconds at = 0) {
    // Dropping earlier output makes the result the answer to this line alone, with its echo if
    // echo is on.
    sent.clear();
    modem.fromComputer(line + "\r", at);
    return sent;
  }
  // Runs the line's timers from `from` to `to` in steps of 10 ms.
  void runUntil(Seconds from, Seconds to) {
    // Adds to what was sent before and clears nothing. The sum of 0.01 steps is not exact, so a
    // test should end its run between two events, as 6.99 does before a ring at 7.
    for (Seconds t = from; t <= to; t += 0.01) modem.tick(t);
  }
};

TEST(ModemCommands, AnswersEachLineAsAHayesModemDoes) {
  struct Case {
    std::vector<std::string> before;
    std::string line;
    std::string reply;  // after the echo of the line
  };
  // Several commands may share a line and get one result at its end. A register holds 0 to 255, so
  // 256 is an error. After V0 results are digits with a bare carriage return, 0 for OK and 4 for
  // ERROR; after Q1 none come.
  const std::vector<Case> cases{
      {{}, "AT", "\r\nOK\r\n"},
      {{}, "at", "\r\nOK\r\n"},
      {{}, "ATS0=0 X3 V1", "\r\nOK\r\n"},
      {{}, "ATS0=7S0?", "\r\n007\r\n\r\nOK\r\n"},
      {{}, "ATS0=256", "\r\nERROR\r\n"},
      {{}, "ATY", "\r\nERROR\r\n"},
      {{}, "ATE0 V0", "0\r"},  // the echo of this very line is still given
      {{"ATV0"}, "ATQ7", "4\r"},
      {{"ATQ1"}, "ATS0=1", ""},
      {{}, "ATA", "\r\nNO CARRIER\r\n"},
      {{}, "ATI3", "\r\nringsift-modem 1.0\r\n\r\nOK\r\n"},
      {{}, "hello", ""},  // no command line at all
      {{}, "AT+VCID=1", "\r\nOK\r\n"},
      {{"AT+VCID=1"}, "AT+VCID?", "\r\n1\r\n\r\nOK\r\n"},
      {{}, "AT+VCID=2", "\r\nERROR\r\n"},
      {{}, "AT+FCLASS=1", "\r\nERROR\r\n"},
  };
  for (const Case& c : cases) {
    // A new modem for each row, as echo, result form and registers would carry over.
    Bench b;
    for (const std::string& line : c.before) b.say(line);
    const std::string echo = c.line + "\r";
    const std::string got = b.say(c.line);
    SCOPED_TRACE(c.line);
    // Has to stop the test: with less than the echo received, the substr below would throw. None
    // of the lines sent before turns the echo off.
    ASSERT_EQ(got.substr(0, echo.size()), echo);
    EXPECT_EQ(got.substr(echo.size()), c.reply);
  }
}

TEST(ModemCommands, EchoOffAndRegistersKeepTheirValues) {
  Bench b;
  b.say("ATE0");
  EXPECT_EQ(b.say("ATS0=2"), "\r\nOK\r\n");
  EXPECT_EQ(b.modem.sRegister(0), 2);
  b.say("ATZ");
  EXPECT_EQ(b.modem.sRegister(0), 0);  // the stored profile is the factory one
  // &W stores the present settings, so the Z in the next line brings back 1 although the same line
  // has just set 0.
  b.say("ATS0=1&W");
  b.say("ATS0=0Z");
  EXPECT_EQ(b.modem.sRegister(0), 1);
}

TEST(ModemCalls, RingsInItsCadenceAndGivesUpAfterItsRings) {
  Bench b;
  // The first ring starts at 1 s and lasts 2 s; after 4 s of silence the second starts at 7 s. The
  // runs below end just before these times, at 0.99 and 6.99.
  b.modem.placeCall({.rings = 2, .on = 2, .off = 4, .after = 1}, 0);
  b.sent.clear();
  b.runUntil(0, 0.99);
  EXPECT_EQ(b.sent, "");
  b.runUntil(1.0, 6.99);
  EXPECT_EQ(b.sent, "\r\nRING\r\n");
  b.runUntil(7.0, 20);
  EXPECT_EQ(b.sent, "\r\nRING\r\n\r\nRING\r\n");
  EXPECT_EQ(b.events.back(), "caller gave up after 2 rings");
}

TEST(ModemCalls, AnswersByItselfAtTheS0thRingOnlyWhileDtrIsUp) {
  struct Case {
    std::string setup;
    bool dtr;
    bool answers;
  };
  // &D0 makes the modem ignore DTR, so the last row answers with DTR down, where the row before it
  // does not.
  for (const Case& c : {Case{"ATS0=1", true, true}, Case{"ATS0=0", true, false},
                        Case{"ATS0=1", false, false}, Case{"ATS0=1&D0", false, true}}) {
    SCOPED_TRACE(c.setup + (c.dtr ? " dtr up" : " dtr down"));
    Bench b;
    b.say(c.setup);
    // Lowered only after the setup line, so that each row's commands are given with DTR up.
    b.modem.setDtr(c.dtr, 0);
    b.modem.placeCall({.rings = 3, .on = 1, .off = 1}, 0);
    b.runUntil(0, 1.5);
    EXPECT_EQ(b.modem.describe().find("line=connected") != std::string::npos, c.answers);
  }
}

TEST(ModemCalls, DtrDropKeepsS0UnlessTheModemResetsOnIt) {
  // With &D2 the register keeps its 1. &D3 resets the modem to its stored profile, where S0 is
  // still 0 because nothing was saved with &W.
  for (const auto& [mode, kept] : {std::pair{"&D2", 1}, std::pair{"&D3", 0}}) {
    Bench b;
    b.say(std::string("ATS0=1") + mode);
    b.modem.setDtr(false, 1);
    EXPECT_EQ(b.modem.sRegister(0), kept) << mode;
  }
}

TEST(ModemCalls, ConnectsInWordsOrDigitsAndReportsTheCallerHangingUp) {
  Bench b;
  b.say("ATS0=1");
  b.modem.placeCall({.rings = 0, .on = 1, .off = 1, .talk = 2}, 0);
  b.sent.clear();
  b.runUntil(0, 5);
  // The modem answers at the first ring, and the caller hangs up after 2 s of talk, which brings
  // NO CARRIER.
  EXPECT_EQ(b.sent, "\r\nRING\r\n\r\nCONNECT 2400\r\n\r\nNO CARRIER\r\n");

  Bench digits;
  digits.say("ATS0=1 V0");
  digits.modem.placeCall({.rings = 0, .talk = 1}, 0);
  digits.sent.clear();
  digits.runUntil(0, 3);
  // The same three results as digits: 2 for RING, 10 for CONNECT 2400 and 3 for NO CARRIER.
  EXPECT_EQ(digits.sent, "2\r10\r3\r");
}

TEST(ModemCalls, ReportsCallerIdAroundTheFirstRingOnlyWhenAsked) {
  const std::string lines = "\r\nRING\r\n\r\nNMBR = 5551234\r\nNAME = JOHN DOE\r\nDATE = 1220\r\n";
  struct Case {
    std::string setup;
    std::string call;
    std::string sent;  // in the first 5 s: ring 1 (1 s) and the silence after it
  };
  // Fields come in the order the call gives them, and an underscore in the name is sent as a
  // blank. cid=line puts them on one line, before sends them ahead of the ring, and tight leaves
  // out the blanks around the equals sign.
  const std::vector<Case> cases{
      {"AT+VCID=1", "rings=2 on=1 off=4 nmbr=5551234 name=JOHN_DOE date=1220", lines},
      {"AT+VCID=1", "rings=2 on=1 off=4 date=1220 nmbr=5551234 cid=line",
       "\r\nRING\r\n\r\nDATE = 1220 NMBR = 5551234\r\n"},
      // As a software modem reports it: before the ring, without blanks,
      // with tags beyond the four.
      {"AT+VCID=1", "rings=2 on=1 off=4 nmbr=5551234 PASS=x DDN_NMBR=5550000 cid=before,tight",
       "\r\nNMBR=5551234\r\nPASS=x\r\nDDN_NMBR=5550000\r\n\r\nRING\r\n"},
      {"AT+VCID=0", "rings=2 on=1 off=4 nmbr=5551234", "\r\nRING\r\n"},
      {"AT+VCID=1", "rings=2 on=1 off=4", "\r\nRING\r\n"},  // the caller sends none
      // Answered at the first ring: the line is taken before the caller ID.
      {"AT+VCID=1 S0=1", "rings=2 on=1 off=4 talk=9 nmbr=5551234",
       "\r\nRING\r\n\r\nCONNECT 2400\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup + " / " + c.call);
    Bench b;
    b.say(c.setup);
    Call call;
    // A call that cannot be parsed ends the test, as the modem would otherwise ring with a
    // half-filled one.
    ASSERT_TRUE(parseCall(c.call, call));
    b.modem.placeCall(call, 0);
    b.sent.clear();
    // Ends before 5 s, when the second ring (1 s on, 4 s off) would add another RING.
    b.runUntil(0, 4.9);
    EXPECT_EQ(b.sent, c.sent);
  }
}

TEST(ModemCalls, CallerIdStoredAtStartSurvivesAResetButNotTheFactoryProfile) {
  Bench b;
  // Goes into the stored profile, which ATZ loads; AT&F loads the factory one, where caller ID is
  // off.
  b.modem.storeCallerId(true);
  b.say("ATZ");
  EXPECT_NE(b.modem.describe().find("+VCID=1"), std::string::npos);
  b.say("AT&F");
  EXPECT_NE(b.modem.describe().find("+VCID=0"), std::string::npos);
}

}  // namespace
}  // namespace ringsift::modem
