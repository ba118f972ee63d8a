/*
 * Weighs ring window and hold-off settings against a set of calls and puts the advice into words.
 * advise replays each call under the whole grid of settings, counts the wrong decisions per
 * setting, and traces the calls at the current setting for its margins, which feed the warnings.
 * The recommendation is worked out from the calls' own ring times and then checked against the
 * grid. The steps share one Advice, so its verdicts and currentMargins must be filled in before
 * the later ones read them.
 */
#include "advice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ringsift::calls {

namespace {

// Ring reports closer than this are the two bursts of a double ring,
// reported one by one.
constexpr double kDoubleRingGap = 1.5;
constexpr double kSame = 0.01;  // seconds: one moment of the replay

std::string seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", s);
  return text;
}

double at(const AdviceCall& c, std::size_t i) {
  return static_cast<double>(c.reports[i]) / 1000.0;
}

// The report whose read ended at `readEnd` (the watch reads a ring half a
// second after it comes).
std::optional<std::size_t> reportReadAt(const AdviceCall& c, double readEnd) {
  // The last report that fits wins; with reports in ascending order that is the nearest one before
  // the read. A window from 6.5 s takes a report at 6.01 s or earlier, so it finds the one at 6.0.
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < c.reports.size(); ++i) {
    if (at(c, i) <= readEnd - kSettleSeconds + kSame) found = i;
  }
  return found;
}

// Keeps the extreme value of each margin over the people's calls with the number of the call that
// gave it; a margin no call shows stays empty. traces[i] must be the trace of calls[i] at this
// same setting, because the setting's lengths are added to the trace's times.
Margins marginsOf(const std::vector<AdviceCall>& calls, const std::vector<Trace>& traces,
                  Setting s) {
  Margins m;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const AdviceCall& c = calls[i];
    const Trace& t = traces[i];
    if (c.forMachine) continue;
    // Each window that a further ring ended, that ring's lead on its end.
    for (const Span& w : t.windows) {
      const auto opener = reportReadAt(c, w.from);
      if (!opener || *opener + 1 >= c.reports.size()) continue;
      const double next = at(c, *opener + 1);
      if (next > w.to + kSame) continue;  // the window ran out first
      // With a 10 s window, a ring at 0 is read at 0.5 and the window would run out at 10.5. A
      // next ring at 6.0 leads by 4.5 s, or by 10 - 6 = 4.0 s counted from ring to ring.
      const double lead = w.from + s.ringWindow - next;
      if (!m.window || lead < *m.window) {
        m.window = lead;
        m.windowWithoutSettle = s.ringWindow - (next - at(c, *opener));
        m.windowCall = c.number;
      }
    }
    if (t.verdict == Verdict::People && !t.holdOffs.empty()) {
      const Span& h = t.holdOffs.back();
      const double last = at(c, c.reports.size() - 1);
      // The ring that started the hold-off came half a second before h.from. A call with no ring
      // after that one had nothing thrown away here and gives no margin.
      if (last > h.from - kSettleSeconds + kSame) {
        const double left = h.from + s.holdOff - last;
        if (!m.holdOff || left < *m.holdOff) {
          m.holdOff = left;
          m.holdOffCall = c.number;
        }
      }
    }
    if (!t.holdOffs.empty()) {
      // Counted from the end of the first hold-off, whatever the verdict, so a call that a later
      // hold-off caught is included. Zero or less means it had stopped ringing by then.
      const double past = at(c, c.reports.size() - 1) - t.holdOffs.front().to;
      if (past > 0 && (!m.pastHoldOff || past > *m.pastHoldOff)) {
        m.pastHoldOff = past;
        m.pastHoldOffCall = c.number;
      }
    }
  }
  return m;
}

// Traces come out in the order of the calls, as marginsOf needs. replays is added to, not reset,
// so one counter can run through several rounds.
std::vector<Trace> tracesAt(const std::vector<AdviceCall>& calls, Setting s, std::size_t& replays) {
  std::vector<Trace> traces;
  traces.reserve(calls.size());
  for (const AdviceCall& c : calls) {
    Replay r(c.reports);
    traces.push_back(r.trace(s));
    replays += r.replays();
  }
  return traces;
}

