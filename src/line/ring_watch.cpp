#include "line/ring_watch.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "control/settings.h"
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

void writeCountdown(CountdownField& field, Ticks start, std::int16_t seconds) {
  platform::console::setCursor(field.where);
  platform::console::setCursorVisible(false);
  const std::int32_t left = hundredthsLeft(now(), start, static_cast<std::uint32_t>(seconds));
  field.show(formatPicture(left, 2, kCountdownPicture).view());
}

// A countdown field that is not counting shows its picture.
void resetCountdown(CountdownField& field) {
  platform::console::setCursor(field.where);
  platform::console::setCursorVisible(true);
  field.show(kCountdownPicture);
}

namespace journal = platform::journal;

ModemChunk readAllWaiting() {
  return ModemPort::read(ModemPort::waitingCount());
}

// Characters are waiting: let the line settle, then read and search them.
std::optional<WatchEvent> readSettledText() {
  if (ModemPort::waitingCount() == 0) return std::nullopt;
  waitMilliseconds(kSettleMilliseconds);
  const ModemChunk chunk = readAllWaiting();
  const bool ring = containsKeyword(chunk.view());
  journal::textRead(chunk.view(), journal::TextUse::Searched, ring);
  return ring ? WatchEvent::RingRead : WatchEvent::OtherTextRead;
}

journal::Phase journalPhase(WatchPhase phase) {
  if (phase == WatchPhase::RingWindow) return journal::Phase::RingWindow;
  if (phase == WatchPhase::HoldOff) return journal::Phase::HoldOff;
  return journal::Phase::Watch;
}

void journalStart() {
  const Settings& s = settings();
  journal::watchStarted({
      .ringKeyword = s.ringKeyword.view(),
      .initString = s.initString.view(),
      .answerString = s.answerString.view(),
      .ringWindowSeconds = static_cast<std::uint16_t>(s.ringWindow),
      .holdOffSeconds = static_cast<std::uint16_t>(s.holdOff),
  });
}

struct Watcher {
  Ticks ringStamp = 0;
  Ticks ringWindowPassEnded = 0;  // when the latest pass of the ring window ended
  CountdownField ringWindowCountdown{kRingWindowPlaces.countdown};
  CountdownField holdOffCountdown{kHoldOffPlaces.countdown};

  std::uint32_t ringWindow() const { return static_cast<std::uint32_t>(settings().ringWindow); }
  std::uint32_t holdOff() const { return static_cast<std::uint32_t>(settings().holdOff); }

  void enter(WatchPhase phase) {
    if (phase != WatchPhase::Ended) journal::phaseEntered(journalPhase(phase));
    switch (phase) {
      case WatchPhase::Watch: {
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
      case WatchPhase::RingWindow:
        ringWindowPassEnded = now();
        writeMarks(kRingWindowPlaces);
        break;
      case WatchPhase::HoldOff:
        ringStamp = now();
        writeMarks(kHoldOffPlaces);
        break;
      case WatchPhase::Ended:
        break;
    }
  }

  // The window is over at `at`. A pass held up (the process stopped or
  // starved) that comes more than a tick after the window's end first
  // searches the text that came meanwhile: it cannot tell whether a ring in
  // it came inside the window, and answering a person's call is the worse
  // mistake. Passes that come in time end the window unread.
  WatchEvent ringWindowOver(Ticks at) {
    const bool heldUp = at - ringWindowPassEnded > 1;
    const bool late = isLaterThan(at - 1, ringStamp, ringWindow());
    if (heldUp && late && readSettledText() == WatchEvent::RingRead) return WatchEvent::RingRead;
    return WatchEvent::TimeUp;
  }

  // One pass of the phase's loop: the event it saw, if any.
  std::optional<WatchEvent> pass(WatchPhase phase) {
    switch (phase) {
      case WatchPhase::Watch: {
        if (platform::keyboard::keyWaiting()) {
          platform::keyboard::readKey();
          return WatchEvent::KeyWaiting;
        }
        const std::optional<WatchEvent> read = readSettledText();
        // The ring window starts once the ring's text has been read.
        if (read == WatchEvent::RingRead) ringStamp = now();
        return read;
      }
      case WatchPhase::RingWindow: {
        const Ticks at = now();
        if (isLaterThan(at, ringStamp, ringWindow())) return ringWindowOver(at);
        writeCountdown(ringWindowCountdown, ringStamp, settings().ringWindow);
        const std::optional<WatchEvent> read = readSettledText();
        ringWindowPassEnded = now();
        return read;
      }
      case WatchPhase::HoldOff:
        // The line is left alone: neither the keyboard nor the port is read.
        if (isLaterThan(now(), ringStamp, holdOff())) return WatchEvent::TimeUp;
        writeCountdown(holdOffCountdown, ringStamp, settings().holdOff);
        return std::nullopt;
      case WatchPhase::Ended:
        break;
    }
    return std::nullopt;
  }

  void leave(WatchPhase phase) {
    if (phase != WatchPhase::Ended) journal::phaseLeft(journalPhase(phase));
    switch (phase) {
      case WatchPhase::Watch:
        eraseMarks(kWatchPlaces);
        break;
      case WatchPhase::RingWindow:
        eraseMarks(kRingWindowPlaces);
        resetCountdown(ringWindowCountdown);
        break;
      case WatchPhase::HoldOff:
        eraseMarks(kHoldOffPlaces);
        resetCountdown(holdOffCountdown);
        break;
      case WatchPhase::Ended:
        break;
    }
  }
};

constexpr WatchStep stay(WatchPhase phase) {
  return {phase, false, WatchOutcome::CallRecognised};
}
constexpr WatchStep moveTo(WatchPhase phase) {
  return stay(phase);
}
constexpr WatchStep endWith(WatchOutcome outcome) {
  return {WatchPhase::Ended, true, outcome};
}

}  // namespace

