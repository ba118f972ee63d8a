#include "calls.h"

#include <algorithm>

namespace ringsift::calls {

namespace {

constexpr std::size_t kUnreadableShown = 3;
// Bounds on what a log may claim; more is no log of ringsift.
constexpr std::uint64_t kMostRingsThrownAway = 10'000;
constexpr std::uint64_t kLargestCount = 1'000'000'000;
// A caller ID block is sent before the first ring by some modems: it is
// the next call's when a ring follows this soon.
constexpr std::int64_t kCallerIdAhead = 15'000;
// A ring this long after the call's last one is a new call, however slow
// the cadence; one this soon goes on with it, however fast.
constexpr std::int64_t kLeastCallGap = 8'000;
constexpr std::int64_t kAssumedPeriod = 6'000;
// A ring window lasts at most 30 s and the read before it half a second: a
// ring later than this after the window's ring is not in it (lines lost).
constexpr std::int64_t kLongestWindow = 32'000;
// A clock that goes back less than this is the log's rounding, not a step.
constexpr std::int64_t kClockSlack = 1'000;
// More rings than this are no one's call (a modem repeating itself).
constexpr std::size_t kMostRings = 1'000;

enum class Phase : std::uint8_t { Unknown, Watch, RingWindow, HoldOff };

struct Run {
  std::string device;
  std::optional<int> ringWindow;
  std::optional<int> holdOff;
  int version = 1;
};

std::optional<int> intField(const Event& event, std::string_view key, int least, int most) {
  const Field* f = event.field(key);
  if (f == nullptr || f->quoted) return std::nullopt;
  const std::optional<std::uint64_t> n = readCount(f->value, static_cast<std::uint64_t>(most));
  if (!n || *n < static_cast<std::uint64_t>(least)) return std::nullopt;
  return static_cast<int>(*n);
}

CallerId callerIdOf(const Event& event, int version) {
  CallerId id;
  for (const Field& f : event.fields) {
    id.fields.emplace_back(f.key, f.value);
    if (f.key == "number") id.number = f.value;
    if (f.key == "name") id.name = f.value;
  }
  // The modem's own marks for a withheld number, as older logs kept them.
  if (version < 2 && id.number) {
    if (*id.number == "P") id.number = "private";
    if (*id.number == "O") id.number = "unavailable";
  }
  return id;
}

}  // namespace

std::string_view outcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::Machine:
      return "machine";
    case Outcome::People:
      return "people";
    case Outcome::Key:
      return "key";
    case Outcome::Fault:
      return "fault";
    case Outcome::Stopped:
      return "stopped";
    case Outcome::Unfinished:
      break;
  }
  return "unfinished";
}

bool Call::decided() const {
  return !linesLost && !clockWentBack && totalRings() <= kMostRings &&
         (outcome == Outcome::Machine || outcome == Outcome::People);
}

std::uint32_t Call::discardedRings() const {
  std::uint32_t n = 0;
  for (const HoldOff& h : holdOffs) n += h.discarded;
  return n;
}

std::vector<std::int64_t> Call::windowGaps() const {
  std::vector<std::int64_t> gaps;
  for (const HoldOff& h : holdOffs) {
    if (h.afterRing >= 1 && h.afterRing < rings.size()) {
      gaps.push_back(rings[h.afterRing] - rings[h.afterRing - 1]);
    }
  }
  return gaps;
}

struct CallBuilder::Stream {
  std::optional<Run> run;
  Phase phase = Phase::Unknown;
  std::optional<Call> open;
  std::int64_t firstRingUtc = 0;
  std::int64_t lastActivityUtc = 0;  // the open call's last ring, seen or placed
  std::optional<std::pair<CallerId, std::int64_t>> pendingCallerId;
  bool decidedPeople = false;
};

CallBuilder::CallBuilder() = default;
CallBuilder::~CallBuilder() = default;

void CallBuilder::unreadable(std::string_view where, std::string_view why) {
  ++tally_.unreadable;
  if (tally_.firstUnreadable.size() < kUnreadableShown) {
    tally_.firstUnreadable.push_back(std::string(where) + ": " + std::string(why));
  }
}

