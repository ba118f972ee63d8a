// ringsift-loop's rules without processes: its arguments, the words it
// refuses as requests of ringsift, what it reads in ringsift's log, its
// verdict on each way a watch ends, and its waits.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "arguments.h"
#include "ringsift_words.h"
#include "verdict.h"
#include "watch_report.h"

namespace ringsift::loop {
namespace {

using Action = ArgumentsRead::Action;

// Arguments start after the program's name, and no null pointer ends them. The pointers lead into
// the caller's strings, which have to outlive the call.
ArgumentsRead readAll(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv;
  argv.reserve(arguments.size());
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  return readLoopArguments(argv);
}

TEST(LoopArguments, TakeTheOptionsTheDeviceTheWordsAndTheCommand) {
  struct Case {
    std::vector<std::string> arguments;
    std::string device;
    std::vector<std::string> words;
    std::vector<std::string> command;
    Milliseconds first;
    Milliseconds longest;
  };
  // Delays are expected in milliseconds: "-r5" is 5'000 and "--max-delay=1.5" is 1'500. Rows that
  // give no delay show the defaults, 10 s for the first and 300 s for the longest. A value may be
  // attached to -r, follow as the next argument or come after an equals sign. The device ends the
  // loop's own options, and the first -- ends ringsift's words.
  const std::vector<Case> cases{
      {{"/dev/ttyS0", "--", "host"}, "/dev/ttyS0", {}, {"host"}, 10'000, 300'000},
      {{"-r", "0", "/dev/ttyS0", "R:8", "--log=/tmp/x y", "--", "host", "--flag"},
       "/dev/ttyS0",
       {"R:8", "--log=/tmp/x y"},
       {"host", "--flag"},
       0,
       300'000},
      {{"-r5", "--max-delay", "60", "/dev/a", "--", "h"}, "/dev/a", {}, {"h"}, 5'000, 60'000},
      {{"--delay=0.25", "--max-delay=1.5", "/dev/a", "--", "h"}, "/dev/a", {}, {"h"}, 250, 1'500},
      // After --device the words begin with the first argument that is none of ours.
      {{"--device=/run/modem", "--log=/l", "R:6", "--", "h", "a"},
       "/run/modem",
       {"--log=/l", "R:6"},
       {"h", "a"},
       10'000,
       300'000},
      {{"--device", "/x", "--delay=1", "-C:2", "--", "h"}, "/x", {"-C:2"}, {"h"}, 1'000, 300'000},
      // The command is taken as it is, -- and all.
      {{"/dev/a", "--", "h", "--", "-r"}, "/dev/a", {}, {"h", "--", "-r"}, 10'000, 300'000},
  };
  for (const Case& c : cases) {
    // Each row needs at least one argument, as front() of an empty vector is undefined.
    SCOPED_TRACE(c.arguments.front());
    const ArgumentsRead read = readAll(c.arguments);
    // A refused row leaves the whole test here and prints the refusal, since the settings compared
    // below mean something only after a reading that ends in Run.
    ASSERT_EQ(read.action, Action::Run) << read.refusal;
    EXPECT_EQ(read.settings.device, c.device);
    EXPECT_EQ(read.settings.words, c.words);
    EXPECT_EQ(read.settings.command, c.command);
    EXPECT_EQ(read.settings.firstDelay, c.first);
    EXPECT_EQ(read.settings.longestDelay, c.longest);
  }
}

TEST(LoopArguments, HelpAndVersionWinOverWhatFollows) {
  EXPECT_EQ(readAll({"--help"}).action, Action::ShowHelp);
  // Reading ends at -h, so --bogus is not reached; without the help before it, it would be refused
  // as an unknown option.
  EXPECT_EQ(readAll({"-h", "--bogus"}).action, Action::ShowHelp);
  EXPECT_EQ(readAll({"--version"}).action, Action::ShowVersion);
  // A valid option before the request does not stand in its way: -V still decides the action.
  EXPECT_EQ(readAll({"--delay=1", "-V"}).action, Action::ShowVersion);
  // Given after --device they are still ours, not ringsift's words.
  EXPECT_EQ(readAll({"--device=/x", "--version"}).action, Action::ShowVersion);
}

TEST(LoopArguments, RefuseWhatCanNeverWorkInOneLine) {
  struct Case {
    std::vector<std::string> arguments;
    std::string refusal;
  };
  // Ends the refusals about the shape of the command line. Those about a bad number of seconds, a
  // second device or a request to ringsift come without it.
  const std::string see = "; see ringsift-loop --help";
  // Several rows have more than one thing wrong and so fix which is reported: "--device=/a
  // --device=/b" lacks the command too, but is refused for its second device. 86401 is one second
  // more than a day. In the row with a line feed the rest looks like an outcome in ringsift's log;
  // the feed has to come out as \x0A, so that the refusal stays one line and that text cannot
  // begin a line of its own.
  const std::vector<Case> cases{
      {{}, "no device" + see},
      {{"--", "h"}, "no device" + see},
      {{"R:6", "--", "h"},
       "\"R:6\" is no device in /dev; give --device=PATH for one elsewhere" + see},
      {{"/dev/a", "R:8"}, "no -- before the command" + see},
      {{"/dev/a", "--"}, "no command after --" + see},
      {{"--bogus", "/dev/a", "--", "h"}, "unknown option --bogus" + see},
      {{"-x", "/dev/a", "--", "h"}, "unknown option -x" + see},
      {{"--help=1"}, "option --help takes no value" + see},
      {{"--delay"}, "option --delay needs a value" + see},
      {{"--device="}, "option --device needs a value" + see},
      {{"-r"}, "option -r needs a value" + see},
      {{"-r", "soon", "/dev/a", "--", "h"}, "-r takes seconds up to a day (10, 0.5), not \"soon\""},
      {{"--max-delay=86401", "/dev/a", "--", "h"},
       "--max-delay takes seconds up to a day (10, 0.5), not \"86401\""},
      {{"--device=/a", "--device=/b"}, "two devices given; one loop watches one port"},
      // Ours, given among ringsift's words, where ringsift would refuse them.
      {{"/dev/a", "R:6", "--delay=5", "--", "h"},
       "--delay=5 is an option of ringsift-loop: give it before the device" + see},
      {{"/dev/a", "-r", "5", "--", "h"},
       "-r is an option of ringsift-loop: give it before the device" + see},
      {{"/dev/a", "--device=/dev/b", "--", "h"},
       "--device=/dev/b is an option of ringsift-loop: give it before the device" + see},
      {{"--x\n2026-12-20T08:16:19.030+01:00 outcome call-recognised"},
       "unknown option --x\\x0A2026-12-20T08:16:19.030+01:00 outcome call-recognised" + see},
      {{"/dev/a", "H", "--", "h"},
       "\"H\" asks ringsift for its help, which watches nothing; the words are ringsift's "
       "options (R:10 W:48)"},
  };
  for (const Case& c : cases) {
    const ArgumentsRead read = readAll(c.arguments);
    SCOPED_TRACE(c.refusal);
    EXPECT_EQ(read.action, Action::Refuse);
    // The whole text is compared, so a changed wording in the reader has to be changed in the
    // table too.
    EXPECT_EQ(read.refusal, c.refusal);
  }
}

TEST(LoopArguments, SecondsAreReadAndShownWithoutFloatingPoint) {
  struct Case {
    std::string text;
    std::optional<Milliseconds> span;
  };
  // At most three decimals are taken, filled up to milliseconds: "1.25" is 1 * 1'000 + 250. A
  // point needs digits on both sides, and signs, exponents and blanks are refused. The limit is
  // exact: 86400 passes, one millisecond more does not. The row of twenty nines is more than 64
  // bits hold and has to be refused, not wrapped round to a small number.
  const std::vector<Case> cases{
      {"0", 0},          {"10", 10'000},
      {"0.5", 500},      {"1.25", 1'250},
      {"0.001", 1},      {"86400", 86'400'000},
      {"", {}},          {".5", {}},
      {"5.", {}},        {"1.2345", {}},
      {"-1", {}},        {"1e3", {}},
      {"86400.001", {}}, {"99999999999999999999", {}},
      {" 5", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // An empty optional means refused and differs from zero: "0" is a valid delay.
    EXPECT_EQ(readSeconds(c.text), c.span);
  }
  // Trailing zeros of the fraction go, and the point with them, but zeros inside it stay: 250 is
  // shown as "0.25", 1'005 as "1.005".
  EXPECT_EQ(shownSeconds(10'000), "10");
  EXPECT_EQ(shownSeconds(250), "0.25");
  EXPECT_EQ(shownSeconds(1'005), "1.005");
  EXPECT_EQ(shownSeconds(0), "0");
}

TEST(RingsiftWords, RequestsAreFoundAsRingsiftReadsThem) {
  struct Case {
    std::vector<std::string> words;
    std::string word;  // empty: a watch
    std::string what;
  };
  const std::string help = "its help";
  const std::string examination = "the examination of its program file";
  // Two kinds of request are mixed here. Letters such as H and E count only as the first word of
  // the tail, once options with their values and the device are taken away: in "--log=/l H" the H
  // is first, in "--log H" it is the log's name. Options such as --help and -V are found behind
  // other words too. When --check and E stand together, E is reported.
  const std::vector<Case> cases{
      {{"H"}, "H", help},
      {{"help", "R:6"}, "help", help},
      {{"-h"}, "-h", help},  // the dash separates words, as on DOS
      {{"/H"}, "/H", help},
      {{"::h"}, "::h", help},
      {{"\xC3\xA4h"}, "\xC3\xA4h", help},  // "äh": ä is no word character
      {{"/?"}, "/?", help},
      {{"/?R:6"}, "/?R:6", help},
      {{"E"}, "E", examination},
      {{"-examine"}, "-examine", examination},
      {{"R:6", "--help"}, "--help", help},
      {{"-?"}, "-?", help},
      {{"--version"}, "--version", "its version"},
      {{"R:6", "-V"}, "-V", "its version"},
      {{"--check", "/dev/ttyS1", "R:6"}, "--check", "a check of the modem"},
      {{"--check", "E"}, "E", examination},
      {{"--init=ATS0=0 +VCID=1", "h"}, "h", help},
      // What the front end takes first is no word of the tail.
      {{"--log=/l", "H"}, "H", help},
      {{"/dev/ttyS1", "e"}, "e", examination},
      // Watches: only the first word can be a request.
      {{"R:6", "H"}, "", ""},
      {{"R:10", "W:48"}, "", ""},
      {{"H:3"}, "", ""},
      {{"HELPX"}, "", ""},
      {{"-C:2", "E"}, "", ""},
      {{"--log", "H"}, "", ""},                    // H is the log file
      {{"--init", "H", "--answer", "E"}, "", ""},  // modem strings, no words
      {{"/", "?"}, "", ""},
      {{}, "", ""},
      // Words ringsift refuses before it reads a request are no request:
      // ringsift ends with 64 for them, which the loop never retries.
      {{"--baud", "H"}, "", ""},
      {{"-x", "--help"}, "", ""},
      {{"\xFF", "E"}, "", ""},
  };
  for (const Case& c : cases) {
    // The row without words has no front(), so it needs a name of its own in the trace.
    SCOPED_TRACE(c.words.empty() ? std::string("(none)") : c.words.front());
    const std::optional<RingsiftRequest> request = requestAmong(c.words);
    if (c.word.empty()) {
      // The message is built only when the expectation fails, that is when there is a request, so
      // an empty optional is not read through.
      EXPECT_FALSE(request) << request->word;
    } else {
      // Has to stop the test, as the next two lines read through the optional.
      ASSERT_TRUE(request);
      EXPECT_EQ(request->word, c.word);
      EXPECT_EQ(request->what, c.what);
    }
  }
}

TEST(WatchReport, ReadsTheOutcomeTheStartAndTheFaultTolerantly) {
  // An event counts only behind a time stamp: the same "outcome call-recognised" at the start of a
  // line, or after "ringsift: ", leaves the report unchanged.
  const std::string at = "2026-12-20T08:16:19.030+01:00 ";
  struct Case {
    std::string line;
    bool watchRan;
    bool call;
    std::optional<int> fault;
  };
  // A fault number comes from the report field of a fault event or from a bare line that begins
  // with "Error" and a number. The field has to be found by its exact name and outside quoted
  // text: in the row with both fields the escaped "Error 5" belongs to the reason, so the result
  // is 70, and myreport gives nothing. Four digits are no fault number.
  const std::vector<Case> cases{
      {at + "outcome call-recognised", false, true, {}},
      {at + "outcome call-recognised by=ring-window", false, true, {}},
      {at + "outcome key-pressed", false, false, {}},
      {at + "start version=2 device=\"/dev/ttyACM0\" port=COM1", true, false, {}},
      {at + "watching", false, false, {}},
      {at + "init-reply text=\"OK\"", false, false, {}},
      // Modem text is quoted and escaped: it can never be an event.
      {at + "modem-text text=\"x outcome call-recognised\"", false, false, {}},
      {"ringsift: outcome call-recognised", false, false, {}},
      {"outcome call-recognised", false, false, {}},
      {at + "fault report=\"Error 68  at pgm-ctr: 302 \" reason=\"/dev/x: No such file\"", false,
       false, 68},
      {"Error 6  at pgm-ctr: 201 ", false, false, 6},
      {"Errors 6", false, false, {}},
      {"Error 1234 at", false, false, {}},
      {at + "fault reason=\"a report=\\\"Error 5 \\\"\" report=\"Error 70  at pgm-ctr: 302 \"",
       false, false, 70},
      {at + "fault myreport=\"Error 5 \"", false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A new report for each line, so that nothing an earlier line has set can pass for a finding
    // of this one.
    WatchReport report;
    report.note(c.line);
    EXPECT_EQ(report.watchRan, c.watchRan);
    EXPECT_EQ(report.callRecognised, c.call);
    // Compares optionals, so a line without a fault has to leave the field empty; a number of 0
    // would fail here.
    EXPECT_EQ(report.fault, c.fault);
  }
}

TEST(Verdict, EachWayAWatchEndsHasItsStep) {
  WatchReport call;
  call.callRecognised = true;
  // Makes a report that holds a fault number and nothing else, as after a watch that failed
  // without a call.
  const auto fault = [](int number) {
    WatchReport r;
    r.fault = number;
    return r;
  };
  struct Case {
    // Its first value tells whether a signal ended the process; the second is then the signal's
    // number, otherwise the exit status.
    ProcessEnd end;
    WatchReport report;
    Step step;
    std::string why;
    // Filled for the step EndByStop alone: SIGKILL and SIGSEGV end ringsift too, but their rows
    // expect 0 and another watch.
    int signal;
  };
  // The host runs when status 0 and a recognised call come together; either one alone is not
  // enough. The way the process ended weighs more than the report: with a call noted, SIGHUP still
  // stops the loop and SIGSEGV or status 3 leads to a new watch. Status 130 is 128 + 2, the
  // shell's way to show SIGINT, and is judged like the signal itself. With status 2 the fault
  // number decides: 5, 6 and 15 come from the words and would return each time, while the others
  // in the table may pass. A number without a known text, such as 99, is tried again.
  const std::vector<Case> cases{
      {{false, 0}, call, Step::RunHost, "a call for the machine: running the host program", 0},
      // Status 0 alone is no call: a request, or a ringsift that says nothing.
      {{false, 0}, {}, Step::WatchAgain, "ringsift ended with status 0 but recognised no call", 0},
      {{false, 1}, {}, Step::EndByKey, "a key ended the watch", 0},
      {{false, 64},
       {},
       Step::GiveUp,
       "ringsift refused its words (status 64): they can never work",
       0},
      {{false, 2},
       fault(5),
       Step::GiveUp,
       "fault 5 (an argument the operation cannot take) comes from the words: it can never pass",
       0},
      {{false, 2},
       fault(6),
       Step::GiveUp,
       "fault 6 (a number too large) comes from the words: it can never pass",
       0},
      {{false, 2},
       fault(15),
       Step::GiveUp,
       "fault 15 (a text too long) comes from the words: it can never pass",
       0},
      {{false, 2}, fault(57), Step::WatchAgain, "fault 57 (the line failed)", 0},
      {{false, 2}, fault(68), Step::WatchAgain, "fault 68 (no such serial device)", 0},
      {{false, 2},
       fault(70),
       Step::WatchAgain,
       "fault 70 (the port is locked or may not be opened)",
       0},
      {{false, 2}, fault(71), Step::WatchAgain, "fault 71 (no terminal for the screen)", 0},
      {{false, 2}, fault(99), Step::WatchAgain, "fault 99", 0},
      // A log file that cannot be opened now: no fault number, tried again.
      {{false, 2}, {}, Step::WatchAgain, "ringsift ended with status 2 (a fault)", 0},
      {{true, SIGTERM}, {}, Step::EndByStop, "ringsift was stopped by SIGTERM", SIGTERM},
      {{true, SIGHUP}, call, Step::EndByStop, "ringsift was stopped by SIGHUP", SIGHUP},
      {{false, 130},
       {},
       Step::EndByStop,
       "ringsift ended with status 130 (stopped by SIGINT)",
       SIGINT},
      {{true, SIGKILL}, {}, Step::WatchAgain, "ringsift was ended by SIGKILL", 0},
      {{true, SIGSEGV}, call, Step::WatchAgain, "ringsift was ended by SIGSEGV", 0},
      {{false, 127}, {}, Step::GiveUp, "ringsift could not be run (status 127)", 0},
      {{false, 3}, call, Step::WatchAgain, "ringsift ended with status 3", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Verdict verdict = judgeWatch(c.end, c.report);
    EXPECT_EQ(verdict.step, c.step);
    // The reason is compared word for word, so the table also fixes what the loop says about each
    // end.
    EXPECT_EQ(verdict.why, c.why);
    EXPECT_EQ(verdict.signal, c.signal);
  }
}

TEST(Backoff, DoublesFromTheFirstToTheLongestAndStartsAgain) {
  Backoff backoff(10'000, 300'000);
  std::vector<Milliseconds> waits;
  waits.reserve(7);
  // Seven waits go one past the limit: doubling 160'000 would give 320'000, which is cut to
  // 300'000, and the seventh shows that the wait then stays there.
  for (int i = 0; i < 7; ++i) waits.push_back(backoff.next());
  EXPECT_EQ(waits,
            (std::vector<Milliseconds>{10'000, 20'000, 40'000, 80'000, 160'000, 300'000, 300'000}));
  // After a reset the next wait is the first one again, not the double of the last.
  backoff.reset();
  EXPECT_EQ(backoff.next(), 10'000);

  // With a first wait above the longest, the first wins: the wait is neither cut to 300'000 nor
  // doubled.
  Backoff longerFirst(600'000, 300'000);  // never less than the first
  EXPECT_EQ(longerFirst.next(), 600'000);
  EXPECT_EQ(longerFirst.next(), 600'000);

  // Twice zero is zero, so the waits never begin to grow.
  Backoff none(0, 300'000);  // no wait at all, for tests
  EXPECT_EQ(none.next(), 0);
  EXPECT_EQ(none.next(), 0);
}

}  // namespace
}  // namespace ringsift::loop
