// The Linux front end's pure parts: what the arguments mean, code page 437
// from UTF-8, and the loaded view of an ELF file (the event log's are in
// log_test.cpp).
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "../../tools/textprep/loaded_checksum.h"
#include "bounded_text_print.h"
#include "platform/posix/log/option_reasons.h"
#include "platform/posix/process/elf_image.h"
#include "platform/posix/process/front_end.h"
#include "platform/posix/text/cp437.h"

namespace ringsift::platform::posix {
namespace {

using Action = FrontEndChoice::Action;
using Kind = FileFound::Kind;

// What the front end finds on this made-up system: devices under /dev, a
// link of ringsift-modem's in /tmp and in the current directory, and files
// that share names with DOS words.
FileFound lookUpMadeUp(const Path& path) {
  static const std::map<std::string, FileFound> files{
      {"/dev/ttyS0", {Kind::CharacterDevice, "tty"}},
      {"/dev/ttyS1", {Kind::CharacterDevice, "tty"}},
      {"/dev/ttyACM0", {Kind::CharacterDevice, "tty"}},
      {"/dev/ttyUSB0", {Kind::CharacterDevice, "tty"}},
      {"/dev/pts/5", {Kind::CharacterDevice, ""}},
      {"/dev/null", {Kind::CharacterDevice, "mem"}},
      {"/dev/watchdog", {Kind::CharacterDevice, "misc"}},
      {"/dev/sda", {Kind::BlockDevice, ""}},
      {"/dev/pts", {Kind::Directory, ""}},
      {"/tmp", {Kind::Directory, ""}},
      {"/tmp/modem", {Kind::CharacterDevice, ""}},
      {"modem", {Kind::CharacterDevice, ""}},
      {"./modem", {Kind::CharacterDevice, ""}},
      {"R:10", {Kind::RegularFile, ""}},
      {"H", {Kind::RegularFile, ""}},
      {"E", {Kind::RegularFile, ""}},
      {"notes.txt", {Kind::RegularFile, ""}},
      {"fifo", {Kind::Fifo, ""}},
  };
  const auto found = files.find(std::string(path.view()));
  return found == files.end() ? FileFound{} : found->second;
}

FrontEndChoice read(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv;
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  FrontEndChoice choice;
  readArguments(argv, choice, lookUpMadeUp);
  return choice;
}

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : "|") + w;
  return out;
}

// Arguments the front end refuses, and the one line it says.
struct Refusal {
  std::vector<std::string> arguments;
  std::string line;
};

void expectRefused(const std::vector<Refusal>& cases) {
  for (const Refusal& c : cases) {
    SCOPED_TRACE(joined(c.arguments));
    const FrontEndChoice got = read(c.arguments);
    EXPECT_EQ(got.action, Action::Refuse);
    EXPECT_EQ(got.refusal, c.line);
  }
}