WatchStep nextWatchStep(WatchPhase phase, WatchEvent event) {
  switch (phase) {
    case WatchPhase::Watch:
      if (event == WatchEvent::KeyWaiting) return endWith(WatchOutcome::KeyPressed);
      if (event == WatchEvent::RingRead) return moveTo(WatchPhase::RingWindow);
      return stay(phase);
    case WatchPhase::RingWindow:
      if (event == WatchEvent::RingRead) return moveTo(WatchPhase::HoldOff);
      if (event == WatchEvent::TimeUp) return endWith(WatchOutcome::CallRecognised);
      return stay(phase);
    case WatchPhase::HoldOff:
      if (event == WatchEvent::TimeUp) return moveTo(WatchPhase::Watch);
      return stay(phase);
    case WatchPhase::Ended:
      break;
  }
  return stay(WatchPhase::Ended);
}

std::string_view watchPhaseName(WatchPhase phase) {
  switch (phase) {
    case WatchPhase::Watch:
      return "Watch";
    case WatchPhase::RingWindow:
      return "RingWindow";
    case WatchPhase::HoldOff:
      return "HoldOff";
    case WatchPhase::Ended:
      return "Ended";
  }
  return "?";
}

std::string_view watchEventName(WatchEvent event) {
  switch (event) {
    case WatchEvent::KeyWaiting:
      return "KeyWaiting";
    case WatchEvent::RingRead:
      return "RingRead";
    case WatchEvent::OtherTextRead:
      return "OtherTextRead";
    case WatchEvent::TimeUp:
      return "TimeUp";
  }
  return "?";
}

WatchOutcome RingWatch() {
  startTickClock();
  journalStart();
  Watcher watcher;
  WatchPhase phase = WatchPhase::Watch;
  watcher.enter(phase);
  for (;;) {
    const std::optional<WatchEvent> event = watcher.pass(phase);
    if (event) {
      const WatchStep step = nextWatchStep(phase, *event);
      if (step.ends || step.next != phase) {
        watcher.leave(phase);
        if (step.ends) {
          journal::watchEnded(step.outcome == WatchOutcome::KeyPressed
                                  ? journal::Ending::KeyPressed
                                  : journal::Ending::CallRecognised);
          return step.outcome;
        }
        phase = step.next;
        watcher.enter(phase);
        continue;
      }
    }
    // The one pause between passes. It returns on input or after a tick;
    // the watch for a first ring counts nothing down and needs no tick.
    if (phase == WatchPhase::Watch) {
      platform::clock::idleUntilInput();
    } else {
      platform::clock::idle();
    }
  }
}

}  // namespace ringsift
