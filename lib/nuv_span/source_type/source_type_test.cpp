/*
 * Checks how a path's file name decides the language, module kind, variant and extension of a
 * source type, and which names count as declaration files. One parameterized body runs over a
 * table of accepted paths, so a new mapping needs just a new row. Separate tests cover rejected
 * paths, the default value and the declaration rule called directly.
 */
#include "nuv_span/source_type/source_type.h"

#include <gtest/gtest.h>

namespace nuv {
namespace {

using L = Language;
using M = ModuleKind;
using V = LanguageVariant;
using E = FileExtension;

struct PathCase {
  const char* path;
  L language;
  M module_kind;
  V variant;
  E extension;
};

class FromPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(FromPathTest, MapsTheExtension) {
  const PathCase& c = GetParam();
  auto st = SourceType::from_path(c.path);
  // Stops this case here on failure, since the lines below dereference the result.
  ASSERT_TRUE(st.is_ok()) << c.path;
  EXPECT_EQ(st->language, c.language) << c.path;
  EXPECT_EQ(st->module_kind, c.module_kind) << c.path;
  EXPECT_EQ(st->variant, c.variant) << c.path;
  EXPECT_EQ(st->extension, c.extension) << c.path;
}

// The rows pin the less obvious outcomes: foo.d.tsx stays plain TypeScript, .d.ts does too because
// nothing precedes its .d part, and a.d.v2.ts is a declaration although v2 stands between .d. and
// the extension.
INSTANTIATE_TEST_SUITE_P(
    Table, FromPathTest,
    ::testing::Values(PathCase{"a.js", L::JavaScript, M::Unambiguous, V::Standard, E::Js},
                      PathCase{"a.mjs", L::JavaScript, M::Module, V::Standard, E::Mjs},
                      PathCase{"lib.cjs", L::JavaScript, M::CommonJS, V::Standard, E::Cjs},
                      PathCase{"App.jsx", L::JavaScript, M::Unambiguous, V::Jsx, E::Jsx},
                      PathCase{"src/x.ts", L::TypeScript, M::Unambiguous, V::Standard, E::Ts},
                      PathCase{"x.mts", L::TypeScript, M::Module, V::Standard, E::Mts},
                      PathCase{"x.cts", L::TypeScript, M::CommonJS, V::Standard, E::Cts},
                      PathCase{"C:\\w\\x.tsx", L::TypeScript, M::Unambiguous, V::Jsx, E::Tsx},
                      PathCase{"foo.d.ts", L::TypeScriptDeclaration, M::Unambiguous, V::Standard, E::Ts},
                      PathCase{"foo.d.mts", L::TypeScriptDeclaration, M::Module, V::Standard, E::Mts},
                      PathCase{"foo.d.cts", L::TypeScriptDeclaration, M::CommonJS, V::Standard, E::Cts},
                      PathCase{"foo.d.tsx", L::TypeScript, M::Unambiguous, V::Jsx, E::Tsx},
                      PathCase{".d.ts", L::TypeScript, M::Unambiguous, V::Standard, E::Ts},
                      PathCase{"a.d.v2.ts", L::TypeScriptDeclaration, M::Unambiguous, V::Standard, E::Ts},
                      // A directory that looks like a declaration name does not count.
                      PathCase{"/srv/app.d.v2/src/index.ts", L::TypeScript, M::Unambiguous, V::Standard, E::Ts},
                      PathCase{"x.y/a.mjs", L::JavaScript, M::Module, V::Standard, E::Mjs}));

TEST(FromPathTest, UnknownOrMissingExtensionsFail) {
  // Matching is case-sensitive, a lone leading dot starts no extension, and a path ending in a
  // slash has none. The last entry holds a byte that is not valid UTF-8.
  for (const char* path : {"mod.MTS", "a.json", "noext", ".ts", "dir.ts/", "", "a.", "a.t\xFFs"}) {
    auto st = SourceType::from_path(path);
    EXPECT_FALSE(st.is_ok()) << path;
    EXPECT_EQ(st.error_message(), "Unknown extension.");
  }
  // Takes the extension without its dot, with the same case rule.
  EXPECT_FALSE(SourceType::from_extension("JS"));
  EXPECT_EQ(*SourceType::from_extension("tsx"), E::Tsx);
}

TEST(SourceTypeTest, DefaultIsJavaScriptModule) {
  const SourceType st = SourceType::default_();
  EXPECT_EQ(st.language, L::JavaScript);
  EXPECT_EQ(st.module_kind, M::Module);
  EXPECT_EQ(st.variant, V::Standard);
  // No path was given, so there is no extension to report.
  EXPECT_FALSE(st.extension.has_value());
}

TEST(DeclarationFileNameTest, Rules) {
  EXPECT_TRUE(is_declaration_file_name(E::Ts, "a.d.ts"));
  EXPECT_FALSE(is_declaration_file_name(E::Ts, ".d.ts"));
  EXPECT_TRUE(is_declaration_file_name(E::Mts, "a.d.mts"));
  EXPECT_FALSE(is_declaration_file_name(E::Mts, ".d.mts"));
  // The d must be its own dot-separated part, so ad.cts does not qualify.
  EXPECT_FALSE(is_declaration_file_name(E::Cts, "ad.cts"));
  EXPECT_FALSE(is_declaration_file_name(E::Tsx, "a.d.tsx"));
  EXPECT_FALSE(is_declaration_file_name(E::Js, "a.d.js"));
}

}  // namespace
}  // namespace nuv
