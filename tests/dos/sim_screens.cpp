// sim_screens: runs one scenario on the simulated PC and writes what the
// screen showed in the format of RUNNER.COM, so that a DOSBox run of the
// same scenario can be compared with it cell for cell.
//
//   sim_screens OUT.BIN --tail " R:6 W:10" --ring 1.0 --ring 4.0 --snap 137 --key-tick 300
//
// --ring s    the modem reports "\r\nRING\r\n" s seconds after the program
//             has sent its initialisation string and terminator
// --ring-at s the same, s seconds after the start of the run
// --snap n    copy of the screen n ticks after the start
// --key-tick n  a key n ticks after the start
// --no-com2   the machine has no second serial port
// --dos n     DOS reports major version n
// --mode n    the BIOS video mode (7: monochrome, video memory at B000h)

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/sim/machine.h"

namespace {

void putLong(std::ofstream& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void putScreen(std::ofstream& out, char kind, std::uint32_t tick, int mode,
               const ringsift::sim::Screen& s) {
  out.put(kind);
  putLong(out, tick);
  out.put(static_cast<char>(mode));
  out.put(static_cast<char>(s.cursor.row));
  out.put(static_cast<char>(s.cursor.column));
  const std::uint16_t shape = s.cursorVisible ? 0x0607 : 0x2000;
  out.put(static_cast<char>(shape & 0xFF));
  out.put(static_cast<char>(shape >> 8));
  out.put(static_cast<char>(24));  // the last row: 80 x 25, page 0
  out.put(static_cast<char>(0));
  out.write(reinterpret_cast<const char*>(s.bytes.data()),
            static_cast<std::streamsize>(s.bytes.size()));
}

[[noreturn]] void usage() {
  std::cerr << "usage: sim_screens OUT.BIN [--tail T] [--ring s]... [--ring-at s]... [--snap n]... "
               "[--key-tick n]... [--no-com2] [--dos n] [--mode n]\n";
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) usage();
  const std::string outName = argv[1];
  std::string tail;
  std::vector<double> rings;
  std::vector<double> ringsAt;
  std::vector<std::uint32_t> snaps;
  std::vector<std::uint32_t> keys;
  bool noCom2 = false;
  int dosVersion = 6;
  int videoMode = 3;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage();
      return argv[++i];
    };
    if (a == "--tail") {
      tail = value();
    } else if (a == "--ring") {
      rings.push_back(std::stod(value()));
    } else if (a == "--ring-at") {
      ringsAt.push_back(std::stod(value()));
    } else if (a == "--snap") {
      snaps.push_back(static_cast<std::uint32_t>(std::stoul(value())));
    } else if (a == "--key-tick") {
      keys.push_back(static_cast<std::uint32_t>(std::stoul(value())));
    } else if (a == "--dos") {
      dosVersion = std::stoi(value());
    } else if (a == "--mode") {
      videoMode = std::stoi(value());
    } else if (a == "--no-com2") {
      noCom2 = true;
    } else {
      usage();
    }
  }

  ringsift::sim::Machine m;
  m.commandTail = tail;
  if (noCom2) m.portPresent = {true, false};
  m.dosVersion = static_cast<std::uint8_t>(dosVersion);
  m.videoMode = static_cast<std::uint8_t>(videoMode);
  m.limit = ringsift::sim::seconds(600);
  for (std::uint32_t t : snaps) m.snapshotAt(ringsift::sim::ticks(t));
  for (std::uint32_t t : keys) m.pressKey(ringsift::sim::ticks(t));
  for (double s : ringsAt) m.modemSends(ringsift::sim::seconds(s), "\r\nRING\r\n");
  bool initSeen = false;
  std::string written;
  m.onWrite([&](ringsift::sim::Machine& machine, std::string_view text) {
    written.append(text);
    if (!initSeen && written.find('\r') != std::string::npos) {
      initSeen = true;
      for (double s : rings)
        machine.modemSends(machine.now() + ringsift::sim::seconds(s), "\r\nRING\r\n");
    }
  });
  const ringsift::sim::RunResult r = m.run();
  if (r.timedOut) {
    std::cerr << "sim_screens: the run did not end\n";
    return 1;
  }

  std::ofstream out(outName, std::ios::binary);
  for (const ringsift::sim::Snapshot& s : m.snapshots()) {
    const auto tick = static_cast<std::uint32_t>(s.at / ringsift::sim::kPeriodsPerTick);
    bool asked = false;
    for (std::uint32_t t : snaps) asked = asked || (ringsift::sim::ticks(t) == s.at);
    if (asked) putScreen(out, 'S', tick, videoMode, s.screen);
  }
  const auto endTick = static_cast<std::uint32_t>(r.endedAt / ringsift::sim::kPeriodsPerTick);
  putScreen(out, 'E', endTick, videoMode, m.screen());
  out.put('X');
  putLong(out, endTick);
  out.put(static_cast<char>(r.status));
  out.put(0);
  std::cout << "sent: ";
  for (char c : m.sentText()) std::cout << (c == '\r' ? std::string("\\r") : std::string(1, c));
  std::cout << "\n";
  return out ? 0 : 1;
}
