/*
 * Cuts a week of line traffic into successive program runs and checks the simulated machine
 * against the reference model in each. For each run the model predicts first, because its phase
 * starts fix the moments at which the screen is to be captured, and these must be requested before
 * the machine starts. The comparison then takes the bytes sent, the exit status and the captured
 * screens. Week data counts from the start of the week, model and machine from the start of the
 * run, so times are shifted by the run's cursor. Traffic that falls between two runs reaches
 * neither side.
 */
#include "model/simulated_week.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/sim/machine.h"

namespace ringsift::model {

namespace {

// The modem's reply starts 0.03 s into the run, so with bytes 1/240 s apart it and the 0.5 s read
// it starts are over well before the week's own traffic sets in.
constexpr Periods kLead = 2 * kPerSecond;     // start-up of a run before its line counts
// 66536 periods, about 56 ms: snapshots keep this far from both ends of a phase, so a change of
// marks up to a tick late is not taken for a wrong phase.
constexpr Periods kMargin = kPerTick + 1000;  // a phase start may lie this far off
constexpr Periods kReplyDelay = kPerSecond * 3 / 100;
// 13 bytes: the carriage return at index 12 marks the start of the watch, and whatever is sent at
// index 13 marks its end.
constexpr std::string_view kInitSent = "ATS0=0 X3 V1\r";
constexpr std::string_view kReply = "\r\nOK\r\n";

// The next clock tick, or `t` itself if it lies on one: 65536 stays, 65537 becomes 131072. Runs
// must start on a tick because the model counts its ticks from the start of the run.
Periods alignUp(Periods t) {
  return (t + kPerTick - 1) / kPerTick * kPerTick;
}

// Which phase the marks on rows 21..23 frame; empty when none or several.
std::optional<Phase> phaseOnScreen(const sim::Screen& s) {
  // 16 and 17 are the right and left pointing triangles of the PC character set.
  auto framed = [&](int row, int left, int right) {
    return s.character(row, left) == 16 && s.character(row, right) == 17;
  };
  // Stricter than "not framed": a row with only one of its marks erased is neither framed nor
  // clear, and then no phase is reported.
  auto clear = [&](int row, int left, int right) {
    return s.character(row, left) == ' ' && s.character(row, right) == ' ';
  };
  const bool w = framed(21, 27, 53), r = framed(22, 20, 61), h = framed(23, 18, 62);
  const bool wc = clear(21, 27, 53), rc = clear(22, 20, 61), hc = clear(23, 18, 62);
  if (w && rc && hc) return Phase::Watch;
  if (r && wc && hc) return Phase::RingWindow;
  if (h && wc && rc) return Phase::HoldOff;
  return std::nullopt;
}

// The countdown in hundredths as the screen shows it ("##.##" or "%123.45").
std::optional<long> countdownOnScreen(const sim::Screen& s, int row, int column) {
  // Seven cells hold the longest form, "%123.45"; the leading % is how BASIC's PRINT USING flags a
  // number too wide for its field. Without it only the first five cells belong to the number.
  std::string text = s.text(row, column, 7);
  if (!text.empty() && text[0] == '%') {
    text = text.substr(1);
  } else {
    text = text.substr(0, 5);
  }
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  text = text.substr(first);
  const std::size_t point = text.find('.');
  // Two characters must follow the point; together with the digit checks below this keeps
  // std::stol from throwing on a garbled screen.
  if (point == std::string::npos || point + 3 > text.size()) return std::nullopt;
  const std::string whole = text.substr(0, point), hundredths = text.substr(point + 1, 2);
  if (whole.empty() || hundredths.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  // The sign is taken off first and applied to the sum, so "-0.05" gives -5; converting "-0" by
  // itself would lose it. " 9.87" gives 987.
  const bool negative = whole[0] == '-';
  const std::string digits = negative ? whole.substr(1) : whole;
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const long value = std::stol(digits) * 100 + std::stol(hundredths);
  return negative ? -value : value;
}

// One planned snapshot, in periods from the start of the run. `at` is also the key by which
// compare finds the picture again, so it must match exactly.
struct Expectation {
  Periods at;
  Phase phase;
  // For RingWindow and HoldOff: the span's tick and length, to check the countdown.
  Periods stampTick;
  int seconds;
  bool checkCountdown;
};

class WeekRunner {
 public:
  // The seed is altered so that a caller who passes the one the week was generated from does not
  // draw the same sequence again here.
  WeekRunner(const Week& week, std::uint64_t seed) : week_(week), random_(seed ^ 0x5EEDULL) {}

  WeekTally run() {
    tally_.callsGenerated = week_.calls.size();
    Periods cursor = alignUp(kPerSecond);
    // A run is started only if more than a second of the week remains after its lead.
    while (cursor + kLead + kPerSecond < week_.length) {
      const Periods ran = runOnce(cursor);
      // gapAfter depends on how the run just finished ended, so it must be called after runOnce.
      cursor = alignUp(cursor + ran + gapAfter());
    }
    tally_.virtualSeconds = static_cast<double>(week_.length) / kPerSecond;
    return tally_;
  }

 private:
  Periods gapAfter() {
    // The host program's session after a call; a short break after a key.
    return lastEndedByKey_ ? random_.between(5 * kPerSecond, 300 * kPerSecond)
                           : random_.between(120 * kPerSecond, 1800 * kPerSecond);
  }

  // Counts every mismatch but describes only the first twelve; the time given is the start of the
  // run, not the moment of the mismatch.
  void mismatch(Periods cursor, const std::string& what) {
    ++tally_.mismatches;
    if (tally_.firstMismatches.size() < 12) {
      char where[64];
      std::snprintf(where, sizeof where, "run %zu at week %.3f s: ", tally_.runs,
                    static_cast<double>(cursor) / kPerSecond);
      tally_.firstMismatches.push_back(where + what);
    }
  }

  // One run of the program from week time `cursor`; returns how long it ran.
  Periods runOnce(Periods cursor) {
    ++tally_.runs;
    // Repeated values weight the draw: 10 s and 48 s each come up three times in eight. Hold-offs
    // of 100 and 120 s do not fit the countdown's two whole digits and so bring up its % form.
    static constexpr int kWindows[] = {6, 8, 10, 10, 10, 15, 20, 30};
    static constexpr int kHoldOffs[] = {10, 20, 48, 48, 48, 90, 100, 120};
    ModelInput in;
    in.ringWindow = kWindows[random_.between(0, std::size(kWindows) - 1)];
    in.holdOff = kHoldOffs[random_.between(0, std::size(kHoldOffs) - 1)];
    const Periods horizon = week_.length - cursor;
    // Also fills in.bytes and in.keys, which the machine is fed from below; the settings must be
    // drawn before it.
    const ModelRun predicted = predictWithItsOwnLine(in, cursor);
    const Prediction& p = predicted.prediction;

    sim::Machine m;
    m.commandTail = " R:" + std::to_string(in.ringWindow) + " W:" + std::to_string(in.holdOff);
    const std::uint64_t tickOfWeek = week_.startTickOfDay + cursor / kPerTick;
    m.startTickOfDay = static_cast<std::uint32_t>(tickOfWeek % platform::clock::kTicksPerDay);
    m.limit = horizon;
    // Relies on takeLine putting the reply first in in.bytes. The model needs it there, but the
    // machine gets it from the write handler, and sending it here too would deliver it twice.
    for (std::size_t i = kReply.size(); i < in.bytes.size(); ++i) {  // the peer sends the reply
      m.modemSends(in.bytes[i].at, std::string_view(&in.bytes[i].byte, 1));
    }
    for (Periods k : in.keys) m.pressKey(k);
    const Periods spacing = week_.byteSpacing;
    // Answers the first carriage return written on its own, and only that one. The model counts
    // the reply from watchStart, so the two agree only if that byte goes out at watchStart, which
    // compare checks.
    m.onWrite([spacing, replied = false](sim::Machine& machine, std::string_view text) mutable {
      if (!replied && text == "\r") {
        replied = true;
        machine.modemSends(machine.now() + kReplyDelay, kReply, spacing);
      }
    });
    const std::vector<Expectation> expected = planSnapshots(p, predicted.ended, horizon, in);
    for (const Expectation& e : expected) m.snapshotAt(e.at);

    const sim::RunResult r = m.run();
    compare(cursor, in, predicted, m, r, expected);

    const Periods ended = predicted.ended ? p.end : horizon;
    // Ticks counted from the midnight before the week began: dividing by the day's length gives a
    // day number, and the difference of two such numbers is the count of midnights crossed.
    const std::uint64_t endTickOfWeek = week_.startTickOfDay + (cursor + ended) / kPerTick;
    tally_.midnightsInsideRuns +=
        endTickOfWeek / platform::clock::kTicksPerDay - tickOfWeek / platform::clock::kTicksPerDay;
    // The later of the two ends, so that after a disagreement the next run still starts behind
    // both.
    return std::max<Periods>(r.endedAt, ended);
  }

  // The run's own part of the week: the modem's reply to the initialisation
  // string, then the line from kLead after the start up to `until`.
  void takeLine(ModelInput& in, Periods cursor, Periods until) const {
    // Replaces what an earlier, shorter cut left behind, so the function can be called again for
    // the same run.
    in.bytes = arrivals(kReply, in.watchStart + kReplyDelay, week_.byteSpacing);
    in.keys.clear();
    const Periods from = cursor + kLead;
    // The binary searches need the week's bytes and keys in order of time.
    auto b = std::lower_bound(week_.bytes.begin(), week_.bytes.end(), from,
                              [](const Arrival& a, Periods t) { return a.at < t; });
    for (; b != week_.bytes.end() && b->at < until; ++b)
      in.bytes.push_back({b->at - cursor, b->byte});
    auto k = std::lower_bound(week_.keys.begin(), week_.keys.end(), from);
    for (; k != week_.keys.end() && *k < until; ++k) in.keys.push_back(*k - cursor);
  }

  // Only what a run can meet goes into it: the line up to a cut that lies
  // well after the model's end (what comes later cannot change a decision
  // made before it), the cut moved on until it does, or to the week's end.
  ModelRun predictWithItsOwnLine(ModelInput& in, Periods cursor) const {
    const Periods horizon = week_.length - cursor;
    // The model is given the full horizon but only the line up to the cut, so it may see a false
    // silence behind it. With the first cut at 1802 s, a 10 s window opened at 1800 s would seem
    // to run out near 1810 s; that end lies past the cut, so the line is doubled to 3600 s and
    // predicted again.
    for (Periods span = 1800 * kPerSecond;; span *= 2) {
      const Periods cut = std::min(horizon, kLead + span);
      takeLine(in, cursor, cursor + cut);
      ModelRun predicted = predictWatch(in, horizon);
      if (cut == horizon || (predicted.ended && predicted.prediction.end + kPerSecond < cut)) {
        return predicted;
      }
    }
  }

  static void addCountdownChecks(std::vector<Expectation>& out, const PhaseStart& s, Periods until,
                                 int seconds, const ModelInput& in) {
    for (Periods t = s.at + 3 * kPerSecond + 777; t + kMargin < until; t += 3 * kPerSecond) {
      // A read holds the countdown still for its settle delay; check only
      // where no byte arrived in the 0.6 s before.
      auto first = std::lower_bound(in.bytes.begin(), in.bytes.end(), t - kPerSecond * 6 / 10,
                                    [](const Arrival& a, Periods x) { return a.at < x; });
      // A byte in those 0.6 s drops only the countdown check, the phase is still compared. The
      // hold-off reads nothing, so its countdown is checked regardless.
      const bool quiet = first == in.bytes.end() || first->at > t;
      out.push_back({t, s.phase, s.stampTick, seconds, quiet || s.phase == Phase::HoldOff});
    }
  }

  static std::vector<Expectation> planSnapshots(const Prediction& p, bool ended, Periods horizon,
                                                const ModelInput& in) {
    std::vector<Expectation> out;
    for (std::size_t i = 0; i < p.phases.size(); ++i) {
      const PhaseStart& s = p.phases[i];
      const Periods until =
          i + 1 < p.phases.size() ? p.phases[i + 1].at : (ended ? p.end : horizon);
      // In a phase of no more than two margins, about 0.11 s, the two snapshots below would meet
      // or change places.
      if (s.at + 2 * kMargin >= until) continue;
      // Watch gets the hold-off's length here too, which does no harm as its entries never check a
      // countdown.
      const int seconds = s.phase == Phase::RingWindow ? in.ringWindow : in.holdOff;
      out.push_back({s.at + kMargin, s.phase, s.stampTick, seconds, false});
      out.push_back({until - kMargin, s.phase, s.stampTick, seconds, false});
      if (s.phase == Phase::Watch) {
        for (Periods t = s.at + 600 * kPerSecond; t + kMargin < until; t += 600 * kPerSecond) {
          out.push_back({t, s.phase, 0, 0, false});
        }
      } else {
        addCountdownChecks(out, s, until, seconds, in);
      }
    }
    // The countdown checks were appended after the snapshot at the phase's end; compare walks the
    // pictures forward only and needs them in order of time.
    std::sort(out.begin(), out.end(),
              [](const Expectation& a, const Expectation& b) { return a.at < b.at; });
    return out;
  }

  void compare(Periods cursor, const ModelInput& in, const ModelRun& predicted,
               const sim::Machine& m, const sim::RunResult& r,
               const std::vector<Expectation>& expected) {
    const Prediction& p = predicted.prediction;
    char line[200];
    // Every call whose first report fell inside this run was watched.
    for (const WeekCall& c : week_.calls) {
      if (c.at >= cursor + kLead && c.at < cursor + (predicted.ended ? p.end : r.endedAt)) {
        ++tally_.callsWatched;
      }
    }
    for (const PhaseStart& s : p.phases) tally_.holdOffs += s.phase == Phase::HoldOff;
    tally_.splitRings += static_cast<std::size_t>(p.splitRings);
    tally_.keywordsInFields += static_cast<std::size_t>(p.keywordsInFields);
    tally_.phasesCompared += p.phases.size();

    // The size is tested before the byte is indexed. If the start is off, every later moment would
    // be off as well, so nothing more of this run is compared.
    const std::string sent = m.sentText();
    if (sent.substr(0, kInitSent.size()) != kInitSent || m.sent().size() < kInitSent.size() ||
        m.sent()[kInitSent.size() - 1].at != in.watchStart) {
      mismatch(cursor, "the watch did not begin right after the initialisation string at 0");
      return;
    }
    lastEndedByKey_ = false;
    if (!predicted.ended) {
      if (!r.timedOut) mismatch(cursor, "the run ended although the model's watch runs on");
    } else if (r.timedOut) {
      mismatch(cursor, "the run went on past the model's end");
    } else {
      const bool key = p.outcome == Outcome::KeyPressed;
      lastEndedByKey_ = key;
      tally_.recognised += !key;
      tally_.keyEnds += key;
      // The program's exit status tells the outcomes apart: 1 for a key, 0 for a recognised call.
      if (r.status != (key ? 1 : 0)) {
        std::snprintf(line, sizeof line, "status %d, the model says %s", r.status,
                      key ? "KeyPressed" : "CallRecognised");
        mismatch(cursor, line);
      }
      const std::size_t answerAt = kInitSent.size();
      if (m.sent().size() <= answerAt) {
        mismatch(cursor, "no answer string was sent");
      } else {
        // Never before the model's end (a span is over only once the clock
        // is strictly past it), and at most a tick after it.
        const Periods real = m.sent()[answerAt].at;
        if (real < p.end || real - p.end >= kPerTick) {
          std::snprintf(line, sizeof line, "the watch ended at %.4f s, the model says %.4f s",
                        static_cast<double>(real) / kPerSecond,
                        static_cast<double>(p.end) / kPerSecond);
          mismatch(cursor, line);
        }
      }
      if (phaseOnScreen(m.screen()).has_value()) mismatch(cursor, "marks left on the screen");
    }

    const auto& shots = m.snapshots();
    std::size_t next = 0;
    for (const Expectation& e : expected) {
      if (predicted.ended && e.at > p.end) break;
      while (next < shots.size() && shots[next].at < e.at) ++next;
      if (next == shots.size() || shots[next].at != e.at) {
        // A missing picture is excused only when the run hit its time limit no later than the
        // planned moment.
        if (!r.timedOut || e.at < r.endedAt) mismatch(cursor, "a snapshot was not taken");
        continue;
      }
      ++tally_.screenChecks;
      const sim::Screen& screen = shots[next].screen;
      const std::optional<Phase> shown = phaseOnScreen(screen);
      // An empty optional equals no phase, so a screen without a clear phase is a mismatch too.
      if (shown != e.phase) {
        std::snprintf(line, sizeof line, "at %.4f s the screen shows %s, the model says %s",
                      static_cast<double>(e.at) / kPerSecond,
                      shown ? phaseName(*shown) : "no phase", phaseName(e.phase));
        mismatch(cursor, line);
        continue;
      }
      if (!e.checkCountdown) continue;
      const bool window = e.phase == Phase::RingWindow;
      const std::optional<long> value =
          countdownOnScreen(screen, window ? 22 : 23, window ? 47 : 48);
      // Signed, because a span is over only at a tick past its length and the rest can fall below
      // zero. The moment is rounded down to its tick, the finest the clock shows: stamp 45, 10 s
      // and tick 100 leave 8327340 periods, which the next step rounds to 698 hundredths.
      const long long left =
          static_cast<long long>(e.stampTick * kPerTick + e.seconds * kPerSecond) -
          static_cast<long long>(e.at / kPerTick * kPerTick);
      const long model = static_cast<long>((left * 100 + static_cast<long long>(kPerSecond) / 2) /
                                           static_cast<long long>(kPerSecond));
      // One hundredth either way is allowed for different rounding; an unreadable countdown fails
      // before it is dereferenced.
      if (!value || std::labs(*value - model) > 1) {
        std::snprintf(line, sizeof line, "at %.4f s the %s countdown reads '%s', the model %ld",
                      static_cast<double>(e.at) / kPerSecond, phaseName(e.phase),
                      screen.text(window ? 22 : 23, window ? 47 : 48, 7).c_str(), model);
        mismatch(cursor, line);
      }
    }
  }

  // Held by reference, so the week must outlive the runner.
  const Week& week_;
  Random random_;
  WeekTally tally_;
  // Set by compare, read by gapAfter when the next start is chosen.
  bool lastEndedByKey_ = false;
};

}  // namespace

// The seed decides only the settings and gaps of the runs; the traffic is fixed by `week`.
WeekTally runWeek(const Week& week, std::uint64_t seed) {
  return WeekRunner(week, seed).run();
}

}  // namespace ringsift::model