TEST(FrontEnd, DecidesWhatTheArgumentsMean) {
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    std::string words;  // joined by "|"
    std::string device = "";
    std::string log = "";
    bool watches = false;  // for Run
  };
  const std::vector<Case> cases{
      {{}, Action::Run, "", "", "", true},
      {{"R:8", "c:2"}, Action::Run, "R:8|c:2", "", "", true},
      {{"--version"}, Action::ShowVersion, ""},
      {{"-V"}, Action::ShowVersion, ""},
      {{"R:8", "--version"}, Action::ShowVersion, "R:8"},
      {{"--version", "--baud"}, Action::ShowVersion, ""},  // the first that decides wins
      // Help: the Linux ones anywhere, the DOS words as the first word only.
      {{"--help"}, Action::ShowHelp, "HELP"},
      {{"R:8", "-?"}, Action::ShowHelp, "HELP"},
      {{"h"}, Action::ShowHelp, "HELP"},
      {{"-h"}, Action::ShowHelp, "HELP"},
      {{"/help"}, Action::ShowHelp, "HELP"},
      {{"/?"}, Action::ShowHelp, "HELP"},
      {{",", "Help"}, Action::ShowHelp, "HELP"},
      // The first word is looked for in the arguments as they come, each read once.
      {{",", "", ";", "h"}, Action::ShowHelp, "HELP"},
      {{"", "/?"}, Action::ShowHelp, "HELP"},  // the tail starts with "/?" once blanks go
      {{"/", "?"}, Action::Run, "/|?", "", "", true},
      {{"H", "--baud", "N:\xE2\x82\xAC", std::string(200, 'x')}, Action::ShowHelp, "HELP"},
      {{"/dev/ttyACM0", "H"}, Action::ShowHelp, "HELP", "/dev/ttyACM0"},
      {{"C:2", "H"}, Action::Run, "C:2|H", "", "", true},
      {{"HELP:1"}, Action::Run, "HELP:1", "", "", true},
      {{"E", "--log=calls.log"}, Action::Run, "E", "", "calls.log", false},
      {{"-examine"}, Action::Run, "-examine", "", "", false},
      // The device of the port, and the log.
      {{"/dev/ttyACM0", "R:8"}, Action::Run, "R:8", "/dev/ttyACM0", "", true},
      {{"C:2", "--device=/tmp/modem"}, Action::Run, "C:2", "/tmp/modem", "", true},
      {{"--device", "/tmp/modem", "R:8"}, Action::Run, "R:8", "/tmp/modem", "", true},
      {{"--log", "a.log", "R:8"}, Action::Run, "R:8", "", "a.log", true},
      // DOS words written with a dash stay DOS words.
      {{"-C:2", "/B:1200", "-"}, Action::Run, "-C:2|/B:1200|-", "", "", true},
      // After "--" every argument is a word.
      {{"--", "--version", "/dev/ttyS1"}, Action::Run, "--version|/dev/ttyS1", "", "", true},
      // Code page 437: a umlaut 132, light shade 176, a tab as typed.
      {{"N:at\xC3\xA4", "K:\xE2\x96\x91", "A:\tx"},
       Action::Run,
       "N:at\x84|K:\xB0|A:\tx",
       "",
       "",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.arguments));
    const FrontEndChoice got = read(c.arguments);
    EXPECT_EQ(got.action, c.action) << got.refusal;
    EXPECT_EQ(joined(wordsOf(got.words)), c.words);
    EXPECT_EQ(got.device, c.device);
    EXPECT_EQ(got.logPath, c.log);
    if (c.action == Action::Run) {
      EXPECT_EQ(got.watches, c.watches);
    }
    EXPECT_EQ(got.linuxUsage, c.action == Action::ShowHelp && c.words == "HELP" &&
                                  (c.arguments[0] == "--help" || c.arguments.back() == "-?"));
  }
}

TEST(FrontEnd, RefusesWithOneLineNamingWhatIsWrong) {
  expectRefused({
      {{"--baud"}, "ringsift: unknown option --baud; see ringsift --help"},
      {{"R:8", "--baud=2400"}, "ringsift: unknown option --baud; see ringsift --help"},
      {{"--Version"}, "ringsift: unknown option --Version; see ringsift --help"},
      {{"--baud", "--version"}, "ringsift: unknown option --baud; see ringsift --help"},
      {{"-v"}, "ringsift: unknown option -v; see ringsift --help"},
      {{"-x", "R:8"}, "ringsift: unknown option -x; see ringsift --help"},
      {{"-1"}, "ringsift: unknown option -1; see ringsift --help"},
      {{"--bad\x1b[2J"}, "ringsift: unknown option --bad\\x1B[2J; see ringsift --help"},
      {{"--version=2"}, "ringsift: option --version takes no value; see ringsift --help"},
      {{"--log"}, "ringsift: option --log needs a value; see ringsift --help"},
      {{"--log="}, "ringsift: option --log needs a value; see ringsift --help"},
      {{"--device"}, "ringsift: option --device needs a value; see ringsift --help"},
      {{"--log=a", "--log", "b"}, "ringsift: option --log given twice; see ringsift --help"},
      {{"/dev/ttyS0", "--device=/dev/ttyS1"},
       "ringsift: two devices given (/dev/ttyS0 and /dev/ttyS1); one run watches one port"},
      {{"N:at\xE2\x82\xAC"},
       "ringsift: \"N:at\xE2\x82\xAC\": the character \xE2\x82\xAC (U+20AC) has no code page 437 "
       "form"},
      // A combining diaeresis (a decomposed "a umlaut") has no form of its own.
      {{"N:a\xCC\x88"},
       "ringsift: \"N:a\xCC\x88\": the character \xCC\x88 (U+0308) has no code page 437 form"},
      {{"x\xE2\x80\xAE"},
       "ringsift: \"x\\xE2\\x80\\xAE\": the character (U+202E) has no code "
       "page 437 form"},
      {{"N:at\xE4"},
       "ringsift: \"N:at\\xE4\": the byte \\xE4 is no UTF-8 (the arguments are read as UTF-8)"},
  });
}

