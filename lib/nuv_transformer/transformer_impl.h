// The hook implementor of the transformer's walk: one state per
// sub-transform, one switch per transform (tools/transform_table.py), and
// hooks that call the switched-on transforms in a fixed order. The walk
// (nuv_traverse/generated/walk.h) calls every hook and step directly; steps
// of transforms that are off return at once.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "nuv_ast/ast/ast.h"
#include "nuv_traverse/generated/walk.h"
#include "nuv_transformer/common/arrow_function_converter.h"
#include "nuv_transformer/common/module_imports.h"
#include "nuv_transformer/common/transformer_options.h"
#include "nuv_transformer/decorators/legacy/legacy_decorator.h"
#include "nuv_transformer/es2016/exponentiation_operator.h"
#include "nuv_transformer/es2017/async_to_generator/async_to_generator.h"
#include "nuv_transformer/es2018/async_generator_functions/async_generator_functions.h"
#include "nuv_transformer/es2018/object_rest_spread/object_rest_spread.h"
#include "nuv_transformer/es2020/nullish_coalescing.h"
#include "nuv_transformer/es2020/optional_chaining.h"
#include "nuv_transformer/es2022/class_properties/class_properties.h"
#include "nuv_transformer/es2026/explicit_resource_management/explicit_resource_management.h"
#include "nuv_transformer/generated/transforms.h"
#include "nuv_transformer/jsx/jsx_impl.h"
#include "nuv_transformer/plugins/styled_components.h"
#include "nuv_transformer/refresh/refresh.h"
#include "nuv_transformer/regexp/regexp_transform.h"
#include "nuv_transformer/typescript/class.h"
#include "nuv_transformer/typescript/enum.h"
#include "nuv_transformer/typescript/namespace.h"
#include "nuv_transformer/typescript/typescript.h"

namespace nuv::transformer {

struct TransformerImplOptions {
  const TypeScriptOptions* typescript;
  const std::optional<StyledComponentsOptions>* styled_components;
  bool tagged_template_transform;
  const TransformerJsxOptions* jsx;
  const EnvOptions* env;
  const DecoratorOptions* decorator;
};

class TransformerImpl : public traverse::WalkHooks {
 public:
  static constexpr bool kLowerings = true;

  // Builds every state in its fixed order; the option checks add their
  // errors to `ctx`.
  TransformerImpl(const TransformerImplOptions& options, TransformCtx& ctx);

  // Walks `program` once with these hooks.
  void walk(ast::Program& program, TraverseCtx& ctx);

  // --- Hooks, in the order of the dispatch table.
  void enter_program(ast::Program& program, TraverseCtx& ctx);
  void exit_program(ast::Program& program, TraverseCtx& ctx);
  void enter_statements(ArenaVec<ast::Statement>& statements, TraverseCtx& ctx);
  void exit_statements(ArenaVec<ast::Statement>& statements, TraverseCtx& ctx);
  void enter_statement(ast::Statement& statement, TraverseCtx& ctx);
  void exit_statement(ast::Statement& statement, TraverseCtx& ctx);
  // Asked for every expression: the kinds no switched-on step acts on
  // leave at once.
  void exit_expression(ast::Expression& expression, TraverseCtx& ctx) {
    if (arrow_function_converter_.mode() == ConverterMode::Enabled ||
        ((exit_expression_kinds_ >> static_cast<unsigned>(expression.kind())) & 1) != 0) {
      exit_expression_steps(expression, ctx);
    }
  }
  void enter_class(ast::Class& klass, TraverseCtx& ctx);
  void exit_class(ast::Class& klass, TraverseCtx& ctx);
  void exit_function(ast::Function& function, TraverseCtx& ctx);
  void enter_arrow_function_expression(ast::ArrowFunctionExpression& arrow, TraverseCtx& ctx);
  void exit_arrow_function_body(ast::ArrowFunctionExpression& arrow, TraverseCtx& ctx);
  void enter_assignment_target(ast::AssignmentTarget& target, TraverseCtx& ctx);
  void enter_if_statement(ast::IfStatement& statement, TraverseCtx& ctx);
  void enter_for_statement(ast::ForStatement& statement, TraverseCtx& ctx);
  void enter_for_in_statement(ast::ForInStatement& statement, TraverseCtx& ctx);
  void enter_for_of_statement(ast::ForOfStatement& statement, TraverseCtx& ctx);
  void enter_export_specifier(ast::ExportSpecifier& specifier, TraverseCtx& ctx);
  void enter_export_all_declaration(ast::ExportAllDeclaration& declaration, TraverseCtx& ctx);
  void enter_property_definition(ast::PropertyDefinition& property, TraverseCtx& ctx);
  void exit_property_definition(ast::PropertyDefinition& property, TraverseCtx& ctx);
  void enter_accessor_property(ast::AccessorProperty& property, TraverseCtx& ctx);
  // Whether a lowering step may act on an expression of this kind: asked
  // once per expression before the lowering steps.
  bool lowering_wants_expression(const ast::Expression& expression) const {
    return ((lowering_expression_kinds_ >> static_cast<unsigned>(expression.kind())) & 1) != 0 ||
           (has(Transform::ClassProperties) && class_properties_->private_name_count() > 0);
  }

