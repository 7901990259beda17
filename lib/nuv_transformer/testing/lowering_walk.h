// Test support: a parsed and analysed program lowered by the operator
// lowerings through the test hook implementor, and printed as the driver
// prints. Header only, not part of the library.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "nuv_semantic/testing/parsed_program.h"
#include "nuv_transformer/testing/lowering_hooks.h"
#include "nuv_transformer/testing/transform_fixture.h"

namespace nuv::transformer::testing {

// A program lowered with `options`, printed as the driver prints, with the
// transformer's edited tables.
struct Lowered {
  std::unique_ptr<semantic::testing::ParsedProgram> parsed;
  std::string code;
  semantic::Scoping scoping;
};

inline Lowered lower(std::string_view source, const TransformerOptions& options,
                     SourceType type = kModule) {
  Lowered out;
  out.parsed = semantic::testing::build_source(source, type);
  ast::Program& program = *out.parsed->parsed.program;
  TransformCtx state = TransformCtx::new_("a.mjs", options);
  state.source_type = program.source_type;
  state.source_text = out.parsed->source;
  TraverseCtx ctx(&state, std::move(out.parsed->built.semantic).into_scoping(),
                  *out.parsed->arena);
  LoweringHooks hooks(options);
  traverse::Walk<LoweringHooks, TraverseCtx> walk(hooks, ctx);
  walk.walk_program(program);
  out.scoping = std::move(ctx.scoping).into_scoping();
  out.code = print(program);
  return out;
}

}  // namespace nuv::transformer::testing