// Which argument is the device, against the DOS word rules: the DOS words
// win (an option, a request, separators only), whatever files exist; any
// other argument that names a file here or in /dev, or looks like a path,
// is the device.
TEST(FrontEnd, TheDeviceIsAnyPathTheDosWordsDoNotClaim) {
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    std::string words;  // joined by "|"
    std::string device;
  };
  const std::vector<Case> cases{
      {{"/dev/ttyUSB0", "R:8"}, Action::Run, "R:8", "/dev/ttyUSB0"},
      {{"ttyUSB0"}, Action::Run, "", "/dev/ttyUSB0"},  // a bare name found in /dev
      {{"pts/5"}, Action::Run, "", "/dev/pts/5"},
      {{"./modem"}, Action::Run, "", "./modem"},
      {{"modem"}, Action::Run, "", "modem"},  // here before /dev
      {{"/tmp/modem", "C:2"}, Action::Run, "C:2", "/tmp/modem"},
      {{"--device=ttyUSB0"}, Action::Run, "", "/dev/ttyUSB0"},
      // The DOS words win over the files of the same name.
      {{"R:10"}, Action::Run, "R:10", ""},
      {{"H"}, Action::ShowHelp, "HELP", ""},
      {{"E", "/dev/ttyS0"}, Action::Run, "E", "/dev/ttyS0"},
      {{"/C:2/B:1200"}, Action::Run, "/C:2/B:1200", ""},
      {{"N:AT/X"}, Action::Run, "N:AT/X", ""},
      {{"C:/dev/ttyUSB0"}, Action::Run, "C:/dev/ttyUSB0", ""},  // "C:", an option word
      {{"-C:2"}, Action::Run, "-C:2", ""},
      {{"/h"}, Action::ShowHelp, "HELP", ""},
      {{"/?", "/dev/nothing"}, Action::ShowHelp, "HELP", ""},
      // A device in /dev may be unplugged now: the port's opening says so.
      {{"/dev/ttyACM9"}, Action::Run, "", "/dev/ttyACM9"},
      {{"ttyACM9"}, Action::Run, "", "/dev/ttyACM9"},  // a serial line's name, not a word
      {{"TTYACM9"}, Action::Run, "TTYACM9", ""},       // the kernel's names are lower case
      {{"--device=/dev/serial/by-id/usb-modem"}, Action::Run, "", "/dev/serial/by-id/usb-modem"},
      {{"H", "./nothing"}, Action::ShowHelp, "HELP", ""},  // the help wins first
      {{"/", ",", ";"}, Action::Run, "/|,|;", ""},         // separators only
      // Words that name nothing and look like no path stay words.
      {{"foo", "BAUD:9600X", "COM2"}, Action::Run, "foo|BAUD:9600X|COM2", ""},
      // After "--" every argument is a word.
      {{"--", "ttyUSB0", "/dev/ttyS1"}, Action::Run, "ttyUSB0|/dev/ttyS1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.arguments));
    const FrontEndChoice got = read(c.arguments);
    EXPECT_EQ(got.action, c.action) << got.refusal;
    EXPECT_EQ(joined(wordsOf(got.words)), c.words);
    EXPECT_EQ(got.device, c.device);
  }
}

