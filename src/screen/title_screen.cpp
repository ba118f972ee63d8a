#include "screen/title_screen.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/fault.h"
#include "platform/video.h"
#include "screen/message_text.h"
#include "screen/scramble.h"
#include "screen/stored_texts.h"
#include "screen/video_writer.h"

namespace ringsift {
namespace {

constexpr std::size_t kRows = 25;
constexpr std::size_t kColumns = 80;

[[noreturn]] void faultyPicture() {
  raiseFault(Fault::IllegalFunctionCall, FaultSite::PictureData);
}

// The byte a legend gives for each stored byte: the first pair naming it
// wins, and a byte no pair names is itself. Made once per picture, so that
// its 4,000 stores look each byte up rather than search the legend.
struct Legend {
  std::uint8_t byteFor[256];
};

Legend legendOf(std::string_view legend) {
  Legend table{};
  for (std::size_t c = 0; c < 256; ++c) table.byteFor[c] = static_cast<std::uint8_t>(c);
  // Backwards, so that the first pair for a byte is the one left standing.
  for (std::size_t k = legend.size() / 2; k > 0; --k) {
    table.byteFor[static_cast<std::uint8_t>(legend[2 * k - 2])] =
        static_cast<std::uint8_t>(legend[2 * k - 1]);
  }
  return table;
}

// The next counted text of the stored rows.
MessageText takeRow(std::string_view& rows) {
  if (rows.empty() || static_cast<std::uint8_t>(rows[0]) >= rows.size()) faultyPicture();
  const std::size_t length = static_cast<std::uint8_t>(rows[0]);
  const MessageText row = rows.substr(1, length);
  rows.remove_prefix(1 + length);
  return row;
}

// Row by row into video memory from offset 0, without retrace waits.
void copyPicture() {
  const std::uint16_t segment = videoSegmentFor(platform::video::currentMode().number);
  std::string_view rows = stored::screenRows;
  const Legend glyphs = legendOf(stored::pictureGlyphs);
  const Legend colours = legendOf(stored::pictureColours);
  for (std::size_t row = 0; row < kRows; ++row) {
    const DisplayText cells = expandMessage(takeRow(rows));
    if (cells.size() != 2 * kColumns) faultyPicture();
    for (std::size_t column = 0; column < kColumns; ++column) {
      const auto offset = static_cast<std::uint16_t>((row * kColumns + column) * 2);
      platform::video::store(segment, offset, glyphs.byteFor[cells.code(column)]);
      platform::video::store(segment, offset + 1, colours.byteFor[cells.code(kColumns + column)]);
    }
  }
}

struct TitlePlace {
  int row;
  int left;
  int right;
  std::uint16_t attribute;
};

constexpr TitlePlace kTitlePlaces[3] = {
    {1, 1, 80, 0x0C},  // light red
    {2, 2, 79, 0x0B},  // light cyan
    {3, 2, 79, 0x09},  // light blue
};

}  // namespace

void showTitleScreen() {
  copyPicture();
  ScrambledText lines[3];
  for (std::size_t i = 0; i < 3; ++i) {
    lines[i].assign(stored::titleLines[i]);
    toggleScramble(lines[i]);
  }
  for (std::size_t i = 0; i < 3; ++i) {
    const TitlePlace& p = kTitlePlaces[i];
    writeCentred(p.row, p.left, p.right, lines[i], p.attribute);
  }
}

}  // namespace ringsift
