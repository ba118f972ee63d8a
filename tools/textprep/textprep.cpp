// textprep: the build's host tool for the program's stored forms.
//
//   textprep texts <assets dir> <out.cpp>
//       reads the readable sources in assets/, checks them, and writes the
//       packed help lines and notice, the scrambled title lines and the
//       packed rows of the screen picture as C++ definitions of
//       screen/stored_texts.h.
//   textprep patch-checksum <program file>
//       finds the checksum record in a linked program file and writes the
//       CRC-32 of the file into it: of the whole file for the DOS program,
//       of what is loaded of it for an ELF program (loaded_checksum.h).
//
// Exit status 0 on success, 2 with a message on standard error otherwise.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "checksum_patch.h"
#include "control/checksum.h"
#include "exit/fault_report.h"
#include "loaded_checksum.h"
#include "packing.h"
#include "screen/scramble.h"

namespace ringsift {

// The core's texts report their faults here; textprep has no console of its own.
[[noreturn]] void reportFault(std::uint8_t number, std::uint32_t location) {
  std::cerr << "textprep: fault " << static_cast<int>(number) << " at " << location << "\n";
  std::exit(2);
}

[[noreturn]] void raiseFault(Fault number, FaultSite site) {
  reportFault(static_cast<std::uint8_t>(number), static_cast<std::uint32_t>(site));
}

}  // namespace ringsift

namespace {

using ringsift::textprep::escapeRuns;
using ringsift::textprep::packMessage;

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr std::size_t kHelpLinesPrinted = 20;  // as the console shows them
constexpr std::size_t kHelpEmptyLine = 7;      // counted from 1
constexpr std::size_t kHelpExampleLine = 18;   // the plain "ex:", not stored

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& what) {
  throw Failure(what);
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> readLines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::istringstream in(readFile(path));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string where(const std::filesystem::path& path, std::size_t line) {
  return path.filename().string() + ":" + std::to_string(line);
}

// --- code page 437 --------------------------------------------------------

// Unicode for the bytes 128..255.
constexpr std::array<char32_t, 128> kHighHalf = {
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç',     U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä',
    U'Å', U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û',     U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥',
    U'₧', U'ƒ', U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ',     U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼',
    U'¡', U'«', U'»', U'░', U'▒', U'▓', U'│', U'┤',     U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗',
    U'╝', U'╜', U'╛', U'┐', U'└', U'┴', U'┬', U'├',     U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩',
    U'╦', U'╠', U'═', U'╬', U'╧', U'╨', U'╤', U'╥',     U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘',
    U'┌', U'█', U'▄', U'▌', U'▐', U'▀', U'α', U'ß',     U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ',
    U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩', U'≡',     U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈',
    U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0'};

std::uint8_t toCp437(char32_t c) {
  if (c >= 32 && c <= 126) return static_cast<std::uint8_t>(c);
  if (c == U'►') return 16;
  if (c == U'◄') return 17;
  for (std::size_t i = 0; i < kHighHalf.size(); ++i) {
    if (kHighHalf[i] == c) return static_cast<std::uint8_t>(128 + i);
  }
  fail("no code page 437 character for U+" + std::to_string(static_cast<unsigned>(c)));
}

std::vector<char32_t> decodeUtf8(std::string_view s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + extra >= s.size()) fail("bad UTF-8");
    char32_t c = extra == 0 ? b : (b & (0x3F >> extra));
    for (int k = 1; k <= extra; ++k) {
      const auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) fail("bad UTF-8");
      c = (c << 6) | (t & 0x3F);
    }
    out.push_back(c);
    i += 1 + extra;
  }
  return out;
}

// --- the texts ------------------------------------------------------------

void checkPlainLine(const std::filesystem::path& path, std::size_t number, const std::string& line,
                    std::size_t width) {
  if (line.size() > width) {
    fail(where(path, number) + ": longer than " + std::to_string(width) + " columns");
  }
  for (const char c : line) {
    if (c == '~' || static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) {
      fail(where(path, number) + ": only the characters 32..126 without \"~\" may stand here");
    }
  }
}

