// The simulated PC on its own: the platform functions called directly from a
// function run as the program.
#include "platform/sim/machine.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/os.h"
#include "platform/serial.h"
#include "platform/speaker.h"
#include "platform/video.h"

namespace ringsift::sim {
namespace {

namespace clk = platform::clock;
namespace kb = platform::keyboard;
namespace serial = platform::serial;

const serial::LineSettings kCom1{1, 2400, 8, 'N', 1};

void openCom1() {
  ASSERT_EQ(serial::open(kCom1, "COM1:2400,N,8,1,CS,DS,CD"), serial::Status::Ok);
}

// A countdown's pause due far ahead, the line read: on a machine that shows
// the countdown it ends at the next tick boundary or arrival.
void pause() {
  clk::idle((clk::ticksOfDay() + 1000) % clk::kTicksPerDay, clk::Line::Read);
}

std::string readAll() {
  const serial::Waiting w = serial::waiting();
  std::string out(w.count, '\0');
  serial::read(out);
  return out;
}

TEST(SimClock, MovesOnlyInWaitsIdleAndToneEnd) {
  Machine m;
  std::array<Time, 5> at{};
  m.runFunction([&] {
    for (int i = 0; i < 1000; ++i) {
      (void)clk::ticksOfDay();
      (void)kb::keyWaiting();
      platform::console::write("x");
    }
    at[0] = m.now();
    clk::waitMicroseconds(500'000);
    at[1] = m.now();
    pause();  // nothing scheduled: to the next tick boundary
    at[2] = m.now();
    platform::speaker::startTone(500, 3);
    at[3] = m.now();
    platform::speaker::waitForToneEnd();
    at[4] = m.now();
  });
  EXPECT_EQ(at[0], 0u);
  EXPECT_EQ(at[1], 596'591u);  // 0.5 s of 1193182 Hz periods, rounded
  EXPECT_EQ(at[2], ticks(10));
  EXPECT_EQ(at[3], ticks(10));
  EXPECT_EQ(at[4], ticks(13));
  ASSERT_EQ(m.tones().size(), 1u);
  EXPECT_EQ(m.tones()[0].at, ticks(10));
  EXPECT_EQ(m.tones()[0].hertz, 500);
}

TEST(SimClock, IdleStopsAtArrivalsAndReturnsAtOnceForTextThatCameMeanwhile) {
  Machine m;
  m.modemSends(ticks(3) + 100, "R");
  m.modemSends(ticks(5) + 7, "I");
  m.pressKey(ticks(10) + 9);  // the countdowns read no keys: no stop for it
  std::array<Time, 5> at{};
  m.runFunction([&] {
    openCom1();
    while (serial::waiting().count == 0) pause();
    at[0] = m.now();
    pause();  // the byte arrived during the idle that returned: move on
    at[1] = m.now();
    clk::waitMicroseconds(300'000);  // the second byte arrives during the wait
    at[2] = m.now();
    pause();  // text arrived since the last idle: return at once
    at[3] = m.now();
    pause();  // to tick 10
    pause();  // past the key, to tick 11
    at[4] = m.now();
  });
  EXPECT_EQ(at[0], ticks(3) + 100);
  EXPECT_EQ(at[1], ticks(4));
  EXPECT_GT(at[2], ticks(5) + 7);
  EXPECT_EQ(at[3], at[2]);
  EXPECT_EQ(at[4], ticks(11));
}

// A countdown's pause: keys wait, text ends it only while the line is
// read, and without a countdown shown it lasts until the tick it is due
// on, which a reading just passed makes at once.
TEST(SimClock, ACountdownsPauseEndsForTextWhileTheLineIsReadAndOnItsDueTick) {
  Machine m;
  m.countdownShown = false;
  m.startTickOfDay = clk::kTicksPerDay - 5;  // the due ticks lie past midnight
  m.modemSends(ticks(2), "RING\r\n", ticks(1));
  m.modemSends(ticks(40) + 9, "R");
  m.pressKey(ticks(20));
  std::array<Time, 4> at{};
  m.runFunction([&] {
    openCom1();
    const std::uint32_t first = clk::ticksOfDay();
    const auto due = [&](std::uint32_t n) { return (first + n) % clk::kTicksPerDay; };
    clk::idle(due(30), clk::Line::LeftUnread);  // past the text and the key: on to tick 30
    at[0] = m.now();
    clk::idle(due(50), clk::Line::Read);  // the byte
    at[1] = m.now();
    clk::idle(due(50), clk::Line::Read);
    at[2] = m.now();
    clk::idle(due(49), clk::Line::Read);  // due already
    at[3] = m.now();
  });
  EXPECT_EQ(at[0], ticks(30));
  EXPECT_EQ(at[1], ticks(40) + 9);
  EXPECT_EQ(at[2], ticks(50));
  EXPECT_EQ(at[3], ticks(50));
  ASSERT_EQ(m.pauses().size(), 4u);
  EXPECT_FALSE(m.pauses()[0].lineRead);
  EXPECT_TRUE(m.pauses()[1].lineRead);
  EXPECT_EQ(m.peakReceiveBuffer(), 7u);  // the text waited in the buffer
}

TEST(SimClock, IdleUntilInputPassesTicksAndStopsOnlyForInput) {
  Machine m;
  m.modemSends(seconds(5), "R");
  m.lineFailsAt = seconds(9);
  m.limit = seconds(60);
  std::array<Time, 3> at{};
  const RunResult r = m.runFunction([&] {
    openCom1();
    clk::idleUntilInput();  // no tick stops it: on to the byte
    at[0] = m.now();
    clk::idleUntilInput();  // the byte still waits unread: at once
    at[1] = m.now();
    (void)readAll();
    clk::idleUntilInput();  // on to the line failing
    at[2] = m.now();
    for (;;) clk::idleUntilInput();  // nothing more comes: the limit
  });
  EXPECT_EQ(at[0], seconds(5));
  EXPECT_EQ(at[1], seconds(5));
  EXPECT_EQ(at[2], seconds(9));
  EXPECT_TRUE(r.timedOut);
  EXPECT_FALSE(r.spinning);
}

TEST(SimClock, TickOfDayWrapsAtMidnight) {
  Machine m;
  m.startTickOfDay = clk::kTicksPerDay - 2;
  std::array<std::uint32_t, 4> read{};
  m.runFunction([&] {
    for (auto& r : read) {
      r = clk::ticksOfDay();
      pause();
    }
  });
  EXPECT_EQ(read,
            (std::array<std::uint32_t, 4>{clk::kTicksPerDay - 2, clk::kTicksPerDay - 1, 0, 1}));
}

TEST(SimRun, EndsOnTerminateAndStopsRunsThatSpinOrPassTheLimit) {
  Machine m;
  bool after = false;
  RunResult r = m.runFunction([&] {
    clk::waitMicroseconds(1'000'000);
    platform::os::terminate(7);
    after = true;
  });
  EXPECT_EQ(r.status, 7);
  EXPECT_EQ(r.endedAt, seconds(1));
  EXPECT_FALSE(r.timedOut);
  EXPECT_FALSE(r.returned);
  EXPECT_FALSE(after);

  r = m.runFunction([] {
    for (;;) (void)kb::keyWaiting();
  });
  EXPECT_TRUE(r.timedOut);
  EXPECT_TRUE(r.spinning);

  m.limit = seconds(120);
  r = m.runFunction([] {
    for (;;) pause();
  });
  EXPECT_TRUE(r.timedOut);
  EXPECT_FALSE(r.spinning);
  EXPECT_EQ(r.endedAt, seconds(120));

  r = m.runFunction([] {});
  EXPECT_TRUE(r.returned);
}

TEST(SimRun, EndWhenIsAskedAtEachPauseAndEndsTheRunThere) {
  Machine m;
  m.modemSends(seconds(2), "AB");
  m.modemSends(seconds(3), "C");
  std::vector<std::pair<Time, std::size_t>> asked;  // when, and the bytes still to come
  m.endWhen = [&](const Machine& machine) {
    asked.emplace_back(machine.now(), machine.inputToCome());
    return machine.inputToCome() == 0 && machine.bytesWaiting() == 0;
  };
  bool passedTheEnd = false;
  const RunResult r = m.runFunction([&] {
    openCom1();
    clk::idleUntilInput();  // asked at 0: 3 bytes to come
    EXPECT_EQ(m.bytesWaiting(), 2u);
    clk::waitMicroseconds(1'500'000);  // asked at 2 s: one to come
    pause();                           // asked at 3.5 s: all came, 3 wait unread
    (void)readAll();
    pause();  // asked: nothing to come, nothing waiting: the run ends
    passedTheEnd = true;
  });
  EXPECT_TRUE(r.endedWhenAsked);
  EXPECT_FALSE(r.timedOut);
  EXPECT_FALSE(passedTheEnd);
  EXPECT_EQ(r.endedAt, seconds(3.5));
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_EQ(asked[0], (std::pair<Time, std::size_t>{0, 3}));
  EXPECT_EQ(asked[1], (std::pair<Time, std::size_t>{seconds(2), 1}));
  EXPECT_EQ(asked[2], (std::pair<Time, std::size_t>{seconds(3.5), 0}));

  // Without it, the same run waits on to its limit.
  m.endWhen = nullptr;
  m.limit = seconds(60);
  EXPECT_TRUE(m.runFunction([] {
                 openCom1();
                 for (;;) clk::idleUntilInput();
               }).timedOut);
}

TEST(SimRun, EachRunStartsFromTheScriptAndTheInitialScreen) {
  Machine m;
  m.modemSends(seconds(1), "RING");
  m.initialScreen.setCursor({5, 1});
  m.initialScreen.write("C>");
  auto program = [&] {
    openCom1();
    platform::console::write("!");
    clk::waitMicroseconds(2'000'000);
    ASSERT_EQ(readAll(), "RING");
    ASSERT_EQ(serial::write("AT\r"), serial::Status::Ok);
  };
  for (int run = 0; run < 2; ++run) {
    m.runFunction(program);
    EXPECT_EQ(m.sentText(), "AT\r");
    EXPECT_EQ(m.screen().text(5, 1, 3), "C>!");
    EXPECT_EQ(m.screen().text(6, 1, 1), " ");
  }
}

TEST(SimSerial, KeepsTheOldestBytesWhenFullAndLosesThoseSentWhileClosed) {
  Machine m;
  m.modemSends(seconds(0.1), "lost");
  m.modemSends(seconds(2), std::string(serial::kReceiveCapacity, 'a') + "0123456789",
               seconds(0.001));
  std::string got;
  m.runFunction([&] {
    clk::waitMicroseconds(1'000'000);
    openCom1();
    clk::waitMicroseconds(10'000'000);
    got = readAll();
    serial::close();
    serial::close();  // closing twice is allowed
  });
  EXPECT_EQ(got, std::string(serial::kReceiveCapacity, 'a'));
  EXPECT_EQ(m.receiveOverflow(), 10u);
  EXPECT_EQ(m.peakReceiveBuffer(), serial::kReceiveCapacity);
  EXPECT_FALSE(m.portOpen());
}

TEST(SimSerial, RecordsOpeningsRefusesMissingPortsAndTalksToThePeer) {
  Machine m;
  m.portPresent = {true, false};
  m.onWrite([](Machine& machine, std::string_view text) {
    if (text == "ATI\r") machine.modemSends(machine.now() + seconds(0.1), "OK\r\n");
  });
  serial::Status com2 = serial::Status::Ok;
  std::string reply;
  m.runFunction([&] {
    serial::biosInitialise(1, 0x5A);
    com2 = serial::open({2, 300, 7, 'E', 1}, "COM2: 300,E,7,1,CS,DS,CD");
    serial::biosInitialise(0, 0xA3);
    openCom1();
    ASSERT_EQ(serial::write("ATI\r"), serial::Status::Ok);
    clk::waitMicroseconds(200'000);
    reply = readAll();
  });
  EXPECT_EQ(com2, serial::Status::NotAvailable);
  ASSERT_EQ(m.portOpenings().size(), 1u);
  EXPECT_EQ(m.portOpenings()[0].deviceString, "COM1:2400,N,8,1,CS,DS,CD");
  EXPECT_EQ(m.portOpenings()[0].biosPortIndex, 0);
  EXPECT_EQ(m.portOpenings()[0].biosParameter, 0xA3);
  EXPECT_EQ(reply, "OK\r\n");
}

TEST(SimSerial, AFailedLineReportsClosedAndRefusesWrites) {
  Machine m;
  m.lineFailsAt = seconds(1);
  serial::Waiting before{}, after{};
  serial::Status write = serial::Status::Ok;
  m.runFunction([&] {
    openCom1();
    before = serial::waiting();
    clk::waitMicroseconds(1'500'000);
    after = serial::waiting();
    write = serial::write("A");
  });
  EXPECT_EQ(before.state, serial::ReadState::Nothing);
  EXPECT_EQ(after.state, serial::ReadState::Closed);
  EXPECT_EQ(write, serial::Status::LineFailed);
}

TEST(SimKeyboard, DiscardThrowsAwayArrivedKeysOnly) {
  Machine m;
  m.pressKey(seconds(1), 'a');
  m.pressKey(seconds(3), 'b');
  bool waitingAfterDiscard = true;
  std::uint16_t key = 0;
  m.runFunction([&] {
    clk::waitMicroseconds(2'000'000);
    kb::discardTypeAhead();
    waitingAfterDiscard = kb::keyWaiting();
    clk::waitMicroseconds(2'000'000);
    key = kb::readKey();
  });
  EXPECT_FALSE(waitingAfterDiscard);
  EXPECT_EQ(key, 'b');
  EXPECT_EQ(m.keysRead(), 1u);
}

TEST(SimVideo, StoresReachTheSegmentOfTheModeAndTheStatusBitAlternates) {
  for (std::uint8_t mode : {std::uint8_t{3}, std::uint8_t{7}}) {
    Machine m;
    m.videoMode = mode;
    const std::uint16_t visible = mode == 7 ? 0xB000 : 0xB800;
    const std::uint16_t other = mode == 7 ? 0xB800 : 0xB000;
    const std::uint16_t port = mode == 7 ? 0x3BA : 0x3DA;
    std::array<std::uint8_t, 4> bits{};
    m.runFunction([&] {
      EXPECT_EQ(platform::video::currentMode().number, mode);
      platform::video::store(visible, 0, 'V');
      platform::video::store(visible, 1, 0x1E);
      platform::video::store(other, 2, 'O');
      platform::video::store(visible, 40'000, 'X');  // beyond the 32 KB: ignored
      for (auto& b : bits) b = platform::video::readStatusPort(port) & 1;
      platform::video::disableInterrupts();
    });
    EXPECT_EQ(m.screen().character(1, 1), 'V');
    EXPECT_EQ(m.screen().attributeAt(1, 1), 0x1E);
    EXPECT_EQ(m.screen().character(1, 2),
              ' ');  // the store to the hidden segment did not land here
    EXPECT_EQ(m.videoMemory(other)[2], 'O');
    EXPECT_EQ(m.videoMemory(visible)[0], 'V');
    EXPECT_EQ(bits, (std::array<std::uint8_t, 4>{0, 1, 0, 1}));
    ASSERT_EQ(m.videoStores().size(), 3u);
    EXPECT_FALSE(m.videoStores()[0].atRetraceStart);  // no status read before it
    EXPECT_EQ(m.crtStatusPolls(port), 4u);
    EXPECT_EQ(m.videoModeQueries(), 1u);
    EXPECT_EQ(m.interruptDisables(), 1u);
    EXPECT_FALSE(m.interruptsEnabled());
  }
}

// The status bits come from the script in turn, round and round; a store
// right after a read that saw the bit rise is at the start of a retrace.
TEST(SimVideo, StatusBitsFollowTheScriptAndStoresTellARetraceStart) {
  Machine m;
  m.crtStatusSequence = {1, 1, 0};
  std::array<std::uint8_t, 5> bits{};
  m.runFunction([&] {
    for (std::size_t i = 0; i < 3; ++i) bits[i] = platform::video::readStatusPort(0x3DA);
    platform::video::store(0xB800, 0, 'a');  // after 1, 1, 0: none began
    bits[3] = platform::video::readStatusPort(0x3DA);
    platform::video::store(0xB800, 2, 'b');   // after 0 then 1: one began
    platform::video::store(0xB800, 3, 0x07);  // no read since the last store
    bits[4] = platform::video::readStatusPort(0x3DA);
  });
  EXPECT_EQ(bits, (std::array<std::uint8_t, 5>{1, 1, 0, 1, 1}));
  ASSERT_EQ(m.videoStores().size(), 3u);
  EXPECT_FALSE(m.videoStores()[0].atRetraceStart);
  EXPECT_TRUE(m.videoStores()[1].atRetraceStart);
  EXPECT_FALSE(m.videoStores()[2].atRetraceStart);
}

TEST(SimScreen, SnapshotShowsTheScreenAsItStandsAtItsInstant) {
  Machine m;
  m.snapshotAt(seconds(0.5));
  m.snapshotAt(seconds(1));
  m.snapshotAt(seconds(5));  // after the end: the final screen
  m.snapshotAt(seconds(9));  // never reached
  m.runFunction([] {
    platform::console::write("A");
    clk::waitMicroseconds(1'000'000);
    platform::console::write("B");
    clk::waitMicroseconds(1'000'000);
    platform::console::write("C");
    clk::waitMicroseconds(3'000'000);
    platform::os::terminate(0);
  });
  ASSERT_EQ(m.snapshots().size(), 3u);
  EXPECT_EQ(m.snapshots()[0].screen.text(1, 1, 3), "A  ");
  EXPECT_EQ(m.snapshots()[1].screen.text(1, 1, 3), "AB ");
  EXPECT_EQ(m.snapshots()[2].screen.text(1, 1, 3), "ABC");
}

TEST(SimDos, ProgramFileReadsInPiecesAndCannotOpenWhenEmpty) {
  Machine m;
  bool opened = true;
  m.runFunction([&] { opened = platform::os::openProgramFile(); });
  EXPECT_FALSE(opened);

  m.programFile = {1, 2, 3, 4, 5};
  std::array<std::ptrdiff_t, 3> counts{};
  std::array<std::uint8_t, 3> piece{};
  m.runFunction([&] {
    ASSERT_TRUE(platform::os::openProgramFile());
    for (auto& c : counts) c = platform::os::readProgramFile(piece);
    platform::os::closeProgramFile();
  });
  EXPECT_EQ(counts, (std::array<std::ptrdiff_t, 3>{3, 2, 0}));
  EXPECT_EQ(piece[0], 4);
  EXPECT_EQ(piece[1], 5);
}

TEST(SimContract, MisusedPlatformCallsFailTheTest) {
  Machine m;
  EXPECT_THROW(m.runFunction([] { (void)kb::readKey(); }), ContractViolation);
  EXPECT_THROW(m.runFunction([] { platform::console::setCursor({26, 1}); }), ContractViolation);
  EXPECT_THROW(m.runFunction([] { platform::os::directConsoleOutput(255); }), ContractViolation);
  EXPECT_THROW(m.runFunction([] {
    openCom1();
    std::array<char, 1> one{};
    serial::read(one);
  }),
               ContractViolation);
  EXPECT_THROW((void)platform::clock::ticksOfDay(), ContractViolation);  // no machine running
}

}  // namespace
}  // namespace ringsift::sim
