#include "nuv_pipeline/stage_options/stage_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "nuv_pipeline/driver/driver.h"
#include "nuv_pipeline/testing/semantic_description.h"

namespace nuv::pipeline {
namespace {

// Until TypeScript is stripped and JSX lowered, the output is read the way
// the input was.
TEST(OutputDialect, FollowsTheSourceTypeOfTheCall) {
  const struct {
    const char* file;
    std::optional<std::string> lang;
    bool typescript;
    bool jsx;
    bool module_extension;
  } cases[] = {
      {"a.js", std::nullopt, false, false, false},
      {"a.mjs", std::nullopt, false, false, false},
      {"a.jsx", std::nullopt, false, true, false},
      {"a.ts", std::nullopt, true, false, false},
      {"a.tsx", std::nullopt, true, true, false},
      {"a.mts", std::nullopt, true, false, true},
      {"a.cts", std::nullopt, true, false, true},
      {"a.d.ts", std::nullopt, true, false, false},
      // `lang` names no file kind, so an .mts file read as "ts" is a plain
      // TypeScript file.
      {"a.mts", "ts", true, false, false},
      {"a.js", "tsx", true, true, false},
  };
  for (const auto& c : cases) {
    const SourceType type = resolve_source_type(c.file, c.lang, std::nullopt);
    const codegen::CodegenOptions options = codegen_options(c.file, type, false);
    EXPECT_EQ(options.dialect.typescript, c.typescript) << c.file;
    EXPECT_EQ(options.dialect.jsx, c.jsx) << c.file;
    EXPECT_EQ(options.dialect.module_extension, c.module_extension) << c.file;
    EXPECT_FALSE(options.source_map_path.has_value()) << c.file;
  }
  const SourceType type = resolve_source_type("src/a.ts", std::nullopt, std::nullopt);
  EXPECT_EQ(codegen_options("src/a.ts", type, true).source_map_path, "src/a.ts");
}

// `source` read as a TypeScript file and printed with the driver's options;
// empty when it does not parse.
std::string print_typescript(std::string_view source) {
  const SourceType type = resolve_source_type("a.ts", std::nullopt, std::nullopt);
  Allocator arena;
  const parser::ParserReturn parsed = parser::parse_source(arena, source, type, parse_options());
  EXPECT_TRUE(parsed.errors.empty()) << source;
  if (!parsed.errors.empty()) return "";
  return codegen::Codegen::new_()
      .with_options(codegen_options("a.ts", type, false))
      .build(*parsed.program)
      .code;
}

// A comment before a TypeScript declaration in a block goes on its own
// indented line, and the declaration after it keeps its indentation.
TEST(OutputDialect, TypeScriptDeclarationsAfterACommentKeepTheirIndentation) {
  const std::string source =
      "namespace N {\n  // a\n  type A = B;\n  // b\n  interface I {}\n  // c\n"
      "  enum E { X }\n  // d\n  import Q = R.S;\n}\n";
  const std::string code = print_typescript(source);
  EXPECT_EQ(code,
            "namespace N {\n\t// a\n\ttype A = B;\n\t// b\n\tinterface I {}\n\t// c\n"
            "\tenum E {\n\t\tX\n\t}\n\t// d\n\timport Q = R.S;\n}\n");
}

// An object literal with a comment before it prints in parentheses, so a
// shift before it after a `<` comparison would read back as type arguments
// and a call: the shift is parenthesized whole.
TEST(OutputDialect, TypeScriptShiftBeforeACommentedObjectLiteral) {
  const std::string source = "x = (o < o, o >> (/*c*/ {}) / o);\n";
  const std::string code = print_typescript(source);
  EXPECT_EQ(code, "x = (o < o, (o >> (/*c*/ {}) / o));\n");
}

// The driver's builder reserves its tables from the text's length instead of
// counting the tree; programs far denser or sparser than expected must come
// out exactly as from a counted build.
TEST(SemanticBuilderOptions, TablesSizedFromTheTextHoldWhatACountedBuildHolds) {
  std::string dense_references;
  for (int i = 0; i < 300; ++i) dense_references += "a;b;";
  std::string dense_scopes = "let x;";
  for (int i = 0; i < 200; ++i) dense_scopes += "{let y;x=y;}";
  std::string dense_symbols = "function f(";
  for (int i = 0; i < 200; ++i) {
    dense_symbols += 'p';
    dense_symbols += std::to_string(i);
    dense_symbols += ',';
  }
  dense_symbols += "){return p0+p199+q}";
  std::string sparse = "/*";
  sparse.append(20000, ' ');
  sparse += "*/ var a = b; if (a) { let c; }";
  const std::string mixed =
      "'use strict'; class A { #p = 1; m(x = y) { return this.#p + x; } }\n"
      "label: for (let i = 0; i < 3; i++) { var v = i; function g() { return v + i; } }\n"
      "try { eval; } catch ({ e }) { e; } let arguments2 = A; export { A };";
  const struct {
    const char* name;
    std::string text;
    const char* file;
  } cases[] = {
      {"dense references", dense_references, "a.js"},
      {"dense scopes", dense_scopes, "a.js"},
      {"dense symbols", dense_symbols, "a.js"},
      {"sparse", sparse, "a.js"},
      {"mixed", mixed, "a.js"},
      {"typescript", "enum E { A = 1, B = A << 2 } namespace N { export type T = E; } let t: N.T;",
       "a.ts"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SourceType type = *SourceType::from_path(c.file);
    std::string described[2];
    for (int sized = 0; sized < 2; ++sized) {
      for (bool node_tables : {false, true}) {
        Allocator arena;
        parser::ParserReturn parsed = parser::parse_source(arena, c.text, type, parse_options());
        ASSERT_TRUE(parsed.errors.empty()) << parsed.errors[0].message();
        semantic::SemanticBuilder builder = semantic_builder(node_tables, c.text.size());
        if (!sized) {
          builder.stats.reset();  // counted
          builder.excess_capacity = 0.0;
        }
        const semantic::SemanticBuilderReturn built = std::move(builder).build(*parsed.program);
        if (node_tables) {
          EXPECT_EQ(built.semantic.nodes.len(), built.semantic.node_count);
        }
        const std::string text = testing::describe(built);
        if (!node_tables) {
          described[sized] = text;
        } else {
          EXPECT_EQ(text, described[sized]);
        }
      }
    }
    EXPECT_EQ(described[1], described[0]);
  }
}

// Sized from the text, the tables of a sparse program need no growth.
TEST(SemanticBuilderOptions, SparseProgramsFitTheExpectedSizes) {
  std::string text = "/*";
  text.append(4000, ' ');
  text += "*/ function f(a) { return a + b; }";
  const semantic::Stats expected = expected_semantic_stats(text.size());
  Allocator arena;
  parser::ParserReturn parsed =
      parser::parse_source(arena, text, *SourceType::from_path("a.js"), parse_options());
  const semantic::SemanticBuilderReturn built =
      semantic_builder(true, text.size()).build(*parsed.program);
  const semantic::Scoping& s = built.semantic.scoping;
  EXPECT_EQ(built.semantic.nodes.capacity(), expected.nodes);
  EXPECT_EQ(s.scopes_capacity(), std::max(expected.scopes, 4u));
  EXPECT_EQ(s.symbols_capacity(), std::max(expected.symbols, 4u));
  EXPECT_EQ(s.references_capacity(), expected.references);
}

}  // namespace
}  // namespace nuv::pipeline