std::string storedMessage(const std::filesystem::path& path, std::size_t number,
                          const std::string& line) {
  checkPlainLine(path, number, line, 79);
  if (line.empty()) fail(where(path, number) + ": a stored line cannot be empty");
  const std::string stored = packMessage(escapeRuns(line));
  if (stored.size() + stored.size() / 7 > 255) fail(where(path, number) + ": too long to expand");
  return stored;
}

std::vector<std::string> storedHelp(const std::filesystem::path& dir) {
  const auto path = dir / "help.txt";
  const auto lines = readLines(path);
  if (lines.size() != kHelpLinesPrinted) {
    fail(path.string() + ": the help has " + std::to_string(kHelpLinesPrinted) + " lines, not " +
         std::to_string(lines.size()));
  }
  if (!lines[kHelpEmptyLine - 1].empty()) fail(where(path, kHelpEmptyLine) + ": must be empty");
  if (lines[kHelpExampleLine - 1] != "ex:") fail(where(path, kHelpExampleLine) + ": must be ex:");
  std::vector<std::string> stored;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i + 1 == kHelpEmptyLine || i + 1 == kHelpExampleLine) continue;
    stored.push_back(storedMessage(path, i + 1, lines[i]));
  }
  return stored;
}

std::string storedNotice(const std::filesystem::path& dir) {
  const auto path = dir / "dos_notice.txt";
  const auto lines = readLines(path);
  if (lines.size() != 1) fail(path.string() + ": the notice is one line");
  return storedMessage(path, 1, lines[0]);
}

std::vector<std::string> storedTitles(const std::filesystem::path& dir) {
  const auto path = dir / "title.txt";
  const auto lines = readLines(path);
  if (lines.size() != 3) fail(path.string() + ": there are three title lines");
  std::vector<std::string> stored;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Row 1 spans columns 1..80, rows 2 and 3 columns 2..79, all centred on 40.
    const std::size_t width = i == 0 ? 80 : 78;
    checkPlainLine(path, i + 1, lines[i], width);
    const std::size_t start = 40 - lines[i].size() / 2;
    if (start < (i == 0 ? 1u : 2u) || start + lines[i].size() - 1 > (i == 0 ? 80u : 79u)) {
      fail(where(path, i + 1) + ": does not fit its row when centred on column 40");
    }
    ringsift::ScrambledText text(lines[i]);
    ringsift::toggleScramble(text);
    std::string scrambled(text.view());
    ringsift::toggleScramble(text);
    if (text.view() != lines[i]) fail(where(path, i + 1) + ": does not unscramble to itself");
    stored.push_back(scrambled);
  }
  return stored;
}

// --- the picture ----------------------------------------------------------

struct FreeCells {
  int row;
  int column;
  int width;
  const char* what;
};

// Where the status screen and the watch print over the picture.
constexpr std::array<FreeCells, 13> kFreeCells = {{
    {16, 32, 1, "port"},
    {16, 57, 4, "speed"},
    {17, 50, 3, "character format"},
    {18, 57, 2, "ring window"},
    {19, 56, 4, "hold-off (up to %120)"},
    {21, 27, 1, "left mark, waiting for a first ring"},
    {21, 53, 1, "right mark, waiting for a first ring"},
    {22, 20, 1, "left mark, ring window"},
    {22, 61, 1, "right mark, ring window"},
    {22, 47, 5, "ring-window countdown"},
    {23, 18, 1, "left mark, hold-off"},
    {23, 62, 1, "right mark, hold-off"},
    {23, 48, 7, "hold-off countdown (up to %119.95)"},
}};

std::vector<std::uint8_t> screenCharacters(const std::filesystem::path& dir) {
  const auto path = dir / "screen.txt";
  const auto lines = readLines(path);
  if (lines.size() != kRows) fail(path.string() + ": the picture has 25 rows");
  std::vector<std::uint8_t> cells;
  for (std::size_t r = 0; r < lines.size(); ++r) {
    auto chars = decodeUtf8(lines[r]);
    if (chars.size() > kColumns) fail(where(path, r + 1) + ": more than 80 columns");
    chars.resize(kColumns, U' ');  // trailing blanks may be left out
    try {
      for (const char32_t c : chars) cells.push_back(toCp437(c));
    } catch (const Failure& e) {
      fail(where(path, r + 1) + ": " + e.what());
    }
  }
  return cells;
}

