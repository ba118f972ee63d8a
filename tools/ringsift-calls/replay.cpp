#include "replay.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "base/settings.h"
#include "line/modem_port.h"
#include "line/ring_watch.h"
#include "platform/sim/machine.h"

namespace ringsift::calls {

namespace {

// The watch is already looking when the first ring comes.
constexpr double kLeadSeconds = 1.0;
constexpr std::string_view kRingReport = "\r\nRING\r\n";
constexpr std::int64_t kLongestCall = 24LL * 3600 * 1000;

// An entry of the watch's journal with how many of the call's rings had
// come by then: two replays that read the same as these took every ring
// the same way.
using Mark = std::uint64_t;

std::uint32_t eventId(const std::string& event) {
  static std::unordered_map<std::string, std::uint32_t> ids;
  const auto [it, added] = ids.try_emplace(event, static_cast<std::uint32_t>(ids.size()));
  return it->second;
}

Mark markOf(std::uint32_t event, std::size_t ringsCome) {
  return (static_cast<Mark>(event) << 32) | static_cast<Mark>(ringsCome);
}
std::size_t ringsIn(Mark m) {
  return static_cast<std::size_t>(m & 0xFFFFFFFFU);
}

// Which phase the watch is in, followed through its journal as it grows.
struct PhaseFollower {
  std::size_t seen = 0;
  char phase = 'W';  // Watch, RingWindow, HoldOff: the letter after "enter "