// A named device that names nothing, or what cannot be a serial line, is
// refused with one line before anything is opened.
TEST(FrontEnd, RefusesADeviceThatNamesNothingOrNoSerialLine) {
  expectRefused({
      {{"./nothing", "R:8"}, "ringsift: ./nothing: no such file or device"},
      {{"pts/9"}, "ringsift: pts/9: no such file or device, here or in /dev"},
      {{"--device=nothing"}, "ringsift: nothing: no such file or device, here or in /dev"},
      {{"~/modem"},
       "ringsift: ~/modem: no such file or device (a leading ~ is expanded by the shell, and "
       "only where it is not quoted)"},
      {{"notes.txt"}, "ringsift: notes.txt: a plain file, not a serial device"},
      {{"--device=R:10"}, "ringsift: R:10: a plain file, not a serial device"},
      {{"/tmp"}, "ringsift: /tmp: a directory, not a serial device"},
      {{"fifo"}, "ringsift: fifo: a FIFO, not a serial device"},
      {{"sda"}, "ringsift: /dev/sda: a block device (a disk), not a serial device"},
      {{"null"}, "ringsift: /dev/null: a character device of class mem, not a terminal"},
      {{"/dev/watchdog"},
       "ringsift: /dev/watchdog: a character device of class misc, not a terminal"},
      {{"/tmp/tty\x1b[2J"}, "ringsift: /tmp/tty\\x1B[2J: no such file or device"},
      {{"ttyS0", "/dev/ttyS1"},
       "ringsift: two devices given (/dev/ttyS0 and /dev/ttyS1); one run watches one port"},
  });
}

// --init and --answer take the whole text, which no word of the tail can
// hold, as the N: and A: options given whole (the core applies them).
TEST(FrontEnd, InitAndAnswerTakeTheWholeText) {
  struct Case {
    std::vector<std::string> arguments;
    std::string whole;  // joined by "|"
    std::string words;
  };
  const std::vector<Case> cases{
      {{"--init=ATS0=0 X3 V1 +VCID=1"}, "N:ATS0=0 X3 V1 +VCID=1", ""},
      {{"--answer", "ATS0=1 &D2", "R:8"}, "A:ATS0=1 &D2", "R:8"},
      {{"--init=at#cid=1", "--answer=ats0=1"}, "N:at#cid=1|A:ats0=1", ""},
      {{"--init=at\xC3\xA4"}, "N:at\x84", ""},  // code page 437; the core upper-cases it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.arguments));
    const FrontEndChoice got = read(c.arguments);
    EXPECT_EQ(got.action, Action::Run) << got.refusal;
    EXPECT_TRUE(got.watches);
    EXPECT_EQ(joined(wordsOf(got.wholeWords)), c.whole);
    EXPECT_EQ(joined(wordsOf(got.words)), c.words);
  }
  const std::vector<Case> refused{
      {{"--init="}, "ringsift: option --init needs a value; see ringsift --help", ""},
      {{"--answer"}, "ringsift: option --answer needs a value; see ringsift --help", ""},
      {{"--init=a", "--init", "b"}, "ringsift: option --init given twice; see ringsift --help", ""},
      {{"--answer=AT\xE2\x82\xAC"},
       "ringsift: \"AT\xE2\x82\xAC\": the character \xE2\x82\xAC (U+20AC) has no code page 437 "
       "form",
       ""},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(joined(c.arguments));
    const FrontEndChoice got = read(c.arguments);
    EXPECT_EQ(got.action, Action::Refuse);
    EXPECT_EQ(got.refusal, c.whole);
  }
}

TEST(CodePage437, EveryGlyphReadsBackAsItsByte) {
  for (int code = 1; code < 256; ++code) {
    EXPECT_EQ(codeOf(glyphOf(static_cast<std::uint8_t>(code))), code) << code;
  }
  EXPECT_EQ(codeOf(U'\u20AC'), std::nullopt);
  EXPECT_EQ(codeOf(U'\u00C0'), std::nullopt);  // A grave: not in code page 437
}

TEST(CodePage437, DecodesOnlyWellFormedUtf8) {
  struct Case {
    std::string bytes;
    char32_t code;  // 0: refused
    std::size_t length;
  };
  const std::vector<Case> cases{
      {"a", U'a', 1},
      {"\xC3\xA4", U'\u00E4', 2},
      {"\xE2\x96\x91z", U'\u2591', 3},
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4},
      {"\x80", 0, 0},              // a continuation byte alone
      {"\xC3", 0, 0},              // cut short
      {"\xC3\x28", 0, 0},          // not followed by a continuation byte
      {"\xC0\xAF", 0, 0},          // overlong "/"
      {"\xE0\x80\xAF", 0, 0},      // overlong "/"
      {"\xED\xA0\x80", 0, 0},      // a surrogate
      {"\xF4\x90\x80\x80", 0, 0},  // beyond U+10FFFF
      {"\xFF", 0, 0},
  };
  for (const Case& c : cases) {
    const auto got = decodeUtf8(c.bytes);
    if (c.code == 0) {
      EXPECT_FALSE(got.has_value()) << testing::PrintToString(c.bytes);
    } else {
      ASSERT_TRUE(got.has_value()) << testing::PrintToString(c.bytes);
      EXPECT_EQ(got->code, c.code);
      EXPECT_EQ(got->length, c.length);
    }
  }
}