// A legend: pairs of a character and the byte it stands for. Where the key
// stands as a key, or npos.
std::size_t keyIn(std::string_view legend, char key) {
  for (std::size_t k = 0; k + 1 < legend.size(); k += 2) {
    if (legend[k] == key) return k;
  }
  return std::string_view::npos;
}

// The colours of the picture as screen_colours.txt gives them: its legend of
// letters and the attribute each stands for, and a letter for every cell.
struct ColourMap {
  std::string legend;  // each letter, then its attribute
  std::string letters;
};

// A legend of "<letter> <two hex digits> <comment>" lines, then the 25 rows
// of 80 letters after a line "map:". Lines starting with "#" are comments.
ColourMap screenColours(const std::filesystem::path& dir) {
  const auto path = dir / "screen_colours.txt";
  const auto lines = readLines(path);
  ColourMap map;
  bool inMap = false;
  int rows = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty() || line[0] == '#') continue;
    if (!inMap) {
      if (line == "map:") {
        inMap = true;
        continue;
      }
      unsigned value = 0;
      char letter = 0;
      if (std::sscanf(line.c_str(), "%c %2x", &letter, &value) != 2 || line.size() < 4 ||
          line[1] != ' ' || letter < 33 || letter > 125 || letter == '~') {
        fail(where(path, i + 1) + ": a legend line is a letter, a blank and two hex digits");
      }
      if (keyIn(map.legend, letter) != std::string_view::npos) {
        fail(where(path, i + 1) + ": the letter " + std::string(1, letter) +
             " is in the legend twice");
      }
      map.legend += letter;
      map.legend += static_cast<char>(value);
      continue;
    }
    if (line.size() != kColumns) fail(where(path, i + 1) + ": a map row has 80 letters");
    for (const char c : line) {
      if (keyIn(map.legend, c) == std::string_view::npos)
        fail(where(path, i + 1) + ": the letter " + std::string(1, c) + " is not in the legend");
    }
    map.letters += line;
    ++rows;
  }
  if (rows != kRows) fail(path.string() + ": the map has 25 rows, not " + std::to_string(rows));
  return map;
}

// Characters that may stand in for the picture's characters above 126 in
// its stored rows, where a message text cannot hold them.
constexpr std::string_view kStandInCandidates = "#$%&*+;<=>@[]^_`{|}";

// The picture as the program stores it: for each row one counted message
// text (a length byte, then the packed text) that expands to the row's 80
// characters and then the letters of its 80 colours; the legends of the
// stand-ins and of the colours.
struct StoredPicture {
  std::string rows;
  std::string glyphs;   // each stand-in, then the character it stands for
  std::string colours;  // each letter, then its attribute
};

StoredPicture storedPicture(const std::filesystem::path& dir) {
  const auto characters = screenCharacters(dir);
  const ColourMap colours = screenColours(dir);
  for (const auto& f : kFreeCells) {
    for (int c = f.column; c < f.column + f.width; ++c) {
      if (characters[(f.row - 1) * kColumns + (c - 1)] != ' ') {
        fail("screen.txt: row " + std::to_string(f.row) + ", column " + std::to_string(c) +
             " must be blank for the " + f.what);
      }
    }
  }
  for (const std::uint8_t c : characters) {
    if (kStandInCandidates.find(static_cast<char>(c)) != std::string_view::npos) {
      fail("screen.txt: the character " + std::string(1, static_cast<char>(c)) +
           " is kept for standing in for the characters above 126");
    }
  }
  StoredPicture picture{"", "", colours.legend};
  std::string shown;  // the picture's characters as message text
  for (const std::uint8_t c : characters) {
    if (c >= 32 && c <= 126 && c != '~') {
      shown += static_cast<char>(c);
      continue;
    }
    std::size_t standIn = 0;
    while (standIn < picture.glyphs.size() && picture.glyphs[standIn + 1] != static_cast<char>(c)) {
      standIn += 2;
    }
    if (standIn == picture.glyphs.size()) {
      if (standIn / 2 == kStandInCandidates.size())
        fail("screen.txt: too many characters above 126");
      picture.glyphs += kStandInCandidates[standIn / 2];
      picture.glyphs += static_cast<char>(c);
    }
    shown += picture.glyphs[standIn];
  }
  for (int r = 0; r < kRows; ++r) {
    const std::string row =
        shown.substr(static_cast<std::size_t>(r * kColumns), kColumns) +
        colours.letters.substr(static_cast<std::size_t>(r * kColumns), kColumns);
    const std::string stored = packMessage(escapeRuns(row));
    if (stored.size() + stored.size() / 7 > 255) {  // also more than its length byte holds
      fail("screen: row " + std::to_string(r + 1) + " is too long to expand");
    }
    picture.rows += static_cast<char>(stored.size());
    picture.rows += stored;
  }
  return picture;
}

