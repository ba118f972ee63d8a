#include "platform/posix/process/run_report.h"

#include <time.h>

#include <ctime>
#include <string_view>

#include "base/exit_code.h"
#include "platform/posix/line/serial.h"
#include "platform/posix/log/journal.h"
#include "platform/posix/system/standard_streams.h"
#include "platform/posix/terminal/painter.h"
#include "platform/posix/text/log_text.h"

namespace ringsift::platform::posix {

namespace {

struct Followed {
  bool started = false;
  bool inSight = false;  // the status line was on the screen
  timespec eventAt{};    // of the latest event
  Path device;
  // The latest event but caller ID ("ring"), which has a place of its own,
  // and its time: shown as "08:16:09 ring".
  Message event;
  timespec shownEventAt{};
  BoundedText<16> outcomeAt;  // the local time the watch decided, "08:16:19"
};

constinit Followed followed;

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

BoundedText<16> clockTime(const timespec& when) {
  tm local{};
  ::localtime_r(&when.tv_sec, &local);
  const auto twoDigits = [](int n) {
    return BoundedText<8>(static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10));
  };
  return {twoDigits(local.tm_hour), ':', twoDigits(local.tm_min), ':', twoDigits(local.tm_sec)};
}

// The device as the status line and the end show it: its path, with what
// is no printable ASCII escaped, so that no name can move the cursor.
Escaped shownDevice() {
  return {portDevicePath(), TextKind::Modem};
}

}  // namespace

// The status line is made only while it is in sight: its clock times need
// the local time zone, which a screen without it never reads.
void followTheRun() {
  if (!screenShown()) return;
  const timespec at = lastEventTime();
  const std::string_view device = portDevicePath();
  const bool inSight = statusLineInSight();
  if (followed.started && sameTime(at, followed.eventAt) && device == followed.device.view() &&
      inSight == followed.inSight) {
    return;
  }
  followed.started = true;
  followed.inSight = inSight;
  followed.eventAt = at;
  followed.device = device;
  const std::string_view event = lastEvent();
  if (event.starts_with("outcome ")) followed.outcomeAt = clockTime(at);
  if (!event.empty() && !event.starts_with("caller-id")) {
    followed.event = event;
    followed.shownEventAt = at;
  }
  if (!inSight) return;
  // The caller before the event: nothing else on the screen shows who
  // called, and the marks show the phase.
  Message line;
  line += shownDevice();
  if (const std::string_view caller = lastCallerId(); !caller.empty()) {
    line += " | ";
    line += caller;
  }
  if (!followed.event.empty()) {
    line += " | ";
    line += clockTime(followed.shownEventAt);
    line += ' ';
    line += followed.event;
  }
  showStatusLine(line);
}

Message endOfRunLine(ExitCode code, std::string_view report, std::string_view explanation) {
  if (!screenShown() || !screenActive()) return {};
  Message line("ringsift: ");
  const auto onTheDeviceAt = [&] {
    line += shownDevice();
    if (!followed.outcomeAt.empty()) {
      line += " at ";
      line += followed.outcomeAt;
    }
  };
  switch (code) {
    case kExitRecognised:
      if (followed.outcomeAt.empty()) return {};
      line += "a call was recognised on ";
      onTheDeviceAt();
      line += "; the modem answers the next call at its first ring";
      return line;
    case kExitKeyPressed:
      line += "a key ended the watch on ";
      onTheDeviceAt();
      return line;
    case kExitFailure:
      if (!explanation.empty() || report.empty()) return {};
      line += "the run ended with a fault: ";
      line += report;
      return line;
    default:
      return {};
  }
}

}  // namespace ringsift::platform::posix
