// The Linux event log fed whatever a modem may send, in reads of any size,
// with rings, hold-offs, the hand-over and the passing of time between them:
//   - every line it writes is one line of printable ASCII after its time
//     stamp (no control byte, no line end, nothing a terminal or a journal
//     would act on), and fits its buffer;
//   - at most one caller-ID event before the first ring and one after each;
//   - at most kTextLinesPerMinute modem-text lines in a minute (the minutes
//     begin where text comes, so any 60 s hold at most two minutes' worth);
//   - once the log has had its time, it never asks to be woken again at
//     once.
//
// Each step is one byte: its low three bits say what happens, the next byte
// how much (a read's length, or tenths of a second passing).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>

#include "fuzz_support.h"
#include "platform/posix/log/event_log.h"

using namespace ringsift::platform;
using namespace ringsift::platform::posix;
using ringsift::fuzz::require;

namespace {

struct Seen {
  std::string_view input;
  std::size_t rings = 0;
  std::size_t callerIds = 0;
  std::deque<std::int64_t> textAt;  // when the modem-text lines of the last minute came
  std::int64_t now = 0;
};

void check(LogLine& line, void* context) {
  auto& seen = *static_cast<Seen*>(context);
  const std::string_view text = line.view();
  require(text.size() < LogLine::kCapacity, "a line filled its buffer", seen.input);
  for (std::size_t i = kTimestampSize; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    require(byte >= 0x20 && byte < 0x7F, "a line holds a byte that is no printable ASCII",
            seen.input);
  }
  const std::string_view event = text.substr(kTimestampSize + 1);
  if (event.starts_with("caller-id ")) {
    ++seen.callerIds;
    require(seen.callerIds <= seen.rings + 1, "more caller-ID events than rings", seen.input);
  }
  if (event.starts_with("modem-text text=")) {
    seen.textAt.push_back(seen.now);
    while (seen.textAt.front() <= seen.now - kTextMinute) seen.textAt.pop_front();
    require(seen.textAt.size() <= 2 * kTextLinesPerMinute,
            "more modem-text lines in 60 s than two minutes allow", seen.input);
  }
}

Moment at(std::int64_t microseconds) {
  return Moment{microseconds, timespec{1'800'000'000 + microseconds / 1'000'000,
                                       (microseconds % 1'000'000) * 1000}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  Seen seen;
  seen.input = input;
  EventLog log(check, &seen);
  const serial::LineSettings line{1, 2400, 8, 'N', 1};
  log.watchStarted(at(0), "/dev/ttyACM0", &line, {"RING", "ATS0=0 X3 V1", "ATS0=1", 6, 48});
  std::size_t pos = 0;
  const auto next = [&]() -> std::uint8_t { return pos < size ? data[pos++] : 0; };
  const auto letTimePass = [&](std::int64_t until) {
    for (std::int64_t due = log.deadline(); due != kNoLogDeadline && due <= until;
         due = log.deadline()) {
      seen.now = due;
      log.timePassed(at(due));
      require(log.deadline() == kNoLogDeadline || log.deadline() > due,
              "the log asks to be woken again at once", input);
    }
    seen.now = until;
  };
  while (pos < size) {
    const std::uint8_t step = next();
    letTimePass(seen.now + 10'000);
    switch (step & 7) {
      case 0:
      case 1:
      case 2: {
        const std::size_t length = next();
        const std::string_view text = input.substr(pos, length);
        pos += text.size();
        const bool ring = (step & 7) == 1;
        if (ring) ++seen.rings;
        log.textRead(at(seen.now), text, journal::TextUse::Searched, ring);
        break;
      }
      case 3: {
        const std::size_t length = next();
        const std::string_view text = input.substr(pos, length);
        pos += text.size();
        log.textRead(at(seen.now), text, journal::TextUse::Discarded, false);
        break;
      }
      case 4:
        log.phaseEntered(at(seen.now), static_cast<journal::Phase>(next() % 3));
        break;
      case 5:
        log.phaseLeft(at(seen.now), static_cast<journal::Phase>(next() % 3));
        break;
      case 6:
        letTimePass(seen.now + next() * 100'000);
        break;
      default: {
        log.watchEnded(at(seen.now), journal::Ending::CallRecognised);
        const std::size_t length = next();
        const std::string_view text = input.substr(pos, length);
        pos += text.size();
        log.textAtClose(at(seen.now), text);
        break;
      }
    }
  }
  log.runEnded(at(seen.now), 2, "Error 57  at pgm-ctr: 901 ",
               "ringsift: the line on /dev/tty\x1b[2J\n failed", "");
  return 0;
}