  void follow(const std::vector<sim::JournalEntry>& journal) {
    for (; seen < journal.size(); ++seen) {
      const std::string& e = journal[seen].event;
      if (e.size() > 6 && e.starts_with("enter ")) phase = e[6];
    }
  }
};

// The watch reports its phases and countdowns for a screen; a replay has
// none to draw (its decisions never depend on what is shown).
class NoScreen final : public WatchView {
 public:
  void phaseEntered(WatchPhase /*phase*/) override {}
  void phaseLeft(WatchPhase /*phase*/) override {}
  void countdown(WatchPhase /*phase*/, std::int32_t /*hundredthsLeft*/) override {}
};

Settings settingsFor(Setting s) {
  Settings out{};
  out.port = 1;
  out.speed = 2400;
  out.dataBits = 8;
  out.parityIndex = 0;
  out.ringWindow = static_cast<std::int16_t>(s.ringWindow);
  out.holdOff = static_cast<std::int16_t>(s.holdOff);
  out.ringKeyword = ModemText("RING");
  out.initString = ModemText("ATS0=0 X3 V1");
  out.answerString = ModemText("ATS0=1");
  out.terminator = '\r';
  return out;
}

}  // namespace

std::size_t settingIndex(Setting s) {
  return static_cast<std::size_t>(s.ringWindow - kLeastRingWindow) * kHoldOffs +
         static_cast<std::size_t>(s.holdOff - kLeastHoldOff);
}

Setting settingAt(std::size_t index) {
  return {static_cast<int>(index / kHoldOffs) + kLeastRingWindow,
          static_cast<int>(index % kHoldOffs) + kLeastHoldOff};
}

struct Replay::Machine {
  sim::Machine pc;
  std::vector<sim::Time> arrivals;
  PhaseFollower phase;
};

struct Replay::Outcome {
  Verdict verdict = Verdict::People;
  std::vector<Mark> marks;
};

Replay::Replay(std::vector<std::int64_t> reportMillis)
    : reports_(std::move(reportMillis)), machine_(std::make_unique<Machine>()) {
  if (reports_.empty()) throw std::invalid_argument("a call without a ring");
  std::sort(reports_.begin(), reports_.end());
  if (reports_.front() < 0 || reports_.back() - reports_.front() > kLongestCall) {
    throw std::invalid_argument("a call whose rings are not 0 to 24 hours after the first");
  }
  for (const std::int64_t ms : reports_) {
    const sim::Time at = sim::seconds(kLeadSeconds + static_cast<double>(ms) / 1000.0);
    machine_->arrivals.push_back(at);
    machine_->pc.modemSends(at, kRingReport);
  }
  std::sort(machine_->arrivals.begin(), machine_->arrivals.end());
}

Replay::~Replay() = default;

Replay::Outcome Replay::run(Setting s, bool toTheEnd) {
  ++replays_;
  Machine& m = *machine_;
  m.phase = PhaseFollower{};
  // Past every window and hold-off the call can open.
  const double last = static_cast<double>(reports_.back()) / 1000.0;
  m.pc.limit = sim::seconds(kLeadSeconds + last + 1.0 + s.ringWindow + s.holdOff);
  if (toTheEnd) {
    m.pc.endWhen = nullptr;
  } else {
    // Once every ring has come and the watch holds off, or watches with
    // nothing left to read, nothing the call does can change its mind.
    m.pc.endWhen = [&m](const sim::Machine& pc) {
      m.phase.follow(pc.journal());
      if (pc.inputToCome() != 0) return false;
      return m.phase.phase == 'H' || (m.phase.phase == 'W' && pc.bytesWaiting() == 0);
    };
  }
  const Settings settings = settingsFor(s);
  bool recognised = false;
  const sim::RunResult result = m.pc.runFunction([&] {
    ModemPort::open(settings.port, settings.speed, settings.dataBits, settings.parityIndex);
    NoScreen view;
    recognised = RingWatch(settings, view) == WatchOutcome::CallRecognised;
  });
  const bool endedAsExpected =
      result.returned || (toTheEnd ? result.timedOut : result.endedWhenAsked);
  if (result.spinning || !endedAsExpected) {
    throw std::logic_error("the replayed watch ended in a way a call cannot make it");
  }
  Outcome out;
  bool heldOff = false;
  const auto& journal = m.pc.journal();
  out.marks.reserve(journal.size() + 1);
  for (const sim::JournalEntry& e : journal) {
    const auto come = static_cast<std::size_t>(
        std::upper_bound(m.arrivals.begin(), m.arrivals.end(), e.at) - m.arrivals.begin());
    out.marks.push_back(markOf(eventId(e.event), come));
    if (e.event == "enter HoldOff") heldOff = true;
  }
  out.marks.push_back(markOf(eventId(recognised ? "(recognised)" : "(held off)"), 0));
  if (recognised)
    out.verdict = heldOff ? Verdict::MachineAfterHoldOff : Verdict::MachineFirstWindow;
  return out;
}

Verdict Replay::decide(Setting s) {
  return run(s, false).verdict;
}

Trace Replay::trace(Setting s) {
  const Outcome outcome = run(s, true);
  Trace t;
  t.verdict = outcome.verdict;
  const auto seconds = [](sim::Time at) { return sim::inSeconds(at) - kLeadSeconds; };
  // When the open window or hold-off began; negative while none is open.
  double windowFrom = -1;
  double holdOffFrom = -1;
  for (const sim::JournalEntry& e : machine_->pc.journal()) {
    const double at = seconds(e.at);
    if (e.event == "enter RingWindow") windowFrom = at;
    if (e.event == "leave RingWindow" && windowFrom >= 0) {
      t.windows.push_back({windowFrom, at});
      windowFrom = -1;
    }
    if (e.event == "enter HoldOff") {
      holdOffFrom = at;
      t.decidedAt = at;
    }
    if (e.event == "leave HoldOff" && holdOffFrom >= 0) {
      t.holdOffs.push_back({holdOffFrom, at});
      holdOffFrom = -1;
    }
    if (e.event == "end CallRecognised") t.decidedAt = at;
  }
  const double end = seconds(machine_->pc.now());
  if (holdOffFrom >= 0) t.holdOffs.push_back({holdOffFrom, end});
  if (windowFrom >= 0) t.windows.push_back({windowFrom, end});
  return t;
}

namespace {

// Fills the grid box by box, replaying only the corners it needs.
class GridFiller {
 public:
  GridFiller(const std::vector<std::int64_t>& reports,
             std::function<std::pair<Verdict, std::vector<Mark>>(Setting)> replay)
      : reports_(reports), replay_(std::move(replay)), cells_(kSettings) {}

  std::vector<Verdict> fill() {
    box(kLeastRingWindow, kMostRingWindow, kLeastHoldOff, kMostHoldOff);
    std::vector<Verdict> out(kSettings);
    for (std::size_t i = 0; i < kSettings; ++i) out[i] = *verdicts_[i];
    return out;
  }

