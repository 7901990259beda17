#include "nuv_syntax/keyword/keyword.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace nuv {
namespace {

std::string cat(std::string_view a, std::string_view b) {
  std::string s(a);
  s.append(b);
  return s;
}

const std::set<std::string> kExpected = {
    "in",         "switch",    "class",  "continue", "let",    "new",      "extends", "const",
    "export",     "protected", "delete", "public",   "await",  "debugger", "false",   "null",
    "implements", "this",      "throw",  "true",     "return", "static",   "case",    "super",
    "finally",    "while",     "break",  "private",  "catch",  "typeof",   "yield",   "instanceof",
    "void",       "with",      "import", "package",  "if",     "default",  "else",    "do",
    "try",        "function",  "var",    "enum",     "for",    "interface"};

TEST(KeywordTest, TableHoldsExactlyTheReservedWords) {
  ASSERT_EQ(kExpected.size(), 46u);
  std::set<std::string> in_table;
  for (const ReservedKeyword& entry : RESERVED_KEYWORDS) {
    if (entry.length != 0) in_table.insert(std::string(entry.name()));
  }
  EXPECT_EQ(in_table, kExpected);
  for (const std::string& word : kExpected) EXPECT_TRUE(is_reserved_keyword(word)) << word;
}

TEST(KeywordTest, OtherWordsAreNotReserved) {
  for (const std::string_view word :
       {"arguments", "eval", "undefined", "of", "Class", "", "i", "async", "get", "set", "from",
        "as", "type", "NaN", "Infinity", "constructor", "instanceOf", "interfaces"}) {
    EXPECT_FALSE(is_reserved_keyword(word)) << word;
  }
}

// Near misses of every word: extended, truncated, recased, and changed in
// the middle (which keeps the first two bytes, last two bytes and length
// that the hash sees, so only the final comparison can reject it).
TEST(KeywordTest, NearMissesAreRejected) {
  for (const std::string& word : kExpected) {
    const std::string variants[] = {
        cat(word, "x"),
        cat("_", word),
        word.substr(0, word.size() - 1),
        word.substr(1),
        cat(std::string(1, char(word[0] - 'a' + 'A')), word.substr(1)),
        cat(word, std::string_view("", 1)),
    };
    for (const std::string& v : variants) {
      EXPECT_EQ(is_reserved_keyword(v), kExpected.count(v) == 1) << v;
    }
    if (word.size() >= 5) {
      std::string middle = word;
      middle[2] = middle[2] == 'q' ? 'z' : 'q';
      EXPECT_FALSE(is_reserved_keyword(middle)) << middle;
    }
  }
}

// The words after `f<T>` that end the expression: contextual words, but not
// `yield`, nor a word in the parser's sets of expression starts (`private`)
// or binary operators; reserved words and plain names never end it.
TEST(KeywordTest, WordsEndingAnExpressionAfterTypeArguments) {
  const struct {
    std::string_view word;
    bool ends;
  } kCases[] = {
      {"as", true},          {"satisfies", true},   {"abstract", true},
      {"async", true},       {"constructor", true}, {"static", true},
      {"let", true},         {"of", true},          {"yield", false},
      {"private", false},    {"await", false},      {"in", false},
      {"instanceof", false}, {"class", false},      {"this", false},
      {"x", false},          {"", false},           {"As", false},
      {"asx", false},        {"a", false},          {std::string_view("as\0", 3), false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(word_ends_expression_after_type_arguments(c.word), c.ends) << c.word;
  }
}

}  // namespace
}  // namespace nuv
