/*
 * Tests the regular-expression parser from the outside, through its entry functions, and the
 * reader and property tables directly. Small helpers wrap a pattern and flags as a literal and
 * reduce the result to a message, a help text or label offsets, which the tests compare with fixed
 * values. Further tests look into the tree, compare a deep copy with its original node by node,
 * and feed the parser very deep, very long and random input. Nodes live in the allocator passed to
 * the parse, so a test that inspects a tree keeps its allocator alive meanwhile.
 */
#include "nuv_regexp/regexp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "nuv_regexp/diagnostics/diagnostics.h"
#include "nuv_regexp/parser/property_tables.h"
#include "nuv_regexp/parser/reader.h"

namespace nuv::regexp {
namespace {

// The literal /pattern/flags as if at source offset 0.
RegExpParseResult parse(Allocator& allocator, std::string_view pattern, std::string_view flags) {
  // The pattern starts at 1, after the opening slash, and the flags start after both slashes. For
  // /a/gx that puts `a` at 1, `g` at 3 and `x` at 4. The size is counted in bytes, so a two-byte
  // character moves the flags by two.
  return parse_regexp(
      RegExpParseInput{allocator, Atom(pattern), Atom(flags), 1, uint32_t(pattern.size() + 2)});
}

// An empty string means the parse succeeded, which is what lets an empty `message` in the table
// below stand for a valid pattern. The message is copied because the result and its allocator end
// with this function.
std::string error_of(std::string_view pattern, std::string_view flags) {
  Allocator allocator;
  RegExpParseResult r = parse(allocator, pattern, flags);
  if (r.ok()) return "";
  return std::string(r.error->message());
}

// Gives an empty string both for a successful parse and for a diagnostic without help, so
// comparing with "" would not tell the two apart. The tests compare only with real help texts.
std::string help_of(std::string_view pattern, std::string_view flags) {
  Allocator allocator;
  RegExpParseResult r = parse(allocator, pattern, flags);
  if (r.ok() || !r.error->help()) return "";
  return std::string(*r.error->help());
}

// Returns the label spans as plain offset pairs, in the order the diagnostic holds them. On the
// way it also checks that no label is primary or carries text of its own. These checks do not stop
// the helper, so the offsets are still compared afterwards.
std::vector<std::pair<uint32_t, uint32_t>> labels_of(std::string_view pattern,
                                                     std::string_view flags) {
  Allocator allocator;
  RegExpParseResult r = parse(allocator, pattern, flags);
  std::vector<std::pair<uint32_t, uint32_t>> out;
  if (r.ok()) return out;
  for (const LabeledSpan& l : r.error->labels()) {
    EXPECT_FALSE(l.primary);
    EXPECT_FALSE(l.label.has_value());
    out.emplace_back(l.span.start, l.span.end);
  }
  return out;
}

// The prefix shared by the expected messages, kept in one place so that the rows show only the
// part that differs.
const std::string P = "Invalid regular expression: ";

struct Case {
  const char* pattern;
  const char* flags;
  std::string message;  // empty: parses
};

// Many patterns appear twice, with and without u or v, because the same text may be legal in the
// older grammar and an error in the stricter one. `(a)\2` parses without flags but is an invalid
// reference with u. When changing a rule, look at both rows of such a pair.
TEST(RegExpParse, MessagesOfTheWholeGrammar) {
  // Backslashes are doubled for C++, so "\\k<a>" is the pattern `\k<a>`. Some neighbouring rows
  // mark an exact limit: a{9007199254740991}, which is 2^53 - 1, parses and the next number does
  // not. `[+--]` is a range from 0x2B up to 0x2D and is valid, while `[a--]` runs from 0x61 down
  // to 0x2D and is out of order.
  const Case cases[] = {
      // Flags.
      {"a", "gx", P + "Unknown flag: `x` found"},
      {"a", "gg", P + "Duplicated flag: `g` found"},
      {"a", "uv", P + "Invalid unicode flags combination `u` and `v`"},
      {"a", "vu", P + "Invalid unicode flags combination `u` and `v`"},
      {"a", "uu", P + "Duplicated flag: `u` found"},
      {"a", "dgimsuy", ""},
      {"a", "dgimsvy", ""},
      // Group names.
      {"(?<a>x)(?<a>y)", "", P + "Duplicated capturing group names"},
      {"(?<a>x)|(?<a>y)", "", ""},
      {"(?:(?<a>x)|y)(?<a>z)", "", P + "Duplicated capturing group names"},
      {"(?:(?<a>x)|(?<a>y))(?<b>z)", "", ""},
      {"(?<a>x)|(?:(?<a>y)|(?<a>z))", "", ""},
      {"(?<a>(?<a>x))", "", P + "Duplicated capturing group names"},
      {"(?<\\u0061>x)(?<a>y)", "", P + "Duplicated capturing group names"},
      {"(?<a>.)\\k<b>", "", P + "Invalid named reference"},
      {"\\k<a>", "", ""},
      {"\\k<a>", "u", P + "Invalid named reference"},
      {"(?<a>.)\\k", "", P + "Group specifier is empty"},
      {"(?<>a)", "", P + "Unterminated capturing group name"},
      {"(?<a", "", P + "Unterminated capturing group name"},
      {"(?<\\u{61}>.)\\k<a>", "", ""},
      {"(?<\\u0031>.)", "", P + "Invalid unicode escape sequence"},
      // Quantifiers.
      {"a**", "", P + "Invalid braced quantifier"},
      {"a**", "u", P + "Lone quantifier found, expected with `Atom`"},
      {"a{2,1}", "", P + "Numbers out of order in braced quantifier"},
      {"a{9007199254740992}", "", P + "Number is too large in braced quantifier"},
      {"a{9007199254740991}", "", ""},
      {"a{99999999999999999999}", "", P + "Number is too large in decimal digits"},
      {"a{,3}", "", ""},
      {"a{,3}", "u", P + "Could not parse the entire pattern"},
      {"(?=a)*", "", ""},
      {"(?=a)*", "u", P + "Lone quantifier found, expected with `Atom`"},
      {"(?<=a)*", "", P + "Invalid braced quantifier"},
      {"a{1", "", ""},
      {"a{1,", "", ""},
      {"a{1,2}?", "", ""},
      {"]{}", "", ""},
      {"]", "u", P + "Could not parse the entire pattern"},
      {")", "", P + "Could not parse the entire pattern"},
      {"(", "", P + "Unterminated capturing group"},
      {"(?=a", "", P + "Unterminated lookaround assertion"},
      {"(?:a", "", P + "Unterminated ignore group"},
      // Classes and sets.
      {"[a&&&b]", "v", P + "Unexpected `&` inside of class intersection"},
      {"[a&&b--c]", "v", P + "Unexpected character inside of class intersection"},
      {"[a--b&&c]", "v", P + "Unexpected character inside of class subtraction"},
      {"[[a-z]--[aeiou]]", "v", ""},
      {"[a-z--[aeiou]]", "v", P + "Unterminated character class"},
      {"[z-a]", "", P + "Character class atom range out of order"},
      {"[a--]", "", P + "Character class range out of order"},
      {"[+--]", "", ""},
      {"[z-a]", "v", P + "Character class set range out of order"},
      {"[\\d-z]", "", ""},
      {"[\\d-z]", "u", P + "Character class range with invalid atom"},
      {"[^\\q{abc}]", "v", P + "Invalid character class with strings unicode property"},
      {"[^\\q{a}]", "v", ""},
      {"[\\q{abc|d}]", "v", ""},
      {"[\\q{abc]", "v", P + "Unterminated class string disjunction"},
      {"[[^\\q{ab}]]", "v", P + "Invalid class operands inside of character class contents"},
      {"[[a]", "v", P + "Unterminated character class"},
      {"[\\cJ]", "", ""},
      {"[\\cJ]", "u", ""},
      {"[\\cJ]", "v", ""},
      {"[\\c1]", "", ""},
      {"[\\c1]", "u", P + "Invalid class atom"},
      {"[\\c1]", "v", P + "Expected nonempty class set expression"},
      {"[]", "", ""},
      {"[^]", "v", ""},
      {"[a", "", P + "Unterminated character class"},
      {"[\\-]", "u", ""},
      {"[a&&b]", "v", ""},
      {"[\\&\\-]", "v", ""},
      // Property escapes.
      {"\\p{RGI_Emoji}", "u", P + "Invalid unicode property `RGI_Emoji`"},
      {"\\p{RGI_Emoji}", "v", ""},
      {"\\P{RGI_Emoji}", "v", P + "Property name `RGI_Emoji` is not allowed here"},
      {"[^\\p{RGI_Emoji}]", "v", P + "Invalid character class with strings unicode property"},
      {"\\p{Lu}", "u", ""},
      {"\\p{General_Category=Lu}", "u", ""},
      {"\\p{Script=Greek}", "u", ""},
      {"\\p{scx=Grek}", "u", ""},
      {"\\p{Script=Foo}", "u", P + "Invalid unicode property name"},
      {"\\p{Foo=Lu}", "u", P + "Invalid unicode property name"},
      {"\\p{sc}", "u", P + "Invalid unicode property name and/or value"},
      {"\\p{ASCII}", "u", ""},
      {"\\p{ascii}", "u", P + "Invalid unicode property name and/or value"},
      {"\\p{gc=}", "u", P + "Invalid unicode property name"},
      {"\\p", "u", P + "Unterminated unicode property escape"},
      {"\\p{Lu", "u", P + "Unterminated unicode property escape"},
      {"\\p{}", "u", P + "Unterminated unicode property escape"},
      {"\\p{Lu}", "", ""},
      {"[\\p{L}--\\p{Lu}]", "v", ""},
      // Escapes.
      {"(a)\\1", "", ""},
      {"(a)\\2", "u", P + "Invalid indexed reference"},
      {"(a)\\2", "", ""},
      {"(a)\\01", "", ""},
      {"(a)\\01", "u", P + "Could not parse the entire pattern"},
      {"\\1", "u", P + "Invalid indexed reference"},
      {"(a)(b)(c)\\2", "u", ""},
      {"\\u{1F600}", "u", ""},
      {"\\u{110000}", "u", P + "Invalid unicode escape sequence"},
      {"\\u{123456789}", "u", P + "Number is too large in hex digits"},
      {"\\u{110000}", "", ""},
      {"\\u12", "u", P + "Invalid unicode escape sequence"},
      {"\\c1", "", ""},
      {"\\c1", "u", P + "Could not parse the entire pattern"},
      {"\\A\\z\\Z", "u", ""},
      {"\\A", "", ""},
      {"\\-", "u", P + "Could not parse the entire pattern"},
      {"\\/", "u", ""},
      // Modifiers.
      {"(?i:a)", "", ""},
      {"(?-s:a)", "", ""},
      {"(?i-ms:a)", "u", ""},
      {"(?i-i:a)", "", P + "Invalid modifiers"},
      {"(?ii:a)", "", P + "Duplicated modifier"},
      {"(?-:a)", "", P + "Empty modifiers"},
      {"(?x:a)", "", P + "Unknown modifiers"},
      {"(?i", "", P + "Unknown modifiers"},
      // Hostile for a matcher, ordinary for a parser.
      {"(a+)+b", "", ""},
      {"(a|a)*", "u", ""},
      {"(.*)*$", "v", ""},
      {"", "", ""},
  };
  // A failing row does not end the loop, so one run shows all the rows that a grammar change has
  // affected. The pattern and flags are printed because the message alone would not identify the
  // row.
  for (const Case& c : cases) {
    EXPECT_EQ(error_of(c.pattern, c.flags), c.message) << "/" << c.pattern << "/" << c.flags;
  }
}

// Label offsets count from the opening slash, so a position inside the pattern is its byte index
// plus 1. Each end offset lies one past the last byte covered.
TEST(RegExpParse, HelpTextsAndLabels) {
  using L = std::vector<std::pair<uint32_t, uint32_t>>;
  EXPECT_EQ(help_of("a", "gx"), "Valid flags are: d, g, i, m, s, u, v, y");
  EXPECT_EQ(labels_of("a", "gx"), (L{{4, 5}}));
  EXPECT_EQ(help_of("a", "gg"), "Remove the duplicate flag");
  EXPECT_EQ(labels_of("a", "gg"), (L{{4, 5}}));
  // The conflict is reported at the second of the two letters. Here `g` is at 3, `u` at 4 and `v`
  // at 5, so only `v` is labelled.
  EXPECT_EQ(labels_of("a", "guv"), (L{{5, 6}}));
  EXPECT_EQ(help_of("(?<a>x)(?<a>y)", ""), "Duplicate names must be in different alternatives");
  // Both uses of the name are labelled, without their angle brackets. The second group begins at
  // index 7 and its name at index 10, which gives 11 to 12.
  EXPECT_EQ(labels_of("(?<a>x)(?<a>y)", ""), (L{{4, 5}, {11, 12}}));
  EXPECT_EQ(labels_of("(?<a>x)(?<b>y)(?<a>z)", ""), (L{{4, 5}, {18, 19}}));
  EXPECT_EQ(help_of("(?<a>.)\\k<b>", ""), "Valid group names are: a");
  // The names are listed in the order they appear in the pattern, not alphabetically, so this row
  // would fail if they were sorted.
  EXPECT_EQ(help_of("(?<zz>.)(?<a>.)(?<m>.)\\k<b>", ""), "Valid group names are: zz, a, m");
  EXPECT_EQ(help_of("\\k<a>", "u"), "There are no named capturing groups defined in this pattern");
  const std::string quantifier_help =
      "Quantifiers must follow an expression. To match literally, escape it with `\\`";
  EXPECT_EQ(help_of("a**", ""), quantifier_help);
  EXPECT_EQ(help_of("a**", "u"), quantifier_help);
  EXPECT_EQ(labels_of("a**", ""), (L{{3, 4}}));
  EXPECT_EQ(labels_of("a**", "u"), (L{{3, 4}}));
  // The label covers the whole braced part, from index 1 up to 6 in the pattern, and not just the
  // two numbers.
  EXPECT_EQ(labels_of("a{2,1}", ""), (L{{2, 7}}));
  EXPECT_EQ(help_of("[a&&&b]", "v"),
            "A third `&` is not allowed after `&&`. Did you mean `[a&&[b]]`?");
  EXPECT_EQ(labels_of("[a&&&b]", "v"), (L{{5, 6}}));
  EXPECT_EQ(help_of("\\p{RGI_Emoji}", "u"), "Enable `UnicodeSetsMode` to use this property");
  EXPECT_EQ(labels_of("\\p{RGI_Emoji}", "u"), (L{{4, 13}}));
  // A negated property is labelled as a whole escape, 1 to 14, whereas the row above labels only
  // the name, 4 to 13.
  EXPECT_EQ(labels_of("\\P{RGI_Emoji}", "v"), (L{{1, 14}}));
  // The value after `=` is missing, so the label is an empty span at the place where it would have
  // started.
  EXPECT_EQ(labels_of("\\p{gc=}", "u"), (L{{7, 7}}));
  // This row and the next one pin the singular and the plural form of the help text.
  EXPECT_EQ(help_of("(a)\\2", "u"), "This pattern only has 1 capturing group");
  EXPECT_EQ(help_of("(a)(b)\\3", "u"), "This pattern only has 2 capturing groups");
  EXPECT_EQ(help_of("\\1", "u"), "There are no capturing groups defined in this pattern");
  EXPECT_EQ(help_of("\\u{123456789}", "u"), "Use a valid code point value (0x0 to 0x10FFFF)");
  EXPECT_EQ(help_of("a{99999999999999999999}", ""), "The number exceeds the maximum allowed value");
  EXPECT_EQ(help_of("(?x:a)", ""), "Valid modifiers are: i, m, s");
  // An unparsed rest gets an empty span at the position where parsing stopped, not a span over the
  // leftover text.
  EXPECT_EQ(labels_of(")", ""), (L{{1, 1}}));
  // A multi-byte character before the problem moves the label by its bytes.
  EXPECT_EQ(labels_of("é)", ""), (L{{3, 3}}));
}

// Unicode mode is on for both u and v, sets mode only for v. The flags are parsed alone here, so
// the offset argument can be any base: the last case uses 10 to show that it is added to both ends
// of the span.
TEST(RegExpFlags, Modes) {
  EXPECT_FALSE(parse_regexp_flags("gimsuy", 0).modes.unicode_sets_mode);
  EXPECT_TRUE(parse_regexp_flags("gimsuy", 0).modes.unicode_mode);
  EXPECT_TRUE(parse_regexp_flags("dv", 0).modes.unicode_mode);
  EXPECT_TRUE(parse_regexp_flags("dv", 0).modes.unicode_sets_mode);
  EXPECT_FALSE(parse_regexp_flags("", 0).modes.unicode_mode);
  // A non-ASCII flag is one unit, labelled over its bytes.
  const FlagsResult bad = parse_regexp_flags("gé", 10);
  // Stops the test here if no error came back, since the lines below read through the optional.
  ASSERT_TRUE(bad.error);
  EXPECT_EQ(bad.error->message(), P + "Unknown flag: `é` found");
  EXPECT_EQ(bad.error->labels()[0].span.start, 11u);
  EXPECT_EQ(bad.error->labels()[0].span.end, 13u);
}

// The text has characters of one, two and four bytes, so byte offsets and unit numbers drift
// apart: the third unit starts at byte 3.
TEST(RegExpReader, UnitsInBothModes) {
  const Reader unicode("a\xC3\xA9\xF0\x9F\x98\x80", true);
  ASSERT_EQ(unicode.units().size(), 3u);
  // Each row holds start, end and code point.
  const uint32_t expect_u[3][3] = {{0, 1, 0x61}, {1, 3, 0xE9}, {3, 7, 0x1F600}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(unicode.units()[i].start, expect_u[i][0]);
    EXPECT_EQ(unicode.units()[i].end, expect_u[i][1]);
    EXPECT_EQ(unicode.units()[i].cp, expect_u[i][2]);
  }
  const Reader legacy("a\xC3\xA9\xF0\x9F\x98\x80", false);
  // Outside unicode mode the last character splits into two surrogate units, so three characters
  // give four units. Both halves keep the byte range 3 to 7, because half a character has no
  // offsets of its own in the text.
  ASSERT_EQ(legacy.units().size(), 4u);
  EXPECT_EQ(legacy.units()[2].cp, 0xD83Du);
  EXPECT_EQ(legacy.units()[3].cp, 0xDE00u);
  EXPECT_EQ(legacy.units()[3].start, 3u);
  EXPECT_EQ(legacy.units()[3].end, 7u);
  EXPECT_TRUE(Reader("", true).at_end());
}

// Uses the checks that carry on, since the ones that stop need a function returning void. The
// returned reference points into the tree, so it must not outlive the allocator that the pattern
// was parsed with.
const RegExpTerm& only_term(const Pattern& p) {
  EXPECT_EQ(p.body.alternatives.len(), 1u);
  EXPECT_EQ(p.body.alternatives[0].body.len(), 1u);
  return p.body.alternatives[0].body[0];
}

TEST(RegExpTree, Shapes) {
  Allocator allocator;
  {
    // `parse_regexp` swaps an empty pattern for `(?:)`, so the tree is not empty: it holds one
    // ignore group with a single alternative that has no terms.
    RegExpParseResult r = parse(allocator, "", "");
    ASSERT_TRUE(r.ok());
    const RegExpTerm& t = only_term(*r.pattern);
    ASSERT_EQ(t.tag(), RegExpTermTag::IgnoreGroup);
    const IgnoreGroup& g = *t.as<IgnoreGroup>();
    EXPECT_FALSE(g.modifiers);
    ASSERT_EQ(g.body.alternatives.len(), 1u);
    EXPECT_TRUE(g.body.alternatives[0].body.empty());
  }
  {
    // One group exists, so `\1` is a true back-reference and follows the group as the second term.
    // With `\2` the same pattern yields an octal character, as the first row of the table below
    // shows.
    RegExpParseResult r = parse(allocator, "(a)\\1", "");
    ASSERT_TRUE(r.ok());
    const RegExpTerm& t = r.pattern->body.alternatives[0].body[1];
    ASSERT_EQ(t.tag(), RegExpTermTag::IndexedReference);
    EXPECT_EQ(t.as<IndexedReference>()->index, 1u);
  }
  struct CharCase {
    const char* pattern;
    const char* flags;
    std::vector<std::pair<uint32_t, CharacterKind>> chars;
  };
  // Value and kind are both listed because different spellings can give the same value. `\141` is
  // 64 + 32 + 1 = 97, the letter a. `\471` would be 313 and exceed one byte, so only `\47` is
  // taken, which is 0x27, and the 1 stays a plain symbol. In `\x4` the second hex digit is
  // missing, so `x` stands for itself.
  const CharCase char_cases[] = {
      {"(a)\\2", "", {{2, CharacterKind::Octal1}}},
      {"(a)\\01", "", {{1, CharacterKind::Octal2}}},
      {"\\141", "", {{'a', CharacterKind::Octal3}}},
      {"\\471", "", {{0x27, CharacterKind::Octal2}, {'1', CharacterKind::Symbol}}},
      {"\\08", "", {{0, CharacterKind::Octal1}, {'8', CharacterKind::Symbol}}},
      {"\\0", "u", {{0, CharacterKind::Null}}},
      {"\\u{1F600}", "u", {{0x1F600, CharacterKind::UnicodeEscape}}},
      {"\\uD83D\\uDE00", "u", {{0x1F600, CharacterKind::UnicodeEscape}}},
      {"\\uD83D\\uDE00",
       "",
       {{0xD83D, CharacterKind::UnicodeEscape}, {0xDE00, CharacterKind::UnicodeEscape}}},
      {"\\c1",
       "",
       {{'\\', CharacterKind::Symbol}, {'c', CharacterKind::Symbol}, {'1', CharacterKind::Symbol}}},
      {"\\cj", "", {{10, CharacterKind::ControlLetter}}},
      {"\\x41\\x4",
       "",
       {{'A', CharacterKind::HexadecimalEscape},
        {'x', CharacterKind::Identifier},
        {'4', CharacterKind::Symbol}}},
      {"\\k<a>",
       "",
       {{'k', CharacterKind::Identifier},
        {'<', CharacterKind::Symbol},
        {'a', CharacterKind::Symbol},
        {'>', CharacterKind::Symbol}}},
      {"\\p{Lu}",
       "",
       {{'p', CharacterKind::Identifier},
        {'{', CharacterKind::Symbol},
        {'L', CharacterKind::Symbol},
        {'u', CharacterKind::Symbol},
        {'}', CharacterKind::Symbol}}},
      {"a{,3}",
       "",
       {{'a', CharacterKind::Symbol},
        {'{', CharacterKind::Symbol},
        {',', CharacterKind::Symbol},
        {'3', CharacterKind::Symbol},
        {'}', CharacterKind::Symbol}}},
      {"\xF0\x9F\x98\x80", "", {{0xD83D, CharacterKind::Symbol}, {0xDE00, CharacterKind::Symbol}}},
  };
  for (const CharCase& c : char_cases) {
    RegExpParseResult r = parse(allocator, c.pattern, c.flags);
    // The streamed text is evaluated only when the check fails, and in that case the result holds
    // an error, so reading the message through the optional is valid.
    ASSERT_TRUE(r.ok()) << c.pattern << " " << r.error->message();
    const ArenaVec<RegExpTerm>& body = r.pattern->body.alternatives[0].body;
    // The characters are the last terms (after a group, for back-references).
    ASSERT_GE(body.len(), c.chars.size()) << c.pattern;
    // For `(a)\2` the body has two terms and one is expected, so comparison starts at term 1. The
    // check above keeps this unsigned subtraction from wrapping around.
    const size_t first = body.len() - c.chars.size();
    EXPECT_LE(first, 1u) << c.pattern;
    for (size_t i = 0; i < c.chars.size(); ++i) {
      const RegExpTerm& t = body[uint32_t(first + i)];
      // The tag is checked before the term is read as a character. A mismatch is recorded and
      // skipped, so the remaining terms and patterns are still compared.
      if (t.tag() != RegExpTermTag::Character) {
        ADD_FAILURE() << c.pattern << " term " << i;
        continue;
      }
      EXPECT_EQ(t.as<Character>()->value, c.chars[i].first) << c.pattern << " " << i;
      EXPECT_EQ(t.as<Character>()->kind, c.chars[i].second) << c.pattern << " " << i;
    }
  }
  {
    // A class escape cannot be the end of a range, so `\d`, `-` and `z` become three separate
    // entries. With u the same text is an error, as the message table shows.
    RegExpParseResult r = parse(allocator, "[\\d-z]", "");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(only_term(*r.pattern).as<CharacterClass>()->body.len(), 3u);
  }
  {
    // The `--` operator is stored as the kind of the outer class, and its two operands are nested
    // classes in source order.
    RegExpParseResult r = parse(allocator, "[[a-z]--[aeiou]]", "v");
    ASSERT_TRUE(r.ok());
    const CharacterClass& c = *only_term(*r.pattern).as<CharacterClass>();
    EXPECT_EQ(c.kind, CharacterClassContentsKind::Subtraction);
    ASSERT_EQ(c.body.len(), 2u);
    EXPECT_EQ(c.body[0].tag(), CharacterClassContentsTag::NestedCharacterClass);
    EXPECT_EQ(c.body[1].tag(), CharacterClassContentsTag::NestedCharacterClass);
  }
  {
    // `strings` is set because `abc` is longer than one character. The flag matters for negation:
    // the message table accepts `[^\q{a}]` but refuses `[^\q{abc}]`.
    RegExpParseResult r = parse(allocator, "[\\q{abc|d}]", "v");
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(only_term(*r.pattern).as<CharacterClass>()->strings);
  }
  {
    RegExpParseResult r = parse(allocator, "\\p{RGI_Emoji}", "v");
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(only_term(*r.pattern).as<UnicodePropertyEscape>()->strings);
  }
  {
    // A lone category value is stored in its full form, with General_Category as the name and Lu
    // as the value, just as if the pair had been written out.
    RegExpParseResult r = parse(allocator, "\\p{Lu}", "u");
    ASSERT_TRUE(r.ok());
    const UnicodePropertyEscape& p = *only_term(*r.pattern).as<UnicodePropertyEscape>();
    EXPECT_EQ(p.name, "General_Category");
    ASSERT_TRUE(p.value);
    EXPECT_EQ(*p.value, "Lu");
    EXPECT_FALSE(p.strings);
  }
  {
    // The modifier span covers `i-s`, from 3 up to the colon at 6. The letters before and after
    // the minus go into separate sets.
    RegExpParseResult r = parse(allocator, "(?i-s:a)", "");
    ASSERT_TRUE(r.ok());
    const IgnoreGroup& g = *only_term(*r.pattern).as<IgnoreGroup>();
    ASSERT_TRUE(g.modifiers);
    EXPECT_EQ(g.modifiers->enabling.bits, ModifierFlags::kI);
    EXPECT_EQ(g.modifiers->disabling.bits, ModifierFlags::kS);
    EXPECT_EQ(g.modifiers->span.start, 3u);
    EXPECT_EQ(g.modifiers->span.end, 6u);
  }
  {
    // The span starts at 1, so it includes the repeated `a` and not just the braces, and it ends
    // after the lazy `?` at 7. An empty `max` means there is no upper bound.
    RegExpParseResult r = parse(allocator, "a{2,}?", "");
    ASSERT_TRUE(r.ok());
    const Quantifier& q = *only_term(*r.pattern).as<Quantifier>();
    EXPECT_EQ(q.min, 2u);
    EXPECT_FALSE(q.max);
    EXPECT_FALSE(q.greedy);
    EXPECT_EQ(q.span.start, 1u);
    EXPECT_EQ(q.span.end, 7u);
  }
  {
    // The escape in the group name is decoded before it is stored, so the tree holds `ab`. This is
    // also what lets an escaped and a plain spelling count as the same name in the duplicate
    // check.
    RegExpParseResult r = parse(allocator, "(?<\\u{61}b>.)", "");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*only_term(*r.pattern).as<CapturingGroup>()->name, "ab");
  }
}

// Takes the names from the tables themselves and runs each through the parser, so a name added to
// a table is covered without a new row here. The sizes are fixed numbers, though: adding a name
// means changing the array size, the check here and the note in the header together.
TEST(RegExpProperties, EveryNameOfTheFourSets) {
  const PropertyValueTables& t = PropertyValueTables::get();
  EXPECT_EQ(t.general_category_values.size(), 80u);
  EXPECT_EQ(t.script_values.size(), 346u);
  EXPECT_EQ(t.binary_properties.size(), 98u);
  EXPECT_EQ(t.properties_of_strings.size(), 7u);
  const auto lower = [](std::string_view s) {
    std::string out(s);
    // The cast to an unsigned type is needed because `std::tolower` is undefined for negative
    // values other than EOF.
    for (char& c : out) c = char(std::tolower(uint8_t(c)));
    return out;
  };
  // Each name has to parse as it stands and has to fail in lower case, which proves that case
  // matters. A new name whose lower-case form is accepted as another entry would make the second
  // check fail.
  const auto check = [&](std::span<const std::string_view> names, const std::string& prefix,
                         const char* flags) {
    for (std::string_view name : names) {
      const std::string pattern = "\\p{" + prefix + std::string(name) + "}";
      EXPECT_EQ(error_of(pattern, flags), "") << pattern;
      const std::string lowered = lower(name);
      // A few names are all lower case already (cntrl, digit, punct, space).
      if (lowered == name) continue;
      const std::string bad = "\\p{" + prefix + lowered + "}";
      EXPECT_NE(error_of(bad, flags), "") << bad;
    }
  };
  // Category values are valid both alone and after a property name, so they run three times.
  // Script values run only behind a prefix, and properties of strings need v.
  check(t.general_category_values, "", "u");
  check(t.general_category_values, "gc=", "u");
  check(t.general_category_values, "General_Category=", "u");
  check(t.script_values, "sc=", "u");
  check(t.script_values, "Script_Extensions=", "u");
  check(t.binary_properties, "", "u");
  check(t.properties_of_strings, "", "v");
  // "Greek" is a real value, but of another property, so this fails only if the property name
  // picks the right table.
  EXPECT_FALSE(is_valid_unicode_property_value("gc", "Greek"));
  EXPECT_TRUE(is_valid_unicode_property_value("scx", "Greek"));
}

// The two patterns together reach groups, references, quantifiers, a lookahead, property escapes,
// nested classes and string sets. The copy goes into a second allocator. Structure and spans must
// match while node addresses must differ, and the copied vectors must have no spare capacity.
TEST(RegExpClone, StructurallyEqualWithExactCapacities) {
  Allocator a;
  RegExpParseResult r = parse(a, "(?<n>a|b[c-d\\w])\\k<n>(?=x)*?(?i:y){2,3}\\p{Lu}.", "");
  ASSERT_TRUE(r.ok());
  RegExpParseResult rv = parse(a, "[[\\q{ab|c}[x--y]]&&[\\p{L}]]", "v");
  ASSERT_TRUE(rv.ok());
  Allocator b;
  for (const Pattern* original : {&*r.pattern, &*rv.pattern}) {
    const Pattern copy = clone_regexp_pattern(*original, b);
    // Walk both side by side.
    std::function<void(const Disjunction&, const Disjunction&)> disjunction;
    // The three walkers call one another, so the variables are declared before the lambdas that
    // capture them by reference.
    std::function<void(const CharacterClass&, const CharacterClass&)> klass;
    std::function<void(const RegExpTerm&, const RegExpTerm&)> term = [&](const RegExpTerm& x,
                                                                         const RegExpTerm& y) {
      // A stopping check inside a lambda leaves only that lambda. The walk therefore skips the
      // mismatched term but still goes on to its neighbours.
      ASSERT_EQ(x.tag(), y.tag());
      EXPECT_EQ(x.span().start, y.span().start);
      EXPECT_EQ(x.span().end, y.span().end);
      // Equal addresses would mean that the copy shares a node with the original and would dangle
      // once the first allocator is gone. Dot is left out of this comparison.
      if (x.tag() != RegExpTermTag::Dot) {
        EXPECT_NE(x.as<void>(), y.as<void>());
      }
      switch (x.tag()) {
        case RegExpTermTag::CapturingGroup:
          EXPECT_EQ(x.as<CapturingGroup>()->name, y.as<CapturingGroup>()->name);
          disjunction(x.as<CapturingGroup>()->body, y.as<CapturingGroup>()->body);
          break;
        case RegExpTermTag::IgnoreGroup:
          disjunction(x.as<IgnoreGroup>()->body, y.as<IgnoreGroup>()->body);
          break;
        case RegExpTermTag::LookAroundAssertion:
          disjunction(x.as<LookAroundAssertion>()->body, y.as<LookAroundAssertion>()->body);
          break;
        case RegExpTermTag::Quantifier:
          EXPECT_EQ(x.as<Quantifier>()->min, y.as<Quantifier>()->min);
          EXPECT_EQ(x.as<Quantifier>()->max, y.as<Quantifier>()->max);
          EXPECT_EQ(x.as<Quantifier>()->greedy, y.as<Quantifier>()->greedy);
          // The body of a quantifier is a single term and not a disjunction, so the walk recurses
          // into `term` directly.
          term(x.as<Quantifier>()->body, y.as<Quantifier>()->body);
          break;
        case RegExpTermTag::CharacterClass:
          klass(*x.as<CharacterClass>(), *y.as<CharacterClass>());
          break;
        case RegExpTermTag::NamedReference:
          EXPECT_EQ(x.as<NamedReference>()->name, y.as<NamedReference>()->name);
          // Equal text is not enough: the characters of the name must have been copied into the
          // new allocator too, so the two data pointers have to differ.
          EXPECT_NE(x.as<NamedReference>()->name.data(), y.as<NamedReference>()->name.data());
          break;
        case RegExpTermTag::UnicodePropertyEscape:
          EXPECT_EQ(x.as<UnicodePropertyEscape>()->name, y.as<UnicodePropertyEscape>()->name);
          EXPECT_EQ(x.as<UnicodePropertyEscape>()->value, y.as<UnicodePropertyEscape>()->value);
          break;
        // The remaining kinds are compared only by tag, span and address. A new kind with fields
        // of its own needs a case above, or a wrong copy of those fields would go unnoticed.
        default:
          break;
      }
    };
    klass = [&](const CharacterClass& x, const CharacterClass& y) {
      EXPECT_EQ(x.kind, y.kind);
      EXPECT_EQ(x.strings, y.strings);
      ASSERT_EQ(x.body.len(), y.body.len());
      // Only the copy is held to an exact capacity. The original's vectors may have room left over
      // from growing during the parse.
      EXPECT_EQ(y.body.capacity(), y.body.len());
      for (uint32_t i = 0; i < x.body.len(); ++i) {
        ASSERT_EQ(x.body[i].tag(), y.body[i].tag());
        EXPECT_EQ(x.body[i].span().start, y.body[i].span().start);
        if (x.body[i].tag() == CharacterClassContentsTag::NestedCharacterClass) {
          klass(*x.body[i].as<CharacterClass>(), *y.body[i].as<CharacterClass>());
        }
        if (x.body[i].tag() == CharacterClassContentsTag::ClassStringDisjunction) {
          const auto& xs = x.body[i].as<ClassStringDisjunction>()->body;
          const auto& ys = y.body[i].as<ClassStringDisjunction>()->body;
          ASSERT_EQ(xs.len(), ys.len());
          EXPECT_EQ(ys.capacity(), ys.len());
          // Strings are compared by length and capacity here, not character by character.
          for (uint32_t k = 0; k < xs.len(); ++k) {
            EXPECT_EQ(xs[k].body.len(), ys[k].body.len());
            EXPECT_EQ(ys[k].body.capacity(), ys[k].body.len());
          }
        }
      }
    };
    // This is the start of each walk and the point where groups and lookarounds come back in, so
    // nested alternatives get the same checks at each depth.
    disjunction = [&](const Disjunction& x, const Disjunction& y) {
      ASSERT_EQ(x.alternatives.len(), y.alternatives.len());
      EXPECT_EQ(y.alternatives.capacity(), y.alternatives.len());
      for (uint32_t i = 0; i < x.alternatives.len(); ++i) {
        const auto& xa = x.alternatives[i].body;
        const auto& ya = y.alternatives[i].body;
        ASSERT_EQ(xa.len(), ya.len());
        EXPECT_EQ(ya.capacity(), ya.len());
        for (uint32_t k = 0; k < xa.len(); ++k) term(xa[k], ya[k]);
      }
    };
    EXPECT_EQ(copy.span.start, original->span.start);
    disjunction(original->body, copy.body);
  }
}

// --- Hostile input: bounded depth, linear time.

std::string repeat(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Nesting 100000 levels deep must end in a normal diagnostic instead of exhausting the stack. The
// cases cover the different constructs that can nest, since a depth limit missing from one of them
// would not show in the others.
TEST(RegExpHostile, DeepNestingGivesOneDiagnostic) {
  const size_t n = 100000;
  std::vector<std::pair<std::string, std::string>> cases = {
      {repeat("(", n) + repeat(")", n), ""},
      {repeat("(?:", n) + repeat(")", n), "u"},
      {repeat("(?=", n) + repeat(")", n), ""},
      {repeat("[", n) + repeat("]", n), "v"},
  };
  std::string named;
  // Each group gets its own name, n0, n1 and so on, so that the duplicate-name error cannot appear
  // in place of the nesting error.
  for (size_t i = 0; i < n; ++i) named += "(?<n" + std::to_string(i) + ">";
  named += repeat(")", n);
  cases.emplace_back(named, "");
  for (const auto& [pattern, flags] : cases) {
    Allocator allocator;
    RegExpParseResult r = parse(allocator, pattern, flags);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error->message(), P + "nesting too deep");
    ASSERT_EQ(r.error->labels().size(), 1u);
    // The opening that crossed the budget.
    EXPECT_EQ(r.error->labels()[0].span.size(), 1u);
  }
  Allocator allocator;
  // The lower side of the limit: 100 levels are still accepted, so the budget cannot be tightened
  // below that without failing here.
  EXPECT_TRUE(parse(allocator, repeat("(", 100) + repeat(")", 100), "").ok());
}

// Measures processor time of the calling thread only, so time spent waiting does not count.
// Seconds and nanoseconds are joined into one number, for example 2 s and 500000000 ns give 2.5.
double thread_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The best of three runs in this thread's CPU time, so that a busy machine
// (other processes, preemption) does not look quadratic.
double seconds_for(const std::string& pattern, const char* flags) {
  // Starts far above any real run, so the first measurement always replaces it.
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    const double start = thread_cpu_seconds();
    Allocator allocator;
    (void)parse(allocator, pattern, flags);
    // The time is taken before the allocator goes out of scope, so releasing its memory is not
    // part of the result.
    best = std::min(best, thread_cpu_seconds() - start);
  }
  return best;
}

