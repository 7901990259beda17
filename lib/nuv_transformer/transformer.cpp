/*
 * Turns one call's options into a configured transformer and runs it once over a program. The
 * `new_` functions fill the context and the option members; `build_with_scoping` lets the
 * program's comments adjust those members, lends them by pointer to a TransformerImpl, and moves
 * errors and scoping tables out at the end. That leaves the object spent, which is why the method
 * takes an rvalue.
 */
#include "nuv_transformer/transformer.h"

#include <utility>

#include "nuv_transformer/common/transformer_diagnostics.h"
#include "nuv_transformer/jsx/comments.h"
#include "nuv_transformer/transformer_impl.h"

namespace nuv::transformer {

Transformer Transformer::new_(Allocator& allocator, std::string_view source_path,
                              const TransformerOptions& options) {
  Transformer transformer(allocator, TransformCtx::new_(source_path, options));
  transformer.typescript_ = options.typescript;
  transformer.styled_components_ = options.styled_components;
  transformer.tagged_template_transform_ = options.tagged_template_transform;
  transformer.jsx_ = options.jsx.clone();
  transformer.env_ = options.env;
  transformer.decorator_ = options.decorator;
  return transformer;
}

Transformer Transformer::new_(Allocator& allocator, std::string_view source_path,
                              TransformerOptions&& options) {
  // The context takes only the helper module name over.
  TransformCtx ctx = TransformCtx::new_(source_path, std::move(options));
  // The context above has to be made first, since this call moves the remaining option values into
  // the members.
  return Transformer(allocator, std::move(ctx), std::move(options));
}

TransformerReturn Transformer::build_with_scoping(semantic::Scoping scoping,
                                                  ast::Program& program) && {
  ctx_.source_type = program.source_type;
  ctx_.source_text = program.source_text.as_str();
  // Must come before TransformerImpl is built, because its constructor reads these options. The
  // caller's own options stay as they were.
  update_options_with_comments(program, jsx_, typescript_);

  TransformerImplOptions options{&typescript_, &styled_components_, tagged_template_transform_,
                                 &jsx_,        &env_,               &decorator_};
  TransformerImpl impl(options, ctx_);
  TraverseCtx traverse_ctx(&ctx_, std::move(scoping), *allocator_);
  impl.walk(program, traverse_ctx);

  return TransformerReturn{std::move(ctx_.errors), std::move(traverse_ctx.scoping).into_scoping()};
}

void check_options(const EnvOptions& env, const CompilerAssumptions& assumptions,
                   std::vector<NuvDiagnostic>& errors) {
  // The transform is on when the optional holds a value, and a true value asks for loose mode. The
  // built-ins option is reported only with the transform on; the two assumptions are reported
  // regardless.
  if (env.object_rest_spread.has_value()) {
    if (*env.object_rest_spread) errors.push_back(NuvDiagnostic::error(kObjectRestSpreadLoose));
    if (env.object_rest_spread_use_built_ins) {
      errors.push_back(NuvDiagnostic::error(kObjectRestSpreadUseBuiltIns));
    }
  }
  if (assumptions.object_rest_no_symbols) {
    errors.push_back(NuvDiagnostic::error(kObjectRestNoSymbols));
  }
  if (assumptions.ignore_function_length) {
    errors.push_back(NuvDiagnostic::error(kIgnoreFunctionLength));
  }
}

}  // namespace nuv::transformer