// --- the loaded view of an ELF file ----------------------------------------

// A small ELF64 file of this machine: the header, two program headers, the
// record in the second loaded segment, and bytes that nothing loads.
struct ElfFixture {
  std::vector<std::uint8_t> file = std::vector<std::uint8_t>(0x400, 0x5A);
  std::size_t recordAt = 0x210;
  std::size_t unloadedAt = 0x380;

  ElfFixture() {
    Elf64_Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS64;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_phoff = sizeof header;
    header.e_phentsize = sizeof(Elf64_Phdr);
    header.e_phnum = 3;
    header.e_shoff = 0x3C0;
    header.e_shentsize = sizeof(Elf64_Shdr);
    header.e_shnum = 1;
    std::memcpy(file.data(), &header, sizeof header);
    // Two loaded segments that share bytes 0x180..0x1FF, and a note.
    setSegment(0, PT_LOAD, 0x000, 0x200);
    setSegment(1, PT_LOAD, 0x180, 0x100);
    setSegment(2, PT_NOTE, 0x300, 0x100);
    const auto magic = checksumMagic();
    std::copy(magic.begin(), magic.end(), file.begin() + static_cast<std::ptrdiff_t>(recordAt));
  }

  void setSegment(std::size_t index, std::uint32_t type, std::uint64_t offset, std::uint64_t size) {
    Elf64_Phdr segment{};
    segment.p_type = type;
    segment.p_offset = offset;
    segment.p_filesz = size;
    segment.p_memsz = size;
    std::memcpy(file.data() + sizeof(Elf64_Ehdr) + index * sizeof segment, &segment,
                sizeof segment);
  }
};

// Each way the option reader refuses a word, worded from the option table;
// code page 437 in the word shows as UTF-8.
TEST(OptionReasons, SayTheWordTheValueAndWhatTheSettingTakes) {
  using journal::WordRefusal;
  struct Case {
    journal::RefusedWord refused;
    std::string reason;
  };
  const std::vector<Case> cases{
      {{"R:60", "60", 'R', 60, WordRefusal::NotAccepted}, "R: (ring window) takes 6..30, not 60"},
      {{"c:3", "3", 'C', 3, WordRefusal::NotAccepted}, "C: (serial port) takes 1, 2, not 3"},
      {{"B:1199", "1199", 'B', 1199, WordRefusal::NotAccepted},
       "B: (speed) takes 300, 1200, 2400, 4800, not 1199"},
      {{"w:&h5", "&h5", 'W', 5, WordRefusal::NotAccepted},
       "W: (hold-off) takes 10..120; \"&h5\" reads as 5"},
      {{"L:\x84", "\x84", 'L', 0, WordRefusal::NotAccepted},
       "L: (terminator) takes 0..255; \"\u00e4\" reads as 0"},
      {{"K: ", " ", 'K', 0, WordRefusal::NotAccepted},
       "K: (ring keyword) takes any text but a single blank"},
      {{"x:1", "", 'X', 0, WordRefusal::NoOptionLetter},
       "no option letter: the options are C, B, D, P, R, W, K, N, A and L"},
      {{"D", "", 'D', 0, WordRefusal::NoValue},
       "D: (data bits) has no value: an option is its letter, a colon and a value"},
      {{"P:1e5", "1e5", 'P', 0, WordRefusal::Overflow},
       "\"P:1e5\": 1e5 reads as a number beyond -32768..32767 (fault 6); P: (parity) takes 0..2"},
      {{"A:1E9", "1E9", 'A', 0, WordRefusal::Overflow},
       "\"A:1E9\": 1E9 reads as a number beyond -32768..32767 (fault 6); every value is read "
       "as a number, that of A: (answer string) too"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusalReason(c.refused), c.reason) << c.refused.word;
  }
  EXPECT_EQ(longTailReason(128),
            "the words make a command tail of 128 bytes, beyond the 127 it may hold (fault 15)");
  // By appends: g++ 12 at -O3 warns falsely (-Warray-bounds) of a
  // literal + std::string.
  std::string longWord = "N:";
  longWord.append(200, 'X');
  std::string expected = "\"N:";
  expected.append(78, 'X');
  expected.append("\" cut=202: 202 bytes, beyond the 127 an option word may hold (fault 15)");
  EXPECT_EQ(longWordReason(longWord), expected);
}