struct Need {
  double seconds = 0;
  std::size_t call = 0;
};

// The longest gap between two ring reports of a people's call.
std::optional<Need> longestGap(const std::vector<AdviceCall>& calls) {
  std::optional<Need> need;
  for (const AdviceCall& c : calls) {
    if (c.forMachine) continue;
    for (std::size_t i = 1; i < c.reports.size(); ++i) {
      const double gap = at(c, i) - at(c, i - 1);
      if (!need || gap > need->seconds) need = Need{gap, c.number};
    }
  }
  return need;
}

// The longest a people's call rang after its second ring, which starts the
// hold-off once the window takes it.
std::optional<Need> longestRinging(const std::vector<AdviceCall>& calls) {
  std::optional<Need> need;
  for (const AdviceCall& c : calls) {
    if (c.forMachine || c.reports.size() < 2) continue;
    // Reports at 0, 6 and 30 s give 24. A call with just two reports gives 0 and still counts, so
    // the hold-off is then worked out from the margin alone.
    const double span = at(c, c.reports.size() - 1) - at(c, 1);
    if (!need || span > need->seconds) need = Need{span, c.number};
  }
  return need;
}

// Strictly above, even for a whole number: 6.15 gives 7, and 6.0 gives 7 too, so the time does not
// run out at the very moment a ring is due.
int wholeSecondsAbove(double s) {
  return static_cast<int>(std::floor(s)) + 1;
}

