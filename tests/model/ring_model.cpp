#include "model/ring_model.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace ringsift::model {

namespace {

constexpr Periods kNever = std::numeric_limits<Periods>::max();

Periods tickOf(Periods at) {
  return at / kPerTick;
}

// The input as the watch meets it: bytes and keys taken in arrival order.
class Line {
 public:
  explicit Line(const ModelInput& input) : input_(input) {}

  Periods nextByte() const { return byte_ < input_.bytes.size() ? input_.bytes[byte_].at : kNever; }
  Periods nextKey() const { return key_ < input_.keys.size() ? input_.keys[key_] : kNever; }

  // Everything that arrived by `at` is gone.
  void dropUpTo(Periods at) {
    while (byte_ < input_.bytes.size() && input_.bytes[byte_].at <= at) ++byte_;
    while (key_ < input_.keys.size() && input_.keys[key_] <= at) ++key_;
  }

  // The bytes arrived by `at`, taken off the line.
  std::string readUpTo(Periods at) {
    std::string chunk;
    while (byte_ < input_.bytes.size() && input_.bytes[byte_].at <= at) {
      chunk += input_.bytes[byte_].byte;
      ++byte_;
    }
    return chunk;
  }

 private:
  const ModelInput& input_;
  std::size_t byte_ = 0;
  std::size_t key_ = 0;
};

}  // namespace

Periods spanEndTick(Periods startTick, int seconds) {
  return startTick + static_cast<Periods>(seconds) * kPerSecond / kPerTick + 1;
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
  auto holdsKeyword = [&](const std::string& chunk) {
    return chunk.find(input.keyword) != std::string::npos;
  };

  Periods now = input.watchStart;
  while (true) {
    // Watch: what waited at entry is thrown away.
    p.phases.push_back({Phase::Watch, now});
    line.dropUpTo(now);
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
      if (holdsKeyword(line.readUpTo(now))) {
        stamp = now;
        break;
      }
    }

    // RingWindow from the tick of the first ring's read.
    ++p.ringsRead;
    const Periods windowTick = tickOf(stamp);
    p.phases.push_back({Phase::RingWindow, stamp, windowTick});
    const Periods windowOver = spanEndTick(windowTick, input.ringWindow) * kPerTick;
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
      rangAgain = holdsKeyword(line.readUpTo(now));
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
