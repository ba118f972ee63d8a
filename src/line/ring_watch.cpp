#include "line/ring_watch.h"

#include <cstdint>
#include <optional>

#include "line/modem_port.h"
#include "line/modem_text.h"
#include "line/tick_clock.h"
#include "platform/clock.h"
#include "platform/journal.h"
#include "platform/keyboard.h"

namespace ringsift {

namespace {

// Modem text is read this long after it is first seen, so that a whole
// result line has come in.
inline constexpr std::uint32_t kSettleMilliseconds = 500;

namespace journal = platform::journal;

using Phase = WatchPhase;
enum class Event : std::uint8_t { KeyWaiting, RingRead, OtherTextRead, TimeUp };

// What an event does in a phase: the phase to go on in, or the outcome that
// ends the watch. Events a phase does not look at leave it as it is.
struct Step {
  Phase next;
  std::optional<WatchOutcome> outcome;
};

Step nextStep(Phase phase, Event event) {
  switch (phase) {
    case Phase::Watch:
      if (event == Event::KeyWaiting) return {phase, WatchOutcome::KeyPressed};
      if (event == Event::RingRead) return {Phase::RingWindow, std::nullopt};
      break;
    case Phase::RingWindow:
      if (event == Event::RingRead) return {Phase::HoldOff, std::nullopt};
      if (event == Event::TimeUp) return {phase, WatchOutcome::CallRecognised};
      break;
    case Phase::HoldOff:
      if (event == Event::TimeUp) return {Phase::Watch, std::nullopt};
      break;
  }
  return {phase, std::nullopt};
}

journal::Phase journalPhase(Phase phase) {
  static_assert(static_cast<int>(journal::Phase::Watch) == static_cast<int>(Phase::Watch) &&
                static_cast<int>(journal::Phase::RingWindow) ==
                    static_cast<int>(Phase::RingWindow) &&
                static_cast<int>(journal::Phase::HoldOff) == static_cast<int>(Phase::HoldOff));
  return static_cast<journal::Phase>(phase);
}

void journalStart(const Settings& s) {
  journal::watchStarted({
      .ringKeyword = s.ringKeyword.view(),
      .initString = s.initString.view(),
      .answerString = s.answerString.view(),
      .ringWindowSeconds = static_cast<std::uint16_t>(s.ringWindow),
      .holdOffSeconds = static_cast<std::uint16_t>(s.holdOff),
  });
}

// The working state of one watch, alive while it runs.
class Watcher {
 public:
  Watcher(const Settings& settings, WatchView& view)
      : view_(view),
        search_(settings.ringKeyword.view()),
        ringWindow_(static_cast<std::uint32_t>(settings.ringWindow)),
        holdOff_(static_cast<std::uint32_t>(settings.holdOff)) {}

  void enter(Phase phase) {
    journal::phaseEntered(journalPhase(phase));
    search_.restart();
    switch (phase) {
      case Phase::Watch:
        // What came in while nobody read (the rings of a call let through,
        // the modem's reply) is thrown away unsearched, and so are keys.
        readAllWaiting();
        search_.skip(chunk_.view());
        if (!chunk_.empty()) journal::textRead(chunk_.view(), journal::TextUse::Discarded, false);
        platform::keyboard::discardTypeAhead();
        break;
      case Phase::RingWindow:
        ringWindowPassEnded_ = clock_.now();
        pauseCameLate_ = false;
        span_ = ticksToPass(ringWindow_);
        break;
      case Phase::HoldOff:
        ringStamp_ = clock_.now();
        span_ = ticksToPass(holdOff_);
        break;
    }
    view_.phaseEntered(phase);
  }

  // The pause between two passes. The watch for a first ring counts
  // nothing down: only input ends it. A countdown is due on the tick its
  // phase ends; the hold-off leaves the line alone meanwhile.
  void pause(Phase phase) {
    if (phase == Phase::Watch) {
      platform::clock::idleUntilInput();
      return;
    }
    pauseCameLate_ =
        platform::clock::idle(clock_.tickOfDay(ringStamp_ + span_),
                              phase == Phase::HoldOff
                                  ? platform::clock::Line::LeftUnread
                                  : platform::clock::Line::Read) == platform::clock::Return::Late;
  }

