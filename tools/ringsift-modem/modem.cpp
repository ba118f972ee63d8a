/*
 * Plays the modem's side of a telephone line as a state machine driven from outside. Bytes from
 * the computer pass through fromComputer() into lines, which commandLine() splits and command()
 * carries out on the current profile. Calls take line_ from Idle through Ringing, Answering and
 * Connected back to Idle; tick() makes the timed steps once nextAt_ is reached, and nextEvent()
 * tells the caller when to tick again. online_ is kept apart from line_, since a connected call
 * can be in command mode. Replies and log lines leave through the two callbacks, and times must
 * come from one clock.
 */
#include "modem.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace ringsift::modem {

namespace {

// Result codes: number (V0) and words (V1).
enum Code { kOk = 0, kConnect = 1, kRing = 2, kNoCarrier = 3, kError = 4, kNoDialtone = 6 };

std::string resultWords(int code, int speed) {
  switch (code) {
    case kOk:
      return "OK";
    case kConnect:
      // A speed of 0 asks for the bare word, which result() uses under X0.
      return speed > 0 ? "CONNECT " + std::to_string(speed) : "CONNECT";
    case kRing:
      return "RING";
    case kNoCarrier:
      return "NO CARRIER";
    case kError:
      return "ERROR";
    case kNoDialtone:
      return "NO DIALTONE";
    default:
      return "ERROR";
  }
}

// CONNECT with a speed in digits, as the extended result sets give it.
int connectNumber(int speed) {
  switch (speed) {
    case 1200:
      return 5;
    case 2400:
      return 10;
    case 4800:
      return 11;
    case 9600:
      return 12;
    default:
      return 1;
  }
}

// Reads the decimal number at the front of rest (none: 0).
int takeNumber(std::string_view& rest) {
  int value = 0;
  std::size_t used = 0;
  // The limit of 10000 keeps the value from overflowing: of "123456" it takes 12345 and leaves the
  // 6. That is beyond the ranges the commands check. No digits give 0, so ATE means ATE0.
  while (used < rest.size() && std::isdigit(static_cast<unsigned char>(rest[used])) != 0 &&
         value < 10000) {
    value = value * 10 + (rest[used] - '0');
    ++used;
  }
  rest.remove_prefix(used);
  return value;
}

bool startsWithAt(const std::string& line) {
  return line.size() >= 2 && std::toupper(static_cast<unsigned char>(line[0])) == 'A' &&
         std::toupper(static_cast<unsigned char>(line[1])) == 'T';
}

std::string printable(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code >= 32 && code < 127) {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02X>", code);
      out += hex;
    }
  }
  return out;
}

}  // namespace

Profile Profile::factory() {
  Profile p;
  p.s[0] = 0;    // rings before answering; 0: never
  p.s[2] = 43;   // escape character '+'
  p.s[3] = 13;   // carriage return
  p.s[4] = 10;   // line feed
  p.s[5] = 8;    // backspace
  p.s[6] = 2;    // wait for dial tone
  p.s[7] = 50;   // wait for carrier
  p.s[8] = 2;    // comma pause
  p.s[9] = 6;    // carrier detect time
  p.s[10] = 14;  // carrier loss time
  p.s[12] = 50;  // escape guard time
  return p;
}

Modem::Modem(Output output, Log log) : output_(std::move(output)), log_(std::move(log)) {}

// Changes the settings only; a call in progress goes on. S1 is a running count rather than a
// setting, and a profile saved by AT&W during ringing would otherwise bring an old count back.
void Modem::reset(const Profile& profile) {
  current_ = profile;
  current_.s[1] = 0;
}

