// ringsift-calls: the calls of ringsift's event log, and which ring window
// and hold-off would have decided each of them as its caller meant.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "advice.h"
#include "cadence.h"
#include "calls.h"
#include "filters.h"
#include "log_line.h"
#include "output.h"
#include "svg.h"
#include "text.h"

namespace {

using namespace ringsift::calls;

constexpr int kDone = 0;
constexpr int kNothingToAdviseOn = 1;
constexpr int kRefused = 2;
// The limit is for each log; its text is held in memory whole.
constexpr std::size_t kLargestLog = std::size_t{1} << 31;
constexpr std::size_t kLongestLine = std::size_t{64} * 1024;
constexpr int kDefaultRings = 8;

// The ranges and the default in this text, and the ranges in the refusals of readOptions, are
// written out by hand. A change to the limits or to kDefaultRings has to be made here as well.
constexpr std::string_view kUsage =
    "usage: ringsift-calls [OPTION...] [LOG...]\n"
    "       ringsift-calls --advise [OPTION...] [LOG...]\n"
    "       ringsift-calls --advise --cadence=ON/OFF[/ON/OFF] | --country=CODE [--rings=N]\n"
    "\n"
    "Lists the calls of ringsift's event logs (--log files, or journalctl -o cat or\n"
    "-o short-iso output; standard input when no LOG is named, or for -), or with\n"
    "--advise replays them through ringsift's own watch for every ring window 6..30 s\n"
    "and hold-off 10..120 s and says which setting decides them as their callers meant.\n"
    "\n"
    "  --since=TIME, --until=TIME  calls from, and up to, a date or time (2026-12-20,\n"
    "                      2026-12-20T08:15, local time unless an offset is given)\n"
    "  --number=TEXT       calls whose caller number holds TEXT (or private, unavailable)\n"
    "  --device=DEVICE     calls on one device (/dev/ttyACM0 or ttyACM0)\n"
    "  --csv, --json       CSV, or JSON: one object per call and line (with --advise: one\n"
    "                      object for the advice)\n"
    "  --advise            the advice instead of the list\n"
    "  --ring-window=N, --hold-off=N  the setting to judge (else the latest in the log)\n"
    "  --cadence=ON/OFF[/ON/OFF]  without a log: the line's ringing, in seconds (2/4)\n"
    "  --country=CODE      without a log: a country's ringing (us, gb, de, fr, jp, ...)\n"
    "  --double-ring=one|two  how the modem reports a double ring (one RING, or two)\n"
    "  --rings=N           how many rings people let it ring (2..30, default 8)\n"
    "  --svg=FILE          the calls and the settings as a picture\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 done, 1 no calls to advise on, 2 an option or a log refused.\n";

// An empty optional means the option was not given. doubleRing has a default instead, so
// doubleRingGiven records whether the user named it, which the checks at the end of readOptions
// need.
struct Options {
  bool advise = false;
  bool csv = false;
  bool json = false;
  Filters filters;
  std::optional<int> ringWindow;
  std::optional<int> holdOff;
  std::optional<RingPattern> cadence;
  std::optional<std::string> cadenceName;
  DoubleRing doubleRing = DoubleRing::One;
  bool doubleRingGiven = false;
  std::optional<int> rings;
  std::optional<std::string> svg;
  std::vector<std::string> logs;
};

// Ends the program at once, so callers go on as if the value they tested were there. std::exit
// does not unwind the stack: whatever must be closed or removed has to be dealt with before this
// call.
[[noreturn]] void refuse(const std::string& why) {
  std::fprintf(stderr, "ringsift-calls: %s; see ringsift-calls --help\n", shown(why).c_str());
  std::exit(kRefused);
}

// readCount sees to the upper bound and to signs, blanks and other characters, so "+8" is empty.
// `least` and `most` must not be negative, since both are converted to unsigned.
std::optional<int> wholeNumber(std::string_view text, int least, int most) {
  const std::optional<std::uint64_t> n = readCount(text, static_cast<std::uint64_t>(most));
  if (!n || *n < static_cast<std::uint64_t>(least)) return std::nullopt;
  return static_cast<int>(*n);
}

// Reads the arguments from left to right and refuses at the first one it cannot take; the checks
// on combinations come after the last. --help and --version end the program where they stand, so a
// bad option before them is still refused.
Options readOptions(int argc, char** argv) {
  Options o;
  bool optionsOver = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A lone "-" is a log, standard input; after "--" even names that start with "-" are logs.
    if (optionsOver || arg == "-" || !arg.starts_with("-")) {
      o.logs.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsOver = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
      std::exit(kDone);
    }
    if (arg == "--version" || arg == "-V") {
      std::printf("ringsift-calls %s\n", RINGSIFT_VERSION);
      std::exit(kDone);
    }
    if (arg == "--advise") {
      o.advise = true;
      continue;
    }
    if (arg == "--csv") {
      o.csv = true;
      continue;
    }
    if (arg == "--json") {
      o.json = true;
      continue;
    }
    // --name=VALUE, or --name VALUE.
    const std::size_t equals = arg.find('=');
    // Without an '=', `equals` is npos and the name is the whole argument.
    const std::string name(arg.substr(0, equals));
    std::string value;
    static constexpr std::string_view kValued[] = {
        "--since",   "--until",   "--number",      "--device", "--ring-window", "--hold-off",
        "--cadence", "--country", "--double-ring", "--rings",  "--svg"};
    // The name is checked before a value is taken, so an unknown option does not swallow the next
    // argument. A name in this table also needs a branch below, or its value would be taken and
    // dropped without a word.
    if (std::find(std::begin(kValued), std::end(kValued), name) == std::end(kValued)) {
      refuse("unknown option " + std::string(arg));
    }
    if (equals != std::string_view::npos) {
      value = std::string(arg.substr(equals + 1));
    } else if (i + 1 < argc) {
      // The next argument is the value whatever it looks like, even when it starts with "-".
      value = argv[++i];
    } else {
      refuse(name + " needs a value");
    }
    if (name == "--since" || name == "--until") {
      // --until takes the End of what is named, so --until=2026-12-20 still includes the calls of
      // that whole day.
      const auto when = readWhen(value, name == "--since" ? WhenEnd::Start : WhenEnd::End);
      if (!when) {
        std::string why = name;
        why += "=" + value;
        refuse(why + ": no date or time (2026-12-20, 2026-12-20T08:15)");
      }
      (name == "--since" ? o.filters.since : o.filters.until) = when;
    } else if (name == "--number") {
      o.filters.number = value;
    } else if (name == "--device") {
      o.filters.device = value;
    } else if (name == "--ring-window") {
      o.ringWindow = wholeNumber(value, kLeastRingWindow, kMostRingWindow);
      if (!o.ringWindow) refuse("--ring-window takes a whole number of seconds, 6..30");
    } else if (name == "--hold-off") {
      o.holdOff = wholeNumber(value, kLeastHoldOff, kMostHoldOff);
      if (!o.holdOff) refuse("--hold-off takes a whole number of seconds, 10..120");
    } else if (name == "--cadence" || name == "--country") {
      // Both options fill the same cadence, so a second one of either is refused; for the other
      // options with a value, the last one given counts.
      if (o.cadence) refuse("give --cadence or --country, once");
      if (name == "--country") {
        const CountryCadence* c = countryCadence(value);
        if (c == nullptr) {
          std::string why = "--country=" + value + ": no cadence known for it; known:";
          for (const CountryCadence& k : countryCadences()) {
            why += ' ';
            why += k.code;
          }
          refuse(why + " (or give --cadence=ON/OFF)");
        }
        o.cadence = readPattern(c->pattern);
        o.cadenceName = std::string(c->country) + " (" + std::string(c->pattern) + ")";
      } else {
        o.cadence = readPattern(value);
        if (!o.cadence) {
          refuse("--cadence=" + value +
                 ": seconds on and off, ON/OFF or ON/OFF/ON/OFF (2/4, "
                 "0.4/0.2/0.4/2), each 0.05..30");
        }
        o.cadenceName = value;
      }
    } else if (name == "--double-ring") {
      if (value != "one" && value != "two") refuse("--double-ring is one or two");
      o.doubleRing = value == "two" ? DoubleRing::Two : DoubleRing::One;
      o.doubleRingGiven = true;
    } else if (name == "--rings") {
      o.rings = wholeNumber(value, 2, 30);
      if (!o.rings) refuse("--rings takes a whole number, 2..30");
    } else if (name == "--svg") {
      if (value.empty()) refuse("--svg needs a file name");
      o.svg = value;
    }
  }
  // These checks wait until all arguments are read, so the order of the options does not matter.
  // adviseOnCadence relies on them: it looks at neither logs nor filters and would pass over them
  // silently.
  if (o.csv && o.json) refuse("give --csv or --json, not both");
  if (o.csv && o.advise) refuse("--advise writes text or --json, not --csv");
  if (o.cadence && !o.advise) refuse("--cadence and --country go with --advise");
  if (o.cadence && !o.logs.empty()) refuse("give logs or a cadence, not both");
  if ((o.doubleRingGiven || o.rings) && !o.cadence) {
    refuse("--double-ring and --rings go with --cadence or --country");
  }
  const bool filtered = o.filters.since || o.filters.until || o.filters.number || o.filters.device;
  if (o.cadence && filtered) refuse("the filters choose logged calls; a cadence has none");
  return o;
}

