// What the event log writes, and when: the events of the run as lines,
// from the journal seam's calls, the modem's text and the passing of time.
// It writes through a LineWriter (the sinks of journal.cpp, or a list in a
// test) and keeps no time of its own: every call says when it is.
//
// The rules that keep the log bounded in time whatever the modem sends:
//   - modem text that is no ring, no caller ID and no reply is shown as
//     modem-text lines, at most kTextLinesPerMinute lines and
//     kTextBytesPerMinute bytes in a minute; what is not shown is counted,
//     and said once the minute is over (modem-text-suppressed);
//   - caller ID is one event per block, at most one before the first ring
//     and one after each ring: more blocks are no caller's, and are
//     counted with the text not shown;
//   - rings, windows, hold-offs, replies, warnings, outcomes and faults are
//     always written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>
#include <string_view>

#include "base/exit_code.h"
#include "platform/journal.h"
#include "platform/posix/text/log_text.h"
#include "platform/serial.h"

namespace ringsift::platform::posix {

// A moment as the log needs it: the monotonic clock for its own spans, the
// wall clock for the time stamps.
struct Moment {
  std::int64_t monotonic;  // microseconds
  timespec wall;
};

inline constexpr std::int64_t kNoLogDeadline = -1;
inline constexpr std::int64_t kSecond = 1'000'000;

// Bounds of what one event shows of outside text.
inline constexpr std::size_t kTextShown = 80;   // a line of modem text, a word
inline constexpr std::size_t kFieldShown = 40;  // one caller-ID field
// Modem text shown in one minute, and how long the minute is.
inline constexpr std::size_t kTextLinesPerMinute = 10;
inline constexpr std::size_t kTextBytesPerMinute = 1200;
inline constexpr std::int64_t kTextMinute = 60 * kSecond;
// How long the modem has to reply to the init string, and the verdict's
// time: the watch reads text half a second after it starts to come.
inline constexpr std::int64_t kReplyWait = 2 * kSecond;
inline constexpr std::int64_t kReplyVerdict = kReplyWait + 600'000;
// A caller-ID block is over when no field has come for this long (a block
// at 300 bit/s takes several reads, each half a second after the last).
inline constexpr std::int64_t kCallerIdQuiet = kSecond;

// Where the finished lines go.
using LineWriter = void (*)(LogLine& line, void* context);

enum class LogWarning : std::uint8_t { InitRefused, InitUnanswered, AnswerRefused };

// Why a warning was given, in words: the warning event's reason and the
// line on standard error.
std::string_view reasonOf(LogWarning warning);

class EventLog {
 public:
  constexpr EventLog(LineWriter writer, void* context) : writer_(writer), context_(context) {}

  // Whether the writer's lines go anywhere (a --log file, standard error).
  // Without, events still count for lastEvent() and the rest, but no line
  // is written or stamped with the time.
  void setLinesRead(bool read) { linesRead_ = read; }

  // A word the options ignored, as typed, and why.
  void ignoredWord(const Moment& now, std::string_view word, std::string_view reason);
  // The init string has been sent; its reply is looked for from now on.
  void watchStarted(const Moment& now, std::string_view device,
                    const serial::LineSettings* settings, const journal::WatchSetup& setup);
  void textRead(const Moment& now, std::string_view text, journal::TextUse use, bool holdsKeyword);
  void phaseEntered(const Moment& now, journal::Phase phase);
  void phaseLeft(const Moment& now, journal::Phase phase);
  // The answer string goes out next.
  void watchEnded(const Moment& now, journal::Ending ending);
  // What the modem sent after the last read, taken as the port closes: the
  // reply to the answer string.
  void textAtClose(const Moment& now, std::string_view text);
  void runEnded(const Moment& now, ExitCode status, std::string_view reportLine,
                std::string_view reason, std::string_view endingSignal);

  // When the log next has something to write by itself (monotonic
  // microseconds), or kNoLogDeadline; timePassed writes it.
  [[nodiscard]] std::int64_t deadline() const;
  void timePassed(const Moment& now);

