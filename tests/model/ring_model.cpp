#include "model/ring_model.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace ringsift::model {

namespace {

constexpr Periods kNever = std::numeric_limits<Periods>::max();

Periods tickOf(Periods at) {
  return at / kPerTick;
}

constexpr std::string_view kTags[] = {"DATE", "TIME", "NMBR", "NAME", "MESG", "DDN_NMBR",
                                      "ANID", "CDID", "NDID", "USER", "PASS"};

bool isField(std::string_view line) {
  for (std::string_view tag : kTags) {
    if (!line.starts_with(tag)) continue;
    const std::size_t equals = line.find_first_not_of(' ', tag.size());
    if (equals != std::string_view::npos && line[equals] == '=') return true;
  }
  return false;
}

bool mayBecomeField(std::string_view line) {
  for (std::string_view tag : kTags) {
    if (tag.starts_with(line)) return true;
    if (line.starts_with(tag) &&
        line.find_first_not_of(' ', tag.size()) == std::string_view::npos) {
      return true;
    }
  }
  return false;
}

// The input as the watch meets it: bytes and keys taken in arrival order.
class Line {
 public:
  explicit Line(const ModelInput& input) : input_(input) {}

  Periods nextByte() const { return byte_ < input_.bytes.size() ? input_.bytes[byte_].at : kNever; }
  Periods nextKey() const { return key_ < input_.keys.size() ? input_.keys[key_] : kNever; }

  // Everything that arrived by `at` is gone; its bytes still make lines.
  void dropUpTo(Periods at) {
    readUpTo(at);
    while (key_ < input_.keys.size() && input_.keys[key_] <= at) ++key_;
  }

  // The bytes arrived by `at`, taken off the line.
  void readUpTo(Periods at) {
    while (byte_ < input_.bytes.size() && input_.bytes[byte_].at <= at) {
      taken_ += input_.bytes[byte_].byte;
      ++byte_;
    }
  }

  // Every byte taken so far, dropped or read.
  const std::string& taken() const { return taken_; }

 private:
  const ModelInput& input_;
  std::string taken_;
  std::size_t byte_ = 0;
  std::size_t key_ = 0;
};

}  // namespace

Periods spanEndTick(Periods startTick, int seconds) {
  return startTick + static_cast<Periods>(seconds) * kPerSecond / kPerTick + 1;
}

bool holdsKeywordOutsideFields(std::string_view text, std::size_t from, std::string_view keyword) {
  if (keyword.empty()) return false;
  // Only lines that reach `from` matter.
  std::size_t start = text.find_last_of("\r\n", from == 0 ? 0 : from - 1);
  start = start == std::string_view::npos || from == 0 ? 0 : start + 1;
  std::vector<bool> leftOut(text.size(), false);
  for (std::size_t i = start; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
    const std::string_view line = text.substr(start, i - start);
    if (isField(line) || (i == text.size() && mayBecomeField(line))) {
      std::fill(leftOut.begin() + static_cast<std::ptrdiff_t>(start),
                leftOut.begin() + static_cast<std::ptrdiff_t>(i), true);
    }
    start = i + 1;
  }
  for (std::size_t at = text.find(keyword, from); at != std::string_view::npos;
       at = text.find(keyword, at + 1)) {
    const auto first = leftOut.begin() + static_cast<std::ptrdiff_t>(at);
    if (std::find(first, first + static_cast<std::ptrdiff_t>(keyword.size()), true) ==
        first + static_cast<std::ptrdiff_t>(keyword.size())) {
      return true;
    }
  }
  return false;
}

std::vector<Arrival> arrivals(std::string_view text, Periods at, Periods spacing) {
  std::vector<Arrival> out;
  for (std::size_t i = 0; i < text.size(); ++i) out.push_back({at + i * spacing, text[i]});
  return out;
}

const char* phaseName(Phase phase) {
  switch (phase) {
    case Phase::Watch:
      return "Watch";
    case Phase::RingWindow:
      return "RingWindow";
    case Phase::HoldOff:
      return "HoldOff";
  }
  return "?";
}

ModelRun predictWatch(const ModelInput& input, Periods horizon) {
  ModelRun run;
  Prediction& p = run.prediction;
  Line line(input);
  // The text a phase has read so far is searched as one, from where the
  // phase began.
  std::size_t phaseFrom = 0;
  auto readHoldsRing = [&](Periods upTo) {
    const std::size_t readFrom = line.taken().size();
    line.readUpTo(upTo);
    const std::string& text = line.taken();
    const bool ring = holdsKeywordOutsideFields(text, phaseFrom, input.keyword);
    if (ring && !holdsKeywordOutsideFields(text, readFrom, input.keyword)) ++p.splitRings;
    if (!ring && text.find(input.keyword, readFrom) != std::string::npos) ++p.keywordsInFields;
    return ring;
  };

  Periods now = input.watchStart;
  while (true) {
    // Watch: what waited at entry is thrown away.
    p.phases.push_back({Phase::Watch, now});
    line.dropUpTo(now);
    phaseFrom = line.taken().size();
    Periods stamp = 0;
    while (true) {
      // A key that arrived while a read was settling is seen after the read.
      const Periods key = std::max(line.nextKey(), now);
      const Periods byte = line.nextByte();
      if (line.nextKey() == kNever && byte == kNever) {
        p.end = horizon;
        return run;
      }
      if (line.nextKey() != kNever && key <= byte) {
        p.outcome = Outcome::KeyPressed;
        p.end = key;
        run.ended = key <= horizon;
        return run;
      }
      if (byte > horizon) {
        p.end = horizon;
        return run;
      }
      now = byte + kSettle;
      if (readHoldsRing(now)) {
        stamp = now;
        break;
      }
    }

    // RingWindow from the tick of the first ring's read.
    ++p.ringsRead;
    const Periods windowTick = tickOf(stamp);
    p.phases.push_back({Phase::RingWindow, stamp, windowTick});
    const Periods windowOver = spanEndTick(windowTick, input.ringWindow) * kPerTick;
    phaseFrom = line.taken().size();
    bool rangAgain = false;
    while (!rangAgain) {
      const Periods byte = line.nextByte();
      if (byte >= windowOver) {
        // A read that began in time but ended after the window is over ends
        // the window at its own end, the next test of the clock.
        p.outcome = Outcome::CallRecognised;
        p.end = std::max(now, windowOver);
        run.ended = p.end <= horizon;
        return run;
      }
      now = byte + kSettle;
      rangAgain = readHoldsRing(now);
    }

    // HoldOff from the tick of the further ring's read; nothing is read.
    ++p.ringsRead;
    const Periods holdTick = tickOf(now);
    p.phases.push_back({Phase::HoldOff, now, holdTick});
    now = spanEndTick(holdTick, input.holdOff) * kPerTick;
    if (now > horizon) {
      p.end = horizon;
      return run;
    }
  }
}

}  // namespace ringsift::model
