// Tones: the console's own tone generator on a Linux virtual console where
// the user may use it, otherwise the terminal bell. Either way the tone is
// given its length, so that the two tones keep their spacing.
#include "platform/speaker.h"

#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>

#include "platform/clock.h"
#include "platform/posix/system/clock.h"
#include "platform/posix/terminal/painter.h"

namespace ringsift::platform::posix {
namespace {

std::int64_t toneEndsAt = 0;  // monotonic microseconds

bool consoleTone(std::uint16_t hertz, std::uint32_t milliseconds) {
  int mode = 0;
  if (::ioctl(STDOUT_FILENO, KDGETMODE, &mode) != 0) return false;  // no virtual console
  const unsigned long tone = (static_cast<unsigned long>(milliseconds) << 16) |
                             (static_cast<unsigned long>(clock::kTimerHz) / hertz);
  return ::ioctl(STDOUT_FILENO, KDMKTONE, tone) == 0;
}

void bell() {
  ringBell();
}

}  // namespace
}  // namespace ringsift::platform::posix

namespace ringsift::platform::speaker {

using namespace ringsift::platform::posix;

void startTone(std::uint16_t hertz, std::uint16_t ticks) {
  const std::uint32_t micros =
      static_cast<std::uint32_t>(static_cast<std::uint64_t>(ticks) * clock::kTimerPeriodsPerTick *
                                 1'000'000 / clock::kTimerHz);
  if (hertz == 0 || !consoleTone(hertz, micros / 1000)) bell();
  toneEndsAt = monotonicMicroseconds() + micros;
}

void waitForToneEnd() {
  const std::int64_t left = toneEndsAt - monotonicMicroseconds();
  if (left > 0) clock::waitMicroseconds(static_cast<std::uint32_t>(left));
}

void off() {
  int mode = 0;
  if (toneEndsAt > monotonicMicroseconds() && ::ioctl(STDOUT_FILENO, KDGETMODE, &mode) == 0) {
    ::ioctl(STDOUT_FILENO, KIOCSOUND, 0);
  }
  toneEndsAt = 0;
}

}  // namespace ringsift::platform::speaker