TEST(RegExpHostile, LinearTime) {
  // The pattern is made by a function of the size, so one entry can produce both the small and the
  // large input. Lambdas without captures convert to this plain function pointer.
  struct Grow {
    std::string (*make)(size_t);
    const char* flags;
  };
  // The shapes aim at places where repeated work could creep in: checking a name against many
  // earlier ones, reading very long numbers, and backing out of openings that are never closed,
  // such as `a{1,` over and over.
  const Grow grows[] = {
      {[](size_t n) { return repeat("a", n * 10); }, ""},
      {[](size_t n) { return "(?<a>.)" + repeat("|(?<a>.)", n); }, ""},
      {[](size_t n) { return "\\u{" + repeat("0", n * 10) + "}"; }, "u"},
      {[](size_t n) { return "a{" + repeat("9", n * 10) + "}"; }, ""},
      {[](size_t n) { return repeat("[", n); }, ""},
      {[](size_t n) { return repeat("a{1,", n); }, ""},
      {[](size_t n) { return repeat("(a+)+b|", n); }, "u"},
  };
  for (const Grow& g : grows) {
    const size_t n = 100000;
    const double small = seconds_for(g.make(n), g.flags);
    // Two doublings: a linear parse takes about 4 times as long, a quadratic
    // one 16 times (which at these sizes is minutes); the margin absorbs a
    // loaded machine and the sanitizers.
    const double big = seconds_for(g.make(4 * n), g.flags);
    // If the small input takes 0.1 s, the limit is 1.4 s: linear growth needs about 0.4 s and
    // quadratic growth 1.6 s. The fixed half second keeps very short timings from failing on
    // noise. The failure text prints a sample of size 4, not the huge pattern.
    EXPECT_LT(big, small * 9 + 0.5) << g.make(4);
  }
  EXPECT_EQ(error_of("a{" + repeat("9", 1000000) + "}", ""),
            P + "Number is too large in decimal digits");
  // Leading zeros do not count towards the size limit. A million of them before 41 still give the
  // value 0x41.
  EXPECT_EQ(error_of("\\u{" + repeat("0", 1000000) + "41}", "u"), "");
}

