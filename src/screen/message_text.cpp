#include "screen/message_text.h"

#include <cstdint>

#include "base/fault.h"

namespace ringsift {
namespace {

constexpr std::uint8_t kQuote = 34;
constexpr std::uint8_t kQuoteStored = 127;
constexpr char kRunEscape = '~';

[[noreturn]] void faultyData() {
  raiseFault(Fault::IllegalFunctionCall, FaultSite::MessageData);
}

std::uint8_t withQuote(std::uint8_t c) {
  return c == kQuoteStored ? kQuote : c;
}

// Appends, refusing a result beyond the capacity as faulty data rather than
// as an overlong text: the stored texts are ours, so it is their fault.
void appendChecked(DisplayText& result, char c, std::size_t count) {
  if (count > kMessageCapacity - result.size()) faultyData();
  result.appendRepeated(c, count);
}

DisplayText expandRuns(const DisplayText& work) {
  DisplayText result;
  for (std::size_t i = 0; i < work.size(); ++i) {
    const char c = static_cast<char>(work.code(i));
    if (c != kRunEscape) {
      appendChecked(result, c, 1);
      continue;
    }
    if (result.empty() || i + 1 >= work.size()) faultyData();
    const std::uint8_t count = work.code(++i);
    if (count < 32) faultyData();
    appendChecked(result, static_cast<char>(result.back()), count - 32u);
  }
  return result;
}

}  // namespace

void unpackInPlace(DisplayText& work) {
  const std::size_t length = work.size();
  if (length < 8) return;
  std::size_t read = 0;
  while (read < length && work.code(read) == 0) ++read;
  std::size_t write = 0;
  // Reading stays at least one byte per unread group ahead of writing, so
  // every byte is read before it is overwritten.
  while (length - read >= 7) {
    std::uint8_t group[7];
    for (std::uint8_t& b : group) b = work.code(read++);
    std::uint8_t eighth = 0;
    for (const std::uint8_t b : group) {
      eighth = static_cast<std::uint8_t>((eighth << 1) | (b >> 7));
      work.setCode(write++, withQuote(b & 0x7F));
    }
    work.setCode(write++, withQuote(eighth));
  }
  while (read < length) work.setCode(write++, withQuote(work.code(read++)));
}

DisplayText expandMessage(MessageText stored) {
  const std::size_t n = stored.size();
  if (n == 0 || n + n / 7 > kMessageCapacity) faultyData();
  DisplayText work;
  work.appendRepeated('\0', n / 7);
  work.append(stored);
  unpackInPlace(work);
  if (work.back() == 0) work.truncate(work.size() - 1);
  return expandRuns(work);
}

}  // namespace ringsift
