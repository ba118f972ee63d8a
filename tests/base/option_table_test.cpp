// The option table against the reader it drives and against every place
// that tells people about the options: the help, the man page, the README
// and docs/posix.md. A change to one of them that the table does not make
// (or the other way round) fails here.
#include "base/option_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "control/command_words.h"
#include "control/options.h"

#ifndef RINGSIFT_SOURCE_DIR
#error "the build defines RINGSIFT_SOURCE_DIR"
#endif

namespace ringsift {
namespace {

std::string fileText(const std::string& relative) {
  std::ifstream in(std::string(RINGSIFT_SOURCE_DIR) + "/" + relative, std::ios::binary);
  EXPECT_TRUE(in) << relative;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string shownDefault(const OptionRule& rule) {
  if (rule.kind == OptionKind::Text) return std::string(rule.defaultText);
  return std::to_string(rule.defaultNumber);
}

bool valueIsText(std::string_view form) {
  return form == "t" || form == "text";
}

// One option as a document lists it.
struct Listed {
  char letter;
  std::string valueForm;  // n, t or text
  std::vector<std::string> columns;
};

// The rows of a Markdown table of the options: | `C:n` | ... | ... |
std::vector<Listed> markdownRows(const std::string& text) {
  static const std::regex row(R"(^\| `([A-Z]):(n|t|text)` \|(.*)\|\s*$)");
  std::vector<Listed> rows;
  for (const std::string& line : linesOf(text)) {
    std::smatch m;
    if (!std::regex_match(line, m, row)) continue;
    Listed listed{m[1].str()[0], m[2].str(), {}};
    std::stringstream cells(m[3].str());
    for (std::string cell; std::getline(cells, cell, '|');) {
      const auto first = cell.find_first_not_of(' ');
      const auto last = cell.find_last_not_of(' ');
      cell = first == std::string::npos ? "" : cell.substr(first, last - first + 1);
      if (cell.size() >= 2 && cell.front() == '`' && cell.back() == '`') {
        cell = cell.substr(1, cell.size() - 2);
      }
      listed.columns.push_back(cell);
    }
    rows.push_back(listed);
  }
  return rows;
}

void expectInTableOrder(const std::vector<Listed>& listed, const std::string& where) {
  ASSERT_EQ(listed.size(), kOptionTable.size()) << where;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const OptionRule& rule = kOptionTable[i].rule;
    EXPECT_EQ(listed[i].letter, rule.letter) << where << " row " << i;
    EXPECT_EQ(valueIsText(listed[i].valueForm), rule.kind == OptionKind::Text)
        << where << " " << rule.letter;
  }
}

// A man page paragraph as its reader sees it: the font macros' words
// joined (alternating ones without blanks), \- as a dash.
std::string roffText(const std::vector<std::string>& lines) {
  std::string text;
  for (std::string line : lines) {
    std::string plain;
    if (line.starts_with(".")) {
      const std::string macro = line.substr(0, line.find(' '));
      const bool alternating = macro.size() == 3;  // .BR .RB .BI .IR
      std::vector<std::string> words;
      static const std::regex word(R"re("([^"]*)"|(\S+))re");
      const std::string rest = line.substr(macro.size());
      for (auto it = std::sregex_iterator(rest.begin(), rest.end(), word);
           it != std::sregex_iterator(); ++it) {
        words.push_back((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
      }
      for (std::size_t i = 0; i < words.size(); ++i) {
        if (i != 0 && !alternating) plain += ' ';
        plain += words[i];
      }
    } else {
      plain = line;
    }
    if (!text.empty()) text += ' ';
    text += plain;
  }
  return std::regex_replace(text, std::regex(R"(\\-)"), "-");
}

// The numbers a help line names (not those inside words, as in COM1).
std::set<int> numbersIn(const std::string& text) {
  std::set<int> numbers;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) continue;
    const bool inWord = i > 0 && std::isalpha(static_cast<unsigned char>(text[i - 1]));
    std::size_t end = i;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    if (!inWord) numbers.insert(std::stoi(text.substr(i, end - i)));
    i = end;
  }
  return numbers;
}

TEST(OptionTable, TheReaderSetsTheDefaultsAndTakesExactlyWhatEachRowAccepts) {
  setDefaults();
  for (const OptionRow& row : kOptionTable) {
    const OptionRule& rule = row.rule;
    SCOPED_TRACE(std::string(1, rule.letter));
    switch (rule.kind) {
      case OptionKind::Number:
        EXPECT_EQ(settings().*rule.number, rule.defaultNumber);
        break;
      case OptionKind::Character:
        EXPECT_EQ(static_cast<std::uint8_t>(settings().terminator), rule.defaultNumber);
        break;
      case OptionKind::Text:
        EXPECT_EQ((settings().*rule.text).view(), rule.defaultText);
        break;
    }
  }
  // Every number from below the lowest accepted to above the highest, for
  // each numeric row: stored exactly when the row accepts it.
  for (const OptionRow& row : kOptionTable) {
    const OptionRule& rule = row.rule;
    if (rule.kind == OptionKind::Text) continue;
    for (int n = -2; n <= 4802; ++n) {
      setDefaults();
      const Settings before = settings();
      CommandWords words;
      words.wordCount = 1;
      words.element[1].assign(std::string(1, rule.letter) + ":" + std::to_string(n));
      applyOptions(words);
      const auto value = static_cast<std::int16_t>(n);
      const std::int16_t stored = rule.kind == OptionKind::Number
                                      ? settings().*rule.number
                                      : static_cast<std::uint8_t>(settings().terminator);
      const std::int16_t kept = rule.kind == OptionKind::Number
                                    ? before.*rule.number
                                    : static_cast<std::uint8_t>(before.terminator);
      ASSERT_EQ(stored, rule.accepted.acceptsNumber(value) ? value : kept)
          << rule.letter << ":" << n;
    }
  }
}

TEST(OptionTable, TheHelpListsEveryRowAsTheTableHasIt) {
  // "  C:n  serial port: 1 for COM1, 2 for COM2 ..................... [1]"
  static const std::regex optionLine(R"(^  ([A-Z]):([nt])  (.*) \.+ \[(.*)\]$)");
  std::vector<std::smatch> found;
  const std::vector<std::string> lines = linesOf(fileText("assets/help.txt"));
  std::size_t next = 0;
  for (const std::string& line : lines) {
    std::smatch m;
    if (!std::regex_match(line, m, optionLine)) continue;
    ASSERT_LT(next, kOptionTable.size()) << line;
    const OptionRow& row = kOptionTable[next++];
    SCOPED_TRACE(line);
    EXPECT_EQ(line.size(), 79u);  // the dots fill each line to the same end
    EXPECT_EQ(m[1].str(), std::string(1, row.rule.letter));
    EXPECT_EQ(m[2].str(), row.rule.kind == OptionKind::Text ? "t" : "n");
    EXPECT_EQ(m[3].str(), row.help);
    EXPECT_EQ(m[4].str(), shownDefault(row.rule));
    // The numbers the line names are accepted ones, the ends of a range
    // and every choice among them.
    const AcceptedValues& accepted = row.rule.accepted;
    std::set<int> ends;
    if (accepted.form == AcceptedValues::Form::Range)
      ends = {accepted.values[0], accepted.values[1]};
    for (std::size_t i = 0; accepted.form == AcceptedValues::Form::Choices && i < accepted.count;
         ++i) {
      ends.insert(accepted.values[i]);
    }
    const std::set<int> named = numbersIn(m[3].str());
    for (const int end : ends) EXPECT_TRUE(named.contains(end)) << end;
    for (const int n : named) {
      EXPECT_TRUE(accepted.acceptsNumber(static_cast<std::int16_t>(n))) << n;
    }
  }
  EXPECT_EQ(next, kOptionTable.size());
}

TEST(OptionTable, TheReadmeAndThePosixGuideListEveryRowAsTheTableHasIt) {
  for (const std::string where : {"README.md", "docs/posix.md"}) {
    SCOPED_TRACE(where);
    const std::vector<Listed> listed = markdownRows(fileText(where));
    expectInTableOrder(listed, where);
    for (std::size_t i = 0; i < listed.size() && i < kOptionTable.size(); ++i) {
      const OptionRow& row = kOptionTable[i];
      ASSERT_EQ(listed[i].columns.size(), 3u) << row.rule.letter;
      EXPECT_TRUE(listed[i].columns[0].starts_with(row.name)) << listed[i].columns[0];
      EXPECT_EQ(listed[i].columns[1], acceptedText(row.rule.accepted).view()) << row.rule.letter;
      EXPECT_EQ(listed[i].columns[2], shownDefault(row.rule)) << row.rule.letter;
    }
  }
}

TEST(OptionTable, TheManPageDescribesEveryRowWithTheHelpLineAndItsDefault) {
  // .TP / .BI C: n / the help line and "(default 1)." up to the next macro
  // of the list.
  const std::vector<std::string> lines = linesOf(fileText("man/ringsift.1"));
  static const std::regex head(R"(^\.BI ([A-Z]): (n|text)$)");
  std::vector<Listed> listed;
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    if (!std::regex_match(lines[i], m, head)) continue;
    std::vector<std::string> paragraph;
    for (std::size_t j = i + 1;
         j < lines.size() && !lines[j].starts_with(".TP") && !lines[j].starts_with(".PP"); ++j) {
      paragraph.push_back(lines[j]);
    }
    listed.push_back({m[1].str()[0], m[2].str(), {}});
    texts.push_back(roffText(paragraph));
  }
  expectInTableOrder(listed, "man/ringsift.1");
  for (std::size_t i = 0; i < texts.size() && i < kOptionTable.size(); ++i) {
    const OptionRow& row = kOptionTable[i];
    EXPECT_EQ(texts[i], std::string(row.help) + " (default " + shownDefault(row.rule) + ").");
  }
}

}  // namespace
}  // namespace ringsift