  // --- Steps inside the walk routines that no switch gates: the converter's
  // (its mode decides what each does), with the async frames, and the
  // declaration level of an arrow's expression body.
  void arrow_converter_enter_expression(ast::Expression& expression, TraverseCtx& ctx) {
    if (arrow_function_converter_.wants_expression(expression)) {
      arrow_function_converter_.enter_expression(expression, ctx);
    }
  }
  void arrow_converter_enter_function(ast::Function& function, TraverseCtx& ctx);
  void arrow_converter_push_arguments_capture(ast::FunctionBody& body, TraverseCtx& ctx);
  void arrow_converter_pop_arguments_capture(ast::FunctionBody& body, TraverseCtx& ctx);
  void var_declarations_push_level(ast::ArrowFunctionExpression& arrow, TraverseCtx& ctx);
  void arrow_converter_exit_arrow_function_expression(ast::ArrowFunctionExpression& arrow,
                                                      TraverseCtx& ctx);
  void arrow_converter_enter_static_block(ast::StaticBlock& block, TraverseCtx& ctx);
  void arrow_converter_exit_static_block(ast::StaticBlock& block, TraverseCtx& ctx);
  void arrow_converter_jsx_this(ast::JSXElementName& name, TraverseCtx& ctx);
  void arrow_converter_jsx_this(ast::JSXMemberExpressionObject& object, TraverseCtx& ctx);
  void arrow_converter_rename_arguments_binding(ast::BindingIdentifier& binding,
                                                TraverseCtx& ctx);
  void arrow_converter_replace_arguments_reference(ast::IdentifierReference& reference,
                                                   TraverseCtx& ctx);

  // --- The steps of the switched transforms, and the switches.
#include "nuv_transformer/generated/transform_steps.inc"

 private:
  // The out-of-line parts of the steps above.
  void exit_expression_steps(ast::Expression& expression, TraverseCtx& ctx);
  void typescript_enum_enter_expression(ast::Expression& expression, TraverseCtx& ctx);
  static void remove_typescript_expression_wrappers(ast::Expression& expression);
  static void tagged_template_transform_expression(ast::Expression& expression, TraverseCtx& ctx);
  // Sets `exit_expression_kinds_` from the switches as they are now.
  void update_exit_expression_kinds() { exit_expression_kinds_ = switches_.exit_kinds(); }
  void lower_logical_assignment(ast::Expression& expression, TraverseCtx& ctx);
  void lower_nullish_coalescing(ast::Expression& expression, TraverseCtx& ctx);
  void lower_object_rest_spread(ast::Expression& expression, TraverseCtx& ctx);
  void strip_formal_parameter(ast::FormalParameter& param, TraverseCtx& ctx);
  void add_catch_binding(ast::CatchClause& clause, TraverseCtx& ctx);
  static void warn_big_int_literal_type(const ast::TSLiteralType& type, TraverseCtx& ctx);
  // Warns of a module export name that is a string literal.
  static void warn_string_name(const ast::ModuleExportName& name, TraverseCtx& ctx);

