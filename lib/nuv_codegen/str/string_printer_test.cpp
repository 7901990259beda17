// Quote choice, escapes, ascii-only output and the closing-script-tag guard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nuv_codegen/testing/test_tree.h"

namespace nuv::codegen {
namespace {

using namespace testing;  // NOLINT

// `f(<string>)`: a string where a template literal may stand.
std::string print_argument(std::string_view value, const CodegenOptions& options,
                           bool lone_surrogates = false) {
  TreeBuilder t;
  return t.print_expression(t.call(t.id("f"), {t.str(value, lone_surrogates)}), options);
}

// `({<string>: 0})`: a string where a template literal may not stand.
std::string print_key(std::string_view value, const CodegenOptions& options) {
  TreeBuilder t;
  // The object sits on the right of an assignment so that the statement does not begin with a
  // brace; under minify the whole text reads `x={<key>:0}`.
  return t.print_expression(
      t.assign(t.id("x"), t.object({t.prop(t.key_expr(t.str(value)), t.num(0))})), options);
}

CodegenOptions with(bool minify, bool ascii_only, bool single_quote = false) {
  CodegenOptions o;
  o.minify = minify;
  o.ascii_only = ascii_only;
  o.single_quote = single_quote;
  return o;
}

// Without minify the quote is fixed before the text is scanned, so only that one quote character
// gets a backslash. NUL has two spellings: before a digit it must be `\x00`, because `\0` followed
// by `1` would read as an octal escape, while before `a` the short `\0` is enough. A tab has no
// entry in the escape table and stays a raw byte, and `</scrip` is one letter short of the guard's
// word, so it is left alone.
TEST(StringPrinterTest, EscapesInTheConfiguredQuote) {
  struct Case {
    std::string value;
    const char* expected;  // the argument of f(...), default options
  } cases[] = {
      {"a\"b'c", "\"a\\\"b'c\""},
      {"back\\slash", "\"back\\\\slash\""},
      {std::string("\0"
                   "1",
                   2),
       "\"\\x001\""},
      {std::string("\0"
                   "a",
                   2),
       "\"\\0a\""},
      {"\b\f\v\r\n\t\x07\x1B", "\"\\b\\f\\v\\r\\n\t\\x07\\x1B\""},
      {"\xC2\xA0", "\"\\xA0\""},
      {"\xE2\x80\xA8\xE2\x80\xA9", "\"\\u2028\\u2029\""},
      {"\xC3\xA9", "\"\xC3\xA9\""},
      {"`${x}`", "\"`${x}`\""},
      {"</script>", "\"<\\/script>\""},
      {"</ScRiPt x", "\"<\\/ScRiPt x\""},
      {"<script></scrip", "\"<script></scrip\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(print_argument(c.value, {}), std::string("f(") + c.expected + ")") << c.value;
  }
  // The same value as the first case: with the other quote configured, the escape moves from the
  // double to the single quote.
  EXPECT_EQ(print_argument("a\"b'c", with(false, false, true)), "f('a\"b\\'c')");
}

// The quote with the fewest escapes wins; `${` counts against the backtick and a line feed counts
// for it, since a template holds one raw. Ties go to the backtick where it is allowed, otherwise
// to the double quote. For `it's "x"` the counts are 2 doubles, 1 single and 0 backticks: the
// argument takes backticks without any escape, while the key may not and takes single quotes with
// one escape.
TEST(StringPrinterTest, MinifyChoosesTheQuotePerString) {
  struct Case {
    const char* value;
    const char* as_argument;
    const char* as_key;
  } cases[] = {
      {"", "``", "\"\""},
      {"plain", "`plain`", "\"plain\""},
      {"say \"hi\"", "`say \"hi\"`", "'say \"hi\"'"},
      {"a\nb", "`a\nb`", "\"a\\nb\""},
      {"it's \"x\"", "`it's \"x\"`", "'it\\'s \"x\"'"},
      {"`${", "\"`${\"", "\"`${\""},
      {"a'b`c", "\"a'b`c\"", "\"a'b`c\""},
      {"``'\"", "\"``'\\\"\"", "\"``'\\\"\""},
      {"```\"\"'", "'```\"\"\\''", "'```\"\"\\''"},
  };
  // Both positions are checked for every value, because a key must fall back to one of the two
  // plain quotes even where the argument prints as a template.
  for (const Case& c : cases) {
    EXPECT_EQ(print_argument(c.value, minified()), std::string("f(") + c.as_argument + ")")
        << c.value;
    EXPECT_EQ(print_key(c.value, minified()), std::string("x={") + c.as_key + ":0}") << c.value;
  }
}

// With the flag set, U+FFFD is an escape prefix in the value and must be followed by four
// hexadecimal digits, which are copied in the case they came in. A real U+FFFD is therefore stored
// as the marker plus `fffd`, and printing drops those digits.
TEST(StringPrinterTest, LoneSurrogateMarkers) {
  const std::string marker = "\xEF\xBF\xBD";
  EXPECT_EQ(print_argument("a" + marker + "d800b", {}, true), "f(\"a\\ud800b\")");
  EXPECT_EQ(print_argument(marker + "fffd", {}, true), "f(\"" + marker + "\")");
  EXPECT_EQ(print_argument(marker + "fffd", with(false, true), true), "f(\"\\uFFFD\")");
  // Without the flag the same bytes are plain text.
  EXPECT_EQ(print_argument(marker + "d800", {}, false), "f(\"" + marker + "d800\")");
}

TEST(StringPrinterTest, AsciiOnlyEscapesEveryNonAsciiCharacter) {
  const CodegenOptions ascii = with(false, true);
  EXPECT_EQ(print_argument("\xC3\xA9", ascii), "f(\"\\u00E9\")");
  EXPECT_EQ(print_argument("\xF0\x9F\x98\x80", ascii), "f(\"\\u{1F600}\")");
  EXPECT_EQ(print_argument("\xC2\xA0", ascii), "f(\"\\u00A0\")");
  EXPECT_EQ(print_argument("\xE2\x80\xA8", ascii), "f(\"\\u2028\")");
  // Not ascii-only: the line separator is escaped even between backticks.
  EXPECT_EQ(print_argument("\xE2\x80\xA8", minified()), "f(`\\u2028`)");

  TreeBuilder t;
  EXPECT_EQ(t.print_expression(t.template_({"\xF0\x9F\x98\x80"}), ascii), "`\\u{1F600}`");
  // This escape form uses surrogate pairs instead of braces: 0x1F600 - 0x10000 = 0xF600, whose
  // upper bits give 0xD800 + 0x3D and whose low ten bits give 0xDC00 + 0x200.
  EXPECT_EQ(t.print_expression(t.regex("\xF0\x9F\x98\x80", RegExpFlags::kU), ascii),
            "/\\uD83D\\uDE00/u");
  // An escaped non-ASCII character: the escape replaces the backslash.
  EXPECT_EQ(t.print_expression(t.regex("\\\xC3\xA9"), ascii), "/\\u00E9/");
  EXPECT_EQ(t.print_expression(t.template_({"\\\xE2\x80\xA8"}), ascii), "`\\\n`");
  EXPECT_EQ(t.print_expression(t.id("caf\xC3\xA9"), ascii), "caf\\u00E9");
}

TEST(StringPrinterTest, EscapedNamesStayApartFromTheNextWord) {
  TreeBuilder t;
  CodegenOptions o = with(true, true);
  // U+102A7 is an identifier character; its escape ends with "}", which
  // would not keep "in" from joining the name.
  const Expression e = t.bin(BinaryOperator::In, t.id("a\xF0\x90\x8A\xA7"), t.id("b"));
  EXPECT_EQ(t.print_expression(e, o), "a\\u{102A7} in b");
}

// In the minified case `\$a` loses its backslash and `\${` keeps it, since dropping it would open
// a substitution. In `\\$b` the first backslash escapes the second and both are stepped over, so
// the `$` is not taken for an escaped one.
TEST(StringPrinterTest, TemplateText) {
  TreeBuilder t;
  EXPECT_EQ(t.print_expression(t.template_({"a</script>"})), "`a<\\/script>`");
  // Under minify a "\$" that cannot start a substitution loses its backslash.
  EXPECT_EQ(t.print_expression(t.template_({"\\$a \\${ \\\\$b"}), minified()), "`$a \\${ \\\\$b`");
  EXPECT_EQ(t.print_expression(t.template_({"\\$a"})), "`\\$a`");
}

TEST(StringPrinterTest, ScriptCloseInRegularExpressions) {
  TreeBuilder t;
  EXPECT_EQ(t.print_expression(t.regex("[</script>]")), "/[<\\/script>]/");
}

}  // namespace
}  // namespace nuv::codegen
