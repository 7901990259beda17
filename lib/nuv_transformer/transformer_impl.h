// The hook implementor of the transformer's walk: one state or switch per
// sub-transform, and hooks that call the switched-on transforms in a fixed
// order. The walk (nuv_traverse/generated/walk.h) calls every hook directly;
// hooks of transforms that are off return at once.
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
  void typescript_exit_statements(ArenaVec<ast::Statement>& statements, TraverseCtx& ctx);
  void exit_statements(ArenaVec<ast::Statement>& statements, TraverseCtx& ctx);
  void enter_statement(ast::Statement& statement, TraverseCtx& ctx);
  void exit_statement(ast::Statement& statement, TraverseCtx& ctx);
  // Asked for every expression: the kinds no switched-on step acts on
  // leave at once.
  void exit_expression(ast::Expression& expression, TraverseCtx& ctx) {
    static_assert(static_cast<unsigned>(ast::ExpressionKind::PrivateFieldExpression) < 64);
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
  void enter_catch_clause(ast::CatchClause& clause, TraverseCtx& ctx);
  void enter_export_specifier(ast::ExportSpecifier& specifier, TraverseCtx& ctx);
  void enter_export_all_declaration(ast::ExportAllDeclaration& declaration, TraverseCtx& ctx);
  void enter_property_definition(ast::PropertyDefinition& property, TraverseCtx& ctx);
  void exit_property_definition(ast::PropertyDefinition& property, TraverseCtx& ctx);
  void enter_accessor_property(ast::AccessorProperty& property, TraverseCtx& ctx);
  // Whether a lowering step may act on an expression of this kind: asked
  // once per expression before the lowering steps.
  bool lowering_wants_expression(const ast::Expression& expression) const {
    static_assert(static_cast<unsigned>(ast::ExpressionKind::PrivateFieldExpression) < 64);
    return ((lowering_expression_kinds_ >> static_cast<unsigned>(expression.kind())) & 1) != 0 ||
           (class_properties_ && class_properties_->private_name_count() > 0);
  }
  // The per-expression steps below test their switch and the node kind
  // inline: they are asked for every expression, and most kinds are never
  // theirs.
  void es2020_enter_expression(ast::Expression& expression, TraverseCtx& ctx) {
    if (!nullish_coalescing_operator_ && !optional_chaining_) return;
    const ast::ExpressionKind kind = expression.kind();
    if (kind == ast::ExpressionKind::LogicalExpression ||
        kind == ast::ExpressionKind::ChainExpression ||
        kind == ast::ExpressionKind::UnaryExpression) {
      lower_es2020_expression(expression, ctx);
    }
  }

  // --- Steps inside the walk routines.
  void arrow_converter_enter_expression(ast::Expression& expression, TraverseCtx& ctx) {
    if (arrow_function_converter_.wants_expression(expression)) {
      arrow_function_converter_.enter_expression(expression, ctx);
    }
  }
  void typescript_enter_expression(ast::Expression& expression, TraverseCtx& ctx) {
    if (typescript_.has_value()) typescript_enum_enter_expression(expression, ctx);
  }
  void typescript_remove_expression_wrappers(ast::Expression& expression, TraverseCtx&) {
    if (typescript_.has_value()) remove_typescript_expression_wrappers(expression);
  }
  void styled_components_enter_expression(ast::Expression& expression, TraverseCtx& ctx) {
    if (styled_components_.has_value() &&
        expression.kind() == ast::ExpressionKind::TaggedTemplateExpression) {
      styled_components_->enter_expression(expression, ctx);
    }
  }
  void tagged_template_enter_expression(ast::Expression& expression, TraverseCtx& ctx) {
    if (tagged_template_transform_ &&
        expression.kind() == ast::ExpressionKind::TaggedTemplateExpression) {
      tagged_template_transform_expression(expression, ctx);
    }
  }
  void class_properties_transform_expression(ast::Expression& expression, TraverseCtx& ctx);
  void logical_assignment_transform_expression(ast::Expression& expression, TraverseCtx& ctx) {
    if (logical_assignment_operators_ &&
        expression.kind() == ast::ExpressionKind::AssignmentExpression) {
      lower_logical_assignment(expression, ctx);
    }
  }
  void object_rest_spread_transform_expression(ast::Expression& expression, TraverseCtx& ctx);
  void exponentiation_transform_expression(ast::Expression& expression, TraverseCtx& ctx) {
    const ast::ExpressionKind kind = expression.kind();
    if (exponentiation_operator_ && (kind == ast::ExpressionKind::BinaryExpression ||
                                     kind == ast::ExpressionKind::AssignmentExpression)) {
      ExponentiationOperator::transform_expression(expression, ctx);
    }
  }
  void regexp_transform_literal(ast::Expression& expression, TraverseCtx& ctx);

  void typescript_transform_import_equals(ast::Declaration& declaration, TraverseCtx& ctx);
  void typescript_enter_simple_assignment_target(ast::SimpleAssignmentTarget& target,
                                                 TraverseCtx& ctx);
  void object_rest_for_in_left(ast::ForInStatement& statement, TraverseCtx& ctx);
  void typescript_replace_loop_body(ast::WhileStatement& statement, TraverseCtx& ctx);
  void typescript_replace_loop_body(ast::DoWhileStatement& statement, TraverseCtx& ctx);
  void resource_management_transform_try_statement(ast::TryStatement& statement,
                                                   TraverseCtx& ctx);
  void typescript_rewrite_import_extension(ast::ImportDeclaration& declaration, TraverseCtx& ctx);
  void typescript_rewrite_import_extension(ast::ExportFromDeclaration& declaration,
                                           TraverseCtx& ctx);
  void typescript_rewrite_import_extension(ast::ImportExpression& expression, TraverseCtx& ctx);
  void warn_arbitrary_module_namespace_name(ast::ImportSpecifier& specifier, TraverseCtx& ctx);
  void object_rest_transform_variable_declarations(ast::VariableDeclaration& declaration,
                                                   TraverseCtx& ctx);
  void typescript_strip_variable_declarator(ast::VariableDeclarator& declarator,
                                            TraverseCtx& ctx);
  void styled_components_enter_variable_declarator(ast::VariableDeclarator& declarator,
                                                   TraverseCtx& ctx);
  void arrow_converter_enter_function(ast::Function& function, TraverseCtx& ctx);
  void object_rest_replace_params(ast::Function& function, TraverseCtx& ctx);
  void arrow_converter_push_arguments_capture(ast::FunctionBody& body, TraverseCtx& ctx);
  void resource_management_transform_function_body(ast::FunctionBody& body, TraverseCtx& ctx);
  void arrow_converter_pop_arguments_capture(ast::FunctionBody& body, TraverseCtx& ctx);
  void optional_chaining_parameters_on(ast::FormalParameters& params, TraverseCtx& ctx);
  void optional_chaining_parameters_off(ast::FormalParameters& params, TraverseCtx& ctx);
  void typescript_strip_formal_parameter(ast::FormalParameter& param, TraverseCtx& ctx);
  void typescript_strip_rest_parameter(ast::FormalParameterRest& param, TraverseCtx& ctx);
  void legacy_decorator_check_private_in(ast::Decorator& decorator, TraverseCtx& ctx);
  void var_declarations_push_level(ast::ArrowFunctionExpression& arrow, TraverseCtx& ctx);
  void arrow_converter_exit_arrow_function_expression(ast::ArrowFunctionExpression& arrow,
                                                      TraverseCtx& ctx);
  void class_body_on_entry(ast::Class& klass, TraverseCtx& ctx);
  void arrow_converter_enter_static_block(ast::StaticBlock& block, TraverseCtx& ctx);
  void class_properties_enter_static_block(ast::StaticBlock& block, TraverseCtx& ctx);
  void arrow_converter_exit_static_block(ast::StaticBlock& block, TraverseCtx& ctx);
  void resource_management_transform_static_block(ast::StaticBlock& block, TraverseCtx& ctx);
  void class_properties_exit_static_block(ast::StaticBlock& block, TraverseCtx& ctx);
  void typescript_enter_class_element(ast::MethodDefinition& method, TraverseCtx& ctx);
  void legacy_decorator_metadata_transform_class_element(ast::MethodDefinition& method,
                                                         TraverseCtx& ctx);
  void legacy_decorator_transform_method(ast::MethodDefinition& method, TraverseCtx& ctx);
  void legacy_decorator_transform_accessor(ast::AccessorProperty& property, TraverseCtx& ctx);
  void object_rest_catch_parameter(ast::CatchClause& clause, TraverseCtx& ctx);
  void typescript_strip_catch_parameter(ast::CatchParameter& param, TraverseCtx& ctx);
  void typescript_drop_type_arguments(ast::CallExpression& call, TraverseCtx& ctx);
  void typescript_drop_type_arguments(ast::NewExpression& call, TraverseCtx& ctx);
  void typescript_drop_type_arguments(ast::TaggedTemplateExpression& tagged, TraverseCtx& ctx);
  void typescript_drop_type_arguments(ast::JSXOpeningElement& element, TraverseCtx& ctx);
  void styled_components_add_with_config(ast::CallExpression& call, TraverseCtx& ctx);
  void display_name_enter_call(ast::CallExpression& call, TraverseCtx& ctx);
  void refresh_collect_hook_call(ast::CallExpression& call, TraverseCtx& ctx);
  void typescript_note_jsx_element(ast::JSXElement& element, TraverseCtx& ctx);
  void typescript_note_jsx_fragment(ast::JSXFragment& fragment, TraverseCtx& ctx);
  void jsx_self_and_source_enter_element(ast::JSXOpeningElement& element, TraverseCtx& ctx);
  void arrow_converter_jsx_this(ast::JSXElementName& name, TraverseCtx& ctx);
  void arrow_converter_jsx_this(ast::JSXMemberExpressionObject& object, TraverseCtx& ctx);
  void typescript_strip_chain_element(ast::ChainExpression& chain, TraverseCtx& ctx);
  void arrow_converter_rename_arguments_binding(ast::BindingIdentifier& binding,
                                                TraverseCtx& ctx);
  void arrow_converter_replace_arguments_reference(ast::IdentifierReference& reference,
                                                   TraverseCtx& ctx);
  void warn_big_int(ast::BigIntLiteral& literal, TraverseCtx& ctx);
  void warn_big_int_type(ast::TSLiteralType& type, TraverseCtx& ctx);
  void warn_top_level_await(ast::AwaitExpression& expression, TraverseCtx& ctx);

 private:
  // The out-of-line parts of the steps above.
  void exit_expression_steps(ast::Expression& expression, TraverseCtx& ctx);
  void typescript_enum_enter_expression(ast::Expression& expression, TraverseCtx& ctx);
  static void remove_typescript_expression_wrappers(ast::Expression& expression);
  static void tagged_template_transform_expression(ast::Expression& expression, TraverseCtx& ctx);
  // Sets `exit_expression_kinds_` from the steps switched on now.
  void update_exit_expression_kinds();
  void lower_es2020_expression(ast::Expression& expression, TraverseCtx& ctx);
  void lower_logical_assignment(ast::Expression& expression, TraverseCtx& ctx);

  void lower_export_namespace_from(ast::Program& program, TraverseCtx& ctx);
  // The in-parameters state of optional chaining: set for a parameter list,
  // cleared for a function body (one nested in a default value included),
  // the outer value restored after either.
  void set_in_parameters(uint8_t value);
  void leave_parameters() { set_in_parameters(0); }
  void restore_parameters();

  TransformerImpl(const TransformerImpl&) = delete;
  TransformerImpl& operator=(const TransformerImpl&) = delete;

  // TypeScript: present when the source is TypeScript.
  std::optional<TypeScript> typescript_;
  // The enum, namespace and class lowerings, present with `typescript_`.
  std::optional<TypeScriptEnum> typescript_enum_;
  std::optional<TypeScriptNamespace> typescript_namespace_;
  std::optional<TypeScriptClass> typescript_class_;
  // JSX lowering and its aids: always built (optional only to be built in
  // its place in the order).
  std::optional<JsxImpl> jsx_;
  bool jsx_lowering_ = false;
  bool display_name_ = false;
  bool self_attribute_ = false;
  bool source_attribute_ = false;
  bool refresh_enabled_ = false;
  VavuvRefresh refresh_;
  std::optional<StyledComponents> styled_components_;
  // The tagged-template plugin has no state of its own.
  bool tagged_template_transform_ = false;
  ArrowFunctionConverter arrow_function_converter_;

  bool export_namespace_from_ = false;
  bool nullish_coalescing_operator_ = false;
  bool optional_chaining_ = false;
  bool big_int_ = false;
  bool arbitrary_module_namespace_names_ = false;
  // The ES2020 state keeps the in-parameters flag: set while the walk is
  // inside formal parameters (and not inside a body nested there); each
  // list and body saves the outer value, so a nested list does not clear it
  // for the rest of the outer one.
  OptionalChaining es2020_;
  NullishCoalescingOperator nullish_coalescing_{es2020_};
  bool logical_assignment_operators_ = false;
  bool optional_catch_binding_ = false;
  bool exponentiation_operator_ = false;
  // A bit per expression kind some per-expression lowering step acts on.
  uint64_t lowering_expression_kinds_ = 0;
  // A bit per expression kind `exit_expression_steps` may act on besides
  // the arrow converter's (which, when enabled, is asked for every kind).
  uint64_t exit_expression_kinds_ = 0;
  bool top_level_await_ = false;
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
  bool explicit_resource_management_ = false;
  ExplicitResourceManagement resource_management_;
  std::optional<ClassProperties> class_properties_;
  bool class_static_block_ = false;
  // Metadata is built only with legacy decorators on.
  std::optional<LegacyDecoratorMetadata> decorator_metadata_;
  std::optional<LegacyDecorator> legacy_decorator_;
  RegExpTransformOptions regexp_;

  // Whether each arrow being walked pushed a declaration level for its
  // expression body.
  std::vector<bool> arrow_levels_;
};

}  // namespace nuv::transformer