  void lower_export_namespace_from(ast::Program& program, TraverseCtx& ctx);
  // The in-parameters state of optional chaining: set for a parameter list,
  // cleared for a function body (one nested in a default value included),
  // the outer value restored after either.
  void set_in_parameters(uint8_t value);
  void leave_parameters() { set_in_parameters(0); }
  void restore_parameters();

  TransformerImpl(const TransformerImpl&) = delete;
  TransformerImpl& operator=(const TransformerImpl&) = delete;

  bool has(Transform transform) const { return switches_.has(transform); }
  // Whether an async lowering rewrites functions.
  bool async_lowering() const {
    return has(Transform::AsyncGeneratorFunctions) || has(Transform::AsyncToGenerator);
  }

  // Which transforms are on; the async ones go off at program entry in a
  // source that cannot hold their syntax.
  TransformSwitches switches_;
  // TypeScript: present when the source is TypeScript.
  std::optional<TypeScript> typescript_;
  // The enum, namespace and class lowerings, present with `typescript_`.
  std::optional<TypeScriptEnum> typescript_enum_;
  std::optional<TypeScriptNamespace> typescript_namespace_;
  std::optional<TypeScriptClass> typescript_class_;
  // JSX lowering and its aids: always built (optional only to be built in
  // its place in the order).
  std::optional<JsxImpl> jsx_;
  VavuvRefresh refresh_;
  std::optional<StyledComponents> styled_components_;
  ArrowFunctionConverter arrow_function_converter_;

  // The ES2020 state keeps the in-parameters flag: set while the walk is
  // inside formal parameters (and not inside a body nested there); each
  // list and body saves the outer value, so a nested list does not clear it
  // for the rest of the outer one.
  OptionalChaining es2020_;
  NullishCoalescingOperator nullish_coalescing_{es2020_};
  // A bit per expression kind some per-expression lowering step acts on.
  uint64_t lowering_expression_kinds_ = 0;
  // A bit per expression kind `exit_expression_steps` may act on besides
  // the arrow converter's (which, when enabled, is asked for every kind).
  uint64_t exit_expression_kinds_ = 0;
  std::optional<ObjectRestSpread> object_rest_spread_;
  std::optional<AsyncGeneratorFunctions> async_generator_functions_;
  std::optional<AsyncToGenerator> async_to_generator_;
  // Per function, arrow and static block being walked (with an async
  // lowering on): the function, and whether an async lowering turns it into
  // a generator, where neither `for await` nor `await using` may stay, so
  // both are lowered there whatever their own switches say.
  struct AsyncFrame {
    EnclosingFunction enclosing;
    bool rewritten = false;
  };
  std::vector<AsyncFrame> async_frames_;
  bool in_rewritten_async_body() const {
    return !async_frames_.empty() && async_frames_.back().rewritten;
  }
  EnclosingFunction enclosing_function() const {
    return async_frames_.empty() ? EnclosingFunction{} : async_frames_.back().enclosing;
  }
  ExplicitResourceManagement resource_management_;
  std::optional<ClassProperties> class_properties_;
  // Metadata is built only with legacy decorators on.
  std::optional<LegacyDecoratorMetadata> decorator_metadata_;
  std::optional<LegacyDecorator> legacy_decorator_;
  RegExpTransformOptions regexp_;

  // Whether each arrow being walked pushed a declaration level for its
  // expression body.
  std::vector<bool> arrow_levels_;
};

}  // namespace nuv::transformer
