/*
 * Runs the sub-transforms over one walk of the program, calling them in a fixed order within each
 * hook. The constructor builds the state of those that are switched on, and `has(...)` is the
 * guard before that state is dereferenced, so a switch must not be on without it. Sub-transforms
 * meet in `ctx.state`, which holds errors, queued statements and pending declarations. Entry hooks
 * mostly erase types and rewrite heads, exit hooks rewrite nodes whose children are done, and the
 * stacks `async_frames_` and `arrow_levels_` need each push matched by a pop in the paired hook.
 */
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
  // `exported[cut]` is the first byte to be dropped. If it is a UTF-8 continuation byte, the cut
  // moves back to the lead byte so that the whole character goes: with 19 ASCII bytes followed by
  // a two-byte character, byte 20 is a continuation byte and the cut ends at 19. The index is in
  // range because the size is above 20.
  if (exported.size() > 20) {
    size_t cut = 20;
    while (cut > 0 && (uint8_t(exported[cut]) & 0xC0) == 0x80) --cut;
    exported = exported.substr(0, cut);
  }
  // Reached for names made of underscores alone, such as `_`. Both returns go through the same
  // conversion, since an exported name may be a string like "a-b" that is no identifier.
  if (exported.empty()) return traverse::to_valid_identifier_base("ref");
  return traverse::to_valid_identifier_base(exported);
}

std::string_view module_export_name_text(const ModuleExportName& name) {
  if (const IdentifierName* identifier = name.as_identifier_name()) return identifier->name.as_str();
  if (const IdentifierReference* reference = name.as_identifier_reference()) {
    return reference->name.as_str();
  }
  // The last form is assumed without a test, so a name that is none must not be passed in;
  // lower_export_namespace_from checks `exported` first.
  return name.as_string_literal()->value.as_str();
}

// Matches targets such as `(x as T) = 1`, where the type syntax stands around what is really
// assigned to.
bool is_typescript_expression_wrapper(const AssignmentTarget& target) {
  return target.as_ts_as_expression() != nullptr || target.as_ts_satisfies_expression() != nullptr ||
         target.as_ts_type_assertion() != nullptr || target.as_ts_non_null_expression() != nullptr;
}

}  // namespace

TransformerImpl::TransformerImpl(const TransformerImplOptions& options, TransformCtx& ctx)
    // The switches, then the converter: its mode follows the arrow and
    // async switches.
    : switches_(switches_from(options, ctx)),
      arrow_function_converter_(*options.env),
      es2020_(*options.env) {
  const EnvOptions& env = *options.env;
  const TransformerJsxOptions& jsx = *options.jsx;
  const DecoratorOptions& decorator = *options.decorator;

  if (has(Transform::StyledComponents)) styled_components_.emplace(**options.styled_components);
  if (has(Transform::TypeScript)) {
    // Reads `ctx.source_type`, which build_with_scoping copied from the program. enter_program
    // later changes the language on the program, not on this copy.
    typescript_ = TypeScript::new_(*options.typescript, ctx.source_type, ctx.module_target,
                                   env.class_properties.has_value(),
                                   ctx.assumptions.set_public_class_fields);
    typescript_enum_.emplace(*options.typescript);
    typescript_namespace_.emplace(*options.typescript);
    typescript_class_.emplace(*options.typescript, ctx);
  }
  // Built with lowering off too, because the source-attribute step in exit_program also goes
  // through it. `refresh_` likewise exists in any case and falls back to default options; its
  // hooks test the switch.
  jsx_.emplace(jsx, ctx.source_type);
  refresh_ = VavuvRefresh(jsx.refresh.value_or(TransformerRefreshOptions{}));
  if (has(Transform::ClassProperties)) {
    // Fields without initialiser are dropped only where TypeScript says so.
    const bool drop_uninitialized_fields =
        !ctx.source_type.is_javascript() &&
        options.typescript->drop_uninitialized_fields.value_or(true);
    // For a JavaScript source the drop flag is false whatever the option says, and for TypeScript
    // an unset option counts as true. So `class A { x; }` keeps its field in JavaScript and loses
    // it in TypeScript by default.
    class_properties_.emplace(*env.class_properties, env.class_static_block,
                              drop_uninitialized_fields);
    class_properties_->arrows_lowered = env.arrow_function.has_value();
    if (has(Transform::NullishCoalescingOperator)) {
      class_properties_->lower_nullish = [this](Expression& expression, TraverseCtx& c) {
        nullish_coalescing_.transform_logical_expression(expression, c);
      };
    }
  }

  // The errors are recorded and construction goes on, so the walk still takes place with options
  // that cannot be honoured.
  check_options(env, ctx.assumptions, ctx.errors);

  if (has(Transform::ObjectRestSpread)) {
    object_rest_spread_.emplace(*env.object_rest_spread, env.object_rest_spread_use_built_ins);
    // Hands out a pointer into the optional, so `jsx_` has to exist by now and
    // `object_rest_spread_` must not be emplaced again later.
    jsx_->set_object_spread(&*object_rest_spread_);
  }
  if (has(Transform::AsyncGeneratorFunctions)) async_generator_functions_.emplace();
  if (has(Transform::AsyncToGenerator)) {
    async_to_generator_.emplace(Helper::AsyncToGenerator, false);
  }
  // Comes before the legacy decorator state, which is given a pointer to it, or null when metadata
  // is off.
  if (has(Transform::DecoratorMetadata)) decorator_metadata_.emplace(decorator.strict_null_checks);
  if (has(Transform::LegacyDecorator)) {
    legacy_decorator_.emplace(env.class_properties.has_value(),
                              decorator_metadata_ ? &*decorator_metadata_ : nullptr);
  }
  regexp_ = RegExpTransformOptions::from_env(env);
  lowering_expression_kinds_ = switches_.lowering_enter_kinds();
  // Derived from the switches, so it comes after all set-up, and a later change to a switch has to
  // call it again, as enter_program does.
  update_exit_expression_kinds();
}