// Follows the current Q, V and X settings. For CONNECT at 2400, V1 gives "CONNECT 2400" between
// line ends, or plain "CONNECT" under X0; V0 gives "10" and a carriage return, or "1" under X0.
// The line-end characters come from S3 and S4, so changing those changes the framing.
void Modem::result(int code) {
  if (current_.quiet) return;
  const char cr = static_cast<char>(current_.s[3]);
  const char lf = static_cast<char>(current_.s[4]);
  const bool extended = current_.resultSet > 0;
  if (current_.verbose) {
    const int speed = code == kConnect && extended ? connectSpeed : 0;
    output_(std::string{cr, lf} + resultWords(code, speed) + std::string{cr, lf});
  } else {
    const int number = code == kConnect && extended ? connectNumber(connectSpeed) : code;
    output_(std::to_string(number) + cr);
  }
}

// Information text (ATI, ATSn?, AT&V) framed like a verbose result.
void Modem::info(const std::string& text) {
  const char cr = static_cast<char>(current_.s[3]);
  const char lf = static_cast<char>(current_.s[4]);
  // Unlike result(), this does not look at the Q setting, so a query is answered even under Q1.
  if (current_.verbose) {
    output_(std::string{cr, lf} + text + std::string{cr, lf});
  } else {
    output_(text + std::string{cr, lf});
  }
}

void Modem::fromComputer(std::string_view bytes, Seconds now) {
  for (const char c : bytes) {
    // Tested for each byte, because a command in the same chunk can change it: after an ATO that
    // goes back online, the rest of the chunk is data.
    if (online_) continue;  // data for the caller: nobody listens to it here
    const auto code = static_cast<unsigned char>(c);
    // Echoed before it is interpreted, so backspaces and returns are echoed too.
    if (current_.echo) output_(std::string_view(&c, 1));
    if (code == current_.s[5]) {
      if (!lineBuffer_.empty()) lineBuffer_.pop_back();
      continue;
    }
    if (code == current_.s[3]) {
      // The buffer is emptied before the line runs, so the next byte starts a new line whatever
      // the command does.
      const std::string line = lineBuffer_;
      lineBuffer_.clear();
      commandLine(line, now);
      continue;
    }
    // Lets a program end its lines with CR LF: the line feed would otherwise stand at the front of
    // the next line, which then would not begin with AT.
    if (code == current_.s[4] && lineBuffer_.empty()) continue;
    lineBuffer_ += c;
    // "A/" repeats the last command line at once, without a return.
    if (lineBuffer_.size() == 2 &&
        std::toupper(static_cast<unsigned char>(lineBuffer_[0])) == 'A' && lineBuffer_[1] == '/') {
      lineBuffer_.clear();
      // Before the first command lastCommand_ is empty, and commandLine() ignores it without a
      // result.
      commandLine(lastCommand_, now);
    }
  }
}

void Modem::commandLine(const std::string& line, Seconds now) {
  // Whatever does not begin with AT is not a command line (rings echoed
  // back, noise); a modem ignores it.
  if (!startsWithAt(line)) return;
  log_("command " + printable(line));
  // Kept before it runs, so "A/" also repeats a line that ended in ERROR.
  lastCommand_ = line;
  std::string_view rest(line);
  rest.remove_prefix(2);
  while (!rest.empty()) {
    if (rest.front() == ' ') {
      rest.remove_prefix(1);
      continue;
    }
    // Several commands on one line, also "ATS0=0 X3 V1"; the first one not
    // understood makes the whole line an ERROR.
    const bool answering = std::toupper(static_cast<unsigned char>(rest.front())) == 'A' ||
                           std::toupper(static_cast<unsigned char>(rest.front())) == 'D' ||
                           std::toupper(static_cast<unsigned char>(rest.front())) == 'O';
    // Commands ahead of the failing one keep their effect: ATE0X9 turns the echo off and then
    // reports ERROR.
    if (!command(rest, now)) {
      result(kError);
      return;
    }
    if (answering) return;  // A, D and O end the line and give their own result
  }
  // Also the result of a bare "AT", for which the loop has nothing to do.
  result(kOk);
}

