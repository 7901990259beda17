// Test support: a parsed and analysed program with a transform context and
// a traversal context over its tables, printed as the driver prints (TAB
// indentation, double quotes). Header only, not part of the library.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "nuv_codegen/codegen/codegen.h"
#include "nuv_semantic/testing/parsed_program.h"
#include "nuv_transformer/common/transform_ctx.h"

namespace nuv::transformer::testing {

using semantic::testing::kModule;
using semantic::testing::kScript;
using semantic::testing::kTsModule;
using semantic::testing::kTsScript;

inline std::string print(const ast::Program& program) {
  codegen::CodegenOptions options;
  options.indent_width = 1;
  options.initial_indent = 0;
  options.single_quote = false;
  options.indent_char = '\t';
  return codegen::Codegen::new_().with_options(options).build(program).code;
}

// The printed program on one line: line breaks and indentation become one
// space.
inline std::string one_line(std::string_view code) {
  std::string out;
  bool gap = false;
  for (char c : code) {
    if (c == '\n' || c == '\t') {
      gap = true;
      continue;
    }
    if (gap && !out.empty() && out.back() != ' ') out += ' ';
    gap = false;
    out += c;
  }
  return out;
}

struct TransformFixture {
  std::unique_ptr<semantic::testing::ParsedProgram> parsed;
  TransformCtx state;
  TraverseCtx ctx;

  explicit TransformFixture(std::string_view source, SourceType type = kModule,
                            const TransformerOptions& options = {})
      : TransformFixture(semantic::testing::build_source(source, type), options) {}

  TransformFixture(std::unique_ptr<semantic::testing::ParsedProgram> program,
                   const TransformerOptions& options)
      : parsed(std::move(program)),
        state(TransformCtx::new_("input.js", options)),
        ctx(&state, std::move(parsed->built.semantic).into_scoping(), *parsed->arena) {
    state.source_type = parsed->parsed.program->source_type;
    state.source_text = parsed->source;
    // The program's level, as entering its statement list pushes it.
    state.var_declarations.push_level();
  }

  ast::Program& program() { return *parsed->parsed.program; }
  semantic::Scoping& scoping() { return ctx.scoping.scoping(); }
  Allocator& arena() { return *parsed->arena; }
  std::string printed() { return print(program()); }
};

}  // namespace nuv::transformer::testing
