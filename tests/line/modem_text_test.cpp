#include "line/modem_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace ringsift {
namespace {

struct Reads {
  const char* name;
  std::string_view keyword;
  std::vector<std::string_view> reads;  // of one phase, in order
  std::vector<bool> rings;              // whether each holds a ring
};

void PrintTo(const Reads& c, std::ostream* os) {
  *os << c.name;
}

class Search : public ::testing::TestWithParam<Reads> {};

TEST_P(Search, FindsEachRingInTheReadWhereItEnds) {
  const Reads& c = GetParam();
  RingSearch search(c.keyword);
  std::vector<bool> rings;
  for (const std::string_view read : c.reads) rings.push_back(search.holdsRing(read));
  EXPECT_EQ(rings, c.rings);
}

INSTANTIATE_TEST_SUITE_P(
    Keyword, Search,
    ::testing::Values(
        // One read: the keyword as an exact run, with case.
        Reads{"Report", "RING", {"\r\nRING\r\n"}, {true}},
        Reads{"TwoInOneRead", "RING", {"RINGRING"}, {true}},
        Reads{"InsideAWord", "RING", {"xRINGING"}, {true}},
        Reads{"LowerCase", "RING", {"ring", "Ring"}, {false, false}},
        Reads{"Broken", "RING", {"RIN G", ""}, {false, false}},
        Reads{"InsideNumbers", "23", {"CONNECT 1234"}, {true}},
        Reads{"Empty", "", {"RING"}, {false}},  // would make every read a ring
        // Reads of one phase are one text: a report cut by a read boundary
        // counts once, where it ends; a whole one in a later read too.
        Reads{"SplitOverTwoReads", "RING", {"\r\nRI", "NG\r\n"}, {false, true}},
        Reads{"SplitOverThreeReads", "RING", {"R", "I", "NG\r\n"}, {false, false, true}},
        Reads{"WholeAfterOtherText", "RING", {"\r\nOK\r\nRIN", "\r\nRING\r\n"}, {false, true}},
        Reads{"KeywordOfOneByte", "R", {"OK", "R"}, {false, true}},
        // Caller-ID fields are no reports, in either form and split anywhere.
        Reads{"NameWithBlanks", "RING", {"\r\nNAME = SPRINGFIELD CLINIC\r\n"}, {false}},
        Reads{"NameWithoutBlanks", "RING", {"\r\nNAME=SPRINGFIELD CLINIC\r\n"}, {false}},
        Reads{"ValueSplit", "RING", {"\r\nNAME = SP", "RINGFIELD\r\n"}, {false, false}},
        Reads{"TagSplit", "RING", {"\r\nNA", "ME = SPRING\r\n"}, {false, false}},
        Reads{"BlanksSplit", "RING", {"\r\nNAME  ", " = RING\r\n"}, {false, false}},
        Reads{"EveryTag",
              "RING",
              {"DATE=RING\rTIME=RING\nNMBR=RING\r\nNAME=RING\r\nMESG=RING\r\n",
               "DDN_NMBR=RING\r\nANID=RING\r\nCDID=RING\r\nNDID = RING\r\n",
               "USER=RING\r\nPASS=RING\r\n"},
              {false, false, false}},
        // ... but the text around them still counts.
        Reads{"RingAfterAField", "RING", {"\r\nNMBR = 5551234\r\n\r\nRING\r\n"}, {true}},
        Reads{
            "RingSplitAfterAField", "RING", {"\r\nNMBR = 5551234\r\n\r\nRI", "NG"}, {false, true}},
        Reads{"RingBeforeAField", "RING", {"\r\nRING\r\nNAME = X\r\n"}, {true}},
        // Lines that are no fields.
        Reads{"TagWithoutEquals", "RING", {"\r\nNAME RING\r\n"}, {true}},
        Reads{"LongerWord", "RING", {"\r\nNAMED = RING\r\n"}, {true}},
        Reads{"TagNotFirst", "RING", {"\r\nX NAME = RING\r\n"}, {true}},
        Reads{"BlankBeforeTag", "RING", {"\r\n NAME = RING\r\n"}, {true}},
        Reads{"LowerCaseTag", "RING", {"\r\nname = RING\r\n"}, {true}},
        // A keyword that is the start of a tag counts once its line shows it
        // is no field, in the read where that is seen.
        Reads{"TagLikeKeywordInAField", "NAM", {"\r\nNAM", "E = X\r\n"}, {false, false}},
        Reads{"TagLikeKeywordInOtherText", "NAM", {"\r\nNAM", "ES\r\n"}, {false, true}},
        Reads{"TagLikeKeywordOnItsLine", "NAM", {"\r\nNAM\r\n"}, {true}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Search, AFreshPhaseAndTextThrownAwayStartNothing) {
  RingSearch search("RING");
  EXPECT_FALSE(search.holdsRing("\r\nRI"));
  search.restart();
  EXPECT_FALSE(search.holdsRing("NG\r\n"));
  // Thrown away unsearched, but its lines go on: a field it cut stays one.
  search.skip("\r\nRI");
  search.restart();
  EXPECT_FALSE(search.holdsRing("NG\r\n"));
  search.skip("\r\nNAME = SP");
  search.restart();
  EXPECT_FALSE(search.holdsRing("RINGFIELD\r\n"));
  EXPECT_TRUE(search.holdsRing("\r\nRING\r\n"));
}

}  // namespace
}  // namespace ringsift
