// TypeScript classes: constructor parameter properties become fields and
// `this.x = x` assignments, `declare` fields go, uninitialized fields
// optionally go, and under assignment semantics field initializers move
// into the constructor. Annotation removal on the class runs before
// `transform_class`.
#pragma once

#include "nuv_ast/ast/ast.h"
#include "nuv_transformer/common/module_imports.h"
#include "nuv_transformer/common/transform_ctx.h"
#include "nuv_transformer/common/transformer_options.h"

namespace nuv::transformer {

class TypeScriptClass {
 public:
  // `context` gives the class-properties setting and the assumptions.
  TypeScriptClass(const TypeScriptOptions& options, const TransformCtx& context)
      : class_lowering_active_(context.class_properties_present),
        class_fields_assumption_(context.assumptions.set_public_class_fields),
        drop_uninitialized_fields_(options.drop_uninitialized_fields.value_or(true)) {}

  // On entering a class, before its members are walked.
  void transform_class(ast::Class& cls, TraverseCtx& ctx);
  // On each method definition, before its function is walked.
  void enter_class_element(ast::MethodDefinition& method, TraverseCtx& ctx);
  // On leaving a class.
  void exit_class(ast::Class& cls, TraverseCtx& ctx);

  // Whether a field without value stays when uninitialized fields go: it
  // does when its key has to be evaluated or is private.
  static bool keep_uninitialized_field(const ast::ClassElement& element, const TraverseCtx& ctx);
  // The pending temporaries go in front of a computed key: `[(_a = f(), k)]`.
  static void prepend_pending_key_temps(ast::PropertyKey& key,
                                        ArenaVec<ast::Expression>& pending_key_temps,
                                        TraverseCtx& ctx);

 private:
  // Field initializers become assignments: instance ones in the
  // constructor, static ones in static blocks.
  void transform_class_with_assignments(ast::Class& cls, TraverseCtx& ctx);

  bool class_lowering_active_;
  bool class_fields_assumption_;
  bool drop_uninitialized_fields_;
};

}  // namespace nuv::transformer
