// The transformer's front door: `Transformer::new_` takes the options of one
// call, `build_with_scoping` reads the file's JSX pragma comments, builds
// the hook implementor with one state or switch per sub-transform, walks the
// program once and hands back the diagnostics and the edited scoping tables.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_ast/ast/ast.h"
#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "nuv_semantic/scoping/scoping.h"
#include "nuv_transformer/common/transform_ctx.h"
#include "nuv_transformer/common/transformer_options.h"

namespace nuv::transformer {

struct TransformerReturn {
  // In the order they were raised.
  std::vector<NuvDiagnostic> errors;
  semantic::Scoping scoping;
};

class Transformer {
 public:
  static Transformer new_(Allocator& allocator, std::string_view source_path,
                          const TransformerOptions& options);
  // The same, taking the options' texts over instead of copying them.
  static Transformer new_(Allocator& allocator, std::string_view source_path,
                          TransformerOptions&& options);

  // Runs every switched-on transform over `program` in place.
  TransformerReturn build_with_scoping(semantic::Scoping scoping, ast::Program& program) &&;

 private:
  Transformer(Allocator& allocator, TransformCtx ctx) : allocator_(&allocator), ctx_(std::move(ctx)) {}
  // Members made from the options' own values: default ones would allocate
  // their texts only to be replaced.
  Transformer(Allocator& allocator, TransformCtx ctx, TransformerOptions&& options)
      : allocator_(&allocator),
        ctx_(std::move(ctx)),
        typescript_(std::move(options.typescript)),
        styled_components_(std::move(options.styled_components)),
        tagged_template_transform_(options.tagged_template_transform),
        jsx_(std::move(options.jsx)),
        env_(std::move(options.env)),
        decorator_(std::move(options.decorator)) {}

  Allocator* allocator_;
  TransformCtx ctx_;
  // The pragma comments may edit these copies.
  TypeScriptOptions typescript_;
  std::optional<StyledComponentsOptions> styled_components_;
  bool tagged_template_transform_ = false;
  TransformerJsxOptions jsx_;
  EnvOptions env_;
  DecoratorOptions decorator_;
};

// The option combinations the transformer cannot honour, as errors in their
// fixed order.
void check_options(const EnvOptions& env, const CompilerAssumptions& assumptions,
                   std::vector<NuvDiagnostic>& errors);

}  // namespace nuv::transformer