// Whether others may write the directory a path is in (/tmp): a name there
// may be theirs, so it is never followed.
bool inSharedDirectory(const std::string& path) {
  // Only the text of the path is used: "calls.log" gives ".", "/calls.log" gives "/" and
  // "/tmp/calls.log" gives "/tmp".
  const std::size_t slash = path.rfind('/');
  const std::string directory =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  struct stat info {};
  // A directory that cannot be looked at counts as shared, the more careful answer.
  if (::stat(directory.c_str(), &info) != 0) return true;
  const uid_t self = ::geteuid();
  // A directory that belongs to someone other than this user or root counts as shared too, as its
  // owner may write it whatever its group and other bits say.
  return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (info.st_uid != self && info.st_uid != 0);
}

// Adds to `out` until the end of the input. On false, `why` holds the reason and `out` may hold a
// part of the text, which readLog does not use.
bool readAll(int fd, std::string& out, std::string& why) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::strerror(errno);
      return false;
    }
    if (n == 0) return true;
    // Tested before the append, so the text never grows past the limit.
    if (out.size() + static_cast<std::size_t>(n) > kLargestLog) {
      why = "larger than 2 GiB";
      return false;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

// A FIFO, opened without waiting, is read once a writer comes and until the
// last one goes, as a pipe is; the user ends the wait with Ctrl-C.
bool readFifo(int fd, std::string& out, std::string& why) {
  char buffer[65536];
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    // The descriptor does not block, and a read before any writer has come would return 0 and look
    // like the end. Waiting here first prevents that.
    if (::poll(&ready, 1, -1) < 0) {
      if (errno == EINTR) continue;
      why = std::strerror(errno);
      return false;
    }
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // EAGAIN means there is nothing to read after all, so it goes back to waiting; taking it for
    // an error would end the log early.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) {
      why = std::strerror(errno);
      return false;
    }
    if (n == 0) return true;  // the writers have gone
    if (out.size() + static_cast<std::size_t>(n) > kLargestLog) {
      why = "larger than 2 GiB";
      return false;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

// A log named on the command line: a file or a FIFO, never a device, and
// never through a link in a directory others can write.
std::string readLog(const std::string& path) {
  std::string text;
  std::string why;
  if (path == "-") {
    if (!readAll(STDIN_FILENO, text, why)) refuse("standard input: " + why);
    return text;
  }
  const bool shared = inSharedDirectory(path);
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer yet, and O_NOCTTY keeps a
  // terminal from becoming the controlling one before the type is checked below.
  const int fd = ::open(path.c_str(),
                        O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | (shared ? O_NOFOLLOW : 0));
  if (fd < 0) {
    // With O_NOFOLLOW, open reports a link as the last part of the path with ELOOP; without it,
    // the same error means too many links and gets the system's own text.
    if (errno == ELOOP && shared)
      refuse(path + ": a symbolic link in a directory others can write");
    refuse(path + ": " + std::strerror(errno));
  }
  struct stat info {};
  // The type is asked of the open descriptor and not of the path, so it is that of the very file
  // that will be read.
  if (::fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode))) {
    ::close(fd);
    refuse(path + ": not a file or FIFO");
  }
  const bool ok = S_ISFIFO(info.st_mode) ? readFifo(fd, text, why) : readAll(fd, text, why);
  ::close(fd);
  if (!ok) refuse(path + ": " + why);
  return text;
}