// Sets a.recommended, or leaves it empty with a warning when the ring reports cannot tell the two
// kinds of call apart. Needs a.verdicts filled in.
void recommend(Advice& a) {
  const double margin = a.cadence.spread + kTickSeconds;
  const std::string marginWords = "the cadence's spread (" + seconds(a.cadence.spread) +
                                  ") and a clock tick (" + seconds(kTickSeconds) + ")";
  // Gaps this short lie inside one ring, such as the 0.6 s between the bursts of 0.4/0.2/0.4/2, so
  // a single ring would count as two.
  if (a.cadence.period < kDoubleRingGap) {
    a.warnings.push_back(
        "ring reports come " + seconds(a.cadence.period) +
        " apart: the modem reports each burst of a double ring, so a call that rings once shows "
        "two rings and no ring window can tell a call for the machine; set the modem to report one "
        "RING a ring (or its distinctive-ring reports off). No setting is recommended.");
    return;
  }
  bool everyMachineCallWrong = false;
  bool anyMachineCall = false;
  for (std::size_t i = 0; i < a.calls.size(); ++i) {
    if (!a.calls[i].forMachine) continue;
    anyMachineCall = true;
    bool rightSomewhere = false;
    for (const Verdict v : a.verdicts[i]) rightSomewhere = rightSomewhere || isMachine(v);
    // One call for the machine that no setting in the grid decides as meant is enough to stop the
    // advice.
    if (!rightSomewhere) everyMachineCallWrong = true;
  }
  if (anyMachineCall && everyMachineCallWrong) {
    a.warnings.push_back(
        "a call that rings once shows a second ring inside every ring window (a double ring "
        "reported burst by burst): no setting tells such a call from people. No setting is "
        "recommended.");
    return;
  }

  // The ring window keeps its current value when no people's call rang twice; the hold-off is
  // replaced on both paths below.
  Setting rec = a.current;
  if (const auto gap = longestGap(a.calls)) {
    // A longest gap of 6.0 s with a spread of 0.1 s needs 6.0 + 0.1 + 0.055 = 6.155 s, which
    // rounds up to 7 s.
    const double needed = gap->seconds + margin;
    rec.ringWindow = std::max(kLeastRingWindow, wholeSecondsAbove(needed));
    if (rec.ringWindow > kMostRingWindow) {
      rec.ringWindow = kMostRingWindow;
      a.warnings.push_back("call " + std::to_string(gap->call) + " rang again " +
                           seconds(gap->seconds) +
                           " after a ring: longer than the longest ring window (30 s); such a "
                           "call is taken for the machine whatever R is");
    }
    a.reasons.push_back(
        "R:" + std::to_string(rec.ringWindow) +
        ": the longest gap between two rings of a people's "
        "call is " +
        seconds(gap->seconds) + " (call " + std::to_string(gap->call) + "); with " + marginWords +
        " that is " + seconds(needed) +
        ", so the shortest window that holds every "
        "people's call off without counting on the half second the watch waits before it reads a "
        "ring is " +
        std::to_string(rec.ringWindow) +
        " s. A longer one only makes the calls for "
        "the machine wait longer.");
  } else {
    a.reasons.push_back("R:" + std::to_string(rec.ringWindow) +
                        ": no people's call rang twice, so nothing tells the ring window; it "
                        "stays as it is");
  }
  if (const auto ringing = longestRinging(a.calls)) {
    const double needed = ringing->seconds + margin;
    rec.holdOff = std::max(kLeastHoldOff, wholeSecondsAbove(needed));
    if (rec.holdOff > kMostHoldOff) {
      rec.holdOff = kMostHoldOff;
      a.warnings.push_back("call " + std::to_string(ringing->call) + " rang " +
                           seconds(ringing->seconds) +
                           " after its second ring: longer than the longest hold-off (120 s)");
    }
    a.reasons.push_back(
        "W:" + std::to_string(rec.holdOff) + ": the longest-ringing people's call rang " +
        seconds(ringing->seconds) + " after its second ring, which starts the hold-off (call " +
        std::to_string(ringing->call) + "); with " + marginWords + " that is " + seconds(needed) +
        ", so a hold-off of " + std::to_string(rec.holdOff) +
        " s lasts past its last ring. A "
        "longer one is blind for longer: a call for the machine that comes during it is missed.");
  } else {
    rec.holdOff = kLeastHoldOff;
    a.reasons.push_back("W:10: no people's call in these calls, so the shortest hold-off");
  }
  // The recommendation stands even if the check below finds calls it decides wrong; those become
  // warnings.
  a.recommended = rec;
  const std::vector<std::size_t> wrong = a.wrongAt(rec);
  if (wrong.empty()) {
    a.reasons.push_back("R:" + std::to_string(rec.ringWindow) + " W:" +
                        std::to_string(rec.holdOff) + " decides every call as its caller meant");
  }
  for (const std::size_t i : wrong) {
    a.warnings.push_back("R:" + std::to_string(rec.ringWindow) +
                         " W:" + std::to_string(rec.holdOff) + " still decides call " +
                         a.calls[i].label + " otherwise: " + describeWhy(a.why(i, rec)));
  }
}

void warnAboutCurrent(Advice& a) {
  const Margins& m = a.currentMargins;
  const double needed = a.cadence.spread + kTickSeconds;
  // marginsOf sets window and windowWithoutSettle together, so this test covers reading both. With
  // R:6 and rings 6.0 s apart the lead is 0.5 s, but 0 without the wait, less than the 0.055 s of
  // a tick, so the warning is given.
  if (m.windowWithoutSettle && *m.windowWithoutSettle < needed) {
    a.warnings.push_back(
        "R:" + std::to_string(a.current.ringWindow) +
        " holds people's calls off only by the half second the watch waits before it reads a "
        "ring: call " +
        std::to_string(m.windowCall) + " rang again " + seconds(*m.window) +
        " before its window ran out, " + seconds(*m.windowWithoutSettle) +
        " without that wait. A ring that comes a little late, or modem text just before a ring, "
        "makes such a call be taken for the machine.");
  }
  if (m.holdOff && *m.holdOff < needed) {
    a.warnings.push_back("W:" + std::to_string(a.current.holdOff) + " ends only " +
                         seconds(*m.holdOff) + " after the last ring of call " +
                         std::to_string(m.holdOffCall) +
                         ": a caller who lets it ring once more is taken for the machine");
  }
  // Each logged decision is compared with the replay at the setting it was logged under, not the
  // current one; calls lacking either are left out.
  std::size_t disagree = 0;
  for (std::size_t i = 0; i < a.calls.size(); ++i) {
    const AdviceCall& c = a.calls[i];
    if (!c.loggedMachine || !c.loggedSetting) continue;
    if (*c.loggedMachine != isMachine(a.verdict(i, *c.loggedSetting))) ++disagree;
  }
  if (disagree != 0) {
    a.warnings.push_back(std::to_string(disagree) +
                         " calls were decided otherwise in the log than in their replay at the "
                         "setting they were logged with: their ring times are not all known (a "
                         "ring report in pieces, modem text between the rings)");
  }
  if (a.cadenceMeasured && a.cadence.outliers != 0) {
    a.warnings.push_back(std::to_string(a.cadence.outliers) + " of " +
                         std::to_string(a.cadence.samples) +
                         " gaps between rings are far from the cadence (a ring report lost, or a "
                         "second call soon after the first)");
  }
}

}  // namespace

