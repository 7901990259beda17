/*
 * Checks which texts parse as member paths and into what, which are refused, and which names may
 * be declared in strict code. The cases are plain tables, and a failure prints the text concerned.
 */
#include "nuv_syntax/member_path/member_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nuv {
namespace {

using Head = MemberPath::Head;

struct PathCase {
  std::string_view text;
  Head head;
  std::vector<std::string_view> names;
};

TEST(MemberPathTest, PathsParseIntoTheirHeadAndNames) {
  const PathCase cases[] = {
      {"h", Head::Name, {"h"}},
      {"Vavuv.createElement", Head::Name, {"Vavuv", "createElement"}},
      {"a.b.c.d", Head::Name, {"a", "b", "c", "d"}},
      // Members may be reserved words; only the reference may not.
      {"lib.default.if", Head::Name, {"lib", "default", "if"}},
      {"$RefreshReg$", Head::Name, {"$RefreshReg$"}},
      {"\xC3\xA9t\xC3\xA9.x", Head::Name, {"\xC3\xA9t\xC3\xA9", "x"}},
      {"eval", Head::Name, {"eval"}},
      {"this", Head::This, {}},
      {"this.h", Head::This, {"h"}},
      {"import.meta", Head::ImportMeta, {}},
      {"import.meta.a.b", Head::ImportMeta, {"a", "b"}},
  };
  for (const PathCase& c : cases) {
    const auto path = parse_member_path(c.text);
    // Leaves the test when parsing failed, since the lines below dereference the optional.
    ASSERT_TRUE(path.has_value()) << c.text;
    EXPECT_EQ(path->head, c.head) << c.text;
    EXPECT_EQ(path->names, c.names) << c.text;
  }
}

TEST(MemberPathTest, TextsThatAreNoPathAreRejected) {
  using namespace std::string_view_literals;
  // The `sv` suffix keeps all three bytes of "a\0b"; a plain literal would end at the NUL and test
  // "a", which is a valid path.
  const std::string_view not_paths[] = {
      "",           ".",        "a.",           ".a",         "a..b",     "a b",   "a;INJECT();b",
      "INJECT(),h", "a.b()",    "a[0]",         "a-b",        "1a",       "a.1",   "default.x",
      "import",     "import.x", "import.meta.", "new.target", "this.",    "await", "yield.x",
      "let",        "static.x", "true",         "null.x",     "a\\u0062", "a\nb",  "a\0b"sv,
      "\xFF"};
  for (const std::string_view text : not_paths) {
    EXPECT_FALSE(parse_member_path(text).has_value()) << text;
  }
}

TEST(MemberPathTest, StrictBindingNames) {
  for (const std::string_view name : {"isOn", "_flag", "useFlag", "$", "of", "async", "let_"}) {
    EXPECT_TRUE(is_strict_binding_name(name)) << name;
  }
  // "eval" is refused here although it parses as a path above: it may be referred to in strict
  // code but not declared.
  for (const std::string_view name : {"", "a b", "a.b", "default", "let", "await", "yield", "enum",
                                      "eval", "arguments", "a;INJECT()", "1x"}) {
    EXPECT_FALSE(is_strict_binding_name(name)) << name;
  }
}

}  // namespace
}  // namespace nuv