namespace {

// The open call's period: its own window gaps, else the usual one.
std::int64_t periodOf(const Call& call) {
  const std::vector<std::int64_t> gaps = call.windowGaps();
  if (gaps.empty()) return kAssumedPeriod;
  std::int64_t sum = 0;
  for (const std::int64_t g : gaps) sum += g;
  return std::max<std::int64_t>(sum / static_cast<std::int64_t>(gaps.size()), 1);
}

std::int64_t callGap(const Call& call) {
  return std::max(kLeastCallGap, 2 * periodOf(call) + 2'000);
}

}  // namespace

void CallBuilder::take(Stream& s, const Event& e, std::string_view where) {
  const std::int64_t t = e.at.utcMillis;
  const auto inProgress = [&] {
    return s.open && (s.phase == Phase::RingWindow || s.phase == Phase::HoldOff ||
                      t - s.lastActivityUtc <= callGap(*s.open));
  };
  // Closes the open call with what was decided about it.
  const auto close = [&](std::optional<Outcome> ending) {
    if (!s.open) return;
    Call& c = *s.open;
    if (ending) {
      c.outcome = *ending;
      c.decidedAfter = t - s.firstRingUtc;
    } else if (s.decidedPeople) {
      c.outcome = Outcome::People;
    } else {
      c.outcome = Outcome::Unfinished;
    }
    done_.push_back(std::move(c));
    s.open.reset();
    s.decidedPeople = false;
  };
  const int version = s.run ? s.run->version : 1;
  // The wall clock may be set back (by hand, by a time server) while a call
  // rings: its times then say nothing about its cadence.
  if (s.open && t < s.lastActivityUtc - kClockSlack) s.open->clockWentBack = true;

  if (e.name == "start") {
    Run run;
    if (const Field* d = e.field("device")) run.device = d->value;
    run.ringWindow = intField(e, "ring-window", 6, 30);
    run.holdOff = intField(e, "hold-off", 10, 120);
    if (e.field("version") != nullptr) {
      const std::optional<int> v = intField(e, "version", 1, 1'000'000);
      if (!v) return unreadable(where, "a version= that is no number");
      run.version = *v;
    }
    if (!run.ringWindow || !run.holdOff) {
      return unreadable(where, "a start without a ring window of 6..30 and a hold-off of 10..120");
    }
    close(std::nullopt);
    tally_.newestVersion = std::max(tally_.newestVersion, run.version);
    s.run = run;
    s.phase = Phase::Watch;
    s.pendingCallerId.reset();
    return;
  }
  if (e.name == "watching") {
    s.phase = Phase::Watch;
    return;
  }
  if (e.name == "ring") {
    if (s.phase == Phase::RingWindow && s.open && t - s.lastActivityUtc > kLongestWindow) {
      close(std::nullopt);  // that window ended unlogged
      s.phase = Phase::Watch;
    }
    if (s.phase == Phase::RingWindow && s.open) {
      s.open->rings.push_back(t - s.firstRingUtc);
      s.lastActivityUtc = t;
      return;
    }
    if (!inProgress()) {
      close(std::nullopt);
      Call c;
      c.start = e.at;
      c.logVersion = version;
      if (s.run) {
        c.device = s.run->device;
        c.ringWindow = s.run->ringWindow;
        c.holdOff = s.run->holdOff;
      }
      if (s.pendingCallerId && t - s.pendingCallerId->second <= kCallerIdAhead) {
        c.callerId = s.pendingCallerId->first;
      }
      s.pendingCallerId.reset();
      s.firstRingUtc = t;
      s.open = std::move(c);
    }
    s.open->rings.push_back(t - s.firstRingUtc);
    s.lastActivityUtc = t;
    return;
  }
  if (e.name == "ring-window-opened") {
    s.phase = Phase::RingWindow;
    return;
  }
  if (e.name == "hold-off-started") {
    s.phase = Phase::HoldOff;
    if (!s.open) return;
    HoldOff h;
    h.startMillis = t - s.firstRingUtc;
    h.afterRing = s.open->rings.empty() ? 0 : s.open->rings.size() - 1;
    s.open->holdOffs.push_back(h);
    s.open->decidedAfter = h.startMillis;
    s.decidedPeople = true;
    return;
  }
  if (e.name == "hold-off-ended") {
    if (s.open && !s.open->holdOffs.empty() && !s.open->holdOffs.back().endMillis) {
      s.open->holdOffs.back().endMillis = t - s.firstRingUtc;
    }
    s.phase = Phase::Watch;
    return;
  }
  if (e.name == "discarded") {
    const Field* rings = e.field("rings");
    const std::optional<std::uint64_t> n =
        rings != nullptr ? readCount(rings->value, kMostRingsThrownAway) : std::nullopt;
    if (!n) return unreadable(where, "a discarded without a count of rings");
    if (!s.open || s.open->holdOffs.empty()) return;  // text from before the watch began
    HoldOff& h = s.open->holdOffs.back();
    if (!h.endMillis || h.discarded != 0) return;
    h.discarded = static_cast<std::uint32_t>(*n);
    // The rings it threw away came in the call's cadence after the one that
    // started the hold-off, and before its end.
    const std::int64_t placed =
        s.firstRingUtc + h.startMillis + static_cast<std::int64_t>(*n) * periodOf(*s.open);
    s.lastActivityUtc =
        std::max(s.lastActivityUtc, std::min(placed, s.firstRingUtc + *h.endMillis));
    return;
  }
  if (e.name == "caller-id") {
    CallerId id = callerIdOf(e, version);
    if (s.open && !s.open->callerId && inProgress()) {
      s.open->callerId = std::move(id);
    } else {
      s.pendingCallerId = std::make_pair(std::move(id), t);
    }
    return;
  }
  if (e.name == "outcome") {
    if (e.words.size() != 1) return unreadable(where, "an outcome without its word");
    if (e.words[0] == "call-recognised") {
      close(Outcome::Machine);
    } else if (e.words[0] == "key-pressed") {
      close(inProgress() ? std::optional<Outcome>(Outcome::Key) : std::nullopt);
    }
    return;  // an outcome this reader does not know: left as it was
  }
  if (e.name == "fault") {
    if (inProgress()) {
      if (const Field* r = e.field("report")) s.open->fault = r->value;
      close(Outcome::Fault);
    } else {
      close(std::nullopt);
    }
    return;
  }
  if (e.name == "end") {
    if (const Field* sig = e.field("signal"); sig != nullptr && inProgress()) {
      s.open->signal = sig->value;
      close(Outcome::Stopped);
    } else if (e.field("status") != nullptr || e.field("signal") != nullptr) {
      close(std::nullopt);
    } else {
      return unreadable(where, "an end without status= or signal=");
    }
    s.run.reset();
    s.phase = Phase::Unknown;
    s.pendingCallerId.reset();
    return;
  }
  if (e.name == "log-lines-lost") {
    const Field* count = e.field("count");
    if (count == nullptr || !readCount(count->value, kLargestCount)) {
      return unreadable(where, "a log-lines-lost without a count");
    }
    if (s.open) s.open->linesLost = true;
    return;
  }
  // Any other event (the modem's text, ignored words, events of a newer
  // log) says nothing about the calls.
}

CallBuilder::Stream& CallBuilder::stream(const std::string& name) {
  auto it = streams_.find(name);
  if (it == streams_.end()) it = streams_.emplace(name, std::make_unique<Stream>()).first;
  return *it->second;
}

void CallBuilder::add(const LogLine& line, std::string_view where) {
  switch (line.kind) {
    case LineKind::Blank:
    case LineKind::Other:
      return;
    case LineKind::Unreadable:
      return unreadable(where, line.why);
    case LineKind::Event:
      ++tally_.events;
      take(stream(line.stream), line.event, where);
      return;
  }
}

std::vector<Call> CallBuilder::finish() {
  for (auto& [name, s] : streams_) {
    if (!s->open) continue;
    Call& c = *s->open;
    c.outcome = s->decidedPeople ? Outcome::People : Outcome::Unfinished;
    done_.push_back(std::move(c));
    s->open.reset();
  }
  std::vector<Call> calls = std::move(done_);
  done_.clear();
  std::stable_sort(calls.begin(), calls.end(), [](const Call& a, const Call& b) {
    return a.start.utcMillis < b.start.utcMillis;
  });
  for (std::size_t i = 0; i < calls.size(); ++i) calls[i].number = i + 1;
  return calls;
}

}  // namespace ringsift::calls
