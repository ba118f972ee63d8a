/*
 * Checks how a command tail is cut into words. nextToken measures the run at the front of a text,
 * and splitCommandTail turns the whole tail into the word table. The tail and the table are shared
 * state: each split reads commandTail() and replaces what commandWords() held, so a test must look
 * at the table before it splits again.
 */
#include "control/command_words.h"
#include "control/word_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ringsift {
namespace {

// Copies the words out as strings, so the result outlives the next split. Element 0 holds the
// printed count, so the words start at 1.
std::vector<std::string> wordsOf(std::string_view tail) {
  commandTail().assign(tail);
  splitCommandTail();
  std::vector<std::string> words;
  const CommandWords& w = commandWords();
  for (std::size_t i = 1; i <= w.wordCount; ++i) words.emplace_back(w.element[i].view());
  return words;
}

TEST(NextToken, WordsArePositiveSeparatorRunsNegative) {
  struct Case {
    std::string_view text;
    int expected;
  };
  // The size of the result is the length of the run: "C:2 B:1" gives 3, " ,B" gives -2. Literals
  // are broken after a hex escape because the escape would otherwise take in a following B or C as
  // another hex digit, and the text with zero bytes needs its length given.
  const Case cases[] = {
      {"", 0},
      {"C:2 B:1", 3},
      {" ,B", -2},
      {":C:2", -1},  // the colon starts nothing
      {"C:2)", 4},   // a bracket inside a word belongs to it
      {"(C:2)", -1},
      {"N:AT&F", 6},
      {"A:ATS0=1", 6},  // the equals sign ends a word
      {"C:2\tB:1", 7},  // a tab does not end a started word
      {"C:2\x80"
       "B:1",
       7},
      {"{C", -1},  // codes 123..127 start separator runs
      {"\x7F"
       "C",
       -1},
      {"~|}C", -3},
      {std::string_view("\0\0C", 3), -2},  // code 0 is a separator character
      {"$x.9", 4},
      {"-P", -1},
      {"\"\"x", -2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nextToken(c.text), c.expected) << '"' << c.text << '"';
  }
}

TEST(SplitCommandTail, SeparatorsGiveTheSameWords) {
  using Words = std::vector<std::string>;
  struct Case {
    std::string_view tail;
    Words expected;
  };
  // A hyphen separates, so a minus sign never reaches the value: "P:-1" becomes "P:" and "1".
  const Case cases[] = {
      {"C:2,B:1200", {"C:2", "B:1200"}},
      {"/C:2/B:1200", {"C:2", "B:1200"}},
      {"C:2;B:1200", {"C:2", "B:1200"}},
      {"c:2", {"c:2"}},  // case is kept
      {":C:2", {"C:2"}},
      {"(C:2)", {"C:2)"}},
      {"A:ATS0=1", {"A:ATS0", "1"}},
      {"K:RING-IN", {"K:RING", "IN"}},
      {"N:AT&F", {"N:AT&F"}},
      {"P:-1", {"P:", "1"}},
      {"C:2\tB:1200", {"C:2\tB:1200"}},
      {"C:2\xB3"
       "B:1200",
       {"C:2\xB3"
        "B:1200"}},
      {"C:2 {B:1200", {"C:2", "B:1200"}},
      {"/H", {"H"}},
      {"-h help", {"h", "help"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wordsOf(c.tail), c.expected) << '"' << c.tail << '"';
  }
}

TEST(SplitCommandTail, CountIsKeptAsPrintedNumber) {
  wordsOf("");
  EXPECT_EQ(commandWords().wordCount, 0u);
  // An empty tail leaves a bare "0", while a tail that was split gives the count a leading space,
  // even when it is zero.
  EXPECT_EQ(commandWords().element[0].view(), "0");

  // Separators only: no words, but the tail was not empty.
  for (std::string_view tail : {"//", ",", "  ;  "}) {
    wordsOf(tail);
    EXPECT_EQ(commandWords().wordCount, 0u) << tail;
    EXPECT_EQ(commandWords().element[0].view(), " 0") << tail;
  }

  wordsOf("C:2 B:1200 D:7");
  EXPECT_EQ(commandWords().element[0].view(), " 3");
}

TEST(SplitCommandTail, FullTailOfOneLetterWordsGives64Words) {
  std::string tail;
  // 64 letters with 63 spaces between them fill the 127 bytes exactly; the last letter is 'A' + 63
  // % 26, an L.
  for (int i = 0; i < 64; ++i) tail += std::string(1, static_cast<char>('A' + i % 26)) + " ";
  tail.pop_back();
  ASSERT_EQ(tail.size(), 127u);
  const auto words = wordsOf(tail);
  ASSERT_EQ(words.size(), 64u);
  EXPECT_EQ(words.front(), "A");
  EXPECT_EQ(words.back(), std::string(1, static_cast<char>('A' + 63 % 26)));
  EXPECT_EQ(commandWords().element[0].view(), " 64");
}

TEST(SplitCommandTail, EarlierWordsAreDiscarded) {
  wordsOf("C:2 B:1200 D:7");
  const auto words = wordsOf("W:20");
  EXPECT_EQ(words, std::vector<std::string>{"W:20"});
  // The shorter tail must also clear the elements beyond its own count, not just lower the count.
  EXPECT_TRUE(commandWords().element[2].empty());
}

}  // namespace
}  // namespace ringsift
