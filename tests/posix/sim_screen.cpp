// Prints the screen of the simulated PC while it watches for a first ring,
// for the end-to-end test that compares it with the terminal's cells.
//
//   sim_screen "C:2 W:120"   ->  25 lines of glyphs (UTF-8), then 25 lines
//                               of attributes, two hex digits per cell
#include <cstdio>
#include <string>

#include "platform/posix/text/cp437.h"
#include "platform/sim/machine.h"

int main(int argc, char** argv) {
  using namespace ringsift;
  sim::Machine machine;
  machine.commandTail = argc > 1 ? argv[1] : "";
  machine.snapshotAt(sim::seconds(3.0));
  machine.pressKey(sim::seconds(4.0));
  machine.run();
  if (machine.snapshots().empty()) return 2;
  const sim::Screen& screen = machine.snapshots().front().screen;
  for (int row = 1; row <= platform::CellScreen::kRows; ++row) {
    std::string line;
    for (int column = 1; column <= platform::CellScreen::kColumns; ++column) {
      platform::posix::appendUtf8(line, screen.character(row, column));
    }
    std::printf("%s\n", line.c_str());
  }
  for (int row = 1; row <= platform::CellScreen::kRows; ++row) {
    for (int column = 1; column <= platform::CellScreen::kColumns; ++column) {
      std::printf("%02x", screen.attributeAt(row, column));
    }
    std::printf("\n");
  }
  return 0;
}
