// Small helpers for tests that run the program on the simulated PC: reading
// the screen, decoding the fault report and making program files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/machine.h"

namespace ringsift::test {

// The place where `text` first stands on the screen, read row by row.
std::optional<platform::console::Position> findText(const sim::Screen& screen,
                                                    std::string_view text);

// The fault report that ends the run: "Error 68  at pgm-ctr: 302 " from
// column 1 of the cursor's row up to the cursor, in attribute 07h.
struct ReportLine {
  int number;
  std::uint32_t location;
  int row;
};
// Empty when the text before the cursor is not exactly such a line (blanks
// included) or is not all in attribute 07h.
std::optional<ReportLine> reportLineAtCursor(const sim::Screen& screen);

// When the program sent the first byte of the first `text` in what it sent
// to the modem; empty when it never did.
std::optional<sim::Time> sentAt(const sim::Machine& m, std::string_view text);

// A program file of `size` bytes of filler with a checksum record in its
// middle, the value patched in with the program's own checksum functions.
std::vector<std::uint8_t> programFileWithChecksum(std::size_t size = 3000);

// The plain text of title line 0..2 as the program stores it.
std::string plainTitleLine(int line);

// The main screen picture as it must appear in video memory (4000 bytes),
// read from its readable sources (assets/screen.txt and screen_colours.txt)
// without the build's tools. Throws std::runtime_error on a source it
// cannot read.
std::vector<std::uint8_t> screenPicture();

// The snapshot asked for at `at`; nullptr when it was not taken (the run had
// ended before).
const sim::Snapshot* snapshotAt(const sim::Machine& m, sim::Time at);

// A test-case name from a description: letters and digits kept, the rest
// turned into '_', prefixed with the case's index so that names stay unique.
//   caseName(3, "C:2 B:300") -> "3_C_2_B_300"
std::string caseName(std::size_t index, std::string_view description);

}  // namespace ringsift::test