// Hands a log to the builder line by line and names each as "calls.log:17", counting from 1. Blank
// and overlong lines count as well, so the number fits what an editor shows.
void feed(CallBuilder& builder, const std::string& name, std::string_view text) {
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    // The last line may lack its newline: for "ab", end is 2 and min(3, 2) removes just what is
    // there.
    text.remove_prefix(std::min(end + 1, text.size()));
    const std::string where = name + ":" + std::to_string(lineNumber);
    // An overlong line is not parsed, but still goes to the builder as unreadable, so it appears
    // in the tally.
    if (line.size() > kLongestLine) {
      LogLine tooLong;
      tooLong.kind = LineKind::Unreadable;
      tooLong.why = "a line longer than 64 KiB";
      builder.add(tooLong, where);
      continue;
    }
    builder.add(readLogLine(line), where);
  }
}

// The time of a log's first event, so that logs named in any order (a
// rotated calls.log.1 after calls.log) are read oldest first.
std::int64_t firstEventTime(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const LogLine line = readLogLine(text.substr(0, std::min(end, kLongestLine)));
    if (line.kind == LineKind::Event) return line.event.at.utcMillis;
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  // A log without any event sorts after those that have one.
  return INT64_MAX;
}

// Reads all logs before feeding any, since their order depends on the first event in each. One
// builder takes them all, oldest first, because add() wants the lines in the order written.
std::vector<Call> readCalls(const Options& o, ReadTally& tally) {
  struct Log {
    std::string name;
    std::string text;
    std::int64_t first;
  };
  std::vector<Log> logs;
  const std::vector<std::string> names = o.logs.empty() ? std::vector<std::string>{"-"} : o.logs;
  for (const std::string& name : names) {
    // Only when no log is named: a "-" given by the user is read even from a terminal.
    if (name == "-" && o.logs.empty() && ::isatty(STDIN_FILENO) == 1) {
      refuse(
          "no log: name one, or pipe one in (journalctl -u ringsift@ttyACM0 -o cat | "
          "ringsift-calls)");
    }
    std::string text = readLog(name);
    const std::int64_t first = firstEventTime(text);
    logs.push_back({name == "-" ? "standard input" : name, std::move(text), first});
  }
  // The stable sort leaves logs with the same first time in the order they were named.
  std::stable_sort(logs.begin(), logs.end(),
                   [](const Log& a, const Log& b) { return a.first < b.first; });
  CallBuilder builder;
  for (const Log& log : logs) feed(builder, log.name, log.text);
  std::vector<Call> calls = builder.finish();
  // The tally covers every line read, including those of calls the filters leave out.
  tally = builder.tally();
  std::vector<Call> chosen;
  for (Call& c : calls) {
    if (o.filters.matches(c)) chosen.push_back(std::move(c));
  }
  // The numbers are given again after filtering, so the list counts 1, 2, ... without gaps;
  // callLabel shows the same ones.
  for (std::size_t i = 0; i < chosen.size(); ++i) chosen[i].number = i + 1;
  return chosen;
}

