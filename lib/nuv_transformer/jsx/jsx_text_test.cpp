/*
 * Checks fixup_jsx_text with a table of inputs and expected strings, and separately checks that a
 * plain single line is returned without a copy.
 */
#include "nuv_transformer/jsx/jsx_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace nuv::transformer {
namespace {

// An expected nullopt means the text is dropped entirely, which differs from an empty string.
TEST(FixupJsxText, LinesTrimmedJoinedAndDecoded) {
  struct Case {
    const char* text;
    std::optional<std::string> expected;
  } cases[] = {
      {"  a  ", "  a  "},
      {"\n    ", std::nullopt},
      {"   ", "   "},
      {"a\n  b  \nc  ", "a b c  "},
      {"  a\n\n\n  b", "  a b"},
      {"a\r\nb", "a b"},
      {"a\xE2\x80\xA8"
       "b",
       "a b"},  // LS
      {"\xC2\xA0"
       "a\xC2\xA0\n\xC2\xA0"
       "b",
       "\xC2\xA0"
       "a b"},  // NBSP is white space
      {"x &amp;\n  &lt;y", "x & <y"},
      {"&#128512;", "\xF0\x9F\x98\x80"},
      {"&bogus; &#xZZ;", "&bogus; &#xZZ;"},
  };
  for (const Case& c : cases) {
    Allocator arena;
    const std::optional<Atom> out = fixup_jsx_text(c.text, arena);
    // Stops the test on a mismatch, so the dereference of `expected` below has a value behind it.
    ASSERT_EQ(out.has_value(), c.expected.has_value()) << c.text;
    if (out.has_value()) {
      EXPECT_EQ(out->as_str(), *c.expected) << c.text;
    }
  }
}

TEST(FixupJsxText, ASingleLineWithoutReferencesIsNotCopied) {
  Allocator arena;
  const std::string text = "  hello  ";
  const std::optional<Atom> out = fixup_jsx_text(text, arena);
  ASSERT_TRUE(out.has_value());
  // Compares addresses, not contents: an equal copy would fail.
  EXPECT_EQ(out->data(), text.data());
}

}  // namespace
}  // namespace nuv::transformer
