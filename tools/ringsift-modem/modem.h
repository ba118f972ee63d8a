// A Hayes-compatible modem, without the pseudo-terminal around it: it takes
// bytes from the computer and the passing of time, and gives bytes for the
// computer and a log of what happened. The telephone line is a scripted
// caller: a number of rings in a cadence, or rings until answered, with
// caller ID reported after the first ring when +VCID=1.
//
//   Modem m;                       // S0=0, E1, V1, Q0, X4, &D2
//   m.fromComputer("ATS0=1\r", t); // echo "ATS0=1\r", then "\r\nOK\r\n"
//   m.placeCall({.rings = 3}, t);  // "\r\nRING\r\n", then answered at ring 1
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ringsift::modem {

using Seconds = double;

struct Call {
  int rings = 0;        // the caller gives up after this many; 0: rings until answered
  Seconds on = 2.0;     // length of one ring
  Seconds off = 4.0;    // silence between rings
  Seconds after = 0.0;  // delay before the first ring
  Seconds talk = 3.0;   // how long the caller stays once answered
  // Caller-ID fields in the order they are reported ("NMBR", "5551234").
  std::vector<std::pair<std::string, std::string>> callerId{};
  bool callerIdOneLine = false;  // all fields on one line instead of one a line
  bool callerIdBefore = false;   // before the first ring, not after it
  bool callerIdTight = false;    // "NMBR=5551234", not "NMBR = 5551234"
};

// The settings a reset (ATZ, &D3 on DTR drop) goes back to, or &W stores.
struct Profile {
  std::array<std::uint8_t, 32> s{};
  bool echo = true;
  bool verbose = true;
  bool quiet = false;
  int resultSet = 4;  // X
  int dtrMode = 2;    // &D
  int callerId = 0;   // +VCID: 0 off, 1 reported after the first ring
  static Profile factory();
};

class Modem {
 public:
  using Output = std::function<void(std::string_view)>;  // bytes to the computer
  using Log = std::function<void(const std::string&)>;   // one event

  Modem(Output output, Log log);

  void fromComputer(std::string_view bytes, Seconds now);
  void placeCall(const Call& call, Seconds now);
  void callerHangsUp(Seconds now);
  // The computer raised or dropped data-terminal-ready (opened or closed
  // the port).
  void setDtr(bool raised, Seconds now);
  void tick(Seconds now);
  // Caller ID on from the start, as a modem that has +VCID=1 stored.
  void storeCallerId(bool on);
  // When tick() next has something to do, if ever.
  [[nodiscard]] std::optional<Seconds> nextEvent() const;

  [[nodiscard]] int sRegister(int r) const { return current_.s[static_cast<std::size_t>(r)]; }
  // "S0=1 S1=0 E1 V1 Q0 X4 &D2 +VCID=0 dtr=up line=idle"
  [[nodiscard]] std::string describe() const;
  int connectSpeed = 2400;

 private:
  enum class Line { Idle, Ringing, Answering, Connected };

  void commandLine(const std::string& line, Seconds now);
  bool command(std::string_view& rest, Seconds now);  // false: ERROR
  bool extendedCommand(std::string_view& rest);       // +VCID=n, +VCID?
  void reportCallerId();
  void result(int code);
  void info(const std::string& text);
  void reset(const Profile& profile);
  void answer(Seconds now);
  void endCall(const std::string& why, bool noCarrier);
  void startRing(Seconds now);

  Output output_;
  Log log_;
  Profile current_ = Profile::factory();
  Profile stored_ = Profile::factory();
  std::string lineBuffer_;
  std::string lastCommand_;
  bool dtr_ = false;
  bool online_ = false;  // data mode

  Line line_ = Line::Idle;
  Call call_;
  int ringsGiven_ = 0;
  Seconds nextAt_ = 0;       // next ring, answer or hang-up
  Seconds lastRingAt_ = -1;  // for clearing S1 after 8 s without a ring
  Seconds callerIdAt_ = -1;  // when the caller ID of this call is reported
};

// "rings=3 on=2 off=4 after=1 talk=3 nmbr=5551234 name=JOHN_DOE cid=line":
// false when a word is not understood. The caller-ID words (date, time,
// nmbr, name, and any tag in capitals: MESG=0102) keep their order; "_" in
// their values stands for a blank. cid= takes a list: line reports them on
// one line, before before the first ring (as a software modem does), tight
// without blanks around "=".
bool parseCall(std::string_view words, Call& call);

}  // namespace ringsift::modem