// What was meant comes from forMachine alone. A call for the machine can fail in one way, by being
// held off; a people's call can fail in the ring window or after the hold-off.
Why judge(const AdviceCall& call, Verdict verdict) {
  if (call.forMachine) return isMachine(verdict) ? Why::Right : Why::SecondReport;
  switch (verdict) {
    case Verdict::People:
      return Why::Right;
    case Verdict::MachineFirstWindow:
      return Why::OutsideWindow;
    case Verdict::MachineAfterHoldOff:
      return Why::PastHoldOff;
  }
  return Why::Right;
}

std::string describeWhy(Why why) {
  switch (why) {
    case Why::Right:
      return "decided as its caller meant";
    case Why::OutsideWindow:
      return "a people's call taken for the machine: its next ring came after the ring window";
    case Why::PastHoldOff:
      return "a people's call taken for the machine: it rang on past the hold-off, then stopped";
    case Why::SecondReport:
      return "a call that rang once held off: a second ring report came inside the window";
  }
  return "";
}

std::vector<std::size_t> Advice::wrongAt(Setting s) const {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (why(i, s) != Why::Right) out.push_back(i);
  }
  return out;
}

std::vector<std::size_t> Advice::changedAt(Setting s) const {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    // Compares only machine against people: a call taken for the machine in its first window under
    // one setting and after a hold-off under the other has not changed.
    if (isMachine(verdict(i, s)) != isMachine(verdict(i, current))) out.push_back(i);
  }
  return out;
}

Advice advise(std::vector<AdviceCall> calls, Setting current, const Cadence& cadence,
              bool cadenceMeasured) {
  Advice a;
  a.cadence = cadence;
  a.cadenceMeasured = cadenceMeasured;
  a.current = current;
  a.calls = std::move(calls);
  a.verdicts.reserve(a.calls.size());
  a.wrongCount.assign(kSettings, 0);
  for (const AdviceCall& c : a.calls) {
    Replay r(c.reports);
    a.verdicts.push_back(r.grid());
    a.replays += r.replays();
  }
  for (std::size_t i = 0; i < a.calls.size(); ++i) {
    for (std::size_t s = 0; s < kSettings; ++s) {
      if (judge(a.calls[i], a.verdicts[i][s]) != Why::Right) ++a.wrongCount[s];
    }
  }
  a.currentTraces = tracesAt(a.calls, current, a.replays);
  a.currentMargins = marginsOf(a.calls, a.currentTraces, current);
  warnAboutCurrent(a);
  recommend(a);
  // Without a recommendation these margins stay empty. Otherwise the calls are traced again,
  // because margins need the times of windows and hold-offs, which the verdict grid does not hold.
  if (a.recommended) {
    const std::vector<Trace> traces = tracesAt(a.calls, *a.recommended, a.replays);
    a.recommendedMargins = marginsOf(a.calls, traces, *a.recommended);
  }
  return a;
}

}  // namespace ringsift::calls