void reportUnreadable(const ReadTally& tally) {
  if (tally.unreadable != 0) {
    std::fprintf(stderr, "ringsift-calls: %zu line%s could not be read, left out:\n",
                 tally.unreadable, tally.unreadable == 1 ? "" : "s");
    for (const std::string& line : tally.firstUnreadable) {
      std::fprintf(stderr, "  %s\n", shown(line).c_str());
    }
    // The builder may keep fewer lines than it counted: with 5 kept of 12, this says 7 more. The
    // test also keeps the unsigned difference from wrapping.
    if (tally.unreadable > tally.firstUnreadable.size()) {
      std::fprintf(stderr, "  and %zu more\n", tally.unreadable - tally.firstUnreadable.size());
    }
  }
  if (tally.newestVersion > 2) {
    std::fprintf(stderr,
                 "ringsift-calls: the log is of version %d, newer than this program knows (2): "
                 "what it adds is left out\n",
                 tally.newestVersion);
  }
}

// --- the picture, written whole or not at all ------------------------------

volatile std::sig_atomic_t writingPicture = 0;
// A fixed array, because a signal handler must not allocate or touch a std::string. It has to be
// filled before writingPicture is set.
char picturePartName[4096];

// Removes the unfinished picture, then raises the signal again with its default action, so the
// parent process sees the program ended by that signal and not by an ordinary exit. Only calls
// that are allowed in a signal handler may be added here.
void leaveNoPart(int signal) {
  if (writingPicture != 0) ::unlink(picturePartName);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Writes to a second name beside the target and renames it once all is written, so a failure
// leaves an earlier picture as it was. The same directory means the same file system, which rename
// needs. A failure ends the program through refuse.
void writePicture(const std::string& path, const std::string& svg) {
  const std::string part = path + ".part-" + std::to_string(::getpid());
  // The size includes the closing zero, which the copy below takes along.
  if (part.size() >= sizeof picturePartName) refuse("--svg=" + path + ": a name too long");
  std::memcpy(picturePartName, part.c_str(), part.size() + 1);
  for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(s, leaveNoPart);
  // Caller numbers are personal: the picture is for its owner only.
  writingPicture = 1;
  // O_EXCL fails if the name is already there, so nothing existing is opened or emptied, and 0600
  // holds from the moment the file is created.
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    writingPicture = 0;
    refuse("--svg=" + path + ": " + std::strerror(errno));
  }
  std::string_view rest = svg;
  bool ok = true;
  while (ok && !rest.empty()) {
    // write may take only part of the text; the loop goes on with what remains.
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) rest.remove_prefix(static_cast<std::size_t>(n));
  }
  // Kept at once, as close and unlink below may change errno.
  const int error = ok ? 0 : errno;
  ok = ::close(fd) == 0 && ok;
  // rename is tried only after write and close have both succeeded. If close failed, renameError
  // therefore holds the error of close.
  if (ok && ::rename(part.c_str(), path.c_str()) != 0) ok = false;
  const int renameError = errno;
  if (!ok) {
    ::unlink(part.c_str());
    writingPicture = 0;
    refuse("--svg=" + path + ": " + std::strerror(error != 0 ? error : renameError));
  }
  // The part file has its final name now, so the handlers have nothing left to remove and the
  // default actions come back.
  writingPicture = 0;
  for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(s, SIG_DFL);
}