  // One pass of the phase's loop: the event it saw, if any.
  std::optional<Event> pass(Phase phase) {
    switch (phase) {
      case Phase::Watch: {
        if (platform::keyboard::keyWaiting()) {
          platform::keyboard::readKey();
          return Event::KeyWaiting;
        }
        const std::optional<Event> read = readSettledText();
        // The ring window starts once the ring's text has been read.
        if (read == Event::RingRead) ringStamp_ = clock_.now();
        return read;
      }
      case Phase::RingWindow: {
        const Ticks at = clock_.now();
        if (at - ringStamp_ >= span_) return ringWindowOver(at);
        showCountdown(phase, ringWindow_);
        const std::optional<Event> read = readSettledText();
        ringWindowPassEnded_ = clock_.now();
        return read;
      }
      case Phase::HoldOff:
        // The line is left alone: neither the keyboard nor the port is read.
        if (clock_.now() - ringStamp_ >= span_) return Event::TimeUp;
        showCountdown(phase, holdOff_);
        return std::nullopt;
    }
    return std::nullopt;
  }

  void leave(Phase phase) {
    journal::phaseLeft(journalPhase(phase));
    view_.phaseLeft(phase);
  }

 private:
  // The time left is read from the clock afresh, after the loop's test.
  void showCountdown(Phase phase, std::uint32_t seconds) {
    view_.countdown(phase, hundredthsLeft(clock_.now(), ringStamp_, seconds));
  }

  // The window is over at `at`. A pass that was held up (the process
  // stopped or starved: the pause before it came back late, or the pass
  // comes two ticks or more after the one before it ended, where a
  // countdown shown brings a pass each tick) first searches the text that
  // came meanwhile, however little past the end it comes: it cannot tell
  // whether a ring in that text came inside the window, and answering a
  // person's call is the worse mistake. A pass that comes in time ends the
  // window unread. Where nothing is shown, passes come only with input and
  // on the window's last tick, which then always searches: it finds what
  // came while the process could not run, else nothing.
  Event ringWindowOver(Ticks at) {
    const bool heldUp = pauseCameLate_ || at - ringWindowPassEnded_ > 1;
    if (heldUp && readSettledText() == Event::RingRead) return Event::RingRead;
    return Event::TimeUp;
  }

  void readAllWaiting() { ModemPort::read(ModemPort::waitingCount(), chunk_); }

  // Characters are waiting: let the line settle, then read and search them.
  std::optional<Event> readSettledText() {
    if (ModemPort::waitingCount() == 0) return std::nullopt;
    waitMilliseconds(kSettleMilliseconds);
    readAllWaiting();
    const bool ring = search_.holdsRing(chunk_.view());
    journal::textRead(chunk_.view(), journal::TextUse::Searched, ring);
    return ring ? Event::RingRead : Event::OtherTextRead;
  }

  WatchView& view_;
  ModemChunk chunk_;  // the text of the latest read; each read replaces it
  RingSearch search_;
  std::uint32_t ringWindow_;  // seconds
  std::uint32_t holdOff_;
  // The ring window's or the hold-off's length: over once this many ticks
  // have passed since ringStamp_.
  Ticks span_ = 0;
  TickClock clock_;
  Ticks ringStamp_ = 0;
  Ticks ringWindowPassEnded_ = 0;  // when the latest pass of the ring window ended
  bool pauseCameLate_ = false;     // the pause before this pass came back late
};

}  // namespace

WatchOutcome RingWatch(const Settings& settings, WatchView& view) {
  journalStart(settings);
  Watcher watcher(settings, view);
  Phase phase = Phase::Watch;
  watcher.enter(phase);
  for (;;) {
    const std::optional<Event> event = watcher.pass(phase);
    if (event) {
      const Step step = nextStep(phase, *event);
      if (step.outcome || step.next != phase) {
        watcher.leave(phase);
        if (step.outcome) {
          journal::watchEnded(*step.outcome == WatchOutcome::KeyPressed
                                  ? journal::Ending::KeyPressed
                                  : journal::Ending::CallRecognised);
          return *step.outcome;
        }
        phase = step.next;
        watcher.enter(phase);
        continue;
      }
    }
    watcher.pause(phase);
  }
}

}  // namespace ringsift