void TransformerImpl::walk(Program& program, TraverseCtx& ctx) {
  if (has(Transform::ClassProperties)) {
    // Gives the class-properties step a way to run the full set of hooks over a single expression
    // on demand, using the context it passes in. It has to be set before the walk starts, since
    // the step may call it from within a hook.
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
  if (async_lowering() && !program.source_text.empty()) {
    const std::string_view text = program.source_text.as_str();
    // Searched by a rare letter of each word (`y`, `w`), which memchr finds
    // at vector speed; the first letter `a` would stop it everywhere.
    const auto holds = [&](std::string_view word, size_t at) {
      // Starts `at` bytes into the text, so a hit minus `at` cannot fall before the beginning. For
      // "xasync" the `y` is found at 3, the word would start at 1, and the comparison succeeds.
      // The length test keeps a word cut off by the end of the text from being read past it.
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
        // A `y` or `w` that belongs to some other word is stepped over by one byte, and the search
        // goes on.
        p = static_cast<const char*>(hit) + 1;
      }
      return false;
    };
    // The test is on plain text, so either word inside a string, a comment or a longer name also
    // counts. That merely keeps the lowerings on; turning them off needs both words to be absent.
    if (!holds("async", 2) && !holds("await", 1)) {
      // The switches may change here because no function has been entered yet. Frames on
      // `async_frames_` are pushed and popped according to the async lowerings being on, so a
      // change in the middle of the walk would unbalance the stack. The converter's mode and the
      // cached expression kinds depend on the same switches and must follow.
      switches_.set(Transform::AsyncToGenerator, false);
      switches_.set(Transform::AsyncGeneratorFunctions, false);
      arrow_function_converter_.drop_async_only_mode();
      update_exit_expression_kinds();
    }
  }
  if (has(Transform::TypeScript)) {
    // A declaration file yields no JavaScript, so the program is emptied and the walk finds no
    // statements. The later hooks still run, which is why exit_program asks about it again.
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
  if (has(Transform::StyledComponents)) styled_components_->enter_program(program, ctx);
  // With JSX lowered, the program is marked as plain syntax for whoever reads it afterwards.
  if (has(Transform::JsxLowering)) program.source_type.variant = LanguageVariant::Standard;
  if (has(Transform::VavuvRefresh)) refresh_.enter_program(program, ctx);
  if (has(Transform::ExplicitResourceManagement)) {
    resource_management_.transform_program(program, ctx);
  }
}

void TransformerImpl::exit_program(Program& program, TraverseCtx& ctx) {
  if (has(Transform::VavuvRefresh)) refresh_.exit_program(program, ctx);
  if (has(Transform::JsxLowering)) {
    // The two branches exclude each other: with full lowering on, the source-attribute exit step
    // is not run, even if its switch is on.
    jsx_->jsx_declare_filename_var(ctx);
  } else if (has(Transform::SourceAttribute)) {
    jsx_->jsx_source_exit_program(ctx);
  }
  if (has(Transform::TypeScript)) {
    // Elision comes first, so the check for module syntax and the directive step see the
    // statements that are really left.
    elide_module_statements(*typescript_, program, ctx);
    if (!typescript_->is_declaration_file) check_stripped_module_syntax(program, ctx);
    add_use_strict_directive(*typescript_, program, ctx);
    ctx.scoping.scoping().delete_type_references();
  }
  // Comes after elision, so the imports made here are not themselves put to the elision test.
  if (has(Transform::ExportNamespaceFrom)) lower_export_namespace_from(program, ctx);
  if (has(Transform::ObjectRestSpread)) object_rest_spread_->exit_program(ctx);
  // The steps above can still ask for imports or top-level declarations, so they are placed after
  // them. This is the one call that does so for the program, and a request made later would miss
  // it.
  insert_module_imports(program, ctx);
  arrow_function_converter_.exit_program(program, ctx);
  // Insertions still waiting belong to statements that were removed.
  assert(!ctx.state->statement_injector.has_pending());
}

void TransformerImpl::enter_statements(ArenaVec<Statement>& statements, TraverseCtx& ctx) {
  ctx.state->var_declarations.push_level();
  // Statements that are pure type syntax are taken out before the walk descends, so the other
  // hooks do not see them. The retained ones move forward in place and keep their order.
  if (has(Transform::TypeScript)) {
    size_t kept = 0;
    for (size_t i = 0; i < statements.len(); ++i) {
      if (retain_statement(*typescript_, statements[i], ctx)) statements[kept++] = statements[i];
    }
    statements.truncate(kept);
  }
}

void TransformerImpl::exit_statements(ArenaVec<Statement>& statements, TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  // The program's level is left open, because steps in exit_program can still add declarations to
  // it. Other lists are finished here: declarations go to the front, then the queued statements
  // are applied.
  if (ctx.ancestry.parent().type != AncestorType::ProgramBody) {
    if (std::optional<LevelStatements> level =
            ctx.state->var_declarations.take_statements(allocator)) {
      level->prepend_to(statements);
    }
  }
  ctx.state->statement_injector.apply(statements, allocator);
}

void TransformerImpl::enter_statement(Statement& statement, TraverseCtx& ctx) {
  // Has to come before the enum lowering below, which works on the same slot and may leave
  // something other than an enum declaration there.
  if (has(Transform::DecoratorMetadata) && statement.kind() == StatementKind::TSEnumDeclaration) {
    decorator_metadata_->record_enum_type(statement, ctx);
  }
  if (has(Transform::TypeScript)) {
    typescript_enum_->enter_statement(statement, ctx);
    transform_export_assignment(*typescript_, statement, ctx);
    // A label cannot stand without a body, so a body that is type syntax is replaced, not removed
    // as it would be from a list.
    if (LabeledStatement* labeled = statement.as_labeled_statement()) {
      replace_typescript_body(labeled->body, ctx.current_scope_id(), ctx);
    }
  }
  // Only a loop, perhaps labelled, can be a `for await`.
  if ((statement.kind() == StatementKind::ForOfStatement ||
       statement.kind() == StatementKind::LabeledStatement) &&
      (has(Transform::AsyncGeneratorFunctions) || in_rewritten_async_body())) {
    // Runs even with the async-generator switch off when the surrounding body is being rewritten:
    // such a body becomes a plain generator, in which `for await` is not legal syntax.
    AsyncGeneratorFunctions::transform_for_await_statement(statement, ctx);
  }
  // The same reason applies to `await using`, so inside a rewritten async body resource
  // declarations are lowered even if their own switch is off.
  if (has(Transform::ExplicitResourceManagement) || in_rewritten_async_body()) {
    resource_management_.transform_statement(statement, ctx);
  }
}

void TransformerImpl::exit_statement(Statement& statement, TraverseCtx& ctx) {
  // Called before the kind is read below, so a statement it replaces is judged by its new kind.
  if (has(Transform::LegacyDecorator)) legacy_decorator_->exit_statement(statement, ctx);
  // Only function declarations, bare or exported, are rewritten.
  const StatementKind kind = statement.kind();
  if (kind != StatementKind::FunctionDeclaration && kind != StatementKind::ExportNamedDeclaration &&
      kind != StatementKind::ExportDefaultDeclaration) {
    return;
  }
  if (has(Transform::AsyncGeneratorFunctions)) {
    async_generator_functions_->functions().exit_statement(statement, ctx);
  }
  if (has(Transform::AsyncToGenerator)) async_to_generator_->exit_statement(statement, ctx);
}

void TransformerImpl::exit_expression_steps(Expression& expression, TraverseCtx& ctx) {
  // An async arrow is passed over here and reaches the async steps further down still as an arrow.
  // A plain arrow is rewritten first, so the refresh step, for instance, tests the kind of the
  // resulting expression and not the arrow's.
  if (arrow_function_converter_.mode() == ConverterMode::Enabled) {
    if (const ArrowFunctionExpression* arrow = expression.as_arrow_function_expression();
        arrow != nullptr && !arrow->async) {
      arrow_function_converter_.arrow_to_function_expression(expression, ctx);
    }
  }
  // Each transform sees the expression as the ones before it left it.
  if (switches_.acts_on_exit(Transform::JsxLowering, expression.kind())) {
    jsx_->exit_expression(expression, ctx);
  }
  if (switches_.acts_on_exit(Transform::VavuvRefresh, expression.kind())) {
    refresh_.exit_expression(expression, ctx);
  }
  if (switches_.acts_on_exit(Transform::ClassProperties, expression.kind())) {
    class_properties_->exit_class_expression(expression, ctx);
  }
  // Both async rewrites are asked about the kind the expression had before
  // either.
  const ExpressionKind kind = expression.kind();
  if (switches_.acts_on_exit(Transform::AsyncGeneratorFunctions, kind)) {
    async_generator_functions_->transform_expression(expression, enclosing_function(), ctx);
  }
  // `kind` can be out of date at this point: if the generator rewrite replaced the expression,
  // this step is still called for the old kind. It therefore has to look at the expression it is
  // handed and not rely on the kind test.
  if (switches_.acts_on_exit(Transform::AsyncToGenerator, kind)) {
    async_to_generator_->transform_function_expression(expression, enclosing_function(), ctx);
  }
  // Last: it may wrap a class field's value in a call.
  if (arrow_function_converter_.mode() == ConverterMode::Enabled) {
    arrow_function_converter_.exit_expression(expression, ctx);
  }
}

void TransformerImpl::enter_class(Class& klass, TraverseCtx& ctx) {
  arrow_function_converter_.enter_class();
  // Precedes strip_class, so decorators and metadata are collected while the class still has its
  // type syntax. Metadata is read for the class only when the decorator lowering is on as well.
  if (has(Transform::LegacyDecorator)) {
    legacy_decorator_->enter_class(klass, ctx);
    if (has(Transform::DecoratorMetadata)) decorator_metadata_->enter_class(klass, ctx);
  }
  if (has(Transform::TypeScript)) {
    strip_class(klass);
    typescript_class_->transform_class(klass, ctx);
  }
}

void TransformerImpl::exit_class(Class& klass, TraverseCtx& ctx) {
  // Static blocks the decorators add are lowered like the class's own.
  if (has(Transform::LegacyDecorator) && legacy_decorator_->transform_class(klass, ctx) &&
      has(Transform::ClassStaticBlock)) {
    // The `&&` chain matters: transform_class runs whenever decorators are lowered, and the
    // static-block pass follows only if it reported true.
    ClassStaticBlock::transform_class_body(klass, ctx);
  }
  // `declare` fields go after the decorator step, which can still see them, and before the
  // class-properties step, which must not turn them into real fields.
  if (has(Transform::TypeScript)) {
    remove_declare_fields(klass);
    typescript_class_->exit_class(klass, ctx);
  }
  if (has(Transform::ClassProperties)) class_properties_->exit_class_declaration(klass, ctx);
  // The decorator step gets the class a second time, after the class-properties step has dealt
  // with it. The converter is told last, so it counts all of this work as inside the class.
  if (has(Transform::LegacyDecorator)) legacy_decorator_->drain(klass, ctx);
  arrow_function_converter_.exit_class();
}

void TransformerImpl::exit_function(Function& function, TraverseCtx& ctx) {
  if (has(Transform::TypeScript)) {
    // Cleared on exit and not on entry, so the hooks of the nodes inside the function still find
    // the annotations in place.
    function.type_parameters = nullptr;
    function.this_param = nullptr;
    function.return_type = nullptr;
  }
  if (has(Transform::VavuvRefresh)) refresh_.exit_function(function, ctx);
  // Drops the frame pushed in arrow_converter_enter_function. Frames are pushed only while an
  // async lowering is on, so an empty stack means there is nothing to drop. Afterwards the top
  // frame belongs to the surrounding function.
  if (!async_frames_.empty()) async_frames_.pop_back();
  // The async-generator rewrite first: the async one then no longer sees an
  // async function.
  if (async_lowering() && is_method_parent(ctx)) {
    if (has(Transform::AsyncGeneratorFunctions) &&
        async_generator_functions_->functions().handles(function)) {
      async_generator_functions_->functions().transform_function_body(function, ctx);
    }
    if (has(Transform::AsyncToGenerator) && async_to_generator_->handles(function)) {
      async_to_generator_->transform_function_body(function, ctx);
    }
  }
  arrow_function_converter_.exit_function(function, ctx);
}

void TransformerImpl::enter_arrow_function_expression(ArrowFunctionExpression& arrow,
                                                      TraverseCtx& ctx) {
  arrow_function_converter_.enter_arrow_function_expression(arrow, ctx);
  if (async_lowering()) {
    // The flag says whether this arrow's body will be rewritten. The generator switch plays no
    // part, since an arrow cannot be a generator. The frame is pushed for plain arrows too,
    // because the exit hook pops one for every arrow.
    async_frames_.push_back({{nullptr, &arrow}, has(Transform::AsyncToGenerator) && arrow.async});
  }
  if (has(Transform::TypeScript)) {
    arrow.type_parameters = nullptr;
    arrow.return_type = nullptr;
  }
  if (has(Transform::ObjectRestSpread)) object_rest_spread_->replace_arrow_params(arrow, ctx);
}

void TransformerImpl::var_declarations_push_level(ArrowFunctionExpression& arrow,
                                                  TraverseCtx& ctx) {
  const bool expression_body = arrow.body.is_expression();
  if (expression_body) {
    ctx.state->var_declarations.push_level();
    // An expression body is not a FunctionBody, so arrow_converter_push_arguments_capture does not
    // run for it and the parameter flag has to be changed here.
    leave_parameters();
  }
  // The answer is stored for both forms, because the body may have changed form by the time of the
  // exit hook. In `a => b => {}` the outer arrow stores true and the inner false, and the exits
  // pop false, then true.
  arrow_levels_.push_back(expression_body);
}

void TransformerImpl::exit_arrow_function_body(ArrowFunctionExpression& arrow, TraverseCtx& ctx) {
  NUV_CHECK(!arrow_levels_.empty(), kUnwrapNone);
  const bool pushed = arrow_levels_.back();
  arrow_levels_.pop_back();
  if (pushed) {
    restore_parameters();
    Allocator& allocator = ctx.ast.allocator();
    // Taken whenever a level was pushed, even if it turns out to hold nothing, so that the
    // surrounding list's level is on top again.
    std::optional<LevelStatements> level = ctx.state->var_declarations.take_statements(allocator);
    if (level.has_value() && arrow.body.is_expression()) {
      const Expression expression = arrow.body.to_expression();
      FunctionBody body;
      body.span = expression.span();
      body.directives = ArenaVec<Directive>(allocator);
      body.statements = ArenaVec<Statement>::with_capacity_in(3, allocator);
      // The `var` statement comes first, then the `let`, then the return, which is the room for
      // three reserved above. `x => e` with one temporary `t` becomes `x => { var t; return e; }`.
      if (level->var_statement.is_some()) body.statements.push(level->var_statement);
      if (level->let_statement.is_some()) body.statements.push(level->let_statement);
      ReturnStatement* return_ = ctx.ast.alloc_return_statement(expression.span(), expression);
      body.statements.push(Statement::from_return_statement(return_));
      arrow.body = ArrowFunctionBody::from_function_body(alloc_node(allocator, body));
    }
  }
  // Follows the rebuilding of the body, so the converter gets the block and not the old
  // expression.
  if (arrow_function_converter_.mode() == ConverterMode::AsyncOnly) {
    arrow_function_converter_.exit_arrow_function_body(arrow, ctx);
  }
}

void TransformerImpl::enter_assignment_target(AssignmentTarget& target, TraverseCtx& ctx) {
  // Unwrapping comes first so that the private-field step meets the bare member: `(this.#x as T) =
  // 1` is first reduced to an assignment to `this.#x`. The count test skips that step while no
  // private names are known.
  if (has(Transform::TypeScript) && is_typescript_expression_wrapper(target)) {
    unwrap_member_assignment_target(target);
  }
  if (has(Transform::ClassProperties) && class_properties_->private_name_count() > 0) {
    class_properties_->transform_assignment_target(target, ctx);
  }
}

void TransformerImpl::enter_if_statement(IfStatement& statement, TraverseCtx& ctx) {
  if (!has(Transform::TypeScript)) return;
  // An `if` needs a consequent, so a type-only one is replaced. An `else` is optional and can
  // simply be taken away.
  replace_typescript_body(statement.consequent, ctx.current_scope_id(), ctx);
  if (statement.alternate.is_some() && is_typescript_syntax(statement.alternate)) {
    statement.alternate = Statement::none();
  }
}

void TransformerImpl::enter_for_statement(ForStatement& statement, TraverseCtx& ctx) {
  if (!has(Transform::TypeScript)) return;
  // A loop has a scope of its own, so a replacement body is tied to that one and not to the
  // current scope, which serves for `if` and labels.
  const ScopeId scope = traverse::Walk<TransformerImpl, TraverseCtx>::required_scope(
      statement.scope_id);
  replace_typescript_body(statement.body, scope, ctx);
}

void TransformerImpl::enter_for_in_statement(ForInStatement& statement, TraverseCtx& ctx) {
  arrow_function_converter_.enter_for_statement_left(statement.left, ctx);
  if (!has(Transform::TypeScript)) return;
  const ScopeId scope = traverse::Walk<TransformerImpl, TraverseCtx>::required_scope(
      statement.scope_id);
  replace_typescript_body(statement.body, scope, ctx);
}

void TransformerImpl::enter_for_of_statement(ForOfStatement& statement, TraverseCtx& ctx) {
  arrow_function_converter_.enter_for_statement_left(statement.left, ctx);
  if (has(Transform::TypeScript)) {
    const ScopeId scope = traverse::Walk<TransformerImpl, TraverseCtx>::required_scope(
        statement.scope_id);
    replace_typescript_body(statement.body, scope, ctx);
  }
  // As in enter_statement, a rewritten async body forces this step on. The object-rest step after
  // it sees the loop as this one left it.
  if (has(Transform::ExplicitResourceManagement) || in_rewritten_async_body()) {
    resource_management_.transform_for_of_statement(statement, ctx);
  }
  if (has(Transform::ObjectRestSpread)) object_rest_spread_->transform_for_of(statement, ctx);
}

void TransformerImpl::add_catch_binding(CatchClause& clause, TraverseCtx& ctx) {
  NUV_CHECK(clause.body != nullptr, kUnwrapNone);
  const ScopeId scope =
      traverse::Walk<TransformerImpl, TraverseCtx>::required_scope(clause.body->scope_id);
  // Turns `catch {}` into a catch with a parameter that nothing reads. The name is generated from
  // the base `unused` so as not to clash with names in the program, and the binding is entered in
  // the scope of the catch body.
  const Ident name = ctx.generate_uid_name("unused");
  const BoundIdentifier binding = ctx.generate_binding(
      name, scope, SymbolFlags::FunctionScopedVariable | SymbolFlags::CatchVariable);
  CatchParameter param;
  param.pattern = binding.create_binding_pattern(ctx.ast);
  clause.param = param;
}

void TransformerImpl::enter_export_specifier(ExportSpecifier& specifier, TraverseCtx& ctx) {
  if (!has(Transform::ArbitraryModuleNamespaceNamesWarning)) return;
  // Both sides are looked at, so `export { "a-b" as "c-d" } from "m"` gives two warnings, the
  // exported name first. Identifier names give none.
  warn_string_name(specifier.exported, ctx);
  warn_string_name(specifier.local, ctx);
}

void TransformerImpl::warn_string_name(const ModuleExportName& name, TraverseCtx& ctx) {
  if (const StringLiteral* literal = name.as_string_literal()) {
    push_warning(kArbitraryNamespaceNamesUnavailable, literal->span, ctx);
  }
}

void TransformerImpl::enter_export_all_declaration(ExportAllDeclaration& declaration,
                                                   TraverseCtx& ctx) {
  // `export type * from "m"` is left alone, as it names no module at run time.
  if (has(Transform::TypeScript) &&
      typescript_->import_extension_mode != ImportExtensionMode::Off &&
      declaration.export_kind != ImportOrExportKind::Type) {
    rewrite_import_source(declaration.source, typescript_->import_extension_mode,
                          ctx.ast.allocator());
  }
  if (has(Transform::ArbitraryModuleNamespaceNamesWarning) && declaration.exported.is_some()) {
    warn_string_name(declaration.exported, ctx);
  }
}

void TransformerImpl::enter_property_definition(PropertyDefinition& property, TraverseCtx& ctx) {
  // Must run before the block below, which clears the very annotation that is passed here.
  if (has(Transform::DecoratorMetadata) && !property.decorators.empty()) {
    decorator_metadata_->enter_property(property.decorators, property.type_annotation, ctx);
  }
  if (has(Transform::TypeScript)) {
    property.type_annotation = nullptr;
    property.accessibility = {};
    property.override = false;
    property.optional = false;
    property.definite = false;
    property.readonly = false;
  }
  // A static field's value is evaluated like a static block, so it is bracketed as one.
  // exit_property_definition tests the same three conditions, and neither hook changes `static_`
  // or `declare`, so the two calls stay paired.
  if (has(Transform::ClassProperties) && property.static_ && !property.declare) {
    class_properties_->enter_static_block(ctx);
  }
}

void TransformerImpl::exit_property_definition(PropertyDefinition& property, TraverseCtx& ctx) {
  if (has(Transform::LegacyDecorator) && !property.decorators.empty()) {
    legacy_decorator_->exit_property_definition(property, ctx);
  }
  if (has(Transform::ClassProperties) && property.static_ && !property.declare) {
    class_properties_->exit_static_block(ctx);
  }
}

void TransformerImpl::enter_accessor_property(AccessorProperty& property, TraverseCtx& ctx) {
  if (has(Transform::DecoratorMetadata) && !property.decorators.empty()) {
    decorator_metadata_->enter_property(property.decorators, property.type_annotation, ctx);
  }
  if (has(Transform::TypeScript)) {
    property.type_annotation = nullptr;
    property.accessibility = {};
    property.override = false;
    property.definite = false;
  }
}

void TransformerImpl::lower_nullish_coalescing(Expression& expression, TraverseCtx& ctx) {
  // `||` and `&&` are logical expressions too and pass through untouched.
  if (const LogicalExpression* logical = expression.as_logical_expression();
      logical != nullptr && logical->operator_ == LogicalOperator::Coalesce) {
    nullish_coalescing_.transform_logical_expression(expression, ctx);
  }
}

void TransformerImpl::lower_export_namespace_from(Program& program, TraverseCtx& ctx) {
  const bool any = std::any_of(program.body.begin(), program.body.end(), [](const Statement& s) {
    const ExportAllDeclaration* all = s.as_export_all_declaration();
    return all != nullptr && all->exported.is_some();
  });
  // Without an `export * as name` the body is left as it is, which spares rebuilding the list.
  if (!any) return;
  Allocator& allocator = ctx.ast.allocator();
  // The capacity is a lower bound: each rewritten statement becomes two, and the list grows as
  // needed.
  auto body = ArenaVec<Statement>::with_capacity_in(program.body.len(), allocator);
  for (const Statement& statement : program.body) {
    ExportAllDeclaration* all = statement.as_export_all_declaration();
    if (all == nullptr || all->exported.is_none()) {
      body.push(statement);
      continue;
    }
    const std::string base = export_namespace_base(module_export_name_text(all->exported));
    const Ident name = ctx.generate_uid_name(base);
    // Import bindings belong to the module, so the symbol goes into the root scope. For `export *
    // as ns from "m"` and a generated name `n`, the output is `import * as n from "m"; export { n
    // as ns };`.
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
    // Made through the binding, so the read is recorded in the scoping tables that are handed back
    // and the import does not look unused there.
    specifier.local = ModuleExportName::from_identifier_reference(
        *local.create_reference(ReferenceFlags::Read, ctx.scoping, ctx.ast));
    // The public name is carried over unchanged, including a string name; just the local side is
    // new.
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
  // No switch is tested here, so the caller must have made sure that TypeScript is on; otherwise
  // the optional is empty.
  typescript_enum_->enter_expression(expression, ctx);
}

void TransformerImpl::remove_typescript_expression_wrappers(Expression& expression) {
  remove_expression_wrappers(expression);
}

void TransformerImpl::tagged_template_transform_expression(Expression& expression,
                                                           TraverseCtx& ctx) {
  TaggedTemplateTransform::enter_expression(expression, ctx);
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
    // Plain and arithmetic assignments such as `a = b` and `a += b` leave here, before the unset
    // `op` could be read.
    default:
      return;
  }
  LogicalAssignmentOperators::transform_assignment_expression(expression, op, ctx);
}

void TransformerImpl::lower_object_rest_spread(Expression& expression, TraverseCtx& ctx) {
  if (expression.kind() == ExpressionKind::ObjectExpression) {
    object_rest_spread_->transform_object_expression(expression, ctx);
  } else if (expression.kind() == ExpressionKind::AssignmentExpression) {
    object_rest_spread_->transform_assignment_expression(expression, ctx);
  }
}

void TransformerImpl::arrow_converter_enter_function(Function& function, TraverseCtx& ctx) {
  arrow_function_converter_.enter_function(function, ctx);
  if (async_lowering()) {
    // Asked on entry, while the function still has the form it was written in. Statements inside
    // the body need the answer before the rewrite itself happens on exit.
    const bool rewritten =
        (has(Transform::AsyncGeneratorFunctions) &&
         async_generator_functions_->functions().handles(function)) ||
        (has(Transform::AsyncToGenerator) && async_to_generator_->handles(function));
    async_frames_.push_back({{&function, nullptr}, rewritten});
  }
}

void TransformerImpl::arrow_converter_push_arguments_capture(FunctionBody& body,
                                                             TraverseCtx& ctx) {
  // A function can stand inside another's parameters, as in `function f(a = function () { return
  // b; }) {}`. The inner body is not parameter code, so the flag is dropped on entry and brought
  // back on exit, in mirrored order around the converter's calls.
  leave_parameters();
  if (arrow_function_converter_.mode() == ConverterMode::AsyncOnly) {
    arrow_function_converter_.enter_function_body(body, ctx);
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

void TransformerImpl::strip_formal_parameter(FormalParameter& param, TraverseCtx& ctx) {
  // Without the legacy lowering there is no way to express a parameter decorator, so each one is
  // reported at its own position: `f(@a @b x)` gives two errors.
  if (!has(Transform::LegacyDecorator)) {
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

void TransformerImpl::arrow_converter_exit_arrow_function_expression(
    ArrowFunctionExpression& arrow, TraverseCtx& ctx) {
  arrow_function_converter_.exit_arrow_function_expression(arrow, ctx);
  // Popped after the converter has finished with the arrow, reversing the order of
  // enter_arrow_function_expression.
  if (async_lowering()) async_frames_.pop_back();
}

void TransformerImpl::arrow_converter_enter_static_block(StaticBlock& block, TraverseCtx& ctx) {
  if (!arrow_function_converter_.is_off()) arrow_function_converter_.enter_static_block(block, ctx);
  // The empty frame names neither a function nor an arrow. It marks the static block as a
  // boundary, so code in it is not counted as part of an async function around the class.
  if (async_lowering()) async_frames_.push_back({});
}

void TransformerImpl::arrow_converter_exit_static_block(StaticBlock& block, TraverseCtx& ctx) {
  if (!arrow_function_converter_.is_off()) arrow_function_converter_.exit_static_block(block, ctx);
  if (async_lowering()) async_frames_.pop_back();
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

void TransformerImpl::arrow_converter_rename_arguments_binding(BindingIdentifier& binding,
                                                               TraverseCtx& ctx) {
  arrow_function_converter_.rename_arguments_binding(binding, ctx);
}

void TransformerImpl::arrow_converter_replace_arguments_reference(IdentifierReference& reference,
                                                                  TraverseCtx& ctx) {
  arrow_function_converter_.replace_arguments_reference(reference, ctx);
}

void TransformerImpl::warn_big_int_literal_type(const TSLiteralType& type, TraverseCtx& ctx) {
  // Other literal types, such as `1` or `"a"`, give null here and raise no warning.
  if (const BigIntLiteral* literal = type.literal.as_bigint_literal()) {
    push_warning(kBigIntUnavailable, literal->span, ctx);
  }
}

// --- The generated steps of the switched transforms

#include "nuv_transformer/generated/transform_step_definitions.inc"

}  // namespace nuv::transformer