// Caller ID: +VCID=0 or 1 sets it, +VCID? reports it. Other extended
// commands are not known.
bool Modem::extendedCommand(std::string_view& rest) {
  std::size_t nameEnd = 0;
  while (nameEnd < rest.size() && std::isalpha(static_cast<unsigned char>(rest[nameEnd])) != 0) {
    ++nameEnd;
  }
  std::string name(rest.substr(0, nameEnd));
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  rest.remove_prefix(nameEnd);
  // The name is compared in capitals, so +vcid=1 works too. A bare +VCID, with neither '?' nor
  // '=', is an error.
  if (name != "VCID" || rest.empty()) return false;
  const char op = rest.front();
  rest.remove_prefix(1);
  if (op == '?') {
    info(std::to_string(current_.callerId));
    return true;
  }
  if (op != '=') return false;
  const int n = takeNumber(rest);
  if (n > 1) return false;
  current_.callerId = n;
  return true;
}

// Carries out the command at the front of rest and removes it, digits included, so that
// commandLine() finds the next one there. The caller must pass a rest that is not empty. False
// means not understood or out of range; ERROR is then sent by commandLine(), not here.
bool Modem::command(std::string_view& rest, Seconds now) {
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(rest.front())));
  rest.remove_prefix(1);
  if (letter == '+') return extendedCommand(rest);
  if (letter == '&') {
    if (rest.empty()) return false;
    const char sub = static_cast<char>(std::toupper(static_cast<unsigned char>(rest.front())));
    rest.remove_prefix(1);
    // Read for each & command, so the digit in AT&F1 is consumed even though &F makes no use of
    // it.
    const int n = takeNumber(rest);
    switch (sub) {
      case 'F':
        reset(Profile::factory());
        return true;
      case 'W':
        stored_ = current_;
        return true;
      case 'D':
        if (n > 3) return false;
        current_.dtrMode = n;
        return true;
      case 'C':
      case 'K':
      case 'S':
        // Accepted without effect, so that the usual setup strings of programs do not end in
        // ERROR.
        return n <= 6;
      case 'V':
        info(describe());
        return true;
      default:
        return false;
    }
  }
  if (letter == 'S') {
    const int r = takeNumber(rest);
    // Must come before both uses of r as an index below.
    if (r >= static_cast<int>(current_.s.size())) return false;
    if (!rest.empty() && rest.front() == '=') {
      rest.remove_prefix(1);
      const int v = takeNumber(rest);
      // A register is one byte; the check keeps the cast from cutting the value.
      if (v > 255) return false;
      current_.s[static_cast<std::size_t>(r)] = static_cast<std::uint8_t>(v);
      return true;
    }
    if (!rest.empty() && rest.front() == '?') {
      rest.remove_prefix(1);
      char value[8];
      // Three digits with leading zeros: after ATS0=2, ATS0? gives 002.
      std::snprintf(value, sizeof value, "%03d", current_.s[static_cast<std::size_t>(r)]);
      info(value);
      return true;
    }
    return true;  // Sr alone selects the register: accepted
  }
  const int n = takeNumber(rest);
  switch (letter) {
    case 'E':
      if (n > 1) return false;
      current_.echo = n == 1;
      return true;
    case 'V':
      if (n > 1) return false;
      current_.verbose = n == 1;
      return true;
    case 'Q':
      if (n > 1) return false;
      current_.quiet = n == 1;
      return true;
    case 'X':
      if (n > 4) return false;
      current_.resultSet = n;
      return true;
    case 'L':
    case 'M':
      return n <= 3;
    case 'Z':
      reset(stored_);
      return true;
    case 'I':
      info(n == 3 ? "ringsift-modem 1.0" : "RINGSIFT-MODEM");
      return true;
    case 'H':
      // A call that is still ringing is left alone. No NO CARRIER is asked for, since the OK of
      // the command line is the reply.
      if (line_ == Line::Connected || line_ == Line::Answering) endCall("hung up by ATH", false);
      online_ = false;
      return true;
    case 'A':
      // ATA has the line to itself, so the rest is dropped. While a call rings, no result is sent
      // yet: CONNECT comes from tick() after the handshake.
      rest = {};
      if (line_ == Line::Ringing) {
        answer(now);
      } else {
        result(kNoCarrier);
      }
      return true;
    case 'D':
      rest = {};
      log_("dial: no line to dial out on");
      result(kNoDialtone);
      return true;
    case 'O':
      rest = {};
      // Returns to a call that is connected but in command mode, as after a DTR drop under &D1.
      if (line_ == Line::Connected) {
        online_ = true;
        result(kConnect);
      } else {
        result(kNoCarrier);
      }
      return true;
    default:
      return false;
  }
}

