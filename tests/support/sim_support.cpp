/*
 * Gives the tests ways to read what a simulated run left behind and to build the data it is
 * compared with. Screen text, report lines, sent text and snapshots are looked up in the sim
 * types, and a search without a match returns an empty result. The expected picture and title
 * texts come from the asset files and the stored texts; there a missing file or malformed picture
 * throws, so that no test compares against half-read data.
 */
#include "support/sim_support.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include "control/checksum.h"
#include "screen/scramble.h"
#include "screen/stored_texts.h"

namespace ringsift::test {

// Searches row by row from the top, so a text that runs over a row's end is not found. The result
// is one-based: a match at index 0 is column 1.
std::optional<platform::console::Position> findText(const sim::Screen& screen,
                                                    std::string_view text) {
  for (int row = 1; row <= platform::CellScreen::kRows; ++row) {
    const std::size_t at = screen.text(row).find(text);
    if (at != std::string::npos) return platform::console::Position{row, static_cast<int>(at) + 1};
  }
  return std::nullopt;
}

namespace {

// Reads " <digits> " at the front of `s` (the printed form of a number) and
// drops it; empty when the form does not match.
std::optional<std::uint32_t> takePrintedNumber(std::string_view& s) {
  if (s.size() < 3 || s[0] != ' ') return std::nullopt;
  std::uint32_t value = 0;
  const char* first = s.data() + 1;
  const auto [end, ec] = std::from_chars(first, s.data() + s.size(), value);
  // A leading zero is refused, and with it the number 0 itself. The test for the end of the text
  // must come before *end is read. On failure s is left as it was.
  if (ec != std::errc{} || end == first || *first == '0' || end == s.data() + s.size() ||
      *end != ' ') {
    return std::nullopt;
  }
  s.remove_prefix(static_cast<std::size_t>(end - s.data()) + 1);
  return value;
}

}  // namespace

// The line is what stands between column 1 and the cursor, and it must match completely and be in
// attribute 0x07 throughout. The cursor therefore has to be just after the blank that ends the
// last number, so call this before anything else is printed.
std::optional<ReportLine> reportLineAtCursor(const sim::Screen& screen) {
  const int row = screen.cursor.row;
  const int length = screen.cursor.column - 1;
  if (length <= 0) return std::nullopt;
  for (int column = 1; column <= length; ++column) {
    if (screen.attributeAt(row, column) != 0x07) return std::nullopt;
  }
  const std::string line = screen.text(row, 1, length);
  std::string_view rest = line;
  if (!rest.starts_with("Error")) return std::nullopt;
  rest.remove_prefix(5);
  const auto number = takePrintedNumber(rest);
  // Two blanks stand between the number and "at": takePrintedNumber drops the one that ends the
  // number, and this label starts with the other.
  if (!number || !rest.starts_with(" at pgm-ctr:")) return std::nullopt;
  rest.remove_prefix(12);
  const auto location = takePrintedNumber(rest);
  if (!location || !rest.empty()) return std::nullopt;
  return ReportLine{static_cast<int>(*number), *location, row};
}

std::optional<sim::Time> sentAt(const sim::Machine& m, std::string_view text) {
  const std::size_t at = m.sentText().find(text);
  if (at == std::string::npos) return std::nullopt;
  // Relies on sent() having one entry per character of sentText(), in the same order; the time is
  // that of the first character of the match.
  return m.sent()[at].at;
}

// Puts a checksum record, the magic and then a four-byte value, in the middle of a patterned file.
// The size must leave room for both after size / 2, since nothing here checks it.
std::vector<std::uint8_t> programFileWithChecksum(std::size_t size) {
  std::vector<std::uint8_t> file(size);
  for (std::size_t i = 0; i < size; ++i) file[i] = static_cast<std::uint8_t>(i * 7 + 3);
  const std::size_t record = size / 2;
  const auto magic = checksumMagic();
  std::copy(magic.begin(), magic.end(), file.begin() + static_cast<std::ptrdiff_t>(record));
  const std::size_t value = record + kChecksumMagicSize;
  // The sum is taken over the whole file while these four bytes are zero. Storing the value
  // changes them, so a check has to count them as zero too.
  std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(value), 4, 0);
  const std::uint32_t sum = crc32Finish(crc32Update(crc32Start(), file));
  // Lowest byte first: 0x12345678 is stored as 78 56 34 12.
  for (int i = 0; i < 4; ++i) file[value + i] = static_cast<std::uint8_t>(sum >> (8 * i));
  return file;
}

