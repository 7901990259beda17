// The entry: options and the source map.
#include "nuv_codegen/codegen/codegen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nuv_codegen/testing/test_tree.h"

namespace nuv::codegen {
namespace {

using namespace testing;  // NOLINT
using sourcemap::kNoId;
using sourcemap::SourceMapToken;

// Takes the output line and column first, then the source line and column. The name stays `kNoId`
// unless one is given.
SourceMapToken token(uint32_t dst_line, uint32_t dst_col, uint32_t src_line, uint32_t src_col,
                     uint32_t name_id = kNoId) {
  return {dst_line, dst_col, src_line, src_col, 0, name_id};
}

TEST(CodegenTest, SourceMapTokensFollowThePrintedTokens) {
  // Source "let a = b;\nf(x);\n"; the reference `b` was renamed to `c`.
  TreeBuilder t;
  const std::string source = "let a = b;\nf(x);\n";
  // The node says `c`, but its span 8 to 9 covers `b` in the source. That difference is what puts
  // `b` into the map's names.
  Expression renamed = t.at(t.id("c"), 8, 9);
  Statement decl = t.at(
      t.var(VariableDeclarationKind::Let, {t.declarator(t.at(t.bid("a"), 4, 5), renamed)}), 0, 10);
  Expression call = t.at(t.call(t.at(t.id("f"), 11, 12), {t.at(t.id("x"), 13, 14)}), 11, 15);
  Program program = t.program({decl, t.at(t.expr_stmt(call), 11, 16)});
  program.source_text = t.atom(source);
  program.span = Span(0, uint32_t(source.size()));

  CodegenOptions options;
  options.source_map_path = "in.js";
  CodegenReturn result = Codegen::new_().with_options(options).build(program);
  EXPECT_EQ(result.code, "let a = c;\nf(x);\n");
  ASSERT_TRUE(result.map.has_value());
  const sourcemap::SourceMap& map = *result.map;
  EXPECT_EQ(map.sources, std::vector<std::string_view>{"in.js"});
  EXPECT_EQ(map.names, std::vector<std::string_view>{"b"});
  const std::vector<SourceMapToken> expected = {
      token(0, 0, 0, 0),     // let
      token(0, 4, 0, 4),     // a
      token(0, 8, 0, 8, 0),  // c, named after the source text b
      token(1, 0, 1, 0),     // f
      token(1, 2, 1, 2),     // x
      token(1, 3, 1, 3),     // the closing parenthesis
  };
  EXPECT_EQ(map.tokens, expected);

  // Building a map must not change the printed text, so the same program is printed again without
  // one.
  CodegenReturn without = Codegen::new_().build(program);
  EXPECT_FALSE(without.map.has_value());
  EXPECT_EQ(without.code, result.code);
}

}  // namespace
}  // namespace nuv::codegen