// --- output ---------------------------------------------------------------

std::string literal(std::string_view bytes) {
  std::string out = "std::string_view(\"";
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    const bool plain = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                       b == ' ' || b == '-' || b == ':' || b == ',' || b == '.';
    if (plain) {
      out += ch;
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", b);  // always three digits
      out += escape;
    }
  }
  out += "\", " + std::to_string(bytes.size()) + ")";
  return out;
}

std::string generate(const std::filesystem::path& dir) {
  const auto help = storedHelp(dir);
  const auto notice = storedNotice(dir);
  const auto titles = storedTitles(dir);
  const auto picture = storedPicture(dir);
  std::ostringstream out;
  out << "// Generated by textprep from assets/: do not edit.\n"
         "#include \"screen/stored_texts.h\"\n\n"
         "namespace ringsift::stored {\n\n"
         "constinit const std::array<std::string_view, 18> helpLines = {{\n";
  for (const auto& line : help) out << "    " << literal(line) << ",\n";
  out << "}};\n\nconstinit const std::string_view dosTooOldNotice = " << literal(notice)
      << ";\n\nconstinit const std::array<std::string_view, 3> titleLines = {{\n";
  for (const auto& line : titles) out << "    " << literal(line) << ",\n";
  // The rows' bytes under a name of their own, which tests look up.
  out << "}};\n\nextern const char screenRowBytes[];\nconstinit const char screenRowBytes[] = {";
  for (std::size_t i = 0; i < picture.rows.size(); ++i) {
    out << (i % 16 == 0 ? "\n    " : " ")
        << static_cast<int>(static_cast<signed char>(picture.rows[i])) << ",";
  }
  out << "\n};\n\nconstinit const std::string_view screenRows(screenRowBytes, "
      << picture.rows.size()
      << ");\n\nconstinit const std::string_view pictureGlyphs = " << literal(picture.glyphs)
      << ";\n\nconstinit const std::string_view pictureColours = " << literal(picture.colours)
      << ";\n\n}  // namespace ringsift::stored\n";
  return out.str();
}

void writeFileAtomically(const std::filesystem::path& path, const std::string& content) {
  const auto temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out.flush()) fail("cannot write " + temporary);
  }
  // A patched program must stay as runnable as the linker left it.
  std::error_code ignored;
  if (std::filesystem::exists(path, ignored)) {
    std::filesystem::permissions(temporary, std::filesystem::status(path).permissions());
  }
  std::filesystem::rename(temporary, path);
}

int texts(const std::filesystem::path& dir, const std::filesystem::path& output) {
  writeFileAtomically(output, generate(dir));
  return 0;
}

int patchChecksum(const std::filesystem::path& path) {
  const std::string content = readFile(path);
  std::vector<std::uint8_t> bytes(content.begin(), content.end());
  const auto value = ringsift::textprep::patchLoadedChecksum(bytes);
  if (!value) fail(path.string() + ": no checksum record (in what is loaded of it)");
  if (!ringsift::textprep::loadedChecksumPasses(bytes))
    fail(path.string() + ": patch did not take");
  writeFileAtomically(path, std::string(bytes.begin(), bytes.end()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "texts" && argc == 4) return texts(argv[2], argv[3]);
    if (command == "patch-checksum" && argc == 3) return patchChecksum(argv[2]);
    std::cerr << "usage: textprep texts <assets dir> <out.cpp>\n"
                 "       textprep patch-checksum <program file>\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "textprep: " << e.what() << "\n";
    return 2;
  }
}
