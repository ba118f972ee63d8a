// CONFORM.COM: the backends' promises (tests/conformance/promises.h) on the
// DOS backend, linked with the core it needs in place of the program's own
// main(). The far end of the line is the test driver's peer on COM1, which
// acts on the commands the checks write to it; a stop is INT 23h, as
// Ctrl-C raises it.
//
//   CONFORM OUT.TXT   runs the checks that return; OUT.TXT gets one line
//                     each: "kept PROMISE" or "broken PROMISE: WHAT"
//   CONFORM STOP      runs the stop check: fault 72 at 903 ends it (status
//                     2); status 3 if it comes back
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "../conformance/promises.h"
#include "helper_runtime.h"
#include "platform/clock.h"
#include "platform/dos/machine_state.h"
#include "platform/os.h"
#include "platform/serial.h"

namespace {

namespace conformance = ringsift::conformance;
namespace platform = ringsift::platform;

// The bits of one character at the line speed of the checks (2400 bit/s,
// 8N1): a start bit, eight, a stop bit.
constexpr std::uint32_t kMicrosecondsPerByte = 10 * 1'000'000 / 2400;

void writeNumber(char*& at, std::size_t n) {
  char digits[10];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (count != 0) *at++ = digits[--count];
}

void writeText(char*& at, std::string_view text) {
  for (const char c : text) *at++ = c;
}

class LinePeer final : public conformance::Peer {
 public:
  // "SEND FROM COUNT": the driver sends the pattern at once; it reaches
  // the port at the line's speed, which this waits out (with a second more).
  void send(std::size_t from, std::size_t count) override {
    char command[32];
    char* at = command;
    writeText(at, "SEND ");
    writeNumber(at, from);
    writeText(at, " ");
    writeNumber(at, count);
    writeText(at, "\r");
    platform::serial::write({command, static_cast<std::size_t>(at - command)});
    platform::clock::waitMicroseconds(static_cast<std::uint32_t>(count) * kMicrosecondsPerByte +
                                      1'000'000);
  }
  void sendSoon() override { platform::serial::write("SOON\r"); }
  void requestStop() override { asm volatile("int $0x23"); }
};

char report[1024];

}  // namespace

extern "C" int main() {
  platform::dos::installHandlers();
  const std::string_view tail = platform::dos::helper::commandTail();
  LinePeer peer;
  if (tail == "STOP") {
    conformance::stopEndsTheRun(peer);
    platform::os::terminate(3);
  }
  char name[16] = {};
  if (tail.empty() || tail.size() >= sizeof name) platform::os::terminate(4);
  for (std::size_t i = 0; i < tail.size(); ++i) name[i] = tail[i];
  char* at = report;
  for (const conformance::Check& check : conformance::kChecks) {
    const conformance::Verdict verdict = check.run(peer);
    writeText(at, verdict.kept ? "kept " : "broken ");
    writeText(at, check.promise);
    if (!verdict.kept) {
      writeText(at, ": ");
      writeText(at, verdict.broken);
    }
    writeText(at, "\r\n");
  }
  const bool written =
      platform::dos::helper::writeNewFile(name, report, static_cast<std::size_t>(at - report));
  platform::os::terminate(written ? 0 : 5);
}
