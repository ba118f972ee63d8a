/*
 * Checks the way from option words to settings. The first half tests readOptionNumber alone, which
 * turns the start of a text into a 16-bit number, and upperCaseCode, which folds one character
 * code. The second half puts whole command tails through splitting, defaults and applyOptions,
 * then reads the resulting settings. Those settings and the command words are shared, so each tail
 * overwrites the outcome of the one before.
 */
#include "control/options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "control/command_words.h"
#include "control/word_rules.h"

namespace ringsift {
namespace {

// An empty optional means the number is too large for 16 bits. Text that holds no number is a
// different case and reads as 0.
struct NumberCase {
  std::string text;
  std::optional<std::int16_t> expected;
};

void expectNumbers(const std::vector<NumberCase>& cases) {
  for (const NumberCase& c : cases) {
    EXPECT_EQ(readOptionNumber(c.text), c.expected) << '"' << c.text << '"';
  }
}

// Rounding comes before the range check, so "-32768.5" fits: the half goes to the even -32768. In
// the same way 2.5 gives 2 and 3.5 gives 4.
TEST(ReadOptionNumber, DecimalsRoundToNearestHalvesToEven) {
  expectNumbers({
      {"2", 2},         {"1.5", 2},         {"2.5", 2},         {"3.5", 4},
      {"-2.5", -2},     {"-3.5", -4},       {"1199.6", 1200},   {"1199.4", 1199},
      {"0.5", 0},       {"0.5000001", 1},   {"2.4999999", 2},   {".5", 0},
      {".6", 1},        {"+7", 7},          {"-0", 0},          {"007", 7},
      {"32767", 32767}, {"-32768", -32768}, {"32767.4", 32767}, {"-32768.5", -32768},
  });
}

// "32767.5" lies halfway between 32767 and 32768, and the even one is out of range. The huge
// exponents check that the exponent itself cannot wrap round to a small one and make the number
// seem to fit.
TEST(ReadOptionNumber, OutOfSixteenBitsDoesNotFit) {
  expectNumbers({
      {"32768", std::nullopt},
      {"32767.5", std::nullopt},
      {"-32769", std::nullopt},
      {"-32768.6", std::nullopt},
      {"100000", std::nullopt},
      {"1E5", std::nullopt},
      {"1D5", std::nullopt},
      {"1E99999", std::nullopt},
      {"1E99999999999999999999999999", std::nullopt},
      {"99999999999999999999999999999999", std::nullopt},
  });
}

TEST(ReadOptionNumber, ExponentsAndManyDigitsAreExact) {
  // 300 zeros are far more digits than a floating-point type holds, so cutting digits off would
  // show. "5", the zeros and E-301 make exactly 0.5, which goes to 0; with one more digit 1 at the
  // far end the value is just above a half and must give 1.
  const std::string manyZeros(300, '0');
  expectNumbers({
      {"1E4", 10000},
      {"1D2", 100},
      {"12E-1", 1},
      {"15E-1", 2},
      {"25E-1", 2},
      {"1E-99999", 0},
      {"1E-99999999999999999999999", 0},
      {"100000000000000000000E-18", 100},
      {"0.00001E5", 1},
      {"0." + manyZeros + "1E301", 1},
      {"0." + manyZeros + "25E301", 2},
      {"1" + manyZeros + "E-300", 1},
      {"5" + manyZeros + "E-301", 0},   // exactly a half: to even 0
      {"5" + manyZeros + "1E-302", 1},  // just above a half
      {"3" + manyZeros + "E-296", 30000},
      {"0" + manyZeros + "42", 42},
      {"4" + manyZeros, std::nullopt},
      {"0E99999", 0},
      {"1.E1", 10},
      {"1E+2", 100},
  });
}

// What was read up to the stop counts: "1.5.5" is 1.5, rounded to 2, and "1E+" has no exponent
// digits, so it stays 1. Leading blanks, tabs and line feeds are skipped, but a carriage return
// stops the reading at once.
TEST(ReadOptionNumber, ReadingStopsAtFirstCharacterThatDoesNotFit) {
  expectNumbers({
      {"", 0},    {"E", 0},       {"N", 0},     {"O", 0},       {"RING", 0},
      {"-", 0},   {".", 0},       {"12X", 12},  {" -3.5x", -4}, {" \t\n7", 7},
      {"1E", 1},  {"1E+", 1},     {"1.5.5", 2}, {"1,5", 1},     {"1 5", 1},
      {"2:3", 2}, {"1E2E3", 100}, {"-+3", 0},   {"ATS0", 0},    {"\r5", 0},
  });
}

// Values from 32768 to 65535 wrap to negative: &H8000 is 32768 - 65536 = -32768. Without a letter
// the digits are octal, so &17 is 15 and &8 has no digit to read. The limit is on the value, not
// on the digit count, as &H0000FFFF shows.
TEST(ReadOptionNumber, BasedNumbersAreSixteenBitTwosComplement) {
  expectNumbers({
      {"&H12C0", 4800},
      {"&h12c0", 4800},
      {"&HFF", 255},
      {"&H7FFF", 32767},
      {"&H8000", -32768},
      {"&HFFFF", -1},
      {"&H0000FFFF", -1},
      {"&H10000", std::nullopt},
      {"&HFFFFFFFFFFFF", std::nullopt},
      {"&17", 15},
      {"&O17", 15},
      {"&Q17", 15},
      {"&O177777", -1},
      {"&O200000", std::nullopt},
      {"&B101", 5},
      {"&B1111111111111111", -1},
      {"&B10000000000000000", std::nullopt},
      {"&", 0},
      {"&H", 0},
      {"&8", 0},
      {"&17.5", 15},
      {"&HG", 0},
      {"&B102", 2},
      {" &H10", 16},
      {"-&H10", 0},
  });
}

TEST(UpperCaseCode, LettersAndCodePageLetters) {
  const std::pair<int, int> pairs[] = {
      {'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {'0', '0'}, {':', ':'}, {'{', '{'},
      {'`', '`'}, {132, 142}, {148, 153}, {129, 154}, {130, 144}, {164, 165},
      {134, 143}, {135, 128}, {142, 142}, {131, 131}, {160, 160}, {255, 255},
  };
  // Codes without a capital in the table, such as 131 and 160, must come back unchanged.
  for (auto [lower, upper] : pairs) {
    EXPECT_EQ(upperCaseCode(static_cast<std::uint8_t>(lower)), upper) << lower;
  }
}

// Settings after the defaults and the options of a tail.
const Settings& settingsFor(std::string_view tail) {
  // The order matters: the words must exist before the options are applied, and the defaults must
  // be set first, because a refused option leaves the value that is already there. The reference
  // returned is to the shared settings, so the next call changes what it shows.
  commandTail().assign(tail);
  splitCommandTail();
  setDefaults();
  applyOptions(commandWords());
  return settings();
}

TEST(ApplyOptions, DefaultsWithoutOptions) {
  const Settings& s = settingsFor("");
  EXPECT_EQ(s.port, 1);
  EXPECT_EQ(s.speed, 2400);
  EXPECT_EQ(s.dataBits, 8);
  EXPECT_EQ(s.parityIndex, 0);
  EXPECT_EQ(s.ringWindow, 10);
  EXPECT_EQ(s.holdOff, 48);
  EXPECT_EQ(s.ringKeyword.view(), "RING");
  EXPECT_EQ(s.initString.view(), "ATS0=0 X3 V1");
  EXPECT_EQ(s.answerString.view(), "ATS0=1");
  EXPECT_EQ(s.terminator, '\r');
}

TEST(ApplyOptions, NumericOptionsTakeOnlyAcceptedValues) {
  struct Case {
    std::string_view tail;
    // A pointer to member lets each row name the setting it is about, so one loop serves all the
    // numeric options.
    std::int16_t Settings::*field;
    std::int16_t expected;
  };
  // The first letter chooses the option when the word has a colon: "COM:2" and "C:2" act alike,
  // "C2" does nothing. Values are rounded before they are tested, so "B:1199.6" becomes the
  // accepted 1200. A refused value keeps the last accepted one, not the default: "C:2 C:3" stays
  // at 2.
  const Case cases[] = {
      {"C:2", &Settings::port, 2},
      {"c:2", &Settings::port, 2},
      {"COM:2", &Settings::port, 2},
      {"C:3", &Settings::port, 1},
      {"C:0", &Settings::port, 1},
      {"C2", &Settings::port, 1},
      {"C:", &Settings::port, 1},
      {"C:1.5", &Settings::port, 2},
      {"C:2.5", &Settings::port, 2},
      {"C:2 C:1", &Settings::port, 1},
      {"C:2 C:3", &Settings::port, 2},
      {"C:2 H", &Settings::port, 2},
      {"C::2", &Settings::port, 1},  // the value ":2" reads as 0
      {"B:1200", &Settings::speed, 1200},
      {"BAUD:300", &Settings::speed, 300},
      {"B:4800", &Settings::speed, 4800},
      {"B:600", &Settings::speed, 2400},
      {"B:1199.6", &Settings::speed, 1200},
      {"B:&H12C0", &Settings::speed, 4800},
      {"B:&HFFFF", &Settings::speed, 2400},
      {"D:7", &Settings::dataBits, 7},
      {"D:6", &Settings::dataBits, 8},
      {"P:2", &Settings::parityIndex, 2},
      {"P:3", &Settings::parityIndex, 0},
      {"P:2 P:E", &Settings::parityIndex, 0},  // letters read as 0: no parity
      {"P:2 P:O", &Settings::parityIndex, 0},
      {"P:2 P:-1", &Settings::parityIndex, 2},  // "P:" and "1": both ignored
      {"R:6", &Settings::ringWindow, 6},
      {"R:30", &Settings::ringWindow, 30},
      {"R:5", &Settings::ringWindow, 10},
      {"R:31", &Settings::ringWindow, 10},
      {"W:10", &Settings::holdOff, 10},
      {"W:120", &Settings::holdOff, 120},
      {"W:9", &Settings::holdOff, 48},
      {"W:121", &Settings::holdOff, 48},
      {"X:1 Y:2", &Settings::port, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(settingsFor(c.tail).*c.field, c.expected) << '"' << c.tail << '"';
  }
}

TEST(ApplyOptions, TextOptionsAreUpperCaseAndStopAtWordEnds) {
  // The equals sign ends the word, so the answer string is cut to "ATS0" and the "1" becomes a
  // word that sets nothing.
  const Settings& s = settingsFor("K:ring N:at&f a:ats0=1");
  EXPECT_EQ(s.ringKeyword.view(), "RING");
  EXPECT_EQ(s.initString.view(), "AT&F");
  EXPECT_EQ(s.answerString.view(), "ATS0");

  // Only the first colon divides letter from value; later ones belong to the text. An empty value
  // leaves the default standing.
  EXPECT_EQ(settingsFor("K:RING:IN").ringKeyword.view(), "RING:IN");
  EXPECT_EQ(settingsFor("K:\x84r").ringKeyword.view(), "\x8ER");
  EXPECT_EQ(settingsFor("K:").ringKeyword.view(), "RING");
}

TEST(ApplyOptions, TerminatorIsAnyCodeUpTo255) {
  EXPECT_EQ(settingsFor("L:10").terminator, '\n');
  EXPECT_EQ(settingsFor("L:0").terminator, '\0');
  EXPECT_EQ(settingsFor("L:X").terminator, '\0');
  // The cast is needed where char is signed: code 255 would otherwise compare as -1.
  EXPECT_EQ(static_cast<std::uint8_t>(settingsFor("L:255").terminator), 255);
  EXPECT_EQ(settingsFor("L:256").terminator, '\r');
}

// applyOptions changes the word table itself, including words that are no option, so the typed
// case is gone afterwards.
TEST(ApplyOptions, WordsAreUpperCasedInPlace) {
  settingsFor("c:2 xyz k:\x87");
  EXPECT_EQ(commandWords().element[1].view(), "C:2");
  EXPECT_EQ(commandWords().element[2].view(), "XYZ");
  EXPECT_EQ(commandWords().element[3].view(), "K:\x80");
}

}  // namespace
}  // namespace ringsift