TEST(ElfImage, TheLoadedViewIsEachLoadedByteOnceInFileOrder) {
  const ElfFixture elf;
  const std::span<const std::uint8_t> all(elf.file);
  const auto table = elf::programHeaderTable(all.first(elf::kHeaderBytes));
  ASSERT_TRUE(table.has_value());
  const auto ranges = elf::loadedRanges(all.first(elf::kHeaderBytes),
                                        all.subspan(table->offset, table->size), elf.file.size());
  ASSERT_TRUE(ranges.has_value());
  ASSERT_EQ(ranges->size(), 1u);
  EXPECT_EQ(ranges->front().offset, 0u);
  EXPECT_EQ(ranges->front().size, 0x280u);
}

TEST(ElfImage, RefusesMalformedProgramHeaders) {
  struct Case {
    const char* what;
    void (*spoil)(ElfFixture&);
  };
  const std::vector<Case> cases{
      {"a segment past the end of the file",
       [](ElfFixture& e) { e.setSegment(1, PT_LOAD, 0x380, 0x100); }},
      {"a segment whose size wraps around",
       [](ElfFixture& e) { e.setSegment(1, PT_LOAD, 0x100, ~std::uint64_t{0} - 0x80); }},
      {"no loaded segment",
       [](ElfFixture& e) {
         e.setSegment(0, PT_NOTE, 0, 0x10);
         e.setSegment(1, PT_NOTE, 0, 0x10);
       }},
      {"a program header of another size", [](ElfFixture& e) { e.file[54] = 0x30; }},
      {"no program headers", [](ElfFixture& e) { e.file[56] = 0; }},
      {"the other byte order", [](ElfFixture& e) { e.file[EI_DATA] = ELFDATA2MSB; }},
      {"an unknown class", [](ElfFixture& e) { e.file[EI_CLASS] = 7; }},
  };
  for (const Case& c : cases) {
    ElfFixture elf;
    c.spoil(elf);
    EXPECT_FALSE(textprep::loadedView(elf.file).has_value()) << c.what;
    EXPECT_FALSE(textprep::patchLoadedChecksum(elf.file).has_value()) << c.what;
  }
}

TEST(ElfImage, TheSumCoversLoadedBytesAndNotWhatStripRewrites) {
  ElfFixture elf;
  const auto value = textprep::patchLoadedChecksum(elf.file);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(*value, elf.recordAt + kChecksumMagicSize);
  ASSERT_TRUE(textprep::loadedChecksumPasses(elf.file));

  struct Case {
    const char* what;
    std::size_t at;
    bool passes;
  };
  for (const Case& c :
       {Case{"an unloaded byte", elf.unloadedAt, true},
        Case{"the section table's offset", 40, true}, Case{"the section count", 60, true},
        Case{"the entry point", 24, false}, Case{"a byte of the first segment", 0x100, false},
        Case{"a byte both segments load", 0x1F0, false},
        Case{"a byte of the second segment only", 0x260, false},
        Case{"a program header", 64 + 8, false}}) {
    ElfFixture changed = elf;
    changed.file = elf.file;
    changed.file[c.at] ^= 0x01;
    EXPECT_EQ(textprep::loadedChecksumPasses(changed.file), c.passes) << c.what;
  }
}

TEST(ElfImage, ARecordOutsideTheLoadedSegmentsIsNoRecord) {
  ElfFixture elf;
  const auto magic = checksumMagic();
  std::fill_n(elf.file.begin() + static_cast<std::ptrdiff_t>(elf.recordAt), magic.size(), 0);
  std::copy(magic.begin(), magic.end(),
            elf.file.begin() + static_cast<std::ptrdiff_t>(elf.unloadedAt));
  EXPECT_FALSE(textprep::patchLoadedChecksum(elf.file).has_value());
}

}  // namespace
}  // namespace ringsift::platform::posix