// --- the two uses ------------------------------------------------------------

void put(const std::string& text) {
  // The result is not looked at here; for output about logs, listOrAdvise asks ferror once at the
  // end.
  std::fwrite(text.data(), 1, text.size(), stdout);
}

// Names a call in the advice by number and start, with caller number and name only where the log
// has them.
std::string callLabel(const Call& c) {
  std::string label = std::to_string(c.number) + " (" + localTime(c.start).substr(0, 16);
  if (c.callerId && c.callerId->number) label += ", " + *c.callerId->number;
  if (c.callerId && c.callerId->name) label += ", " + *c.callerId->name;
  return label + ")";
}

// The advice on the logged calls that ringsift decided; empty when none was.
std::optional<Advice> adviceOnLog(const Options& o, const std::vector<Call>& calls,
                                  std::size_t& leftOut) {
  // The cadence is measured over all chosen calls, including those left out of the advice below.
  const Cadence cadence = measureCadence(calls);
  std::vector<AdviceCall> advised;
  leftOut = 0;
  Setting current;
  for (const Call& c : calls) {
    if (!c.decided()) {
      ++leftOut;
      continue;
    }
    AdviceCall a;
    a.number = c.number;
    a.reports = ringReports(c, cadence);
    // One ring in total, seen or thrown away in a hold-off, marks the call as meant for the
    // machine; two or more mean people.
    a.forMachine = c.totalRings() == 1;
    a.label = callLabel(c);
    a.loggedMachine = c.outcome == Outcome::Machine;
    // A call whose run start is not in the log lacks these values: it is still advised on, but
    // does not change the current setting.
    if (c.ringWindow && c.holdOff) {
      a.loggedSetting = Setting{*c.ringWindow, *c.holdOff};
      current = *a.loggedSetting;  // the latest one the log shows
    }
    advised.push_back(std::move(a));
  }
  if (advised.empty()) {
    std::fprintf(stderr, "ringsift-calls: no calls to advise on%s\n",
                 leftOut != 0 ? " (each was ended by a key, a fault or a stop)" : "");
    return std::nullopt;
  }
  // The options replace each half on its own: with 8 and 60 from the log, --ring-window=12 gives
  // 12 and 60.
  if (o.ringWindow) current.ringWindow = *o.ringWindow;
  if (o.holdOff) current.holdOff = *o.holdOff;
  return advise(std::move(advised), current, cadence, true);
}

