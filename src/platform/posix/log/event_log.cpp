/*
 * Turns the calls of a run into single-line events, built one at a time in the shared line_:
 * begin() closes an open caller-ID block and starts the line, the caller appends, write() hands it
 * on. Modem bytes pass through takeLines() and lineEnded() to modemLine(), which sorts whole lines
 * into caller-ID fields, the init reply, ring reports and plain text. Fields gather in block_ and
 * plain text draws on a budget per minute, so both leave work for later; deadline() tells when
 * that is due and timePassed() does it.
 */
#include "platform/posix/log/event_log.h"

#include <algorithm>
#include <cstring>

namespace ringsift::platform::posix {

namespace {

constexpr std::size_t kDeviceShown = 200;
constexpr std::size_t kReasonShown = 200;
constexpr std::int64_t kNever = kNoLogDeadline;

bool isLineEnd(char c) {
  return c == '\r' || c == '\n';
}

bool isBlankLine(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

// kNever is -1, which a plain comparison would take for a time long past, so it is tested first.
bool isDue(std::int64_t deadline, const Moment& now) {
  return deadline != kNever && now.monotonic >= deadline;
}

// A plain minimum would let kNever, being -1, win over a real time.
std::int64_t earlier(std::int64_t a, std::int64_t b) {
  if (a == kNever) return b;
  if (b == kNever) return a;
  return a < b ? a : b;
}

// Matches do not overlap: "AA" is found once in "AAA". An empty word would match without moving on
// and loop forever, hence the early return.
std::size_t countOf(std::string_view text, std::string_view word) {
  if (word.empty()) return 0;
  std::size_t count = 0;
  for (std::size_t at = text.find(word); at != std::string_view::npos;
       at = text.find(word, at + word.size())) {
    ++count;
  }
  return count;
}

// Cuts the text to the array's size and adds no terminator, so the returned size has to be kept
// with the array.
template <std::size_t N>
std::size_t copyInto(std::array<char, N>& into, std::string_view text) {
  const std::size_t size = std::min(text.size(), N);
  std::memcpy(into.data(), text.data(), size);
  return size;
}

}  // namespace

// The "2 s" in the text is kReplyWait written out; the two have to change together.
std::string_view reasonOf(LogWarning warning) {
  switch (warning) {
    case LogWarning::InitRefused:
      return "the modem replied ERROR to the init string";
    case LogWarning::InitUnanswered:
      return "the modem sent no reply to the init string within 2 s";
    case LogWarning::AnswerRefused:
      return "the modem replied ERROR to the answer string: it will not answer the next call "
             "by itself";
  }
  return "";
}

// --- lines --------------------------------------------------------------------

LogLine& EventLog::begin(const Moment& at) {
  closeBlock(at);  // a block ends where anything else is said: the lines stay in time order
  line_.clear();
  stamp(at.wall);
  // Written even when there is no time stamp, because write() takes the event to begin after the
  // first space.
  line_.append(' ');
  lineAt_ = at;
  return line_;
}

// A line nobody reads needs no time stamp: the local time zone is then
// read when one is first shown, not before the first screen.
void EventLog::stamp(const timespec& wall) {
  if (linesRead_) line_.appendTimestamp(wall);
}

void EventLog::write(bool modemText) {
  if (!modemText) {
    std::string_view event = line_.view();
    // Drops the stamp and the space after it: " ring" becomes "ring". This relies on the stamp
    // holding no space. With no space at all, npos + 1 wraps to 0 and nothing is cut.
    event.remove_prefix(std::min(event.size(), event.find(' ') + 1));
    lastEventSize_ = copyInto(lastEvent_, event);
    lastEventAt_ = lineAt_.wall;
  }
  if (linesRead_) writer_(line_, context_);
}

void EventLog::warn(const Moment& now, LogWarning warning) {
  begin(now).append("warning reason=");
  line_.appendQuoted(reasonOf(warning), TextKind::Utf8, kReasonShown);
  write(false);
  // Once the array is full a warning is still written as an event, but no longer kept for
  // warnings().
  if (warningCount_ < warnings_.size()) warnings_[warningCount_++] = warning;
}

// --- the journal's events ---------------------------------------------------------

void EventLog::ignoredWord(const Moment& now, std::string_view word, std::string_view reason) {
  begin(now).append("ignored word=");
  line_.appendQuoted(word, TextKind::Cp437, kTextShown);
  line_.append(" reason=");
  line_.appendQuoted(reason, TextKind::Utf8, kReasonShown);
  write(false);
}

void EventLog::watchStarted(const Moment& now, std::string_view device,
                            const serial::LineSettings* settings,
                            const journal::WatchSetup& setup) {
  // Whatever fell due earlier is written first, so that the lines stay in time order.
  timePassed(now);
  // The copy is cut at 128 bytes, which lineByte() depends on: recent_ has the same size and must
  // hold a whole keyword.
  keywordSize_ = copyInto(keyword_, setup.ringKeyword);
  ringWindow_ = setup.ringWindowSeconds;
  holdOff_ = setup.holdOffSeconds;
  begin(now).append("start version=2 device=");
  line_.appendQuoted(device, TextKind::Utf8, kDeviceShown);
  if (settings != nullptr) {
    line_.append(" port=COM");
    line_.appendNumber(settings->port);
    line_.append(" speed=");
    line_.appendNumber(settings->speed);
    line_.append(" format=");
    line_.appendNumber(settings->dataBits);
    line_.append(settings->parity);
    line_.appendNumber(settings->stopBits);
  }
  line_.append(" ring-window=");
  line_.appendNumber(setup.ringWindowSeconds);
  line_.append(" hold-off=");
  line_.appendNumber(setup.holdOffSeconds);
  line_.append(" keyword=");
  line_.appendQuoted(setup.ringKeyword, TextKind::Cp437, kTextShown);
  line_.append(" init=");
  line_.appendQuoted(setup.initString, TextKind::Cp437, kTextShown);
  line_.append(" answer=");
  line_.appendQuoted(setup.answerString, TextKind::Cp437, kTextShown);
  write(false);
  initReply_ = Reply::Awaited;
  // With a start at 10.0 s, the missing reply is reported from 12.6 s on.
  initVerdictAt_ = now.monotonic + kReplyVerdict;
}

void EventLog::textRead(const Moment& now, std::string_view text, journal::TextUse use,
                        bool holdsKeyword) {
  timePassed(now);
  if (use == journal::TextUse::Discarded) {
    // Never searched, so never read as lines either: what a caller ID or a
    // reply in it said is not known. A line it cuts is a fragment.
    partialSize_ = 0;
    recentSize_ = 0;
    partialHoldsKeyword_ = false;
    // If "RING\r\nNA" is discarded, the last byte is no line end, so what comes next up to a line
    // end is the tail of a lost line. An empty text leaves the flag as it was.
    if (!text.empty()) fragment_ = !isLineEnd(text.back());
    begin(now).append("discarded bytes=");
    line_.appendNumber(text.size());
    line_.append(" rings=");
    line_.appendNumber(countOf(text, {keyword_.data(), keywordSize_}));
    write(false);
    return;
  }
  // Lines come before the ring event, so a caller-ID block completed by this same read is judged
  // by the rings before it.
  takeLines(now, text);
  if (!holdsKeyword) return;
  begin(now).append("ring");
  write(false);
  // Set after begin(), because closing an open block there can clear the flag, and the caller ID
  // following this ring would then be counted as surplus.
  callerIdWelcome_ = true;  // the ring of a call whose caller ID may follow
}

// The seconds shown are those stored by watchStarted(), so that call has to come first.
void EventLog::phaseEntered(const Moment& now, journal::Phase phase) {
  timePassed(now);
  switch (phase) {
    case journal::Phase::Watch:
      begin(now).append("watching");
      break;
    case journal::Phase::RingWindow:
      begin(now).append("ring-window-opened seconds=");
      line_.appendNumber(ringWindow_);
      break;
    case journal::Phase::HoldOff:
      begin(now).append("hold-off-started seconds=");
      line_.appendNumber(holdOff_);
      break;
  }
  write(false);
}

void EventLog::phaseLeft(const Moment& now, journal::Phase phase) {
  timePassed(now);
  // Needed here because leaving a phase other than the hold-off starts no line that would close
  // the block.
  closeBlock(now);
  if (phase != journal::Phase::HoldOff) return;
  begin(now).append("hold-off-ended");
  write(false);
}

void EventLog::watchEnded(const Moment& now, journal::Ending ending) {
  timePassed(now);
  begin(now).append(ending == journal::Ending::KeyPressed ? "outcome key-pressed"
                                                          : "outcome call-recognised");
  write(false);
  // Opens the way for textAtClose(), which ignores its text until an answer string has been due.
  answerSent_ = true;
}

// Scans its text apart from the line buffer of takeLines(). For "OK\r\nERROR\r\n" the loop ends
// with ERROR, which is logged and followed by a warning. Text without a result code leaves no
// event.
void EventLog::textAtClose(const Moment& now, std::string_view text) {
  timePassed(now);
  if (!answerSent_) return;
  // The latest result code is the reply to the latest command.
  std::string_view reply;
  ResultCode code = ResultCode::None;
  while (!text.empty()) {
    const std::size_t end = std::min(text.size(), text.find_first_of("\r\n"));
    const std::string_view line = text.substr(0, end);
    if (const ResultCode found = resultCodeOf(line); found != ResultCode::None) {
      reply = line;
      code = found;
    }
    // A last line without a line end has end equal to the size; stepping one further would run
    // past the view.
    text.remove_prefix(std::min(text.size(), end + 1));
  }
  if (code == ResultCode::None) return;
  begin(now).append("answer-reply text=");
  line_.appendQuoted(reply, TextKind::Modem, kTextShown);
  write(false);
  if (code == ResultCode::Error) warn(now, LogWarning::AnswerRefused);
}

void EventLog::runEnded(const Moment& now, ExitCode status, std::string_view reportLine,
                        std::string_view reason, std::string_view endingSignal) {
  timePassed(now);
  // Comes before the test below, since closing a surplus block adds to linesSuppressed_. The count
  // is then written without waiting for the minute to end.
  closeBlock(now);
  if (linesSuppressed_ > 0) endTextMinute(now);
  // A fault after the answer string ends with the outcome's status, but
  // it is a fault all the same.
  if (!reportLine.empty()) {
    begin(now).append("fault report=");
    line_.appendQuoted(reportLine, TextKind::Utf8, kTextShown);
    // 10 is the length of the prefix "ringsift: "; change both together.
    if (reason.starts_with("ringsift: ")) reason.remove_prefix(10);
    if (!reason.empty()) {
      line_.append(" reason=");
      line_.appendQuoted(reason, TextKind::Utf8, kReasonShown);
    }
    write(false);
  }
  if (endingSignal.empty()) {
    begin(now).append("end status=");
    line_.appendNumber(status);
  } else {
    begin(now).append("end signal=");
    line_.append(endingSignal);
  }
  write(false);
}

// --- time -------------------------------------------------------------------------

std::int64_t EventLog::deadline() const {
  // Nothing else is written while a block may still grow.
  if (block_.lines > 0) return blockQuietAt_;
  std::int64_t next = initReply_ == Reply::Awaited ? initVerdictAt_ : kNever;
  // A minute in which nothing was suppressed has nothing to say and needs no wake-up; its counters
  // are reset by a later call.
  if (linesSuppressed_ > 0) next = earlier(next, textMinuteEnds_);
  return next;
}

// Holds back the same work as deadline() does. With a last field at 10.0 s and the init verdict
// due at 10.4 s, the warning waits until the block closes at 11.0 s, as its begin() would
// otherwise cut the block short.
void EventLog::timePassed(const Moment& now) {
  if (isDue(blockQuietAt_, now)) closeBlock(now);
  if (block_.lines > 0) return;
  if (initReply_ == Reply::Awaited && isDue(initVerdictAt_, now)) {
    // From here on a late result code is no longer taken as the init reply and is handled as
    // ordinary modem text.
    initReply_ = Reply::Given;
    warn(now, LogWarning::InitUnanswered);
  }
  if (isDue(textMinuteEnds_, now)) endTextMinute(now);
}

// --- modem text ---------------------------------------------------------------------

void EventLog::takeLines(const Moment& now, std::string_view text) {
  // Either character ends a line, so "\r\n" gives the line and then an empty one, which
  // lineEnded() drops. An unfinished line stays in partial_ for the next read.
  for (const char c : text) {
    if (isLineEnd(c)) {
      lineEnded(now);
    } else {
      lineByte(now, c);
    }
  }
}

// Past kLineKept bytes, partialSize_ only counts and recent_ slides over the latest bytes. It
// starts with the last size - 1 kept bytes, so a keyword across the limit is found: if "RI" ends
// the kept part, "RING" matches once "N" and "G" have come. A keyword wholly inside the kept part
// is left to lineEnded().
void EventLog::lineByte(const Moment& /*now*/, char c) {
  if (partialSize_ < kLineKept) {
    partial_[partialSize_++] = c;
    return;
  }
  // Beyond what is kept, the keyword is looked for in the latest bytes.
  const std::size_t size = keywordSize_;
  ++partialSize_;
  if (size == 0 || partialHoldsKeyword_) return;
  if (recentSize_ == 0) {
    const std::size_t carried = size - 1;
    std::memcpy(recent_.data(), partial_.data() + kLineKept - carried, carried);
    recentSize_ = carried;
  }
  if (recentSize_ == size) {
    std::memmove(recent_.data(), recent_.data() + 1, size - 1);
    --recentSize_;
  }
  recent_[recentSize_++] = c;
  partialHoldsKeyword_ =
      recentSize_ == size && std::memcmp(recent_.data(), keyword_.data(), size) == 0;
}

void EventLog::lineEnded(const Moment& now) {
  const std::string_view kept(partial_.data(), std::min(partialSize_, kLineKept));
  const std::string_view keyword(keyword_.data(), keywordSize_);
  const ModemLine line{
      kept, partialSize_,
      partialHoldsKeyword_ || (!keyword.empty() && kept.find(keyword) != std::string_view::npos)};
  const bool fragment = fragment_ && partialSize_ > 0;
  // Resetting the sizes leaves the bytes in partial_ alone, so line.kept stays valid until the
  // next byte is stored.
  partialSize_ = 0;
  recentSize_ = 0;
  partialHoldsKeyword_ = false;
  fragment_ = false;
  // Returns before a block could be closed: empty lines between caller-ID fields do not split it.
  if (isBlankLine(line.kept)) return;
  if (fragment) {
    // The rest of a line whose start was thrown away: no field, no reply.
    closeBlock(now);
    if (!line.holdsKeyword) showModemText(now, line);
    return;
  }
  modemLine(now, line);
}

// The order decides. A field extends the open block, while other text closes it. The first result
// code answers the init string; a line that is none, such as an echo, leaves the reply awaited and
// goes on to the tests below.
void EventLog::modemLine(const Moment& now, const ModemLine& line) {
  if (const std::optional<CallerIdField> field = callerIdField(line.kept)) {
    addField(now, *field, line);
    return;
  }
  closeBlock(now);
  if (initReply_ == Reply::Awaited) {
    if (const ResultCode code = resultCodeOf(line.kept); code != ResultCode::None) {
      initReply_ = Reply::Given;
      begin(now).append("init-reply text=");
      line_.appendQuoted(line.kept, TextKind::Modem, kTextShown, line.size);
      write(false);
      if (code == ResultCode::Error) warn(now, LogWarning::InitRefused);
      return;
    }
  }
  if (line.holdsKeyword) return;  // a ring report: the read's own event says it
  showModemText(now, line);
}

void EventLog::showModemText(const Moment& now, const ModemLine& line) {
  // Done before the line is built, since the summary event uses the same line_.
  if (isDue(textMinuteEnds_, now)) endTextMinute(now);
  if (textMinuteEnds_ == kNever) textMinuteEnds_ = now.monotonic + kTextMinute;
  begin(now).append("modem-text text=");
  line_.appendQuoted(line.kept, TextKind::Modem, kTextShown, line.size);
  // The budget counts the finished line and its newline, so the line is built before the test.
  // After 9 lines and 1100 bytes, one of 110 bytes would reach 1211 and is suppressed, yet a later
  // one of 80 still fits at 1181. A suppressed line is simply left in line_ for the next begin()
  // to clear.
  const std::size_t bytes = line_.size() + 1;
  if (textLinesShown_ >= kTextLinesPerMinute || textBytesShown_ + bytes > kTextBytesPerMinute) {
    suppress(now, 1, line.size);
    return;
  }
  ++textLinesShown_;
  textBytesShown_ += bytes;
  write(true);
}

void EventLog::suppress(const Moment& now, std::size_t lines, std::size_t bytes) {
  // A surplus caller-ID block can come when no minute is running; without an end time its count
  // would have no deadline to be reported at.
  if (textMinuteEnds_ == kNever) textMinuteEnds_ = now.monotonic + kTextMinute;
  linesSuppressed_ += lines;
  bytesSuppressed_ += bytes;
}

void EventLog::endTextMinute(const Moment& now) {
  // A surplus block closed here still counts in this minute. Left to begin() below, it would be
  // added after the counters were read and reset.
  closeBlock(now);
  const std::size_t lines = linesSuppressed_;
  const std::size_t bytes = bytesSuppressed_;
  textMinuteEnds_ = kNever;
  textLinesShown_ = 0;
  textBytesShown_ = 0;
  linesSuppressed_ = 0;
  bytesSuppressed_ = 0;
  if (lines == 0) return;
  begin(now).append("modem-text-suppressed lines=");
  line_.appendNumber(lines);
  line_.append(" bytes=");
  line_.appendNumber(bytes);
  write(true);
}

// --- caller ID ---------------------------------------------------------------------

void EventLog::addField(const Moment& now, const CallerIdField& field, const ModemLine& line) {
  // Known fields are compared by tag, others by name. Number, name, number thus makes two blocks,
  // the second starting at the repeated number.
  for (std::size_t i = 0; i < block_.count; ++i) {
    const Field& held = block_.fields[i];
    const bool same = field.tag == CallerIdTag::Other
                          ? std::string_view(held.name.data(), held.nameSize) == field.name
                          : held.tag == field.tag;
    if (same) {  // a tag again: the next block begins
      closeBlock(now);
      break;
    }
  }
  if (block_.lines == 0) block_.at = now;
  ++block_.lines;
  block_.bytes += line.size;
  // Every field moves the end: with fields at 10.0 s and 10.8 s the block is quiet at 11.8 s, but
  // its event bears the time of the first.
  blockQuietAt_ = now.monotonic + kCallerIdQuiet;
  std::size_t others = 0;
  for (std::size_t i = 0; i < block_.count; ++i) {
    if (block_.fields[i].tag == CallerIdTag::Other) ++others;
  }
  // The separate limit on other fields keeps four places free, so that many unknown tags cannot
  // crowd out the number or the name.
  if (block_.count == block_.fields.size() ||
      (field.tag == CallerIdTag::Other && others == kOtherFields)) {
    ++block_.notKept;
    return;
  }
  // In a line of 300 bytes whose value starts at 7, valueWhole is 293, though at most kFieldShown
  // bytes of the value are stored.
  Field& kept = block_.fields[block_.count++];
  kept.tag = field.tag;
  kept.nameSize = static_cast<std::uint8_t>(copyInto(kept.name, field.name));
  kept.valueSize = static_cast<std::uint8_t>(copyInto(kept.value, field.value));
  // Of a line longer than what is kept, the value runs to its end.
  kept.valueWhole = line.size > line.kept.size() ? line.size - field.valueAt : field.value.size();
}

// Does nothing without an open block, so begin() can call it each time. It may write through
// line_, so it must not run while another event is half built. The block is emptied last because
// both branches read it.
void EventLog::closeBlock(const Moment& now) {
  if (block_.lines == 0) return;
  if (callerIdWelcome_) {
    writeBlock();
    callerIdWelcome_ = false;
  } else {
    suppress(now, block_.lines, block_.bytes);
  }
  block_ = Block{};
  blockQuietAt_ = kNever;
}

void EventLog::appendField(const Field& field) {
  const std::string_view value(field.value.data(), field.valueSize);
  line_.append(' ');
  if (field.tag != CallerIdTag::Other) {
    line_.append(callerIdFieldName(field.tag));
    line_.append('=');
    // Only the single letter is translated; a longer value that begins with it is quoted as it
    // came.
    if (field.tag == CallerIdTag::Number && value == "P") {
      line_.append("\"private\"");
    } else if (field.tag == CallerIdTag::Number && value == "O") {
      line_.append("\"unavailable\"");
    } else {
      line_.appendQuoted(value, TextKind::Modem, kFieldShown, field.valueWhole);
    }
    return;
  }
  const std::string_view name(field.name.data(), field.nameSize);
  for (const char c : name) line_.append(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
  line_.append('=');
  if (isSecretTag(name)) {
    // The value stays out of the line, and so out of lastCallerId(), which is copied from it.
    line_.append("present");
  } else {
    line_.appendQuoted(value, TextKind::Modem, kFieldShown, field.valueWhole);
  }
}

void EventLog::writeBlock() {
  // Not begin(): that would close this very block.
  line_.clear();
  stamp(block_.at.wall);
  line_.append(" caller-id");
  // write() takes the time of the last event from here, which begin() would otherwise have set.
  lineAt_ = block_.at;
  // Skips the space appendField() puts first: after an unstamped " caller-id" of 10 bytes, the
  // fields start at 11.
  const std::size_t fieldsAt = line_.size() + 1;
  // The known fields first, number first: what a reader looks for.
  for (const CallerIdTag tag :
       {CallerIdTag::Number, CallerIdTag::Name, CallerIdTag::Date, CallerIdTag::Time}) {
    for (std::size_t i = 0; i < block_.count; ++i) {
      if (block_.fields[i].tag == tag) appendField(block_.fields[i]);
    }
  }
  // The other fields follow in the order they arrived.
  for (std::size_t i = 0; i < block_.count; ++i) {
    if (block_.fields[i].tag == CallerIdTag::Other) appendField(block_.fields[i]);
  }
  if (block_.notKept > 0) {
    line_.append(" fields-not-shown=");
    line_.appendNumber(block_.notKept);
  }
  // If nothing was appended, fieldsAt lies past the end and substr() would throw; the limit gives
  // an empty text instead.
  const std::string_view fields = line_.view().substr(std::min(fieldsAt, line_.size()));
  callerIdSize_ = copyInto(lastCallerId_, fields);
  write(false);
}

}  // namespace ringsift::platform::posix