void Modem::placeCall(const Call& call, Seconds now) {
  // One call at a time: the fields below belong to the call in progress and would be overwritten.
  if (line_ != Line::Idle) {
    log_("call refused: the line is busy");
    return;
  }
  call_ = call;
  ringsGiven_ = 0;
  callerIdAt_ = -1;
  line_ = Line::Ringing;
  // Ringing already covers the wait before the first ring; tick() gives that ring when this time
  // is reached.
  nextAt_ = now + call.after;
  char text[96];
  std::snprintf(text, sizeof text, "call rings=%d on=%.2f off=%.2f after=%.2f", call.rings, call.on,
                call.off, call.after);
  log_(text);
}

void Modem::callerHangsUp(Seconds /*now*/) {
  if (line_ == Line::Idle) return;
  // NO CARRIER is meant for a call that was answered; a caller who leaves during the ringing is
  // gone without a result.
  endCall("caller hung up", line_ == Line::Connected || line_ == Line::Answering);
}

// Gives one ring and plans what follows. ringsGiven_ counts the rings of this call, while S1 is
// the register that auto-answer compares with S0.
void Modem::startRing(Seconds now) {
  ++ringsGiven_;
  lastRingAt_ = now;
  // Stops at 255, where the one-byte register would wrap to 0 and the count start over.
  if (current_.s[1] < 255) ++current_.s[1];
  log_("ring " + std::to_string(ringsGiven_) + " S1=" + std::to_string(current_.s[1]));
  // Reported once per call, at its first ring, and only if the computer has turned it on and the
  // call carries fields. With on=2 it comes 2.5 s after the ring begins, unless the call asks for
  // it before the ring.
  const bool callerId = ringsGiven_ == 1 && current_.callerId == 1 && !call_.callerId.empty();
  if (callerId && call_.callerIdBefore) reportCallerId();
  result(kRing);
  // Else the caller ID comes in the silence after the first ring.
  if (callerId && !call_.callerIdBefore) callerIdAt_ = now + call_.on + 0.5;
  // Auto-answer is off while the computer holds DTR low, unless &D0.
  const bool mayAnswer = dtr_ || current_.dtrMode == 0;
  // With S0=2, the first ring makes S1 1 and goes on; the second makes it 2 and answers. The
  // return matters: the line after this block would replace the handshake time that answer() has
  // set.
  if (current_.s[0] > 0 && current_.s[1] >= current_.s[0] && mayAnswer) {
    answer(now);
    return;
  }
  nextAt_ = now + call_.on + call_.off;
}

void Modem::reportCallerId() {
  // Cleared first, so that tick() does not report the same caller ID again.
  callerIdAt_ = -1;
  const char cr = static_cast<char>(current_.s[3]);
  const char lf = static_cast<char>(current_.s[4]);
  const std::string end{cr, lf};
  std::string text = end;
  std::string logged;
  for (std::size_t i = 0; i < call_.callerId.size(); ++i) {
    const auto& [name, value] = call_.callerId[i];
    std::string field = name;
    field += call_.callerIdTight ? "=" : " = ";
    field += value;
    text += field;
    // Fields are separated by a blank in the one-line form and by a line end otherwise; the last
    // field gets a line end in both. The log has them on one line in either case.
    text += call_.callerIdOneLine && i + 1 < call_.callerId.size() ? std::string(" ") : end;
    logged += (i == 0 ? "" : " ") + field;
  }
  log_("caller id " + logged);
  output_(text);
}