  // The fields of the latest caller-ID event as written
  // ('number="5551234" name="JOHN DOE"'), or "".
  [[nodiscard]] std::string_view lastCallerId() const {
    return {lastCallerId_.data(), callerIdSize_};
  }
  // The latest event other than modem text, without its time stamp, and when.
  [[nodiscard]] std::string_view lastEvent() const { return {lastEvent_.data(), lastEventSize_}; }
  [[nodiscard]] const timespec& lastEventTime() const { return lastEventAt_; }
  [[nodiscard]] std::span<const LogWarning> warnings() const {
    return {warnings_.data(), warningCount_};
  }

 private:
  static constexpr std::size_t kLineKept = 256;   // of each line of modem text
  static constexpr std::size_t kOtherFields = 8;  // beyond the four known ones
  static constexpr std::size_t kWarningsKept = 4;

  // A line of modem text: its start, its whole length, whether it holds
  // the keyword anywhere.
  struct ModemLine {
    std::string_view kept;
    std::size_t size;
    bool holdsKeyword;
  };

  struct Field {
    CallerIdTag tag;
    std::array<char, kCallerIdTagLength> name;
    std::uint8_t nameSize;
    std::array<char, kFieldShown> value;
    std::uint8_t valueSize;
    std::size_t valueWhole;
  };

  struct Block {
    std::array<Field, 4 + kOtherFields> fields{};
    std::size_t count = 0;
    std::size_t notKept = 0;  // fields beyond the room
    std::size_t lines = 0;
    std::size_t bytes = 0;
    Moment at{};
  };

  enum class Reply : std::uint8_t { NotAwaited, Awaited, Given };

  LogLine& begin(const Moment& at);
  void stamp(const timespec& wall);
  void write(bool modemText);
  void warn(const Moment& now, LogWarning warning);

  void takeLines(const Moment& now, std::string_view text);
  void lineByte(const Moment& now, char c);
  void lineEnded(const Moment& now);
  void modemLine(const Moment& now, const ModemLine& line);
  void showModemText(const Moment& now, const ModemLine& line);
  void suppress(const Moment& now, std::size_t lines, std::size_t bytes);
  void endTextMinute(const Moment& now);

  void addField(const Moment& now, const CallerIdField& field, const ModemLine& line);
  void closeBlock(const Moment& now);
  void writeBlock();
  void appendField(const Field& field);

  LineWriter writer_;
  void* context_;
  LogLine line_;

  std::array<char, 128> keyword_{};
  std::size_t keywordSize_ = 0;
  std::uint16_t ringWindow_ = 0;
  std::uint16_t holdOff_ = 0;

  // The line being read: its start, its length, and the latest bytes for
  // the keyword once it is longer than what is kept.
  std::array<char, kLineKept> partial_{};
  std::size_t partialSize_ = 0;
  std::array<char, 128> recent_{};
  std::size_t recentSize_ = 0;
  bool partialHoldsKeyword_ = false;
  bool fragment_ = false;  // the line's start was thrown away unread
  bool linesRead_ = true;  // setLinesRead()

  Block block_;
  bool callerIdWelcome_ = true;  // no caller ID since the latest ring
  std::int64_t blockQuietAt_ = kNoLogDeadline;

  std::int64_t textMinuteEnds_ = kNoLogDeadline;
  std::size_t textLinesShown_ = 0;
  std::size_t textBytesShown_ = 0;
  std::size_t linesSuppressed_ = 0;
  std::size_t bytesSuppressed_ = 0;

  Reply initReply_ = Reply::NotAwaited;
  std::int64_t initVerdictAt_ = kNoLogDeadline;
  bool answerSent_ = false;

  std::array<LogWarning, kWarningsKept> warnings_{};
  std::size_t warningCount_ = 0;

  std::array<char, 512> lastCallerId_{};
  std::size_t callerIdSize_ = 0;
  std::array<char, 256> lastEvent_{};
  std::size_t lastEventSize_ = 0;
  timespec lastEventAt_{};
  Moment lineAt_{};  // the time of the line being built
};

}  // namespace ringsift::platform::posix
