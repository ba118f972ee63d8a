// A call replayed through the program's own ring watch on the simulated PC:
// the watch is given the call's ring reports at their times and nothing
// else, and what it decides is read from its journal.
//
//   Replay r({0, 6000, 12000});            // three rings 6 s apart
//   r.trace({10, 48}).verdict == Verdict::People
//   std::vector<Verdict> all = r.grid();   // every ring window and hold-off
//
// The grid replays as few settings as it must: a box of settings whose two
// opposite corners make the watch take every ring the same way gets that
// way for all of its settings, since a longer window only takes in later
// rings and a longer hold-off only throws more of them away. Where the
// corners differ, the box is cut where the first difference points to
// (the window or hold-off that ended on the other side of a ring) and each
// part is looked at again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ringsift::calls {

inline constexpr int kLeastRingWindow = 6;
inline constexpr int kMostRingWindow = 30;
inline constexpr int kLeastHoldOff = 10;
inline constexpr int kMostHoldOff = 120;
inline constexpr std::size_t kRingWindows = kMostRingWindow - kLeastRingWindow + 1;
inline constexpr std::size_t kHoldOffs = kMostHoldOff - kLeastHoldOff + 1;
inline constexpr std::size_t kSettings = kRingWindows * kHoldOffs;

struct Setting {
  int ringWindow = 10;
  int holdOff = 48;
  bool operator==(const Setting&) const = default;
};

// Settings in the grid's order: ring window by ring window, each from the
// shortest hold-off to the longest.
std::size_t settingIndex(Setting s);
Setting settingAt(std::size_t index);

enum class Verdict : std::uint8_t {
  People,               // the call's last ring came while it was held off
  MachineFirstWindow,   // the first ring window ran out
  MachineAfterHoldOff,  // a ring after a hold-off opened a window that ran out
};

inline bool isMachine(Verdict v) {
  return v != Verdict::People;
}

// When something happened in a replay, in seconds after the first ring.
struct Span {
  double from = 0;
  double to = 0;
};

struct Trace {
  Verdict verdict = Verdict::People;
  std::vector<Span> windows;   // each ring window, open to closed
  std::vector<Span> holdOffs;  // each hold-off, to its end or as far as the replay went
  double decidedAt = 0;        // the window ran out, or the last hold-off began
};

class Replay {
 public:
  // Ring reports in ms after the first (which is 0), in order.
  explicit Replay(std::vector<std::int64_t> reportMillis);
  ~Replay();
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;

  // One replay, ended once nothing the call does can change the watch's mind.
  Verdict decide(Setting s);
  // One replay to the end of every window and hold-off, with their times.
  Trace trace(Setting s);
  // The verdict of every setting, at settingIndex().
  std::vector<Verdict> grid();
  // The verdict of every setting, each replayed on its own: slow, for
  // checking the grid.
  std::vector<Verdict> everySettingReplayed();

  [[nodiscard]] std::size_t replays() const { return replays_; }

 private:
  struct Machine;
  struct Outcome;
  Outcome run(Setting s, bool toTheEnd);

  std::vector<std::int64_t> reports_;
  std::unique_ptr<Machine> machine_;
  std::size_t replays_ = 0;
};

}  // namespace ringsift::calls
