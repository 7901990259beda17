#include "nuv_diagnostics/placeholder/placeholder.h"

#include <gtest/gtest.h>

#include <vector>

namespace nuv {
namespace {

TEST(PlaceholderTest, FillsEachNumberWithItsArgument) {
  const struct {
    std::string_view pattern;
    std::string_view expected;
  } kCases[] = {
      {"no placeholders", "no placeholders"},
      {"`{0}` is reserved", "`a` is reserved"},
      {"<{0}:{1}> and <{0}>", "<a:bb> and <a>"},
      {"{1}{0}", "bba"},
      {"{0}", "a"},
      // Without an argument, or not a single digit, the braces stay.
      {"{2} {9}", "{2} {9}"},
      {"{} {x} {10} {0", "{} {x} {10} {0"},
      {"{", "{"},
      {"", ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(fill_placeholders(c.pattern, {"a", "bb"}), c.expected) << c.pattern;
  }
  // An inserted text is not scanned again.
  EXPECT_EQ(fill_placeholders("[{0}]", {"{0}{1}"}), "[{0}{1}]");
  EXPECT_EQ(fill_placeholders("{0}", {}), "{0}");
}

TEST(PlaceholderTest, FillTextBorrowsOnlyTextsWithoutPlaceholders) {
  static constexpr std::string_view kFixed = "no {x} placeholder {";
  const CowStr fixed = fill_text(kFixed, {"a"});
  EXPECT_FALSE(fixed.is_owned());
  EXPECT_EQ(fixed.as_str().data(), kFixed.data());
  const CowStr filled = fill_text("`{0}` and `{0}`", {"a"});
  EXPECT_TRUE(filled.is_owned());
  EXPECT_EQ(filled, "`a` and `a`");
}

// The build-time checks the tables run on every row.
static_assert(placeholder_arity("none {x} {} {10}") == 0);
static_assert(placeholder_arity("{0}") == 1);
static_assert(placeholder_arity("{1} before {0}, {1} again") == 2);
static_assert(placeholder_arity("{0}{1}{2}{3}{4}{5}{6}{7}{8}{9}") == 10);
static_assert(placeholder_arity("{1} alone") == -1);
static_assert(placeholder_arity("{0} and {2}") == -1);
// A placeholder cut off at the end is no placeholder.
static_assert(placeholder_arity("{0") == 0 && placeholder_arity("ab{") == 0);
static_assert(placeholder_set("{'{3}'}") == 1u << 3);

static_assert(row_placeholders_match(0, {"fixed", "help {n,m}"}));
static_assert(row_placeholders_match(2, {"`{0}`", "", "`{1}` here"}));
static_assert(row_placeholders_match(1, {"{0}", "{0} again"}));
// An argument that no text of the row inserts.
static_assert(!row_placeholders_match(2, {"`{0}`", "`{0}` here"}));
// A placeholder without its argument, in any text of the row.
static_assert(!row_placeholders_match(1, {"`{0}`", "label {1}"}));
static_assert(!row_placeholders_match(0, {"", "{0}"}));
static_assert(!row_placeholders_match(11, {"{0}"}));

TEST(PlaceholderTest, ArityMatchesWhatFillUses) {
  // Every placeholder that the arity counts is filled, and nothing else is.
  const std::string_view kPatterns[] = {"{0} {1}", "{1}{0}{1}", "x{0}y", "{z}{0}"};
  for (std::string_view pattern : kPatterns) {
    const int arity = placeholder_arity(pattern);
    ASSERT_GT(arity, 0) << pattern;
    const std::vector<std::string_view> args(size_t(arity), "#");
    const std::string out = fill_placeholders(pattern, args);
    EXPECT_EQ(placeholder_set(out), 0u) << pattern;
    EXPECT_EQ(fill_placeholders(pattern, std::span(args.data(), size_t(arity - 1))).find('#') !=
                  std::string::npos,
              arity > 1)
        << pattern;
  }
}

}  // namespace
}  // namespace nuv
