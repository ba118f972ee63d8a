// The one loop every wait of the Linux program runs in. It sleeps in one
// poll() on the signal pipe, the serial port, the keyboard (when the caller
// wants keys) and the terminal (only while it holds output we could not
// write yet), for as long as the caller has nothing to do: a wait until its
// end, idle() until input or the tick its countdown is due on (each tick
// while a screen shows the countdown), idleUntilInput() until input alone.
// Between two polls it acts on signals, notices a failed line and draws
// what changed on the screen; nothing in it ever blocks.
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "exit/fault_report.h"
#include "platform/clock.h"
#include "platform/posix/line/serial.h"
#include "platform/posix/log/journal.h"
#include "platform/posix/process/run_report.h"
#include "platform/posix/system/clock.h"
#include "platform/posix/system/signals.h"
#include "platform/posix/system/standard_streams.h"
#include "platform/posix/terminal/keyboard.h"
#include "platform/posix/terminal/painter.h"
#include "platform/posix/terminal/terminal.h"

namespace ringsift::platform::posix {

namespace {

constexpr std::int64_t kForever = -1;

bool lineFailureReported = false;

// What the wait does with the serial port.
enum class Port : std::uint8_t {
  EndsTheWait,  // text that comes is read and ends the wait
  Read,         // read into the receive buffer, so that poll() never wakes twice for it
  LeftUnread,   // only a hang-up wakes poll(); text stays in the kernel (the hold-off)
};

struct WaitFor {
  std::int64_t deadline;  // monotonic microseconds, or kForever
  bool keys;              // a key that comes ends the wait
  Port port;
};

// The line breaks during the hold-off too, when the watch does not read
// it: that must end the run at once, not wake poll() for ever. Once: the
// report's own waits (a tone still sounding) come back through here.
void reportFailedLine() {
  if (!serialFailed() || lineFailureReported) return;
  lineFailureReported = true;
  raiseFault(Fault::DeviceIoError, FaultSite::PlatformSerial);
}

// Ctrl-Z: the terminal given back as it was, the process stopped; after
// fg it is taken again and drawn afresh.
void actOnSignals() {
  noticeSignal();
  if (takeSuspend()) {
    screenTakenAway();
    giveBackTerminal();
    suspendProcess();
    takeTerminal();
    screenGivenBack();
  }
  if (takeContinued()) {  // stopped by someone else: modes and screen may be anyone's now
    takeTerminal();
    screenGivenBack();
  }
  if (takeResize()) followTerminalSize();
}

timespec timeoutUntil(std::int64_t deadline) {
  std::int64_t left = deadline - monotonicMicroseconds();
  if (left < 0) left = 0;
  return timespec{static_cast<time_t>(left / 1'000'000),
                  static_cast<long>(left % 1'000'000) * 1000};
}

enum class Woken : std::uint8_t { Deadline, Input };

// Returns when the caller's input came, or when a poll() that ran to the
// deadline found nothing: an interrupted one (the process was stopped and
// continued, say) is followed by one more that only looks, so that what
// came in meanwhile is read before the caller goes on.
//
// The event log may have a deadline of its own (a reply that is late, a
// caller-ID block that is over): the poll then ends no later than that, the
// log writes, and the wait goes on.
Woken runUntil(const WaitFor& what) {
  for (;;) {
    actOnSignals();
    reportFailedLine();
    followTheRun();
    drawScreen();
    const std::int64_t logDue = eventLogDeadline();
    const bool logFirst =
        logDue != kForever && (what.deadline == kForever || logDue < what.deadline);
    if (logFirst && logDue <= monotonicMicroseconds()) {
      eventLogTimePassed();
      continue;
    }

    std::array<pollfd, 4> fds{};
    nfds_t count = 0;
    const auto add = [&](int fd, short events) -> pollfd* {
      if (fd < 0) return nullptr;
      fds[count] = pollfd{fd, events, 0};
      return &fds[count++];
    };
    const pollfd* signals = add(signalFd(), POLLIN);
    // With no events asked for, poll() still reports a hang-up or an
    // error, and text arriving does not wake it.
    const bool unread = what.port == Port::LeftUnread;
    const pollfd* port = add(serialFd(), unread ? 0 : POLLIN);
    if (unread && port != nullptr) serialLeftUnread();
    const pollfd* keys = what.keys ? add(keyboardFd(), POLLIN) : nullptr;
    const pollfd* screen = add(terminalOutputFd(), POLLOUT);

    const std::int64_t deadline = logFirst ? logDue : what.deadline;
    timespec timeout{};
    if (deadline != kForever) timeout = timeoutUntil(deadline);
    const int ready =
        ::ppoll(fds.data(), count, deadline == kForever ? nullptr : &timeout, nullptr);
    if (ready == 0 && logFirst) continue;  // the log's time: written at the top
    if (ready == 0) return Woken::Deadline;
    if (ready < 0) continue;  // a signal: acted on at the top

    bool input = false;
    if (signals != nullptr && signals->revents != 0) drainSignalPipe();
    if (port != nullptr && port->revents != 0) {
      input |= serialReadable() && what.port == Port::EndsTheWait;
    }
    if (keys != nullptr && keys->revents != 0) {
      keyboardReadable();
      input |= keyPending();
    }
    if (screen != nullptr && (screen->revents & POLLOUT) != 0) terminalWritable();
    if (screen != nullptr && (screen->revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      terminalFailed();
    }
    if (input) {
      actOnSignals();
      reportFailedLine();
      return Woken::Input;
    }
  }
}

}  // namespace

}  // namespace ringsift::platform::posix

namespace ringsift::platform::clock {

using namespace ringsift::platform::posix;

void waitMicroseconds(std::uint32_t microseconds) {
  // Keys wait in the terminal.
  runUntil({monotonicMicroseconds() + microseconds, false, Port::Read});
}

Return idle(std::uint32_t dueTick, Line line) {
  // A countdown on the screen moves each tick; with nothing drawn, nothing
  // needs the time before the phase is over. Keys wait in the terminal: the
  // countdowns read none, and the watch throws them away at its start.
  const std::int64_t now = monotonicMicroseconds();
  std::int64_t deadline = monotonicMicrosecondsAtTick(dueTick, now);
  if (screenShown()) {
    const std::int64_t nextTick = monotonicMicrosecondsOfNextTick(now);
    if (nextTick < deadline) deadline = nextTick;
  }
  runUntil({deadline, false, line == Line::Read ? Port::EndsTheWait : Port::LeftUnread});
  // A poll that ends on time wakes well within this; a stop (SIGSTOP,
  // Ctrl-Z) or a starved process comes back later. Taking a mere slow
  // wake-up for late costs nothing: it only has waiting text searched.
  constexpr std::int64_t kLateMicroseconds = 1000;
  return monotonicMicroseconds() > std::max(now, deadline) + kLateMicroseconds ? Return::Late
                                                                               : Return::InTime;
}

void idleUntilInput() {
  if (keyPending() || serialTextWaiting()) {
    actOnSignals();
    reportFailedLine();
    return;
  }
  runUntil({kForever, true, Port::EndsTheWait});
}

}  // namespace ringsift::platform::clock
