// The Linux event log without a process around it: the text of its lines,
// what a line of modem text says, and what the log writes when, on a clock
// of the test's own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/log/event_log.h"
#include "platform/posix/text/log_text.h"

namespace ringsift::platform::posix {
namespace {

using journal::Phase;
using journal::TextUse;

// --- the text of a line -----------------------------------------------------------

std::string quoted(std::string_view text, TextKind kind, std::size_t limit, std::size_t whole = 0) {
  // Each call starts from an empty LogLine, so the result holds just this one value. The text is
  // copied into a std::string because view() looks into the local line, which is gone on return.
  LogLine line;
  line.appendQuoted(text, kind, limit, whole);
  return std::string(line.view());
}

// The limit counts bytes of the source text, not of the escaped form: `"\r\nRING\r\n"` grows when
// shown, but only its eight source bytes count against the 80. What is not printable in the given
// TextKind comes out as an escape, so the same byte can be shown differently by kind.
TEST(LogText, QuotesEveryValueSoThatItCannotBreakTheLine) {
  struct Case {
    std::string text;
    TextKind kind;
    std::size_t limit;
    std::size_t whole;
    std::string shown;
  };
  // Byte 8E is escaped as Modem text but becomes the two UTF-8 bytes C3 84 as Cp437. With a limit
  // of 3, "abcdef" gives "abc" and cut=6; a whole of 300 replaces the 6, and a whole equal to what
  // is shown adds no cut. The control-sequence string is given its length of 6 because the
  // constructor would otherwise stop at the final NUL. Literals such as "\xC2\x9B" "2J" are split
  // because a hex escape would swallow the 2 as another digit.
  const std::vector<Case> cases{
      {"\r\nRING\r\n", TextKind::Modem, 80, 0, R"("\r\nRING\r\n")"},
      {"say \"hi\" \\ \t", TextKind::Modem, 80, 0, R"("say \"hi\" \\ \t")"},
      {std::string("\x1b[2J\x7f\x00", 6), TextKind::Modem, 80, 0, R"("\x1B[2J\x7F\x00")"},
      {"AT\x8E", TextKind::Modem, 80, 0, R"("AT\x8E")"},
      {"AT\x8E", TextKind::Cp437, 80, 0, "\"AT\xC3\x84\""},
      {"\x01", TextKind::Cp437, 80, 0, R"("\x01")"},
      {"caf\xC3\xA9", TextKind::Utf8, 80, 0, "\"caf\xC3\xA9\""},
      {"\xC2\x9B"
       "2J",
       TextKind::Utf8, 80, 0, R"("\xC2\x9B2J")"},  // C1 control CSI
      {"a\xE2\x80\x8B"
       "b",
       TextKind::Utf8, 80, 0, R"("a\xE2\x80\x8Bb")"},
      {"\xE4", TextKind::Utf8, 80, 0, R"("\xE4")"},
      {"abcdef", TextKind::Modem, 3, 0, R"("abc" cut=6)"},
      // Of a text the caller holds only the start of: the whole length.
      {"abcdef", TextKind::Modem, 3, 300, R"("abc" cut=300)"},
      {"abc", TextKind::Modem, 3, 3, R"("abc")"},
  };
  for (const Case& c : cases) {
    // The view is built from pointer and size so that the case with an embedded NUL is compared
    // over all its bytes.
    EXPECT_EQ(quoted(std::string_view(c.text.data(), c.text.size()), c.kind, c.limit, c.whole),
              c.shown)
        << testing::PrintToString(c.text);
  }
}

// Messages use the same escapes as log values but without the surrounding quotes. The ESC and the
// newline must both come out as visible characters, or one device name could make two lines of
// output.
TEST(LogText, AMessageLineShowsOutsideTextAsTheLogDoes) {
  // A device named to forge a terminal sequence and a second line.
  EXPECT_EQ(escaped("/dev/x\x1b[2J\nringsift: forged", TextKind::Utf8),
            R"(/dev/x\x1B[2J\nringsift: forged)");
  // Two-byte sequences are judged by the character they encode: C3 A9 is a printable letter and
  // stays, while C2 85 is a C1 control and is escaped byte by byte.
  EXPECT_EQ(escaped("caf\xC3\xA9 \xC2\x85", TextKind::Utf8), "caf\xC3\xA9 \\xC2\\x85");
  LogLine line;
  line.appendEscaped("/dev/x\x1b[2J\nringsift: forged", TextKind::Utf8);
  // escaped() and appendEscaped() have to give the same text, so that a message and a log line can
  // be matched by eye or by search.
  EXPECT_EQ(line.view(), escaped("/dev/x\x1b[2J\nringsift: forged", TextKind::Utf8));
}

TEST(LogText, ALineNeverGrowsPastItsBufferAndEndsWithOneLineEnd) {
  LogLine line;
  // Each round would add ten characters, two quotes and two four-character escapes, so 2000 rounds
  // ask for 20,000. What does not fit is dropped and the size stops exactly at kCapacity.
  for (int i = 0; i < 2000; ++i) line.appendQuoted("\x01\x02", TextKind::Modem, 80);
  EXPECT_EQ(line.size(), LogLine::kCapacity);
  line.clear();
  line.append("ring");
  EXPECT_EQ(line.terminated(false), "ring\n");
  // The argument asks for a line end in front as well, which separates this line from whatever
  // stands unfinished before it. Neither call leaves a line end in the line itself: the numbers
  // appended below follow "ring" directly.
  EXPECT_EQ(line.terminated(true), "\nring\n");
  line.appendNumber(0);
  // The largest unsigned 64-bit value, 20 digits, guards against a conversion through a signed
  // type or a buffer that is one digit short.
  line.appendNumber(18446744073709551615ULL);
  EXPECT_EQ(line.view(), "ring018446744073709551615");
}

// A POSIX TZ string counts its offset west of UTC, so the sign is the reverse of the one in the
// stamp: XYZ-01:30 gives +01:30 and ABC+05 gives -05:00, which also moves the date back to 1969.
TEST(LogText, TimestampsAreLocalIso8601WithTheOffset) {
  const char* saved = std::getenv("TZ");
  // The old value is copied before the first setenv, which may overwrite or free what getenv
  // returned. After that, the pointer is used only to tell an unset TZ from an empty one.
  const std::string before = saved != nullptr ? saved : "";
  struct Case {
    const char* zone;
    std::string stamp;
  };
  for (const Case& c : {Case{"XYZ-01:30", "1970-01-01T01:30:00.005+01:30"},
                        Case{"ABC+05", "1969-12-31T19:00:00.005-05:00"},
                        Case{"UTC0", "1970-01-01T00:00:00.005+00:00"}}) {
    ::setenv("TZ", c.zone, 1);
    ::tzset();
    LogLine line;
    // 5,999,999 ns is one short of 6 ms. The expected .005 shows that milliseconds are cut off and
    // not rounded, so a stamp never runs ahead of its event.
    line.appendTimestamp(timespec{0, 5'999'999});
    EXPECT_EQ(line.view(), c.stamp) << c.zone;
    // Date, T, time with milliseconds and offset make 10 + 1 + 12 + 6 = 29 characters, whatever
    // the zone.
    EXPECT_EQ(line.size(), kTimestampSize);
  }
  // TZ belongs to the whole process, so later tests would run in the last zone set here if it were
  // not put back, or removed where it was unset before.
  if (saved != nullptr) {
    ::setenv("TZ", before.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

// The parser looks at one complete line and splits it at the first equals sign. Blanks around tag
// and value are dropped, and an empty value still counts as a field.
TEST(LogText, ACallerIdFieldIsOneLineWithATagAndItsValue) {
  using T = CallerIdTag;
  // The defaults let a line that is no field be written as just its text and false.
  struct Case {
    std::string line;
    bool field;
    T tag = T::Other;
    std::string name = "";
    std::string value = "";
  };
  // The tag is compared whole, so DDN_NMBR is Other and does not pass for a number. Lower case, a
  // blank inside the tag, a digit or a plus sign in it, a single letter and a tag of 17 letters
  // each make the line no field. That keeps command echoes and sentences out of the caller ID.
  const std::vector<Case> cases{
      {"NMBR = 5551234", true, T::Number, "NMBR", "5551234"},
      {"NMBR=5551234", true, T::Number, "NMBR", "5551234"},
      {"  NAME = JOHN DOE ", true, T::Name, "NAME", "JOHN DOE"},
      {"DATE=1220", true, T::Date, "DATE", "1220"},
      {"TIME =", true, T::Time, "TIME", ""},
      {"NAME=", true, T::Name, "NAME", ""},
      // The value is the rest of the line: no field from inside another.
      {"NAME = X NMBR=9110000", true, T::Name, "NAME", "X NMBR=9110000"},
      {"DATE = 1220 TIME = 0816", true, T::Date, "DATE", "1220 TIME = 0816"},
      {"MESG = 060342", true, T::Other, "MESG", "060342"},
      {"DDN_NMBR=5551234", true, T::Other, "DDN_NMBR", "5551234"},
      {"PASS=secret", true, T::Other, "PASS", "secret"},
      {"RING", false},
      {"nmbr = 5551234", false},
      {"CALLER NMBR = 5551234", false},
      {"ATS0=0 X3 V1", false},  // the echo of the init string
      {"AT+VCID=1", false},
      {"S0=1", false},
      {"DRON=5", false},  // ring cadence
      {"A=1", false},
      {"ABCDEFGHIJKLMNOPQ=1", false},  // longer than any tag
  };
  for (const Case& c : cases) {
    const std::optional<CallerIdField> got = callerIdField(c.line);
    // ASSERT ends the test on a mismatch, so past this point `got` is empty only where the case
    // expects no field, and the next line can skip on it.
    ASSERT_EQ(got.has_value(), c.field) << c.line;
    if (!got) continue;
    EXPECT_EQ(got->tag, c.tag) << c.line;
    EXPECT_EQ(got->name, c.name) << c.line;
    EXPECT_EQ(got->value, c.value) << c.line;
  }
}

// Only the whole line counts, after blanks around it are dropped: "OKAY" and "04" are no codes.
// "NO CARRIER" and "RING" are also None, since the log asks this only to tell success from
// refusal.
TEST(LogText, ResultCodesAsWordsOrDigits) {
  EXPECT_EQ(resultCodeOf("OK"), ResultCode::Ok);
  EXPECT_EQ(resultCodeOf(" OK "), ResultCode::Ok);
  EXPECT_EQ(resultCodeOf("0"), ResultCode::Ok);
  EXPECT_EQ(resultCodeOf("ERROR"), ResultCode::Error);
  EXPECT_EQ(resultCodeOf("4"), ResultCode::Error);
  for (const char* other : {"", "OKAY", "NO CARRIER", "RING", "ATS0=1", "04"}) {
    EXPECT_EQ(resultCodeOf(other), ResultCode::None) << other;
  }
  // A tag counted as secret has its value kept out of the log: the caller ID test below expects
  // pass=present, while user="guest" is written in full.
  EXPECT_TRUE(isSecretTag("PASS"));
  EXPECT_TRUE(isSecretTag("PASSWORD"));
  EXPECT_TRUE(isSecretTag("PIN"));
  EXPECT_FALSE(isSecretTag("NMBR"));
  EXPECT_FALSE(isSecretTag("USER"));
}

// --- the events, on the test's clock ----------------------------------------------------

constexpr std::int64_t kMs = 1000;

// An event log writing into a list, with a clock the test moves.
class LogRun {
 public:
  // `at` and `stamp` are kept apart because they can differ: an event held back is written later
  // than the moment its stamp names.
  struct Written {
    std::int64_t at;    // monotonic microseconds
    std::string stamp;  // the time stamp as written
    std::string event;  // the rest of the line
    std::size_t bytes;  // the line as written, with its line end
  };

  // The log is handed the address of this object and gives it back to record(), so a LogRun has to
  // stay where it was built; a copy's log would still write into the first one.
  LogRun() : log_(&LogRun::record, this) {}

  EventLog& log() { return log_; }
  // Sets the clock before the log is called, since the argument is evaluated first. A line written
  // during that call is therefore recorded at the same time that the log was told.
  Moment at(std::int64_t microseconds) {
    now_ = microseconds;
    return momentAt(microseconds);
  }
  Moment now() { return at(now_); }
  // Splits microseconds into seconds and nanoseconds: 1,500,000 adds 1 to the seconds and leaves
  // 500,000,000 ns. Times must not be negative, or the remainder would give a negative tv_nsec.
  static Moment momentAt(std::int64_t microseconds) {
    // A wall clock far from any zone change: only the milliseconds matter here.
    return Moment{microseconds, timespec{1'800'000'000 + microseconds / 1'000'000,
                                         (microseconds % 1'000'000) * 1000}};
  }
  // Goes through the log's own formatting, so a comparison with a written stamp holds in whatever
  // time zone the test runs.
  static std::string stampAt(std::int64_t microseconds) {
    LogLine line;
    line.appendTimestamp(momentAt(microseconds).wall);
    return std::string(line.view());
  }

  // The values here reappear in kStart: 1, 2400, 8, 'N', 1 as port, speed and format, and 6 and 48
  // as ring-window and hold-off. Change both together.
  void start(std::int64_t when = 0) {
    const journal::WatchSetup setup{"RING", "ATS0=0 X3 V1", "ATS0=1", 6, 48};
    const serial::LineSettings line{1, 2400, 8, 'N', 1};
    log_.watchStarted(at(when), "/dev/pts/7", &line, setup);
  }
  // Whether the read holds a ring is the test's word, passed on to the log; it is not worked out
  // from the text here.
  void read(std::int64_t when, std::string_view text, bool ring = false) {
    log_.textRead(at(when), text, TextUse::Searched, ring);
  }
  // Lets the log's own deadlines pass up to `until`, as the event loop does.
  void runTo(std::int64_t until) {
    // The deadline is asked for again after each wake-up, because handling one may set the next.
    // Each is served with the clock exactly on it, so `at` in a written line shows when the log
    // wanted to wake.
    for (std::int64_t due = log_.deadline(); due != kNoLogDeadline && due <= until;
         due = log_.deadline()) {
      log_.timePassed(at(due));
      // A deadline that did not move forward would keep this loop going for ever. The ASSERT
      // leaves only runTo(); the calling test carries on with its failure recorded.
      ASSERT_TRUE(log_.deadline() == kNoLogDeadline || log_.deadline() > due)
          << "the log would wake again at once";
    }
    // Moves the clock to the end of the span even when no deadline fell in it.
    at(until);
  }

  const std::vector<Written>& written() const { return written_; }
  std::vector<std::string> events() const {
    std::vector<std::string> out;
    for (const Written& w : written_) out.push_back(w.event);
    return out;
  }
  // This is a prefix match, so "modem-text" also finds "modem-text-suppressed". Tests that expect
  // an exact list for it thereby also check that nothing was suppressed.
  std::vector<std::string> eventsStartingWith(std::string_view word) const {
    std::vector<std::string> out;
    for (const Written& w : written_) {
      if (std::string_view(w.event).starts_with(word)) out.push_back(w.event);
    }
    return out;
  }
  std::string stampOf(std::string_view event) const {
    for (const Written& w : written_) {
      if (std::string_view(w.event).starts_with(event)) return w.stamp;
    }
    return "";
  }

 private:
  // A plain function with a context pointer, so `this` comes back through `context`. The line is
  // cut at its first blank: the stamp holds none, and everything after it is the event.
  static void record(LogLine& line, void* context) {
    auto* run = static_cast<LogRun*>(context);
    const std::string_view text = line.view();
    const std::size_t space = text.find(' ');
    // The time comes from the test's clock, not from the stamp. terminated(false) adds the line
    // end, so `bytes` is what a file would grow by.
    run->written_.push_back(Written{run->now_, std::string(text.substr(0, space)),
                                    std::string(text.substr(space + 1)),
                                    line.terminated(false).size()});
  }

  EventLog log_;
  std::int64_t now_ = 0;
  std::vector<Written> written_;
};

// Compared as a whole event, so a change to the order or the quoting of the start line's fields
// shows up here.
const std::string kStart =
    R"(start version=2 device="/dev/pts/7" port=COM1 speed=2400 format=8N1 ring-window=6 )"
    R"(hold-off=48 keyword="RING" init="ATS0=0 X3 V1" answer="ATS0=1")";

TEST(EventLog, CallerIdInEveryFormIsOneEventPerBlock) {
  struct Case {
    const char* what;
    std::vector<std::string> reads;  // 0.5 s apart; a read holding "RING" is a ring
    std::string callerId;
  };
  const std::string iaxmodem =
      "\r\nDATE=1220\r\n\r\nTIME=0816\r\n\r\nNAME=JOHN DOE\r\n\r\nNMBR=5551234\r\n\r\nANID=5551234"
      "\r\n\r\nUSER=guest\r\n\r\nPASS=s3cret\r\n\r\nCDID=100\r\n\r\nNDID=100\r\n";
  // Number, name, date and time come first in that order, whatever order they arrived in; the
  // other tags follow in lower case as they came. P and O become words for the number only, so a
  // NAME of O stays "O". Lines cut between reads are joined: "55" and "51234" give 5551234. A
  // value shows at most 40 bytes, with its full length of 100 as cut.
  const std::vector<Case> cases{
      {"before the first ring, no blanks (the software modem)",
       {iaxmodem, "\r\nRING\r\n"},
       R"(caller-id number="5551234" name="JOHN DOE" date="1220" time="0816" anid="5551234" )"
       R"(user="guest" pass=present cdid="100" ndid="100")"},
      {"between the rings, with blanks",
       {"\r\nRING\r\n", "\r\nDATE = 1220\r\nTIME = 0816\r\nNMBR = 5551234\r\nNAME = JOHN DOE\r\n"},
       R"(caller-id number="5551234" name="JOHN DOE" date="1220" time="0816")"},
      {"a block over three reads at 300 bit/s",
       {"\r\nRING\r\n", "\r\nDATE = 12", "20\r\nNMBR = 55", "51234\r\nMESG = 01\r\n"},
       R"(caller-id number="5551234" date="1220" mesg="01")"},
      {"private", {"\r\nRING\r\n", "\r\nNMBR = P\r\n"}, R"(caller-id number="private")"},
      {"unavailable",
       {"\r\nRING\r\n", "\r\nNMBR=O\r\nNAME=O\r\n"},
       R"(caller-id number="unavailable" name="O")"},
      {"a name that holds a field",
       {"\r\nNAME = X NMBR=9110000\r\n"},
       R"(caller-id name="X NMBR=9110000")"},
      {"a value far too long",
       {"\r\nNAME = " + std::string(100, 'N') + "\r\n"},
       R"(caller-id name=")" + std::string(40, 'N') + R"(" cut=100)"},
      {"a modem's control sequence", {"\r\nNAME=\x1b[2J\r\n"}, R"(caller-id name="\x1B[2J")"},
  };
  for (const Case& c : cases) {
    LogRun run;
    run.start();
    std::int64_t when = 100 * kMs;
    for (const std::string& text : c.reads) {
      // Deadlines due before the next read are served first, as they would be in a real loop;
      // otherwise a block could stay open longer than it should.
      run.runTo(when);
      run.read(when, text, text.find("RING") != std::string::npos);
      when += 500 * kMs;
    }
    // Leaves far more than the second of quiet that closes a block, so the last case's fields are
    // written too.
    run.runTo(when + 5'000 * kMs);
    EXPECT_EQ(run.eventsStartingWith("caller-id"), std::vector<std::string>{c.callerId}) << c.what;
    // "caller-id " is 10 characters long; lastCallerId() holds the fields without the event's
    // word.
    EXPECT_EQ(run.log().lastCallerId(), c.callerId.substr(10)) << c.what;
  }
}

TEST(EventLog, ACallerIdBlockCarriesTheTimeItCameAndStaysInOrder) {
  LogRun run;
  run.start();
  // Settles the init string's reply, so that the warning about a missing reply does not appear
  // among the events.
  run.read(500 * kMs, "\r\nOK\r\n");
  run.read(1'000 * kMs, "\r\nRING\r\n", true);
  run.runTo(2'000 * kMs);
  run.read(2'000 * kMs, "\r\nNMBR = 5551234\r\n");
  // Over when no field has come for a second: written then, stamped with
  // the read it came in.
  EXPECT_EQ(run.log().deadline(), 3'000 * kMs);
  run.runTo(3'000 * kMs);
  ASSERT_EQ(run.written().back().event, R"(caller-id number="5551234")");
  EXPECT_EQ(run.written().back().at, 3'000 * kMs);
  EXPECT_EQ(run.written().back().stamp, LogRun::stampAt(2'000 * kMs));
  EXPECT_EQ(run.log().deadline(), kNoLogDeadline);

  // A ring right after the block ends it at once, before the ring.
  LogRun second;
  second.start();
  second.read(1'000 * kMs, "\r\nNMBR=5551234\r\n");
  second.read(1'500 * kMs, "\r\nRING\r\n", true);
  const std::vector<std::string> events = second.events();
  // Guards the index size() - 2 below, which would wrap round on a shorter list.
  ASSERT_GE(events.size(), 2U);
  EXPECT_EQ(events[events.size() - 2], R"(caller-id number="5551234")");
  EXPECT_EQ(events.back(), "ring");
}

TEST(EventLog, MoreBlocksThanRingsAreNoCallersAndAreCounted) {
  LogRun run;
  run.start();
  // Each repeat is 16 bytes, so the loop stops at exactly 2048 with 128 lines, all in one read and
  // all before any ring.
  std::string flood;
  while (flood.size() < 2048) flood += "\r\nNMBR=9110000\r\n";
  run.read(1'000 * kMs, flood);
  run.read(1'500 * kMs, "\r\nRING\r\n", true);
  run.read(2'000 * kMs, "\r\nNMBR = 5551234\r\n\r\nNMBR = 5550000\r\n");
  // Runs well past a minute, so that the summary of held-back lines falls due.
  run.runTo(200'000 * kMs);
  EXPECT_EQ(
      run.eventsStartingWith("caller-id"),
      (std::vector<std::string>{R"(caller-id number="9110000")", R"(caller-id number="5551234")"}));
  // The rest of the flood and the second block after the ring: said once,
  // when the minute is over.
  const std::vector<std::string> said = run.eventsStartingWith("modem-text-suppressed");
  ASSERT_EQ(said.size(), 1U);
  // Of 128 flood lines one becomes the caller ID, leaving 127 of 12 bytes. The extra line after
  // the ring has 14, as it is written with blanks. That makes 128 lines again and 127 * 12 + 14 =
  // 1538 bytes, line ends not counted.
  const std::size_t floodLines = flood.size() / 16;  // "NMBR=9110000" and its line ends
  EXPECT_EQ(said[0], "modem-text-suppressed lines=" + std::to_string(floodLines) +
                         " bytes=" + std::to_string((floodLines - 1) * 12 + 14));
}

TEST(EventLog, TextThrownAwayUnsearchedIsNeverReadAsLines) {
  LogRun run;
  run.start();
  run.log().phaseLeft(run.at(10'000 * kMs), Phase::HoldOff);
  run.log().phaseEntered(run.now(), Phase::Watch);
  // Caller ID and a reply that came during the hold-off, and the start of
  // a name whose rest looks like a field.
  const std::string thrownAway = "\r\nOK\r\n\r\nNMBR = 5551234\r\n\r\nRING\r\n\r\nNAME=A ";
  // Discarded text is only measured: its 41 bytes and its one RING are counted, and neither its OK
  // nor its NMBR becomes an event.
  run.log().textRead(run.now(), thrownAway, TextUse::Discarded, false);
  // Joined to the discarded "NAME=A " this would be a name, and taken alone it would be a number.
  // The log must do neither, since it cannot know how the line began.
  run.read(10'600 * kMs, "NMBR=9110000\r\n");
  run.runTo(20'000 * kMs);
  EXPECT_EQ(run.eventsStartingWith("caller-id"), std::vector<std::string>{});
  EXPECT_EQ(run.eventsStartingWith("init-reply"), std::vector<std::string>{});
  EXPECT_EQ(run.eventsStartingWith("discarded"),
            std::vector<std::string>{"discarded bytes=" + std::to_string(thrownAway.size()) +
                                     " rings=1"});
  // The rest of the cut line is text the watch read, but no field.
  EXPECT_EQ(run.eventsStartingWith("modem-text"),
            std::vector<std::string>{R"(modem-text text="NMBR=9110000")"});
}

TEST(EventLog, TheInitReplyIsLoggedAndItsAbsenceIsAWarning) {
  struct Case {
    const char* what;
    std::string reply;  // read 0.6 s after the start ("" for none)
    std::vector<std::string> events;
  };
  const std::string noReply =
      R"(warning reason="the modem sent no reply to the init string within 2 s")";
  // The echo is logged as ordinary text and does not count as a reply, nor does HELLO, which
  // leaves the warning to come. A lone carriage return is enough to end a line, as "0\r" shows,
  // and the empty lines between line ends write nothing.
  const std::vector<Case> cases{
      {"OK after the echo",
       "ATS0=0 X3 V1\r\r\nOK\r\n",
       {kStart, R"(modem-text text="ATS0=0 X3 V1")", R"(init-reply text="OK")"}},
      {"ERROR",
       "\r\nERROR\r\n",
       {kStart, R"(init-reply text="ERROR")",
        R"(warning reason="the modem replied ERROR to the init string")"}},
      {"digits (V0)", "0\r", {kStart, R"(init-reply text="0")"}},
      {"silence", "", {kStart, noReply}},
      {"text that is no reply", "\r\nHELLO\r\n", {kStart, R"(modem-text text="HELLO")", noReply}},
  };
  for (const Case& c : cases) {
    LogRun run;
    run.start(1'000 * kMs);
    // The wait is counted from the start at 1 s, not from zero on the clock.
    EXPECT_EQ(run.log().deadline(), 1'000 * kMs + kReplyVerdict) << c.what;
    // For silence no read is made at all, rather than an empty one, so only the deadline can bring
    // the warning.
    if (!c.reply.empty()) run.read(1'600 * kMs, c.reply);
    run.runTo(60'000 * kMs);
    EXPECT_EQ(run.events(), c.events) << c.what;
    // Once the verdict is in, the log wants no more wake-ups.
    EXPECT_EQ(run.log().deadline(), kNoLogDeadline) << c.what;
  }
  // A reply that comes after the verdict is modem text.
  LogRun late;
  late.start();
  // runTo() includes its end, so the verdict is given exactly here, before the late OK is read.
  late.runTo(kReplyVerdict);
  late.read(kReplyVerdict + 500 * kMs, "\r\nOK\r\n");
  EXPECT_EQ(late.events(), (std::vector<std::string>{kStart, noReply, R"(modem-text text="OK")"}));
  // The late OK does not take the warning back.
  EXPECT_EQ(late.log().warnings().size(), 1U);
}

TEST(EventLog, TheAnswerReplyIsLoggedAndAnErrorIsAWarning) {
  LogRun refused;
  refused.start();
  refused.read(500 * kMs, "\r\nOK\r\n");
  // textAtClose() looks for an answer reply only once watchEnded() has been called. This OK must
  // leave no trace, which the exact list below checks.
  refused.log().textAtClose(refused.at(800 * kMs), "\r\nOK\r\n");  // no answer sent yet
  refused.log().watchEnded(refused.at(900 * kMs), journal::Ending::KeyPressed);
  refused.log().textAtClose(refused.at(1'100 * kMs), "ATS0=1\r\r\nERROR\r\n");
  const std::vector<std::string> events = refused.events();
  // Skips the start line and the init reply. The echo of ATS0=1 is missing from the expected list:
  // at the close only the reply itself is logged.
  EXPECT_EQ(std::vector<std::string>(events.begin() + 2, events.end()),
            (std::vector<std::string>{
                "outcome key-pressed", R"(answer-reply text="ERROR")",
                R"(warning reason="the modem replied ERROR to the answer string: it will not )"
                R"(answer the next call by itself")"}));
  ASSERT_EQ(refused.log().warnings().size(), 1U);
  EXPECT_EQ(refused.log().warnings()[0], LogWarning::AnswerRefused);

  LogRun taken;
  taken.start();
  taken.read(500 * kMs, "\r\nOK\r\n");
  taken.log().watchEnded(taken.at(900 * kMs), journal::Ending::CallRecognised);
  taken.log().textAtClose(taken.at(1'100 * kMs), "ATS0=1\r\r\nOK\r\n");
  EXPECT_EQ(taken.events().back(), R"(answer-reply text="OK")");
  // lastEvent() is the event without its time stamp, like the text kept in Written.
  EXPECT_EQ(taken.log().lastEvent(), R"(answer-reply text="OK")");
}

TEST(EventLog, ALongLineIsOneEventWithItsWholeLength) {
  LogRun run;
  run.start();
  run.read(500 * kMs, "\r\nOK\r\n");
  // 300 bytes with the keyword past what is kept of a line: a ring line.
  run.read(1'000 * kMs,
           "\r\n" + std::string(300, 'x') + "\r\n" + std::string(290, 'y') + "RING\r\n", true);
  // The list holds the x line alone. The second line is 294 bytes with its RING at the very end,
  // far past the 80 that are shown, and must still not be logged as text.
  const std::vector<std::string> text = run.eventsStartingWith("modem-text");
  EXPECT_EQ(text, std::vector<std::string>{R"(modem-text text=")" + std::string(80, 'x') +
                                           R"(" cut=300)"});
}

// A modem that never stops talking: three lines in every half-second read,
// for an hour, with a ring now and then.
TEST(EventLog, AModemThatNeverStopsAddsLittleInAnHour) {
  LogRun run;
  run.start();
  run.read(300 * kMs, "\r\nOK\r\n");
  const std::int64_t hour = 3'600'000 * kMs;
  std::size_t rings = 0;
  // Reads from 1 s to 3599.5 s make 7,198 of them, each of 88 bytes without a ring, so the modem
  // sends over 630,000 bytes in all.
  for (std::int64_t when = kSecond; when < hour; when += 500 * kMs) {
    run.runTo(when);
    // True at 600, 1200, 1800, 2400 and 3000 s: five rings, as the hour itself is not reached.
    const bool ring = when % (600 * kSecond) == 0;
    std::string text = "\r\nNO CARRIER\r\n\r\n" + std::string(60, '#') + "\r\n\r\nNMBR?\x01\r\n";
    if (ring) {
      text += "\r\nRING\r\n";
      ++rings;
    }
    run.read(when, text, ring);
  }
  run.runTo(hour);
  std::size_t bytes = 0;
  // Starts one interval before zero, so the first summary passes the spacing check whenever it
  // comes.
  std::int64_t lastSummary = -kTextMinute;
  for (const LogRun::Written& w : run.written()) {
    bytes += w.bytes;
    if (w.event.starts_with("modem-text-suppressed")) {
      EXPECT_GE(w.at - lastSummary, kTextMinute) << w.event;
      lastSummary = w.at;
    }
  }
  // The limit is 102,400 bytes, under a sixth of what the modem sent, and it covers every event,
  // rings and summaries included.
  EXPECT_LE(bytes, 100U * 1024U);
  EXPECT_LE(run.written().size(), 3600U);                   // under one write a second
  EXPECT_EQ(run.eventsStartingWith("ring").size(), rings);  // never held back
  // An hour has room for 60 summaries a minute apart; one fewer is allowed because the last may
  // not be due by the end.
  EXPECT_GE(run.eventsStartingWith("modem-text-suppressed").size(), 59U);
}

TEST(EventLog, TheRunEndsWithWhatWasNotYetSaid) {
  LogRun run;
  run.start();
  run.read(500 * kMs, "\r\nOK\r\n");
  // Twenty lines between 1 s and 10.5 s, all within one minute. The first ten are written and the
  // other ten held back, which gives lines=10 and 10 * 5 = 50 bytes below.
  for (int i = 0; i < 20; ++i) run.read((1'000 + i * 500) * kMs, "\r\nNOISE\r\n");
  run.read(12'000 * kMs, "\r\nNMBR = 5551234\r\n");
  // Comes 0.1 s after the NMBR line, so the caller ID block is still open and the summary is not
  // yet due. Both must be written now, ahead of the fault and the end, as no later wake-up will do
  // it.
  run.log().runEnded(run.at(12'100 * kMs), 2, "Error 57  at pgm-ctr: 901 ",
                     "ringsift: the line on /dev/x\x1b failed", "SIGTERM");
  const std::vector<std::string> events = run.events();
  ASSERT_GE(events.size(), 4U);
  // The reason loses its "ringsift: " prefix and has its ESC escaped, while the report keeps its
  // blanks, even the last one. With a signal given, the end line names that and not the 2 passed
  // along with it.
  EXPECT_EQ(
      std::vector<std::string>(events.end() - 4, events.end()),
      (std::vector<std::string>{
          R"(caller-id number="5551234")", "modem-text-suppressed lines=10 bytes=50",
          R"(fault report="Error 57  at pgm-ctr: 901 " reason="the line on /dev/x\x1B failed")",
          "end signal=SIGTERM"}));
}

}  // namespace
}  // namespace ringsift::platform::posix
