// The calls of an event log: the rings of one call grouped together, with
// its caller ID, its hold-offs and the rings they threw away, and what
// ringsift decided about it.
//
//   CallBuilder b;
//   for (each line) b.add(readLogLine(line));
//   std::vector<Call> calls = b.finish();
//
// A call is the rings that come close enough together to be one caller's:
// a ring in the ring window belongs to the call that opened it; after a
// hold-off, a ring within about two ring periods of the call's last ring
// (seen, or thrown away and placed by the call's cadence) goes on with it,
// a later one is a new call. A call never outlives the run that saw it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "log_line.h"

namespace ringsift::calls {

struct CallerId {
  // As logged; the modem's "P" and "O" of an older log read as "private"
  // and "unavailable", as newer logs write them.
  std::optional<std::string> number;
  std::optional<std::string> name;
  std::vector<std::pair<std::string, std::string>> fields;  // every field, as logged
};

enum class Outcome : std::uint8_t {
  Machine,     // the ring window ran out: the modem was told to answer
  People,      // the call rang again in the window and was held off
  Key,         // a key ended the watch while the call was still ringing
  Fault,       // a fault ended the run during the call
  Stopped,     // a signal ended the run during the call
  Unfinished,  // the log ends (or a new run starts) before a decision
};

std::string_view outcomeName(Outcome outcome);

struct HoldOff {
  std::int64_t startMillis = 0;  // since the call's first ring, as logged
  std::optional<std::int64_t> endMillis;
  std::size_t afterRing = 0;  // the seen ring whose read started it
  std::uint32_t discarded = 0;
};

struct Call {
  std::size_t number = 0;  // 1, 2, ... in the order listed
  Instant start;           // the first ring
  std::string device;
  std::optional<int> ringWindow;  // the run's setting; empty when its start is not in the log
  std::optional<int> holdOff;
  int logVersion = 1;
  std::optional<CallerId> callerId;
  std::vector<std::int64_t> rings;  // the rings the watch read, ms after the first
  std::vector<HoldOff> holdOffs;
  Outcome outcome = Outcome::Unfinished;
  std::int64_t decidedAfter = 0;  // ms from the first ring to the decision
  std::string fault;              // the report line of a fault
  std::string signal;             // the signal that stopped the run
  bool linesLost = false;         // the log lost lines during the call
  bool clockWentBack = false;     // a later line of the call bears an earlier time

  [[nodiscard]] std::uint32_t discardedRings() const;
  [[nodiscard]] std::size_t totalRings() const { return rings.size() + discardedRings(); }
  // Gaps between a ring that opened a window and the ring that ended it, in
  // ms: the line's ring period, measured by the watch itself.
  [[nodiscard]] std::vector<std::int64_t> windowGaps() const;
  // Whether its rings are all known, in order, and ringsift decided it.
  [[nodiscard]] bool decided() const;
};

// How many lines were read, and the first few that could not be.
struct ReadTally {
  std::size_t events = 0;
  std::size_t unreadable = 0;
  std::vector<std::string> firstUnreadable;  // "calls.log:17: a quoted value that does not end"
  int newestVersion = 1;
};

class CallBuilder {
 public:
  CallBuilder();
  ~CallBuilder();
  CallBuilder(const CallBuilder&) = delete;
  CallBuilder& operator=(const CallBuilder&) = delete;

  // One line of a log, in the order written; `where` names it in messages.
  void add(const LogLine& line, std::string_view where);
  // The calls, ordered by their first ring.
  std::vector<Call> finish();
  [[nodiscard]] const ReadTally& tally() const { return tally_; }

 private:
  struct Stream;
  void unreadable(std::string_view where, std::string_view why);
  void take(Stream& stream, const Event& event, std::string_view where);
  Stream& stream(const std::string& name);

  std::map<std::string, std::unique_ptr<Stream>, std::less<>> streams_;
  std::vector<Call> done_;
  ReadTally tally_;
};

}  // namespace ringsift::calls