std::string plainTitleLine(int line) {
  ScrambledText text(stored::titleLines.at(static_cast<std::size_t>(line)));
  toggleScramble(text);
  return std::string(text.view());
}

namespace {

std::vector<std::string> assetLines(const char* name) {
  const auto path = std::filesystem::path(__FILE__).parent_path() / "../../assets" / name;
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// ASCII and the code page 437 glyphs that a frame is drawn with.
std::uint8_t cp437Of(char32_t c) {
  static const std::map<char32_t, std::uint8_t> kGlyphs = {
      {U'─', 0xC4}, {U'│', 0xB3}, {U'═', 0xCD}, {U'║', 0xBA}, {U'╔', 0xC9}, {U'╗', 0xBB},
      {U'╚', 0xC8}, {U'╝', 0xBC}, {U'╟', 0xC7}, {U'╢', 0xB6}, {U'►', 0x10}, {U'◄', 0x11}};
  if (c >= 32 && c < 127) return static_cast<std::uint8_t>(c);
  const auto found = kGlyphs.find(c);
  // An unknown glyph throws rather than being replaced, so a new one in the asset file has to be
  // added to the table first.
  if (found == kGlyphs.end()) throw std::runtime_error("screen.txt: a glyph this reader lacks");
  return found->second;
}

std::vector<char32_t> utf8Characters(const std::string& line) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < line.size();) {
    const auto b = static_cast<unsigned char>(line[i]);
    const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    // The shift leaves the payload bits of the lead byte. For E2 94 80, extra is 2 and the mask
    // 0x0F, giving 2, then 0x94, then 0x2500. Well-formed UTF-8 is expected; the bound in the loop
    // only stops a sequence cut off by the line's end.
    char32_t c = extra == 0 ? b : (b & (0x3F >> extra));
    for (int k = 1; k <= extra && i + static_cast<std::size_t>(k) < line.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(line[i + static_cast<std::size_t>(k)]) & 0x3F);
    }
    out.push_back(c);
    i += 1 + static_cast<std::size_t>(extra);
  }
  return out;
}

}  // namespace

std::vector<std::uint8_t> screenPicture() {
  const auto rows = assetLines("screen.txt");
  const auto colourLines = assetLines("screen_colours.txt");
  std::map<char, std::uint8_t> legend;
  std::vector<std::string> map;
  bool inMap = false;
  for (const std::string& line : colourLines) {
    // This also applies after "map:", so a map row cannot begin with #.
    if (line.empty() || line[0] == '#') continue;
    if (line == "map:") {
      inMap = true;
    } else if (inMap) {
      map.push_back(line);
    } else {
      legend[line[0]] = static_cast<std::uint8_t>(std::stoi(line.substr(2, 2), nullptr, 16));
    }
  }
  if (rows.size() != 25 || map.size() != 25) throw std::runtime_error("the picture has 25 rows");
  std::vector<std::uint8_t> out;
  for (std::size_t r = 0; r < 25; ++r) {
    auto characters = utf8Characters(rows[r]);
    // Done after decoding, so it counts characters, not bytes. Short text rows are filled with
    // blanks, but a map row shorter than 80 throws at the at() below.
    characters.resize(80, U' ');
    for (std::size_t c = 0; c < 80; ++c) {
      out.push_back(cp437Of(characters[c]));
      out.push_back(legend.at(map[r].at(c)));
    }
  }
  return out;
}

// The time must match exactly; a snapshot taken near it does not count, and the result is then
// null.
const sim::Snapshot* snapshotAt(const sim::Machine& m, sim::Time at) {
  for (const sim::Snapshot& s : m.snapshots()) {
    if (s.at == at) return &s;
  }
  return nullptr;
}

// The index keeps names distinct when descriptions become alike: "a b" and "a-b" both end in
// "a_b". GoogleTest accepts only letters, digits and underscores in a parameterised test name.
std::string caseName(std::size_t index, std::string_view description) {
  std::string name = std::to_string(index);
  name += description.empty() ? "_empty" : "_";
  for (char c : description) {
    const bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    name.push_back(keep ? c : '_');
  }
  return name;
}

}  // namespace ringsift::test