 private:
  struct Cell {
    Verdict verdict;
    std::size_t marks;  // index into traces_
  };

  const Cell& at(int r, int w) {
    std::optional<Cell>& cell = cells_[settingIndex({r, w})];
    if (!cell) {
      auto [verdict, marks] = replay_({r, w});
      std::size_t index = 0;
      while (index < traces_.size() && traces_[index] != marks) ++index;
      if (index == traces_.size()) traces_.push_back(std::move(marks));
      cell = Cell{verdict, index};
    }
    return *cell;
  }

  void box(int r1, int r2, int w1, int w2) {
    const Cell low = at(r1, w1);
    const Cell high = at(r2, w2);
    if (low.marks == high.marks) {
      for (int r = r1; r <= r2; ++r) {
        for (int w = w1; w <= w2; ++w) verdicts_[settingIndex({r, w})] = low.verdict;
      }
      return;
    }
    const auto [cutRingWindow, cutAt] =
        cut(traces_[low.marks], traces_[high.marks], r1, r2, w1, w2);
    if (cutRingWindow) {
      box(r1, cutAt - 1, w1, w2);
      box(cutAt, r2, w1, w2);
    } else {
      box(r1, r2, w1, cutAt - 1);
      box(r1, r2, cutAt, w2);
    }
  }

  // Where to cut a box whose corners differ: at the setting that would
  // have ended the window or hold-off where the two replays part, on the
  // other side of the ring that made them part; else in the middle of its
  // longer side. Returns whether the ring window is cut, and the first
  // value of the upper part.
  std::pair<bool, int> cut(const std::vector<Mark>& low, const std::vector<Mark>& high, int r1,
                           int r2, int w1, int w2) const {
    const std::size_t common = static_cast<std::size_t>(
        std::mismatch(low.begin(), low.end(), high.begin(), high.end()).first - low.begin());
    std::optional<int> guess;
    bool inWindow = false;
    for (std::size_t i = common; i-- > 0;) {
      const std::uint32_t id = static_cast<std::uint32_t>(low[i] >> 32);
      if (id == enterRingWindow_ || id == enterHoldOff_) {
        inWindow = id == enterRingWindow_;
        // The phase began once ring `ringsIn - 1` had been read; the ring
        // that the shorter one ended before came next (window), or is the
        // first one the shorter hold-off left for the watch.
        const std::size_t opener = ringsIn(low[i]) - 1;
        const std::size_t next =
            inWindow ? opener + 1 : (common < low.size() ? ringsIn(low[common]) : reports_.size());
        if (opener < reports_.size() && next < reports_.size() && next > opener) {
          const double gap = static_cast<double>(reports_[next] - reports_[opener]) / 1000.0 - 0.5;
          guess = static_cast<int>(gap) + 1;
        }
        break;
      }
    }
    if (inWindow && r1 < r2)
      return {true, std::clamp(guess.value_or((r1 + r2 + 1) / 2), r1 + 1, r2)};
    if (!inWindow && guess && w1 < w2) return {false, std::clamp(*guess, w1 + 1, w2)};
    if (w2 - w1 >= r2 - r1) return {false, (w1 + w2 + 1) / 2};
    return {true, (r1 + r2 + 1) / 2};
  }

  const std::vector<std::int64_t>& reports_;
  std::function<std::pair<Verdict, std::vector<Mark>>(Setting)> replay_;
  std::vector<std::optional<Cell>> cells_;
  std::vector<std::vector<Mark>> traces_;
  std::vector<std::optional<Verdict>> verdicts_ = std::vector<std::optional<Verdict>>(kSettings);
  std::uint32_t enterRingWindow_ = eventId("enter RingWindow");
  std::uint32_t enterHoldOff_ = eventId("enter HoldOff");
};

}  // namespace

std::vector<Verdict> Replay::grid() {
  GridFiller filler(reports_, [this](Setting s) {
    Outcome o = run(s, false);
    return std::make_pair(o.verdict, std::move(o.marks));
  });
  return filler.fill();
}

std::vector<Verdict> Replay::everySettingReplayed() {
  std::vector<Verdict> out(kSettings);
  for (std::size_t i = 0; i < kSettings; ++i) out[i] = run(settingAt(i), false).verdict;
  return out;
}

}  // namespace ringsift::calls
