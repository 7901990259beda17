#include "nuv_transformer/transformer_impl.h"

#include <cstring>

#include <algorithm>
#include <cassert>
#include <string>
#include <string_view>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_ast/ast_util/ast_util.h"
#include "nuv_transformer/common/ast_builders.h"
#include "nuv_transformer/common/transform_ctx.h"
#include "nuv_transformer/common/transformer_diagnostics.h"
#include "nuv_transformer/es2016/exponentiation_operator.h"
#include "nuv_transformer/es2018/async_generator_functions/async_generator_functions.h"
#include "nuv_transformer/es2021/logical_assignment.h"
#include "nuv_transformer/es2022/class_static_block/class_static_block.h"
#include "nuv_transformer/jsx/display_name.h"
#include "nuv_transformer/plugins/tagged_template_transform.h"
#include "nuv_transformer/transformer.h"
#include "nuv_transformer/typescript/annotations.h"
#include "nuv_transformer/typescript/module.h"
#include "nuv_transformer/typescript/stripped_module.h"
#include "nuv_traverse/generated/ancestor_type.h"

namespace nuv::transformer {

using namespace ast;  // NOLINT: node types throughout
using traverse::AncestorType;

namespace {

void push_warning(std::string_view message, Span span, TraverseCtx& ctx) {
  ctx.state->errors.push_back(NuvDiagnostic::warn(message).with_label(span));
}

// The base of the local name for `export * as name`: leading "_" dropped, at
// most 20 bytes cut at a character boundary, "ref" when nothing is left.
std::string export_namespace_base(std::string_view exported) {
  while (!exported.empty() && exported.front() == '_') exported.remove_prefix(1);
  if (exported.size() > 20) {
    size_t cut = 20;
    while (cut > 0 && (uint8_t(exported[cut]) & 0xC0) == 0x80) --cut;
    exported = exported.substr(0, cut);
  }
  if (exported.empty()) return traverse::to_valid_identifier_base("ref");
  return traverse::to_valid_identifier_base(exported);
}

std::string_view module_export_name_text(const ModuleExportName& name) {
  if (const IdentifierName* identifier = name.as_identifier_name()) return identifier->name.as_str();
  if (const IdentifierReference* reference = name.as_identifier_reference()) {
    return reference->name.as_str();
  }
  return name.as_string_literal()->value.as_str();
}

bool is_typescript_expression_wrapper(const AssignmentTarget& target) {
  return target.as_ts_as_expression() != nullptr || target.as_ts_satisfies_expression() != nullptr ||
         target.as_ts_type_assertion() != nullptr || target.as_ts_non_null_expression() != nullptr;
}

}  // namespace

TransformerImpl::TransformerImpl(const TransformerImplOptions& options, TransformCtx& ctx)
    // The converter first: its mode follows the arrow and async switches.
    : arrow_function_converter_(*options.env), es2020_(*options.env) {
  const EnvOptions& env = *options.env;
  const TransformerJsxOptions& jsx = *options.jsx;
  const DecoratorOptions& decorator = *options.decorator;

  if (options.styled_components->has_value()) {
    styled_components_.emplace(**options.styled_components);
  }
  if (!ctx.source_type.is_javascript()) {
    typescript_ = TypeScript::new_(*options.typescript, ctx.source_type, ctx.module_target,
                                   env.class_properties.has_value(),
                                   ctx.assumptions.set_public_class_fields);
    typescript_enum_.emplace(*options.typescript);
    typescript_namespace_.emplace(*options.typescript);
    typescript_class_.emplace(*options.typescript, ctx);
  }
  jsx_lowering_ = jsx.jsx_lowering || jsx.development;
  display_name_ = jsx.display_name;
  self_attribute_ = jsx.self_attribute || jsx.development;
  source_attribute_ = jsx.source_attribute || jsx.development;
  jsx_.emplace(jsx, ctx.source_type);
  refresh_enabled_ = jsx.refresh.has_value();
  refresh_ = VavuvRefresh(jsx.refresh.value_or(TransformerRefreshOptions{}));
  if (env.class_properties.has_value()) {
    // Fields without initialiser are dropped only where TypeScript says so.
    const bool drop_uninitialized_fields =
        !ctx.source_type.is_javascript() &&
        options.typescript->drop_uninitialized_fields.value_or(true);
    class_properties_.emplace(*env.class_properties, env.class_static_block,
                              drop_uninitialized_fields);
    class_properties_->arrows_lowered = env.arrow_function.has_value();
    if (env.nullish_coalescing_operator) {
      class_properties_->lower_nullish = [this](Expression& expression, TraverseCtx& c) {
        nullish_coalescing_.transform_logical_expression(expression, c);
      };
    }
  }

  check_options(env, ctx.assumptions, ctx.errors);

  tagged_template_transform_ = options.tagged_template_transform;
  export_namespace_from_ = env.export_namespace_from;
  nullish_coalescing_operator_ = env.nullish_coalescing_operator;
  optional_chaining_ = env.optional_chaining;
  big_int_ = env.big_int;
  arbitrary_module_namespace_names_ = env.arbitrary_module_namespace_names;
  if (env.object_rest_spread.has_value()) {
    object_rest_spread_.emplace(*env.object_rest_spread, env.object_rest_spread_use_built_ins);
    jsx_->set_object_spread(&*object_rest_spread_);
  }
  if (env.async_generator_functions) async_generator_functions_.emplace();
  if (env.async_to_generator) async_to_generator_.emplace(Helper::AsyncToGenerator, false);
  class_static_block_ = env.class_static_block && !class_properties_.has_value();
  top_level_await_ = env.top_level_await;
  if (decorator.legacy && decorator.emit_decorator_metadata) {
    decorator_metadata_.emplace(decorator.strict_null_checks);
  }
  if (decorator.legacy) {
    legacy_decorator_.emplace(env.class_properties.has_value(),
                              decorator_metadata_ ? &*decorator_metadata_ : nullptr);
  }
  explicit_resource_management_ = env.explicit_resource_management;
  logical_assignment_operators_ = env.logical_assignment_operators;
  optional_catch_binding_ = env.optional_catch_binding;
  exponentiation_operator_ = env.exponentiation_operator;
  regexp_ = RegExpTransformOptions::from_env(env);

  // The kinds the per-expression lowering steps act on (class properties
  // are asked apart: they act on many kinds, once a private name is in view).
  const auto bit = [](ExpressionKind kind) { return uint64_t{1} << static_cast<unsigned>(kind); };
  uint64_t kinds = 0;
  if (logical_assignment_operators_) kinds |= bit(ExpressionKind::AssignmentExpression);
  if (nullish_coalescing_operator_) kinds |= bit(ExpressionKind::LogicalExpression);
  if (optional_chaining_) {
    kinds |= bit(ExpressionKind::ChainExpression) | bit(ExpressionKind::UnaryExpression);
  }
  if (object_rest_spread_) {
    kinds |= bit(ExpressionKind::ObjectExpression) | bit(ExpressionKind::AssignmentExpression);
  }
  if (exponentiation_operator_) {
    kinds |= bit(ExpressionKind::BinaryExpression) | bit(ExpressionKind::AssignmentExpression);
  }
  if (regexp_.any()) kinds |= bit(ExpressionKind::RegExpLiteral);
  lowering_expression_kinds_ = kinds;
  update_exit_expression_kinds();
}

void TransformerImpl::update_exit_expression_kinds() {
  const auto bit = [](ExpressionKind kind) { return uint64_t{1} << static_cast<unsigned>(kind); };
  uint64_t kinds = 0;
  if (jsx_lowering_) kinds |= bit(ExpressionKind::JSXElement) | bit(ExpressionKind::JSXFragment);
  if (refresh_enabled_) {
    kinds |= bit(ExpressionKind::ArrowFunctionExpression) | bit(ExpressionKind::CallExpression) |
             bit(ExpressionKind::FunctionExpression);
  }
  if (class_properties_) kinds |= bit(ExpressionKind::ClassExpression);
  if (async_generator_functions_ || async_to_generator_) {
    kinds |= bit(ExpressionKind::FunctionExpression) | bit(ExpressionKind::AwaitExpression) |
             bit(ExpressionKind::ArrowFunctionExpression) | bit(ExpressionKind::YieldExpression);
  }
  exit_expression_kinds_ = kinds;
}

void TransformerImpl::walk(Program& program, TraverseCtx& ctx) {
  if (class_properties_) {
    class_properties_->set_expression_walker([this](Expression& expression, TraverseCtx& c) {
      traverse::Walk<TransformerImpl, TraverseCtx>(*this, c).walk_expression(expression);
    });
  }
  traverse::walk_program(*this, program, ctx);
}

// --- Program

void TransformerImpl::enter_program(Program& program, TraverseCtx& ctx) {
  // Every async function, arrow and method is written with the word
  // `async`, and every `for await` with `await`: a source holding neither
  // gives the async lowerings, and the converter's work for them, nothing
  // to act on. (An empty text is a tree not read from a source.)
  if ((async_to_generator_ || async_generator_functions_) && !program.source_text.empty()) {
    const std::string_view text = program.source_text.as_str();
    // Searched by a rare letter of each word (`y`, `w`), which memchr finds
    // at vector speed; the first letter `a` would stop it everywhere.
    const auto holds = [&](std::string_view word, size_t at) {
      const char* const begin = text.data();
      const char* const end = begin + text.size();
      for (const char* p = begin + at; p < end;) {
        const void* hit = std::memchr(p, word[at], static_cast<size_t>(end - p));
        if (hit == nullptr) return false;
        const char* start = static_cast<const char*>(hit) - at;
        if (static_cast<size_t>(end - start) >= word.size() &&
            std::string_view(start, word.size()) == word) {
          return true;
        }
        p = static_cast<const char*>(hit) + 1;
      }
      return false;
    };
    if (!holds("async", 2) && !holds("await", 1)) {
      async_to_generator_.reset();
      async_generator_functions_.reset();
      arrow_function_converter_.drop_async_only_mode();
      update_exit_expression_kinds();
    }
  }
  if (typescript_.has_value()) {
    if (typescript_->is_declaration_file) {
      program.hashbang.reset();
      program.directives.clear();
      program.body.clear();
    } else {
      program.source_type.language = Language::JavaScript;
      typescript_namespace_->enter_program(program, ctx);
      demote_unused_import_aliases(*typescript_, program.body, ctx);
    }
  }
  if (styled_components_.has_value()) styled_components_->enter_program(program, ctx);
  if (jsx_lowering_) program.source_type.variant = LanguageVariant::Standard;
  if (refresh_enabled_) refresh_.enter_program(program, ctx);
  if (explicit_resource_management_) {
    resource_management_.transform_program(program, ctx);
  }
}

void TransformerImpl::exit_program(Program& program, TraverseCtx& ctx) {
  if (refresh_enabled_) refresh_.exit_program(program, ctx);
  if (jsx_lowering_) {
    jsx_->jsx_declare_filename_var(ctx);
  } else if (source_attribute_) {
    jsx_->jsx_source_exit_program(ctx);
  }
  if (typescript_.has_value()) {
    elide_module_statements(*typescript_, program, ctx);
    if (!typescript_->is_declaration_file) check_stripped_module_syntax(program, ctx);
    add_use_strict_directive(*typescript_, program, ctx);
    ctx.scoping.scoping().delete_type_references();
  }
  if (export_namespace_from_) lower_export_namespace_from(program, ctx);
  if (object_rest_spread_) object_rest_spread_->exit_program(ctx);
  insert_module_imports(program, ctx);
  arrow_function_converter_.exit_program(program, ctx);
  // Insertions still waiting belong to statements that were removed.
  assert(!ctx.state->statement_injector.has_pending());
}

void TransformerImpl::enter_statements(ArenaVec<Statement>& statements, TraverseCtx& ctx) {
  ctx.state->var_declarations.push_level();
  if (typescript_.has_value()) {
    size_t kept = 0;
    for (size_t i = 0; i < statements.len(); ++i) {
      if (retain_statement(*typescript_, statements[i], ctx)) statements[kept++] = statements[i];
    }
    statements.truncate(kept);
  }
}

void TransformerImpl::typescript_exit_statements(ArenaVec<Statement>& statements,
                                                 TraverseCtx& ctx) {
  if (typescript_.has_value()) {
    typescript_enum_->exit_statements(statements, ctx);
  }
}

void TransformerImpl::exit_statements(ArenaVec<Statement>& statements, TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  if (ctx.ancestry.parent().type != AncestorType::ProgramBody) {
    if (std::optional<LevelStatements> level =
            ctx.state->var_declarations.take_statements(allocator)) {
      size_t at = 0;
      if (level->var_statement.is_some()) statements.insert(at++, level->var_statement);
      if (level->let_statement.is_some()) statements.insert(at, level->let_statement);
    }
  }
  ctx.state->statement_injector.apply(statements, allocator);
}

void TransformerImpl::enter_statement(Statement& statement, TraverseCtx& ctx) {
  if (decorator_metadata_ && statement.kind() == StatementKind::TSEnumDeclaration) {
    decorator_metadata_->record_enum_type(statement, ctx);
  }
  if (typescript_.has_value()) {
    typescript_enum_->enter_statement(statement, ctx);
    transform_export_assignment(*typescript_, statement, ctx);
    if (LabeledStatement* labeled = statement.as_labeled_statement()) {
      replace_typescript_body(labeled->body, ctx.current_scope_id(), ctx);
    }
  }
  // Only a loop, perhaps labelled, can be a `for await`.
  if ((statement.kind() == StatementKind::ForOfStatement ||
       statement.kind() == StatementKind::LabeledStatement) &&
      (async_generator_functions_ || in_rewritten_async_body())) {
    AsyncGeneratorFunctions::transform_for_await_statement(statement, ctx);
  }
  if (explicit_resource_management_ || in_rewritten_async_body()) {
    resource_management_.transform_statement(statement, ctx);
  }
}

void TransformerImpl::exit_statement(Statement& statement, TraverseCtx& ctx) {
  if (legacy_decorator_) legacy_decorator_->exit_statement(statement, ctx);
  // Only function declarations, bare or exported, are rewritten.
  const StatementKind kind = statement.kind();
  if (kind != StatementKind::FunctionDeclaration && kind != StatementKind::ExportNamedDeclaration &&
      kind != StatementKind::ExportDefaultDeclaration) {
    return;
  }
  if (async_generator_functions_) {
    async_generator_functions_->functions().exit_statement(statement, ctx);
  }
  if (async_to_generator_) async_to_generator_->exit_statement(statement, ctx);
}

void TransformerImpl::exit_expression_steps(Expression& expression, TraverseCtx& ctx) {
  if (arrow_function_converter_.mode() == ConverterMode::Enabled) {
    if (const ArrowFunctionExpression* arrow = expression.as_arrow_function_expression();
        arrow != nullptr && !arrow->async) {
      arrow_function_converter_.arrow_to_function_expression(expression, ctx);
    }
  }
  if (jsx_lowering_ && (expression.kind() == ExpressionKind::JSXElement ||
                        expression.kind() == ExpressionKind::JSXFragment)) {
    jsx_->exit_expression(expression, ctx);
  }
  if (refresh_enabled_ && (expression.kind() == ExpressionKind::ArrowFunctionExpression ||
                           expression.kind() == ExpressionKind::CallExpression ||
                           expression.kind() == ExpressionKind::FunctionExpression)) {
    refresh_.exit_expression(expression, ctx);
  }
  if (class_properties_ && expression.kind() == ExpressionKind::ClassExpression) {
    class_properties_->exit_class_expression(expression, ctx);
  }
  // Only these kinds are rewritten; the test keeps the other nodes free of
  // the calls.
  const ExpressionKind kind = expression.kind();
  if (kind == ExpressionKind::FunctionExpression || kind == ExpressionKind::AwaitExpression ||
      kind == ExpressionKind::ArrowFunctionExpression || kind == ExpressionKind::YieldExpression) {
    if (async_generator_functions_) {
      async_generator_functions_->transform_expression(expression, enclosing_function(), ctx);
    }
    if (async_to_generator_) {
      async_to_generator_->transform_function_expression(expression, enclosing_function(), ctx);
    }
  }
  // Last: it may wrap a class field's value in a call.
  if (arrow_function_converter_.mode() == ConverterMode::Enabled) {
    arrow_function_converter_.exit_expression(expression, ctx);
  }
}

void TransformerImpl::enter_class(Class& klass, TraverseCtx& ctx) {
  arrow_function_converter_.enter_class();
  if (legacy_decorator_) {
    legacy_decorator_->enter_class(klass, ctx);
    if (decorator_metadata_) decorator_metadata_->enter_class(klass, ctx);
  }
  if (typescript_.has_value()) {
    strip_class(klass);
    typescript_class_->transform_class(klass, ctx);
  }
}

void TransformerImpl::exit_class(Class& klass, TraverseCtx& ctx) {
  // Static blocks the decorators add are lowered like the class's own.
  if (legacy_decorator_ && legacy_decorator_->transform_class(klass, ctx) && class_static_block_) {
    ClassStaticBlock::transform_class_body(klass, ctx);
  }
  if (typescript_.has_value()) {
    remove_declare_fields(klass);
    typescript_class_->exit_class(klass, ctx);
  }
  if (class_properties_) class_properties_->exit_class_declaration(klass, ctx);
  if (legacy_decorator_) legacy_decorator_->drain(klass, ctx);
  arrow_function_converter_.exit_class();
}

void TransformerImpl::exit_function(Function& function, TraverseCtx& ctx) {
  if (typescript_.has_value()) {
    function.type_parameters = nullptr;
    function.this_param = nullptr;
    function.return_type = nullptr;
  }
  if (refresh_enabled_) refresh_.exit_function(function, ctx);
  if (!async_frames_.empty()) async_frames_.pop_back();
  // The async-generator rewrite first: the async one then no longer sees an
  // async function.
  if ((async_generator_functions_ || async_to_generator_) && is_method_parent(ctx)) {
    if (async_generator_functions_ && async_generator_functions_->functions().handles(function)) {
      async_generator_functions_->functions().transform_function_body(function, ctx);
    }
    if (async_to_generator_ && async_to_generator_->handles(function)) {
      async_to_generator_->transform_function_body(function, ctx);
    }
  }
  arrow_function_converter_.exit_function(function, ctx);
}

void TransformerImpl::enter_arrow_function_expression(ArrowFunctionExpression& arrow,
                                                      TraverseCtx& ctx) {
  arrow_function_converter_.enter_arrow_function_expression(arrow, ctx);
  if (async_generator_functions_ || async_to_generator_) {
    async_frames_.push_back({{nullptr, &arrow}, async_to_generator_ && arrow.async});
  }
  if (typescript_.has_value()) {
    arrow.type_parameters = nullptr;
    arrow.return_type = nullptr;
  }
  if (object_rest_spread_) object_rest_spread_->replace_arrow_params(arrow, ctx);
}

void TransformerImpl::var_declarations_push_level(ArrowFunctionExpression& arrow,
                                                  TraverseCtx& ctx) {
  const bool expression_body = arrow.body.is_expression();
  if (expression_body) {
    ctx.state->var_declarations.push_level();
    leave_parameters();
  }
  arrow_levels_.push_back(expression_body);
}

void TransformerImpl::exit_arrow_function_body(ArrowFunctionExpression& arrow, TraverseCtx& ctx) {
  NUV_CHECK(!arrow_levels_.empty(), kUnwrapNone);
  const bool pushed = arrow_levels_.back();
  arrow_levels_.pop_back();
  if (pushed) {
    restore_parameters();
    Allocator& allocator = ctx.ast.allocator();
    std::optional<LevelStatements> level = ctx.state->var_declarations.take_statements(allocator);
    if (level.has_value() && arrow.body.is_expression()) {
      const Expression expression = arrow.body.to_expression();
      FunctionBody body;
      body.span = expression.span();
      body.directives = ArenaVec<Directive>(allocator);
      body.statements = ArenaVec<Statement>::with_capacity_in(3, allocator);
      if (level->var_statement.is_some()) body.statements.push(level->var_statement);
      if (level->let_statement.is_some()) body.statements.push(level->let_statement);
      ReturnStatement* return_ = ctx.ast.alloc_return_statement(expression.span(), expression);
      body.statements.push(Statement::from_return_statement(return_));
      arrow.body = ArrowFunctionBody::from_function_body(alloc_node(allocator, body));
    }
  }
  if (arrow_function_converter_.mode() == ConverterMode::AsyncOnly) {
    arrow_function_converter_.exit_arrow_function_body(arrow, ctx);
  }
}

void TransformerImpl::enter_assignment_target(AssignmentTarget& target, TraverseCtx& ctx) {
  if (typescript_.has_value() && is_typescript_expression_wrapper(target)) {
    unwrap_member_assignment_target(target);
  }
  if (class_properties_ && class_properties_->private_name_count() > 0) {
    class_properties_->transform_assignment_target(target, ctx);
  }
}

void TransformerImpl::enter_if_statement(IfStatement& statement, TraverseCtx& ctx) {
  if (!typescript_.has_value()) return;
  replace_typescript_body(statement.consequent, ctx.current_scope_id(), ctx);
  if (statement.alternate.is_some() && is_typescript_syntax(statement.alternate)) {
    statement.alternate = Statement::none();
  }
}

void TransformerImpl::enter_for_statement(ForStatement& statement, TraverseCtx& ctx) {
  if (!typescript_.has_value()) return;
  const ScopeId scope = traverse::Walk<TransformerImpl, TraverseCtx>::required_scope(
      statement.scope_id);
  replace_typescript_body(statement.body, scope, ctx);
}

void TransformerImpl::enter_for_in_statement(ForInStatement& statement, TraverseCtx& ctx) {
  arrow_function_converter_.enter_for_statement_left(statement.left, ctx);
  if (!typescript_.has_value()) return;
  const ScopeId scope = traverse::Walk<TransformerImpl, TraverseCtx>::required_scope(
      statement.scope_id);
  replace_typescript_body(statement.body, scope, ctx);
}

void TransformerImpl::enter_for_of_statement(ForOfStatement& statement, TraverseCtx& ctx) {
  arrow_function_converter_.enter_for_statement_left(statement.left, ctx);
  if (typescript_.has_value()) {
    const ScopeId scope = traverse::Walk<TransformerImpl, TraverseCtx>::required_scope(
        statement.scope_id);
    replace_typescript_body(statement.body, scope, ctx);
  }
  if (explicit_resource_management_ || in_rewritten_async_body()) {
    resource_management_.transform_for_of_statement(statement, ctx);
  }
  if (object_rest_spread_) object_rest_spread_->transform_for_of(statement, ctx);
}

void TransformerImpl::enter_catch_clause(CatchClause& clause, TraverseCtx& ctx) {
  if (!optional_catch_binding_ || clause.param.has_value()) return;
  NUV_CHECK(clause.body != nullptr, kUnwrapNone);
  const ScopeId scope =
      traverse::Walk<TransformerImpl, TraverseCtx>::required_scope(clause.body->scope_id);
  const Ident name = ctx.generate_uid_name("unused");
  const BoundIdentifier binding = ctx.generate_binding(
      name, scope, SymbolFlags::FunctionScopedVariable | SymbolFlags::CatchVariable);
  CatchParameter param;
  param.pattern = binding.create_binding_pattern(ctx.ast);
  clause.param = param;
}

void TransformerImpl::enter_export_specifier(ExportSpecifier& specifier, TraverseCtx& ctx) {
  if (!arbitrary_module_namespace_names_) return;
  if (const StringLiteral* exported = specifier.exported.as_string_literal()) {
    push_warning(kArbitraryNamespaceNamesUnavailable, exported->span, ctx);
  }
  if (const StringLiteral* local = specifier.local.as_string_literal()) {
    push_warning(kArbitraryNamespaceNamesUnavailable, local->span, ctx);
  }
}

void TransformerImpl::enter_export_all_declaration(ExportAllDeclaration& declaration,
                                                   TraverseCtx& ctx) {
  if (typescript_.has_value() && typescript_->import_extension_mode != ImportExtensionMode::Off &&
      declaration.export_kind != ImportOrExportKind::Type) {
    rewrite_import_source(declaration.source, typescript_->import_extension_mode,
                          ctx.ast.allocator());
  }
  if (arbitrary_module_namespace_names_ && declaration.exported.is_some()) {
    if (const StringLiteral* exported = declaration.exported.as_string_literal()) {
      push_warning(kArbitraryNamespaceNamesUnavailable, exported->span, ctx);
    }
  }
}

void TransformerImpl::enter_property_definition(PropertyDefinition& property, TraverseCtx& ctx) {
  if (decorator_metadata_ && !property.decorators.empty()) {
    decorator_metadata_->enter_property(property.decorators, property.type_annotation, ctx);
  }
  if (typescript_.has_value()) {
    property.type_annotation = nullptr;
    property.accessibility = {};
    property.override = false;
    property.optional = false;
    property.definite = false;
    property.readonly = false;
  }
  if (class_properties_ && property.static_ && !property.declare) {
    class_properties_->enter_static_block(ctx);
  }
}

void TransformerImpl::exit_property_definition(PropertyDefinition& property, TraverseCtx& ctx) {
  if (legacy_decorator_ && !property.decorators.empty()) {
    legacy_decorator_->exit_property_definition(property, ctx);
  }
  if (class_properties_ && property.static_ && !property.declare) {
    class_properties_->exit_static_block(ctx);
  }
}

void TransformerImpl::enter_accessor_property(AccessorProperty& property, TraverseCtx& ctx) {
  if (decorator_metadata_ && !property.decorators.empty()) {
    decorator_metadata_->enter_property(property.decorators, property.type_annotation, ctx);
  }
  if (typescript_.has_value()) {
    property.type_annotation = nullptr;
    property.accessibility = {};
    property.override = false;
    property.definite = false;
  }
}

void TransformerImpl::lower_es2020_expression(Expression& expression, TraverseCtx& ctx) {
  if (nullish_coalescing_operator_) {
    if (const LogicalExpression* logical = expression.as_logical_expression();
        logical != nullptr && logical->operator_ == LogicalOperator::Coalesce) {
      nullish_coalescing_.transform_logical_expression(expression, ctx);
    }
  }
  // A chain, or `delete` of one: wrapped in an arrow inside parameters,
  // lowered everywhere else.
  if (optional_chaining_) es2020_.enter_expression(expression, ctx);
}

void TransformerImpl::lower_export_namespace_from(Program& program, TraverseCtx& ctx) {
  const bool any = std::any_of(program.body.begin(), program.body.end(), [](const Statement& s) {
    const ExportAllDeclaration* all = s.as_export_all_declaration();
    return all != nullptr && all->exported.is_some();
  });
  if (!any) return;
  Allocator& allocator = ctx.ast.allocator();
  auto body = ArenaVec<Statement>::with_capacity_in(program.body.len(), allocator);
  for (const Statement& statement : program.body) {
    ExportAllDeclaration* all = statement.as_export_all_declaration();
    if (all == nullptr || all->exported.is_none()) {
      body.push(statement);
      continue;
    }
    const std::string base = export_namespace_base(module_export_name_text(all->exported));
    const Ident name = ctx.generate_uid_name(base);
    const BoundIdentifier local =
        ctx.generate_binding(name, semantic::Scoping::root_scope_id(), SymbolFlags::Import);

    ImportNamespaceSpecifier namespace_specifier;
    namespace_specifier.local = local.create_binding_identifier();
    ImportDeclaration import;
    import.specifiers = ArenaVec<ImportDeclarationSpecifier>::with_capacity_in(1, allocator);
    import.specifiers->push(ImportDeclarationSpecifier::from_import_namespace_specifier(
        alloc_node(allocator, namespace_specifier)));
    import.source = all->source;
    import.with_clause = all->with_clause;
    import.import_kind = all->export_kind;
    body.push(Statement::from_import_declaration(alloc_node(allocator, import)));

    ExportSpecifier specifier;
    specifier.span = all->span;
    specifier.local = ModuleExportName::from_identifier_reference(
        *local.create_reference(ReferenceFlags::Read, ctx.scoping, ctx.ast));
    specifier.exported = all->exported;
    ExportSpecifiersDeclaration export_;
    export_.span = all->span;
    export_.specifiers = ArenaVec<ExportSpecifier>::with_capacity_in(1, allocator);
    export_.specifiers.push(specifier);
    export_.export_kind = all->export_kind;
    body.push(Statement::from_export_specifiers_declaration(alloc_node(allocator, export_)));
  }
  program.body = body;
}

// --- Steps inside the walk

void TransformerImpl::typescript_enum_enter_expression(Expression& expression, TraverseCtx& ctx) {
  typescript_enum_->enter_expression(expression, ctx);
}

void TransformerImpl::remove_typescript_expression_wrappers(Expression& expression) {
  remove_expression_wrappers(expression);
}

void TransformerImpl::tagged_template_transform_expression(Expression& expression,
                                                           TraverseCtx& ctx) {
  TaggedTemplateTransform::enter_expression(expression, ctx);
}

void TransformerImpl::class_properties_transform_expression(Expression& expression,
                                                            TraverseCtx& ctx) {
  if (class_properties_ && class_properties_->private_name_count() > 0) {
    class_properties_->transform_expression(expression, ctx);
  }
}

void TransformerImpl::lower_logical_assignment(Expression& expression, TraverseCtx& ctx) {
  const AssignmentExpression* assignment = expression.as_assignment_expression();
  if (assignment == nullptr) return;
  LogicalOperator op;
  switch (assignment->operator_) {
    case AssignmentOperator::LogicalOr:
      op = LogicalOperator::Or;
      break;
    case AssignmentOperator::LogicalAnd:
      op = LogicalOperator::And;
      break;
    case AssignmentOperator::LogicalNullish:
      op = LogicalOperator::Coalesce;
      break;
    default:
      return;
  }
  LogicalAssignmentOperators::transform_assignment_expression(expression, op, ctx);
}

void TransformerImpl::object_rest_spread_transform_expression(Expression& expression,
                                                             TraverseCtx& ctx) {
  if (!object_rest_spread_) return;
  if (expression.kind() == ExpressionKind::ObjectExpression) {
    object_rest_spread_->transform_object_expression(expression, ctx);
  } else if (expression.kind() == ExpressionKind::AssignmentExpression) {
    object_rest_spread_->transform_assignment_expression(expression, ctx);
  }
}

void TransformerImpl::regexp_transform_literal(Expression& expression, TraverseCtx& ctx) {
  if (regexp_.any() && expression.kind() == ExpressionKind::RegExpLiteral) {
    RegExp::transform_literal(regexp_, expression, ctx);
  }
}

void TransformerImpl::typescript_transform_import_equals(Declaration& declaration,
                                                         TraverseCtx& ctx) {
  if (typescript_.has_value()) transform_import_equals(*typescript_, declaration, ctx);
}

void TransformerImpl::typescript_enter_simple_assignment_target(SimpleAssignmentTarget& target,
                                                                TraverseCtx& ctx) {
  if (typescript_.has_value()) enter_simple_assignment_target(target, ctx);
}

void TransformerImpl::object_rest_for_in_left(ForInStatement& statement, TraverseCtx& ctx) {
  if (object_rest_spread_) object_rest_spread_->transform_for_in(statement, ctx);
}

void TransformerImpl::typescript_replace_loop_body(WhileStatement& statement, TraverseCtx& ctx) {
  if (typescript_.has_value()) replace_typescript_body(statement.body, ctx.current_scope_id(), ctx);
}

void TransformerImpl::typescript_replace_loop_body(DoWhileStatement& statement,
                                                   TraverseCtx& ctx) {
  if (typescript_.has_value()) replace_typescript_body(statement.body, ctx.current_scope_id(), ctx);
}

void TransformerImpl::resource_management_transform_try_statement(TryStatement& statement,
                                                                  TraverseCtx& ctx) {
  if (explicit_resource_management_ || in_rewritten_async_body()) {
    resource_management_.transform_try_statement(statement, ctx);
  }
}

void TransformerImpl::typescript_rewrite_import_extension(ImportDeclaration& declaration,
                                                          TraverseCtx& ctx) {
  if (typescript_.has_value() && typescript_->import_extension_mode != ImportExtensionMode::Off &&
      declaration.import_kind != ImportOrExportKind::Type) {
    rewrite_import_source(declaration.source, typescript_->import_extension_mode,
                          ctx.ast.allocator());
  }
}

void TransformerImpl::typescript_rewrite_import_extension(ExportFromDeclaration& declaration,
                                                          TraverseCtx& ctx) {
  if (typescript_.has_value() && typescript_->import_extension_mode != ImportExtensionMode::Off &&
      declaration.export_kind != ImportOrExportKind::Type) {
    rewrite_import_source(declaration.source, typescript_->import_extension_mode,
                          ctx.ast.allocator());
  }
}

void TransformerImpl::typescript_rewrite_import_extension(ImportExpression& expression,
                                                          TraverseCtx& ctx) {
  if (typescript_.has_value() && typescript_->import_extension_mode != ImportExtensionMode::Off) {
    rewrite_import_source(expression.source, typescript_->import_extension_mode,
                          ctx.ast.allocator());
  }
}

void TransformerImpl::warn_arbitrary_module_namespace_name(ImportSpecifier& specifier,
                                                           TraverseCtx& ctx) {
  if (!arbitrary_module_namespace_names_) return;
  if (const StringLiteral* imported = specifier.imported.as_string_literal()) {
    push_warning(kArbitraryNamespaceNamesUnavailable, imported->span, ctx);
  }
}

void TransformerImpl::object_rest_transform_variable_declarations(VariableDeclaration& declaration,
                                                                  TraverseCtx& ctx) {
  if (object_rest_spread_) object_rest_spread_->transform_variable_declarations(declaration, ctx);
}

void TransformerImpl::typescript_strip_variable_declarator(VariableDeclarator& declarator,
                                                           TraverseCtx&) {
  if (!typescript_.has_value()) return;
  declarator.definite = false;
  declarator.type_annotation = nullptr;
}

void TransformerImpl::styled_components_enter_variable_declarator(VariableDeclarator& declarator,
                                                                  TraverseCtx& ctx) {
  if (styled_components_.has_value()) styled_components_->enter_variable_declarator(declarator, ctx);
}

void TransformerImpl::arrow_converter_enter_function(Function& function, TraverseCtx& ctx) {
  arrow_function_converter_.enter_function(function, ctx);
  if (async_generator_functions_ || async_to_generator_) {
    const bool rewritten =
        (async_generator_functions_ &&
         async_generator_functions_->functions().handles(function)) ||
        (async_to_generator_ && async_to_generator_->handles(function));
    async_frames_.push_back({{&function, nullptr}, rewritten});
  }
}

void TransformerImpl::object_rest_replace_params(Function& function, TraverseCtx& ctx) {
  if (object_rest_spread_) object_rest_spread_->replace_function_params(function, ctx);
}

void TransformerImpl::arrow_converter_push_arguments_capture(FunctionBody& body,
                                                             TraverseCtx& ctx) {
  leave_parameters();
  if (arrow_function_converter_.mode() == ConverterMode::AsyncOnly) {
    arrow_function_converter_.enter_function_body(body, ctx);
  }
}

void TransformerImpl::resource_management_transform_function_body(FunctionBody& body,
                                                                  TraverseCtx& ctx) {
  if (explicit_resource_management_ || in_rewritten_async_body()) {
    resource_management_.transform_function_body(body, ctx);
  }
}

void TransformerImpl::arrow_converter_pop_arguments_capture(FunctionBody& body,
                                                            TraverseCtx& ctx) {
  if (arrow_function_converter_.mode() == ConverterMode::AsyncOnly) {
    arrow_function_converter_.exit_function_body(body, ctx);
  }
  restore_parameters();
}

// The flag is kept while either lowering that reads it is on.
void TransformerImpl::set_in_parameters(uint8_t value) {
  if (value != 0) {
    es2020_.enter_formal_parameters();
  } else {
    es2020_.enter_function_body();
  }
}

void TransformerImpl::restore_parameters() { es2020_.exit_formal_parameters(); }

void TransformerImpl::optional_chaining_parameters_on(FormalParameters&, TraverseCtx&) {
  set_in_parameters(1);
}

void TransformerImpl::optional_chaining_parameters_off(FormalParameters&, TraverseCtx&) {
  restore_parameters();
}

void TransformerImpl::typescript_strip_formal_parameter(FormalParameter& param, TraverseCtx& ctx) {
  if (!typescript_.has_value()) return;
  if (!legacy_decorator_) {
    for (const Decorator& decorator : param.decorators) {
      ctx.state->errors.push_back(
          NuvDiagnostic::error(kParameterDecoratorsNeedLegacyLowering).with_label(decorator.span));
    }
  }
  param.type_annotation = nullptr;
  param.optional = false;
  // The class transform read the parameter-property modifiers on entering
  // the constructor, before its parameters are walked.
  param.accessibility = OptionalByte<TSAccessibility, 255>::none();
  param.readonly = false;
  param.override = false;
}

void TransformerImpl::typescript_strip_rest_parameter(FormalParameterRest& param, TraverseCtx&) {
  if (typescript_.has_value()) param.type_annotation = nullptr;
}

void TransformerImpl::legacy_decorator_check_private_in(Decorator& decorator, TraverseCtx& ctx) {
  if (legacy_decorator_) legacy_decorator_->enter_decorator(decorator, ctx);
}

void TransformerImpl::arrow_converter_exit_arrow_function_expression(
    ArrowFunctionExpression& arrow, TraverseCtx& ctx) {
  arrow_function_converter_.exit_arrow_function_expression(arrow, ctx);
  if (async_generator_functions_ || async_to_generator_) async_frames_.pop_back();
}

void TransformerImpl::class_body_on_entry(Class& klass, TraverseCtx& ctx) {
  if (class_properties_) {
    class_properties_->enter_class_body(klass, ctx);
  } else if (class_static_block_) {
    ClassStaticBlock::transform_class_body(klass, ctx);
  }
}

void TransformerImpl::arrow_converter_enter_static_block(StaticBlock& block, TraverseCtx& ctx) {
  if (!arrow_function_converter_.is_off()) arrow_function_converter_.enter_static_block(block, ctx);
  if (async_generator_functions_ || async_to_generator_) async_frames_.push_back({});
}

void TransformerImpl::class_properties_enter_static_block(StaticBlock&, TraverseCtx& ctx) {
  if (class_properties_) class_properties_->enter_static_block(ctx);
}

void TransformerImpl::arrow_converter_exit_static_block(StaticBlock& block, TraverseCtx& ctx) {
  if (!arrow_function_converter_.is_off()) arrow_function_converter_.exit_static_block(block, ctx);
  if (async_generator_functions_ || async_to_generator_) async_frames_.pop_back();
}

void TransformerImpl::resource_management_transform_static_block(StaticBlock& block,
                                                                  TraverseCtx& ctx) {
  if (explicit_resource_management_) {
    resource_management_.transform_static_block(block, ctx);
  }
}

void TransformerImpl::class_properties_exit_static_block(StaticBlock&, TraverseCtx& ctx) {
  if (class_properties_) class_properties_->exit_static_block(ctx);
}

void TransformerImpl::typescript_enter_class_element(MethodDefinition& method,
                                                     TraverseCtx& ctx) {
  if (typescript_.has_value()) {
    typescript_class_->enter_class_element(method, ctx);
  }
}

void TransformerImpl::legacy_decorator_metadata_transform_class_element(MethodDefinition& method,
                                                                        TraverseCtx& ctx) {
  if (decorator_metadata_) decorator_metadata_->transform_class_element(method, ctx);
}

void TransformerImpl::legacy_decorator_transform_method(MethodDefinition& method,
                                                        TraverseCtx& ctx) {
  if (legacy_decorator_) legacy_decorator_->exit_method_definition(method, ctx);
}

void TransformerImpl::legacy_decorator_transform_accessor(AccessorProperty& property,
                                                          TraverseCtx& ctx) {
  if (legacy_decorator_) legacy_decorator_->exit_accessor_property(property, ctx);
}

void TransformerImpl::object_rest_catch_parameter(CatchClause& clause, TraverseCtx& ctx) {
  if (object_rest_spread_) object_rest_spread_->replace_catch_param(clause, ctx);
}

void TransformerImpl::typescript_strip_catch_parameter(CatchParameter& param, TraverseCtx&) {
  if (typescript_.has_value()) param.type_annotation = nullptr;
}

void TransformerImpl::typescript_drop_type_arguments(CallExpression& call, TraverseCtx&) {
  if (typescript_.has_value()) call.type_arguments = nullptr;
}

void TransformerImpl::typescript_drop_type_arguments(NewExpression& call, TraverseCtx&) {
  if (typescript_.has_value()) call.type_arguments = nullptr;
}

void TransformerImpl::typescript_drop_type_arguments(TaggedTemplateExpression& tagged,
                                                     TraverseCtx&) {
  if (typescript_.has_value()) tagged.type_arguments = nullptr;
}

void TransformerImpl::typescript_drop_type_arguments(JSXOpeningElement& element, TraverseCtx&) {
  if (typescript_.has_value()) element.type_arguments = nullptr;
}

void TransformerImpl::styled_components_add_with_config(CallExpression& call, TraverseCtx& ctx) {
  // Tests the options and the call's place itself.
  if (styled_components_.has_value()) styled_components_->enter_call_expression(call, ctx);
}

void TransformerImpl::display_name_enter_call(CallExpression& call, TraverseCtx& ctx) {
  if (display_name_) vavuv_display_name_enter_call(call, ctx);
}

void TransformerImpl::refresh_collect_hook_call(CallExpression& call, TraverseCtx& ctx) {
  if (refresh_enabled_) refresh_.collect_hook_call(call, ctx);
}

void TransformerImpl::typescript_note_jsx_element(JSXElement&, TraverseCtx&) {
  if (typescript_.has_value()) typescript_->has_jsx_element = true;
}

void TransformerImpl::typescript_note_jsx_fragment(JSXFragment&, TraverseCtx&) {
  if (typescript_.has_value()) typescript_->has_jsx_fragment = true;
}

void TransformerImpl::jsx_self_and_source_enter_element(JSXOpeningElement& element,
                                                        TraverseCtx& ctx) {
  jsx_->jsx_self_and_source_enter_element(element, ctx);
}

void TransformerImpl::arrow_converter_jsx_this(JSXElementName& name, TraverseCtx& ctx) {
  if (!arrow_function_converter_.is_off()) arrow_function_converter_.enter_jsx_element_name(name, ctx);
}

void TransformerImpl::arrow_converter_jsx_this(JSXMemberExpressionObject& object,
                                               TraverseCtx& ctx) {
  if (!arrow_function_converter_.is_off()) {
    arrow_function_converter_.enter_jsx_member_expression_object(object, ctx);
  }
}

void TransformerImpl::typescript_strip_chain_element(ChainExpression& chain, TraverseCtx&) {
  if (typescript_.has_value()) strip_chain_element(chain);
}

void TransformerImpl::arrow_converter_rename_arguments_binding(BindingIdentifier& binding,
                                                               TraverseCtx& ctx) {
  arrow_function_converter_.rename_arguments_binding(binding, ctx);
}

void TransformerImpl::arrow_converter_replace_arguments_reference(IdentifierReference& reference,
                                                                  TraverseCtx& ctx) {
  arrow_function_converter_.replace_arguments_reference(reference, ctx);
}

void TransformerImpl::warn_big_int(BigIntLiteral& literal, TraverseCtx& ctx) {
  // The literal of a literal type is reported once, by its type.
  if (big_int_ && ctx.ancestry.parent().type != AncestorType::TSLiteralTypeLiteral) {
    push_warning(kBigIntUnavailable, literal.span, ctx);
  }
}

void TransformerImpl::warn_big_int_type(TSLiteralType& type, TraverseCtx& ctx) {
  if (!big_int_) return;
  if (const BigIntLiteral* literal = type.literal.as_bigint_literal()) {
    push_warning(kBigIntUnavailable, literal->span, ctx);
  }
}

void TransformerImpl::warn_top_level_await(AwaitExpression& expression, TraverseCtx& ctx) {
  if (top_level_await_ && ctx.current_hoist_scope_id() == semantic::Scoping::root_scope_id()) {
    push_warning(kTopLevelAwaitUnavailable, expression.span, ctx);
  }
}

}  // namespace nuv::transformer
