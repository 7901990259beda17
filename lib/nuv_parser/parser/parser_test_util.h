// Test helpers: parse a text through `parse_source` and look at the tree as
// an S-expression and at the diagnostics as texts.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_parser/lexer/lexer_test_util.h"
#include "nuv_parser/parser/parser.h"
#include "nuv_parser/parser/tree_dump.h"

namespace nuv::parser::testing {

inline SourceType typescript() {
  SourceType t;
  t.language = Language::TypeScript;
  return t;
}
inline SourceType commonjs() {
  SourceType t;
  t.module_kind = ModuleKind::CommonJS;
  return t;
}
inline SourceType jsx() {
  SourceType t;
  t.variant = LanguageVariant::Jsx;
  return t;
}
inline SourceType tsx() {
  SourceType t = typescript();
  t.variant = LanguageVariant::Jsx;
  return t;
}
inline SourceType declaration_file() {
  SourceType t;
  t.language = Language::TypeScriptDeclaration;
  return t;
}

struct Parsed {
  std::unique_ptr<Allocator> arena;
  ParserReturn result;

  // The program as an S-expression.
  std::string tree() const { return dump(*result.program); }
  // The messages of the diagnostics, in order.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const NuvDiagnostic& d : result.errors) out.emplace_back(d.message());
    return out;
  }
  // The only diagnostic; a test failure when there is not exactly one.
  const NuvDiagnostic& only_error() const {
    EXPECT_EQ(result.errors.size(), 1u) << ::testing::PrintToString(messages());
    return result.errors.front();
  }
};

// `source` must outlive the result (the tree refers into it).
inline Parsed parse(std::string_view source, SourceType type = module(),
                    ParseOptions options = {}) {
  Parsed parsed;
  parsed.arena = std::make_unique<Allocator>();
  parsed.result = parse_source(*parsed.arena, source, type, options);
  return parsed;
}

inline ParseOptions without_parens() {
  ParseOptions options;
  options.preserve_parens = false;
  return options;
}

}  // namespace nuv::parser::testing
