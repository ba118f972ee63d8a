// Figures of ringsift-calls --advise over a log of 1,000 calls.
//
//     cmake --build build/default --target bench_calls
//     build/default/bench/... bench_calls_grid [CALLS] [RINGSIFT_CALLS]
//
// Writes an event log of CALLS calls (1,000) as ringsift writes it at R:10
// W:48 (a third for the machine, the rest people's calls of 2 to 10 rings
// every 6 s, a little spread), then prints: the time to read it into calls,
// the time for the whole grid (25 ring windows x 111 hold-offs) over all
// of them and the replays it took, what one replay costs with only the
// watch on the simulated PC and with the whole program there, and the
// time of the program itself over the log, as a user runs it; and how many
// calls the whole program decides as the watch alone does. A benchmark,
// not a test: it prints numbers and judges nothing.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "advice.h"
#include "cadence.h"
#include "calls.h"
#include "log_line.h"
#include "platform/sim/machine.h"
#include "replay.h"

namespace {

using namespace ringsift::calls;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string stamp(double seconds) {
  // From 2026-12-01 00:00:00 +01:00, in whole milliseconds.
  const auto millis = static_cast<long long>(seconds * 1000);
  const long long day = millis / 86'400'000;
  const long long in = millis % 86'400'000;
  char text[64];
  std::snprintf(text, sizeof text, "2026-12-%02lldT%02lld:%02lld:%02lld.%03lld+01:00", 1 + day,
                in / 3'600'000, in / 60'000 % 60, in / 1000 % 60, in % 1000);
  return text;
}

// The log ringsift writes for a call, from the watch's own replay of it.
void logCall(std::string& log, double at, const std::vector<std::int64_t>& reports,
             int callNumber) {
  const auto line = [&](double t, const std::string& event) {
    log += stamp(at + t) + " " + event + "\n";
  };
  line(-5,
       "start device=\"/dev/ttyACM0\" port=COM1 speed=2400 format=8N1 ring-window=10 "
       "hold-off=48 keyword=\"RING\" init=\"ATS0=0 X3 V1\" answer=\"ATS0=1\"");
  line(-5, "watching");
  Replay replay(reports);
  const Trace t = replay.trace({10, 48});
  std::size_t hold = 0;
  std::size_t thrown = 0;
  bool windowOpen = false;
  for (const std::int64_t ms : reports) {
    const double a = static_cast<double>(ms) / 1000.0;
    while (hold < t.holdOffs.size() && t.holdOffs[hold].to <= a) {
      line(t.holdOffs[hold].to, "hold-off-ended");
      line(t.holdOffs[hold].to, "watching");
      line(t.holdOffs[hold].to,
           "discarded bytes=" + std::to_string(8 * thrown) + " rings=" + std::to_string(thrown));
      thrown = 0;
      ++hold;
    }
    if (hold < t.holdOffs.size() && t.holdOffs[hold].from <= a) {
      ++thrown;
      continue;
    }
    line(a + 0.5, "ring");
    if (reports.size() > 1 && ms == reports[0]) {
      line(a + 0.6, "caller-id number=\"555" + std::to_string(1000 + callNumber % 9000) +
                        "\" name=\"CALLER " + std::to_string(callNumber) + "\"");
    }
    line(a + 0.5, windowOpen ? "hold-off-started seconds=48" : "ring-window-opened seconds=10");
    windowOpen = !windowOpen;
  }
  if (isMachine(t.verdict)) {
    line(t.decidedAt, "outcome call-recognised");
    line(t.decidedAt + 0.2, "end status=0");
  } else {
    for (; hold < t.holdOffs.size(); ++hold) {
      line(t.holdOffs[hold].to, "hold-off-ended");
      line(t.holdOffs[hold].to, "watching");
      line(t.holdOffs[hold].to,
           "discarded bytes=" + std::to_string(8 * thrown) + " rings=" + std::to_string(thrown));
      thrown = 0;
    }
    line(t.holdOffs.back().to + 600, "end signal=SIGTERM");
  }
}

// The whole program on the simulated PC with a call's ring reports, ended
// as the adviser's replays end: once every ring has come and the watch holds
// off or has read them all. Whether it recognised the call.
class WholeProgram {
 public:
  explicit WholeProgram(const std::vector<std::int64_t>& reports) {
    pc_.commandTail = " R:10 W:48";
    for (const std::int64_t ms : reports) {
      pc_.modemSends(ringsift::sim::seconds(2.0 + static_cast<double>(ms) / 1000.0),
                     "\r\nRING\r\n");
    }
    pc_.endWhen = [](const ringsift::sim::Machine& pc) {
      if (pc.inputToCome() != 0) return false;
      for (auto e = pc.journal().rbegin(); e != pc.journal().rend(); ++e) {
        if (e->event == "enter HoldOff") return true;
        if (e->event == "enter Watch") return pc.bytesWaiting() == 0;
        if (e->event == "enter RingWindow") return false;
      }
      return false;
    };
  }
  bool recognised() {
    const ringsift::sim::RunResult r = pc_.run();
    return !r.endedWhenAsked && !r.timedOut && r.status == 0;
  }

 private:
  ringsift::sim::Machine pc_;
};

// One replay of a call with only the watch, and with the whole program.
double perReplay(const std::vector<std::int64_t>& reports, bool wholeProgram, int times) {
  const Clock::time_point start = Clock::now();
  if (!wholeProgram) {
    Replay r(reports);
    for (int i = 0; i < times; ++i) (void)r.decide({10, 48});
    return secondsSince(start) / times;
  }
  WholeProgram program(reports);
  for (int i = 0; i < times; ++i) (void)program.recognised();
  return secondsSince(start) / times;
}

}  // namespace

int main(int argc, char** argv) {
  const int callCount = argc > 1 ? std::atoi(argv[1]) : 1000;
  const char* program = argc > 2 ? argv[2] : nullptr;
  std::mt19937 random(1000);
  std::normal_distribution<double> jitter(0.0, 0.05);
  std::string log;
  double at = 60;
  for (int n = 0; n < callCount; ++n) {
    const int rings = n % 3 == 0 ? 1 : 2 + static_cast<int>(random() % 9);
    std::vector<std::int64_t> reports{0};
    for (int i = 1; i < rings; ++i) {
      reports.push_back(reports.back() + static_cast<std::int64_t>((6.0 + jitter(random)) * 1000));
    }
    logCall(log, at, reports, n);
    at += 600 + static_cast<double>(random() % 1200);
  }

  Clock::time_point start = Clock::now();
  CallBuilder builder;
  std::size_t lineNumber = 0;
  for (std::size_t from = 0; from < log.size();) {
    const std::size_t end = log.find('\n', from);
    builder.add(readLogLine(std::string_view(log).substr(from, end - from)),
                std::to_string(++lineNumber));
    from = end + 1;
  }
  const std::vector<Call> calls = builder.finish();
  const double readTime = secondsSince(start);

  start = Clock::now();
  const Cadence cadence = measureCadence(calls);
  std::vector<AdviceCall> advised;
  for (const Call& c : calls) {
    AdviceCall a;
    a.number = c.number;
    a.reports = ringReports(c, cadence);
    a.forMachine = c.totalRings() == 1;
    a.label = std::to_string(c.number);
    advised.push_back(std::move(a));
  }
  const Advice advice = advise(std::move(advised), {10, 48}, cadence, true);
  const double gridTime = secondsSince(start);

  std::printf("log: %zu lines, %zu calls read in %.3f s (%zu unreadable)\n", lineNumber,
              calls.size(), readTime, builder.tally().unreadable);
  std::printf(
      "grid: %zu ring windows x %zu hold-offs over %zu calls in %.3f s, %zu replays "
      "(%.1f a call), recommended R:%d W:%d\n",
      kRingWindows, kHoldOffs, advice.calls.size(), gridTime, advice.replays,
      static_cast<double>(advice.replays) / static_cast<double>(advice.calls.size()),
      advice.recommended ? advice.recommended->ringWindow : 0,
      advice.recommended ? advice.recommended->holdOff : 0);
  const std::vector<std::int64_t> eight{0, 6000, 12000, 18000, 24000, 30000, 36000, 42000};
  const double watchOnly = perReplay(eight, false, 200);
  const double whole = perReplay(eight, true, 50);
  std::printf(
      "one replay of a call of 8 rings at R:10 W:48: %.1f us with only the watch, %.1f us "
      "with the whole program (%.1fx)\n",
      watchOnly * 1e6, whole * 1e6, whole / watchOnly);
  std::size_t same = 0;
  for (std::size_t i = 0; i < advice.calls.size(); ++i) {
    WholeProgram run(advice.calls[i].reports);
    same += run.recognised() == isMachine(advice.verdict(i, {10, 48}));
  }
  std::printf("the whole program decides %zu of %zu calls as the watch alone does at R:10 W:48\n",
              same, advice.calls.size());
  std::printf("every setting replayed one by one would be %zu replays: about %.0f s\n",
              kSettings * advice.calls.size(),
              watchOnly * static_cast<double>(kSettings * advice.calls.size()));
  if (program != nullptr) {
    char path[] = "/tmp/ringsift-calls-bench-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd >= 0) {
      (void)!::write(fd, log.data(), log.size());
      ::close(fd);
      const std::string command =
          std::string(program) + " --advise --json " + path + " > /dev/null";
      start = Clock::now();
      const int status = std::system(command.c_str());
      std::printf("%s --advise --json over the log: %.3f s (status %d)\n", program,
                  secondsSince(start), status);
      ::unlink(path);
    }
  }
  return 0;
}
