#include "platform/posix/system/ending.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/system/channel.h"
#include "platform/posix/system/clock.h"
#include "platform/posix/system/standard_streams.h"

namespace ringsift::platform::posix {

namespace {

constexpr std::int64_t kTellingPatienceMicroseconds = 300'000;

std::string explanation;
std::vector<std::string> keptLines;
bool ending = false;
bool reported = false;

}  // namespace

void explainAtEnd(std::string text) {
  explanation = std::move(text);
}

const std::string& explanationAtEnd() {
  return explanation;
}

void tellUser(std::string line) {
  line += '\n';
  if (screenShown()) {
    keptLines.push_back(std::move(line));
    return;
  }
  writeWaiting(errorChannel(), line, monotonicMicroseconds() + kTellingPatienceMicroseconds);
}

void tellKeptLines(std::int64_t deadline) {
  for (const std::string& line : keptLines) writeWaiting(errorChannel(), line, deadline);
  keptLines.clear();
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
