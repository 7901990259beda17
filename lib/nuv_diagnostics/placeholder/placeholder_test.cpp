#include "nuv_diagnostics/placeholder/placeholder.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace nuv