// Makes up calls of 1, 2, ... rings, up to --rings or 8, and advises on them as if they had been
// logged. Needs o.cadence, which listOrAdvise has checked; cadenceName is set along with it.
int adviseOnCadence(const Options& o) {
  const RingPattern& pattern = *o.cadence;
  const int rings = o.rings.value_or(kDefaultRings);
  std::vector<AdviceCall> calls;
  for (int n = 1; n <= rings; ++n) {
    AdviceCall c;
    c.number = static_cast<std::size_t>(n);
    c.reports = patternReports(pattern, n, o.doubleRing);
    // The same rule as for logged calls: one ring is for the machine, more are for people.
    c.forMachine = n == 1;
    c.label = std::to_string(n) + (n == 1 ? " (rings once: for the machine)"
                                          : " (rings " + std::to_string(n) + " times)");
    calls.push_back(std::move(c));
  }
  Cadence cadence;
  // When the modem reports both bursts of a double ring, the period is the gap from the first to
  // the second: 0.4/0.2/0.4/2 gives 0.4 + 0.2 = 0.6 s. Otherwise it is the whole cycle.
  const bool eachBurst = o.doubleRing == DoubleRing::Two && pattern.parts.size() == 4;
  cadence.period = eachBurst ? pattern.parts[0] + pattern.parts[1] : pattern.cycle();
  Setting current;
  if (o.ringWindow) current.ringWindow = *o.ringWindow;
  if (o.holdOff) current.holdOff = *o.holdOff;
  const Advice advice = advise(std::move(calls), current, cadence, false);
  if (o.svg) writePicture(*o.svg, adviceSvg(advice));
  if (!o.json) put("Ringing: " + *o.cadenceName + "\n");
  put(o.json ? adviceJson(advice, 0) : adviceText(advice, 0));
  return kDone;
}

}  // namespace

// Picks one of two ways: a given cadence needs no log and returns before standard input is
// touched, anything else reads the logs. Returns the exit status, except where refuse has ended
// the program first.
static int listOrAdvise(int argc, char** argv) {
  const Options o = readOptions(argc, argv);
  if (o.cadence) return adviseOnCadence(o);
  ReadTally tally;
  const std::vector<Call> calls = readCalls(o, tally);
  int status = kDone;
  // --svg needs the advice even when only the list is printed. If no call was decided, the list
  // still appears, but the status is 1 and no picture is written.
  if (o.advise || o.svg) {
    std::size_t leftOut = 0;
    const std::optional<Advice> advice = adviceOnLog(o, calls, leftOut);
    if (!advice) status = kNothingToAdviseOn;
    // The picture comes before the text, so when it cannot be written the program ends without
    // printing the list or the advice.
    if (advice && o.svg) writePicture(*o.svg, adviceSvg(*advice));
    if (advice && o.advise)
      put(o.json ? adviceJson(*advice, leftOut) : adviceText(*advice, leftOut));
  }
  if (!o.advise) put(o.csv ? callCsv(calls) : o.json ? callJsonLines(calls) : callTable(calls));
  reportUnreadable(tally);
  // Output is buffered, so a full disk may show only at the flush; ferror catches a write that
  // failed earlier. Without this test a cut list would end with status 0.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::fprintf(stderr, "ringsift-calls: standard output: %s\n", std::strerror(errno));
    return kRefused;
  }
  return status;
}

// Catches what the libraries throw, such as std::bad_alloc for a log too large for memory, and
// ends with status 2. refuse does not pass through here, as it exits directly.
int main(int argc, char** argv) {
  try {
    return listOrAdvise(argc, argv);
  } catch (const std::exception& e) {
    // A fault of this program's own: said, never passed over.
    std::fprintf(stderr, "ringsift-calls: cannot go on: %s\n", shown(e.what()).c_str());
    return kRefused;
  }
}
