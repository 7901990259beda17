// Rewrites a regular-expression literal into `new RegExp(pattern, flags)`
// when the target environment lacks one of its flags or pattern features.
// The pattern text is passed on exactly as written.
#pragma once

#include "nuv_ast/generated/nodes.h"
#include "nuv_regexp/ast/ast.h"
#include "nuv_transformer/common/transform_ctx.h"
#include "nuv_transformer/common/transformer_options.h"

namespace nuv::transformer {

struct RegExpTransformOptions {
  // The flags that the environment lacks, as `ast::RegExpFlags` bits.
  ast::RegExpFlags unsupported_flags;
  bool named_capture_groups = false;
  bool unicode_property_escapes = false;
  bool lookbehind_assertions = false;
  // Any of the three pattern features is unsupported, so patterns must be
  // looked at.
  bool check_pattern = false;

  static RegExpTransformOptions from_env(const EnvOptions& env);
  // Some flag or feature is unsupported; otherwise the transform never runs.
  bool any() const { return unsupported_flags.bits != 0 || check_pattern; }
};

class RegExp {
 public:
  // `slot` must hold a regular-expression literal. May replace it.
  static void transform_literal(const RegExpTransformOptions& options, ast::Expression& slot,
                                TraverseCtx& ctx);
};

bool pattern_has_unsupported_feature(const regexp::Pattern& pattern,
                                     const RegExpTransformOptions& options);
bool class_has_property_escape(const regexp::CharacterClass& character_class);

}  // namespace nuv::transformer