// Checks no particular message, only what must hold for any input: the parse returns, it yields
// either a tree or an error but not both, and an error starts with the common prefix.
TEST(RegExpHostile, ArbitraryBytesNeverCrash) {
  // The fixed start value produces the same 20000 patterns on each run, so a failure can be
  // repeated. Unsigned arithmetic wraps by definition, which the generator relies on.
  uint32_t seed = 12345;
  // Mostly characters with a meaning in the grammar, so that random strings often form
  // half-finished constructs. The bytes at the end are drawn one at a time, which also produces
  // broken UTF-8.
  const char alphabet[] = "()[]{}|\\^$.*+?-&<>=!:,0123456789abcdikpPqsuvxyzAB\xC3\xA9\xF0\x9F";
  for (int round = 0; round < 20000; ++round) {
    std::string pattern;
    const int len = int(seed % 24);
    for (int i = 0; i < len; ++i) {
      seed = seed * 1103515245 + 12345;
      // The upper bits are used because the low bits of such a generator repeat quickly.
      // Subtracting one keeps the terminating null byte out of the choice.
      pattern += alphabet[(seed >> 16) % (sizeof alphabet - 1)];
    }
    seed = seed * 1103515245 + 12345;
    const char* flags[] = {"", "u", "v", "x", "uv"};
    Allocator allocator;
    // Two of the five choices, "x" and "uv", are invalid flags, so the early return for bad flags
    // is tested as well.
    RegExpParseResult r = parse(allocator, pattern, flags[(seed >> 16) % 5]);
    EXPECT_NE(r.ok(), r.error.has_value());
    if (r.error) {
      EXPECT_EQ(r.error->message().substr(0, P.size()), P);
    }
  }
}

}  // namespace
}  // namespace nuv::regexp
