#include "platform/posix/system/ending.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/posix/system/channel.h"
#include "platform/posix/system/clock.h"
#include "platform/posix/system/standard_streams.h"
#include "platform/posix/text/bounded_text.h"

namespace ringsift::platform::posix {

namespace {

constexpr std::int64_t kTellingPatienceMicroseconds = 300'000;

// The lines kept while the screen shows: one for each lock found and
// ignored, of which a device has at most two names. A line beyond the room
// is written at once rather than lost.
constexpr std::size_t kLinesKept = 4;

constinit Message explanation;
constinit std::array<Message, kLinesKept> keptLines;
std::size_t keptCount = 0;
bool ending = false;
bool reported = false;

}  // namespace

void explainAtEnd(std::string_view text) {
  explanation.assign(text);
}

std::string_view explanationAtEnd() {
  return explanation;
}

void tellUser(std::string_view line) {
  if (screenShown() && keptCount < kLinesKept) {
    keptLines[keptCount++] = line;
    return;
  }
  writeWaiting(errorChannel(), lineOf(line),
               monotonicMicroseconds() + kTellingPatienceMicroseconds);
}

void tellKeptLines(std::int64_t deadline) {
  for (std::size_t i = 0; i < keptCount; ++i) {
    writeWaiting(errorChannel(), lineOf(keptLines[i]), deadline);
  }
  keptCount = 0;
}

void beginEnding() {
  ending = true;
}

bool processEnding() {
  return ending;
}

void noteFaultReported() {
  reported = true;
}

bool faultReported() {
  return reported;
}

}  // namespace ringsift::platform::posix
