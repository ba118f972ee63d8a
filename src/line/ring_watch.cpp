#include "line/ring_watch.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "line/modem_port.h"
#include "line/modem_text.h"
#include "line/tick_clock.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/journal.h"
#include "platform/keyboard.h"
#include "screen/picture.h"

namespace ringsift {

namespace {

using platform::console::Position;

// Marks that frame the row of the current phase, and its countdown field.
struct PhasePlaces {
  Position left;
  Position right;
  Position countdown;  // unused for Watch
};
inline constexpr PhasePlaces kWatchPlaces{{21, 27}, {21, 53}, {0, 0}};
inline constexpr PhasePlaces kRingWindowPlaces{{22, 20}, {22, 61}, {22, 47}};
inline constexpr PhasePlaces kHoldOffPlaces{{23, 18}, {23, 62}, {23, 48}};

inline constexpr std::string_view kLeftMark = "\x10";
inline constexpr std::string_view kRightMark = "\x11";
inline constexpr std::string_view kBlank = " ";
inline constexpr std::string_view kCountdownPicture = "##.##";
// Modem text is read this long after it is first seen, so that a whole
// result line has come in.
inline constexpr std::uint32_t kSettleMilliseconds = 500;

void writeAt(Position where, std::string_view text) {
  platform::console::setCursor(where);
  platform::console::write(text);
}

void writeMarks(const PhasePlaces& places) {
  writeAt(places.left, kLeftMark);
  writeAt(places.right, kRightMark);
}

void eraseMarks(const PhasePlaces& places) {
  writeAt(places.left, kBlank);
  writeAt(places.right, kBlank);
}

// A countdown of 100 s or more is written wider than its picture ("%100.00");
// when the value shrinks again, the columns the wider form took are blanked,
// so that no stale digits stay behind it.
struct CountdownField {
  Position where;
  std::size_t shown = kCountdownPicture.size();

  void show(std::string_view text) {
    platform::console::write(text);
    if (shown > text.size()) {
      for (std::size_t i = text.size(); i < shown; ++i) platform::console::write(kBlank);
    }
    shown = text.size();
  }
};

// The time left is read from the clock afresh, after the loop's test.
void writeCountdown(CountdownField& field, TickClock& clock, Ticks start, std::uint32_t seconds) {
  platform::console::setCursor(field.where);
  platform::console::setCursorVisible(false);
  const std::int32_t left = hundredthsLeft(clock.now(), start, seconds);
  field.show(formatPicture(left, 2, kCountdownPicture).view());
}

// A countdown field that is not counting shows its picture.
void resetCountdown(CountdownField& field) {
  platform::console::setCursor(field.where);
  platform::console::setCursorVisible(true);
  field.show(kCountdownPicture);
}

namespace journal = platform::journal;

enum class Phase : std::uint8_t { Watch, RingWindow, HoldOff };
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
  switch (phase) {
    case Phase::RingWindow:
      return journal::Phase::RingWindow;
    case Phase::HoldOff:
      return journal::Phase::HoldOff;
    case Phase::Watch:
      break;
  }
  return journal::Phase::Watch;
}

ModemChunk readAllWaiting() {
  return ModemPort::read(ModemPort::waitingCount());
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
  explicit Watcher(const Settings& settings)
      : keyword_(settings.ringKeyword.view()),
        ringWindow_(static_cast<std::uint32_t>(settings.ringWindow)),
        holdOff_(static_cast<std::uint32_t>(settings.holdOff)) {}

  void enter(Phase phase) {
    journal::phaseEntered(journalPhase(phase));
    switch (phase) {
      case Phase::Watch: {
        // What came in while nobody read (the rings of a call let through,
        // the modem's reply) is thrown away unsearched, and so are keys.
        const ModemChunk thrownAway = readAllWaiting();
        if (!thrownAway.empty()) {
          journal::textRead(thrownAway.view(), journal::TextUse::Discarded, false);
        }
        platform::keyboard::discardTypeAhead();
        platform::console::setCursor(kRingWindowPlaces.left);
        platform::console::setCursorVisible(false);
        platform::console::write(kBlank);
        writeAt(kRingWindowPlaces.right, kBlank);
        writeMarks(kWatchPlaces);
        break;
      }
      case Phase::RingWindow:
        ringWindowPassEnded_ = clock_.now();
        writeMarks(kRingWindowPlaces);
        break;
      case Phase::HoldOff:
        ringStamp_ = clock_.now();
        writeMarks(kHoldOffPlaces);
        break;
    }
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
        if (isLaterThan(at, ringStamp_, ringWindow_)) return ringWindowOver(at);
        writeCountdown(ringWindowCountdown_, clock_, ringStamp_, ringWindow_);
        const std::optional<Event> read = readSettledText();
        ringWindowPassEnded_ = clock_.now();
        return read;
      }
      case Phase::HoldOff:
        // The line is left alone: neither the keyboard nor the port is read.
        if (isLaterThan(clock_.now(), ringStamp_, holdOff_)) return Event::TimeUp;
        writeCountdown(holdOffCountdown_, clock_, ringStamp_, holdOff_);
        return std::nullopt;
    }
    return std::nullopt;
  }

  void leave(Phase phase) {
    journal::phaseLeft(journalPhase(phase));
    switch (phase) {
      case Phase::Watch:
        eraseMarks(kWatchPlaces);
        break;
      case Phase::RingWindow:
        eraseMarks(kRingWindowPlaces);
        resetCountdown(ringWindowCountdown_);
        break;
      case Phase::HoldOff:
        eraseMarks(kHoldOffPlaces);
        resetCountdown(holdOffCountdown_);
        break;
    }
  }

 private:
  // The window is over at `at`. A pass held up (the process stopped or
  // starved) that comes more than a tick after the window's end first
  // searches the text that came meanwhile: it cannot tell whether a ring in
  // it came inside the window, and answering a person's call is the worse
  // mistake. Passes that come in time end the window unread.
  Event ringWindowOver(Ticks at) {
    const bool heldUp = at - ringWindowPassEnded_ > 1;
    const bool late = isLaterThan(at - 1, ringStamp_, ringWindow_);
    if (heldUp && late && readSettledText() == Event::RingRead) return Event::RingRead;
    return Event::TimeUp;
  }

  // Characters are waiting: let the line settle, then read and search them.
  std::optional<Event> readSettledText() {
    if (ModemPort::waitingCount() == 0) return std::nullopt;
    waitMilliseconds(kSettleMilliseconds);
    const ModemChunk chunk = readAllWaiting();
    const bool ring = containsKeyword(chunk.view(), keyword_);
    journal::textRead(chunk.view(), journal::TextUse::Searched, ring);
    return ring ? Event::RingRead : Event::OtherTextRead;
  }

  std::string_view keyword_;
  std::uint32_t ringWindow_;
  std::uint32_t holdOff_;
  TickClock clock_;
  Ticks ringStamp_ = 0;
  Ticks ringWindowPassEnded_ = 0;  // when the latest pass of the ring window ended
  CountdownField ringWindowCountdown_{kRingWindowPlaces.countdown};
  CountdownField holdOffCountdown_{kHoldOffPlaces.countdown};
};

}  // namespace

WatchOutcome RingWatch(const Settings& settings) {
  journalStart(settings);
  Watcher watcher(settings);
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
    // The one pause between passes. It returns on input or after a tick;
    // the watch for a first ring counts nothing down and needs no tick.
    if (phase == Phase::Watch) {
      platform::clock::idleUntilInput();
    } else {
      platform::clock::idle();
    }
  }
}

}  // namespace ringsift