// Reached from ATA and from auto-answer while a call rings. Moving nextAt_ also cancels the next
// ring.
void Modem::answer(Seconds now) {
  log_("answer at ring " + std::to_string(ringsGiven_));
  line_ = Line::Answering;
  nextAt_ = now + 1.0;  // the handshake before CONNECT
}

void Modem::endCall(const std::string& why, bool noCarrier) {
  log_(why);
  // Saved before it is cleared, because the test at the end still needs it: a computer that was
  // online is told NO CARRIER even where the caller did not ask for it.
  const bool wasOnline = online_;
  line_ = Line::Idle;
  online_ = false;
  current_.s[1] = 0;
  if (noCarrier || wasOnline) result(kNoCarrier);
}

void Modem::setDtr(bool raised, Seconds now) {
  if (raised == dtr_) return;
  dtr_ = raised;
  log_(raised ? "dtr up" : "dtr down");
  if (raised) return;
  // A half-typed line belongs to the program that closed the port and must not run into the first
  // command of the next one.
  lineBuffer_.clear();
  switch (current_.dtrMode) {
    case 0:
      return;
    case 1:
      // The call itself stays up; ATO goes back to it.
      online_ = false;
      return;
    case 2:
      if (line_ == Line::Connected || line_ == Line::Answering)
        endCall("hung up on DTR drop", false);
      return;
    default:
      if (line_ == Line::Connected || line_ == Line::Answering)
        endCall("hung up on DTR drop", false);
      // The profile saved by AT&W comes back after the hang-up, so the result of that hang-up
      // still follows the old settings.
      reset(stored_);
      log_("reset on DTR drop (&D3): " + describe());
      (void)now;
      return;
  }
}

void Modem::storeCallerId(bool on) {
  current_.callerId = on ? 1 : 0;
  // Set in the stored profile as well, so that ATZ and the reset under &D3 keep the choice.
  stored_.callerId = current_.callerId;
}

// Makes at most one step of the call each time. Late calls do no harm: a time already past is
// still due, and the next step is counted from now.
void Modem::tick(Seconds now) {
  if (callerIdAt_ >= 0 && now >= callerIdAt_) {
    if (line_ == Line::Ringing) {
      reportCallerId();
    } else {
      callerIdAt_ = -1;  // answered or given up before it came
    }
  }
  // The ring count clears after 8 s without a ring.
  if (line_ == Line::Idle && current_.s[1] != 0 && lastRingAt_ >= 0 && now - lastRingAt_ > 8.0) {
    current_.s[1] = 0;
  }
  if (line_ == Line::Idle || now < nextAt_) return;
  switch (line_) {
    case Line::Ringing:
      // Tested when the next ring would be due, so the silence after the last ring is waited out:
      // with rings=1 on=2 off=4 after=3 the ring comes at 3 s and the caller gives up at 9 s. With
      // rings=0 the caller rings on until answered.
      if (call_.rings > 0 && ringsGiven_ >= call_.rings) {
        // S1 is not cleared here, unlike in endCall(); that is left to the 8 s rule above.
        line_ = Line::Idle;
        log_("caller gave up after " + std::to_string(ringsGiven_) + " rings");
        return;
      }
      startRing(now);
      return;
    case Line::Answering:
      line_ = Line::Connected;
      online_ = true;
      log_("connect");
      result(kConnect);
      // From here nextAt_ is the end of the call: talk=5 hangs up 5 s after CONNECT.
      nextAt_ = now + call_.talk;
      return;
    case Line::Connected:
      endCall("caller hung up", true);
      return;
    case Line::Idle:
      return;
  }
}

// Must name the earliest time at which tick() has something to do; a step added there needs its
// time here, or it comes late.
std::optional<Seconds> Modem::nextEvent() const {
  if (callerIdAt_ >= 0) return line_ != Line::Idle ? std::min(callerIdAt_, nextAt_) : callerIdAt_;
  if (line_ != Line::Idle) return nextAt_;
  // The same 8 s as in tick(), which wants more than that to have passed.
  if (current_.s[1] != 0 && lastRingAt_ >= 0) return lastRingAt_ + 8.0;
  return std::nullopt;
}

std::string Modem::describe() const {
  // Indexed by the value of line_, so the names must stay in the order of the Line enumerators.
  static constexpr const char* kLines[] = {"idle", "ringing", "answering", "connected"};
  std::string out = "S0=" + std::to_string(current_.s[0]) + " S1=" + std::to_string(current_.s[1]);
  out += current_.echo ? " E1" : " E0";
  out += current_.verbose ? " V1" : " V0";
  out += current_.quiet ? " Q1" : " Q0";
  out += " X" + std::to_string(current_.resultSet);
  out += " &D" + std::to_string(current_.dtrMode);
  out += " +VCID=" + std::to_string(current_.callerId);
  out += dtr_ ? " dtr=up" : " dtr=down";
  out += std::string(" line=") + kLines[static_cast<int>(line_)];
  return out;
}

// Fills call from words such as "rings=1 on=2 name=JOHN_DOE" and leaves fields that are not
// mentioned as they were. It stops at the first word it does not accept, so after false the call
// may be partly filled and should not be placed.
bool parseCall(std::string_view words, Call& call) {
  while (!words.empty()) {
    const std::size_t space = words.find(' ');
    const std::string_view word = words.substr(0, space);
    words = space == std::string_view::npos ? std::string_view{} : words.substr(space + 1);
    if (word.empty()) continue;
    const std::size_t equals = word.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string_view key = word.substr(0, equals);
    std::string value(word.substr(equals + 1));
    // A key made up of capitals and underscores is taken as a caller ID tag, so MESG=0102 needs no
    // entry in the list below.
    const bool tag = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
      return (c >= 'A' && c <= 'Z') || c == '_';
    });
    if (key == "date" || key == "time" || key == "nmbr" || key == "name" || tag) {
      for (char& c : value) c = c == '_' ? ' ' : c;
      std::string field(key);
      for (char& c : field) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // Appended in the order given, which is the order reportCallerId() sends; a repeated tag is
      // sent twice.
      call.callerId.emplace_back(field, value);
      continue;
    }
    if (key == "cid") {
      // The forms may be combined with commas, as in cid=line,before.
      for (std::string_view rest = value; !rest.empty();) {
        const std::size_t comma = rest.find(',');
        const std::string_view form = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        if (form == "line" || form == "lines") {
          call.callerIdOneLine = form == "line";
        } else if (form == "before") {
          call.callerIdBefore = true;
        } else if (form == "tight") {
          call.callerIdTight = true;
        } else {
          return false;
        }
      }
      continue;
    }
    char* end = nullptr;
    const double number = std::strtod(value.c_str(), &end);
    // The whole value must be a number: "2s" stops at the s and is refused, as are an empty value
    // and a negative one.
    if (end == value.c_str() || *end != '\0' || number < 0) return false;
    if (key == "rings") {
      // The fraction is cut off, so rings=2.7 gives two rings.
      call.rings = static_cast<int>(number);
    } else if (key == "on") {
      call.on = number;
    } else if (key == "off") {
      call.off = number;
    } else if (key == "after") {
      call.after = number;
    } else if (key == "talk") {
      call.talk = number;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace ringsift::modem
