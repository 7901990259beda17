/*
 * Replaces `using` and `await using` with ordinary declarations whose initialisers pass through a
 * context object, and puts the code around them in a `try` whose `catch` stores the error on the
 * context and whose `finally` disposes. transform_statement_list rewrites a list and reports its
 * context in a LoweredList; its callers then arrange the scopes and call build_try.
 * transform_program has to run before the block it creates is lowered, since it leaves the
 * resource kinds in top_level_resources for that step. The for-of lowering likewise only moves a
 * `using` into the loop body, where the block lowering can find it.
 */
#include "nuv_transformer/es2026/explicit_resource_management/explicit_resource_management.h"

#include <string>
#include <string_view>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_ast/bound_names/bound_names.h"
#include "nuv_transformer/common/ast_builders.h"
#include "nuv_transformer/common/helper_loader.h"

namespace nuv::transformer {
namespace {

using namespace nuv::ast;  // NOLINT: node vocabulary

constexpr std::string_view kClassWithoutId = "ClassDeclaration should have an id";
constexpr std::string_view kClassWithoutSymbol = "class always has a symbol id";

bool is_resource_kind(VariableDeclarationKind kind) {
  return kind == VariableDeclarationKind::Using || kind == VariableDeclarationKind::AwaitUsing;
}

// Stops at a node without a scope id before that id is used as a parent or as the source of a
// move.
ScopeId required_scope(ScopeId id) {
  NUV_CHECK(id.is_some(), kUnwrapNone);
  return id;
}

// Builds `context.member` around a newly created read of the context, so call it again for each
// place in the tree instead of sharing one result.
Expression member_of(const BoundIdentifier& context, std::string_view member, TraverseCtx& ctx) {
  IdentifierName property;
  property.name = Ident(member);
  return build_static_member_expression(Span(),
                                        context.create_read_expression(ctx.scoping, ctx.ast), false,
                                        property, ctx.ast.allocator());
}

// Without an argument this gives `callee()`, as the helper and the `d` call need; with one it
// gives `callee(argument)`.
Expression call_of(Expression callee, std::optional<Expression> argument, TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  CallExpression call;
  call.callee = callee;
  call.arguments = ArenaVec<Argument>::with_capacity_in(argument.has_value() ? 1 : 0, allocator);
  if (argument.has_value()) call.arguments.push(Argument::from_expression(*argument));
  return Expression::from_call_expression(alloc_node(allocator, call));
}

Statement expression_statement(Expression expression, TraverseCtx& ctx) {
  ExpressionStatement statement;
  statement.expression = expression;
  return Statement::from_expression_statement(alloc_node(ctx.ast.allocator(), statement));
}

BlockStatement* new_block(ArenaVec<Statement> body, ScopeId scope, Span span, TraverseCtx& ctx) {
  BlockStatement block;
  block.span = span;
  block.scope_id = scope;
  block.body = body;
  return alloc_node(ctx.ast.allocator(), block);
}

ArenaVec<Statement> statements_of(std::initializer_list<Statement> items, TraverseCtx& ctx) {
  ArenaVec<Statement> list =
      ArenaVec<Statement>::with_capacity_in(items.size(), ctx.ast.allocator());
  for (const Statement& item : items) list.push(item);
  return list;
}

// The declaration the statement is, when it is one of a resource kind.
VariableDeclaration* resource_declaration(const Statement& statement) {
  VariableDeclaration* declaration = statement.as_variable_declaration();
  if (declaration == nullptr || !is_resource_kind(declaration->kind)) return nullptr;
  return declaration;
}

// The `for` statement at the end of a chain of labels.
ForStatement* for_through_labels(Statement statement) {
  while (LabeledStatement* labeled = statement.as_labeled_statement()) statement = labeled->body;
  return statement.as_for_statement();
}

// Overwrites the flags instead of adding to them, so that a former `let`, `const` or `using`
// symbol no longer counts as block-scoped once its declaration is a `var`. Patterns are followed
// down to each name, and names without a symbol are passed over.
void set_var_flags(const BindingPatternKind& pattern, TraverseCtx& ctx) {
  for_each_bound_identifier(pattern, [&](const BindingIdentifier& id) {
    if (id.symbol_id.is_some()) {
      ctx.scoping.scoping().symbol_flags_mut(id.symbol_id) = SymbolFlags::FunctionScopedVariable;
    }
  });
}

// The new name of a `for (using x of y)` head's binding: `x` without its
// leading underscores, at most 20 bytes cut at a character boundary.
std::string head_name_base(std::string_view name) {
  size_t start = 0;
  while (start < name.size() && name[start] == '_') ++start;
  std::string_view rest = name.substr(start);
  // A cut in the middle of a UTF-8 sequence would leave an invalid name, so the cut steps back
  // over continuation bytes. If a two-byte character fills bytes 19 and 20, byte 20 is a
  // continuation byte, the cut drops to 19 and the whole character is left out.
  if (rest.size() > 20) {
    size_t cut = 20;
    while (cut > 0 && (static_cast<unsigned char>(rest[cut]) & 0xC0) == 0x80) --cut;
    rest = rest.substr(0, cut);
  }
  // A name made of underscores alone, such as `__`, has nothing left at this point.
  if (rest.empty()) return "ref";
  return traverse::to_valid_identifier_base(rest);
}

// Looks through default values to the name they apply to. A destructuring pattern gives null,
// which makes the for-of lowering leave the loop as it is.
BindingIdentifier* head_binding_identifier(BindingPatternKind& pattern) {
  BindingPatternKind current = pattern;
  while (AssignmentPattern* assignment = current.as_assignment_pattern()) {
    current = assignment->left;
  }
  return current.as_binding_identifier();
}

// Parentheses do not stop a function from taking its binding's name, so they are looked through:
// `(function () {})` counts as anonymous, `(function f() {})` does not. An anonymous function
// deeper inside, as in a comma or conditional expression, gets no name from a declaration and so
// yields false.
bool is_anonymous_function_definition(Expression expression) {
  while (ParenthesizedExpression* parenthesized = expression.as_parenthesized_expression()) {
    expression = parenthesized->expression;
  }
  if (expression.as_arrow_function_expression() != nullptr) return true;
  if (const Function* function = expression.as_function_expression())
    return !function->id.has_value();
  if (const Class* klass = expression.as_class_expression()) return !klass->id.has_value();
  return false;
}

// An anonymous function or class bound by the declaration takes the
// binding's name; as a call argument it would not, so it is named through a
// property: `{ name: value }.name`.
Expression keep_function_name(const BindingPatternKind& id, Expression init, TraverseCtx& ctx) {
  const BindingIdentifier* binding = id.as_binding_identifier();
  // In an object literal `__proto__: value` sets the prototype instead of defining a property, so
  // the naming trick would not work for that name. A destructuring pattern has no single name to
  // give.
  if (binding == nullptr || !is_anonymous_function_definition(init) ||
      binding->name.as_str() == "__proto__") {
    return init;
  }
  Allocator& allocator = ctx.ast.allocator();
  IdentifierName key;
  key.name = binding->name;
  ObjectProperty* property = ctx.ast.alloc_object_property(
      Span(), PropertyKind::Init, PropertyKey::from_static_identifier(alloc_node(allocator, key)),
      init, false, false, false);
  const Expression object = Expression::from_object_expression(
      ctx.ast.alloc_object_expression_single(ObjectPropertyKind::from_object_property(property)));
  return build_static_member_expression(Span(), object, false, key, allocator);
}

}  // namespace

// --- Statement lists

void ExplicitResourceManagement::wrap_initializers(VariableDeclaration& declaration,
                                                   const BoundIdentifier& context, bool await,
                                                   TraverseCtx& ctx) {
  // Declarators are rewritten in place and stay in source order, so resources register in the
  // order they are written. With a context `c`, `using x = f(), y = g()` ends as `x = c.u(f()), y
  // = c.u(g())`; for `await using` the method is `a`.
  for (VariableDeclarator& declarator : declaration.declarations) {
    if (declarator.init.is_none()) continue;
    declarator.init = call_of(member_of(context, await ? "a" : "u", ctx),
                              keep_function_name(declarator.id, declarator.init, ctx), ctx);
  }
}

Statement ExplicitResourceManagement::context_declaration(const BoundIdentifier& context,
                                                          TraverseCtx& ctx) {
  const Expression init = call_of(HelperLoader::load(Helper::UsingCtx, ctx), std::nullopt, ctx);
  return build_variable_declaration_statement(context, init, ctx.ast.allocator());
}

// Rewrites the resource declarations found directly in the list, not those in nested statements,
// and returns nullopt with the list untouched when there are none. The context is bound in
// `scope`. A caller that passes a scope other than the hoist scope has to move that binding once
// it has set up its own scopes.
std::optional<ExplicitResourceManagement::LoweredList>
ExplicitResourceManagement::transform_statement_list(ArenaVec<Statement>& statements, ScopeId scope,
                                                     TraverseCtx& ctx) {
  std::optional<LoweredList> lowered;
  for (const Statement& statement : statements) {
    VariableDeclaration* declaration = statement.as_variable_declaration();
    if (declaration == nullptr) continue;
    bool await = false;
    // transform_program has already turned these declarations into `var`, so their kind no longer
    // shows that they hold resources, and the map must be asked first. The entry is erased on use,
    // so a second pass over the same declaration does not wrap it again.
    if (auto found = top_level_resources.find(declaration); found != top_level_resources.end()) {
      await = found->second;
      top_level_resources.erase(found);
    } else if (is_resource_kind(declaration->kind)) {
      await = declaration->kind == VariableDeclarationKind::AwaitUsing;
      declaration->kind = VariableDeclarationKind::Const;
    } else {
      continue;
    }
    // The list shares one context, created at its first resource, so that one `finally` can
    // dispose of everything registered in it.
    if (!lowered.has_value()) {
      lowered.emplace();
      lowered->context = ctx.generate_binding(ctx.generate_uid_name("usingCtx"), scope,
                                              SymbolFlags::FunctionScopedVariable);
    }
    wrap_initializers(*declaration, lowered->context, await, ctx);
    // One `await using` is enough to make the disposal of the whole list awaited, even if the
    // other declarations are plain `using`.
    lowered->has_await |= await;
  }
  if (!lowered.has_value()) return std::nullopt;
  // Inserted after the loop, because growing the list would disturb the iteration over it. At the
  // front it runs before the first wrapped initialiser. The declaration ends up inside the `try`
  // block, and `catch` and `finally` still reach it because its symbol is function-scoped.
  statements.insert(0, context_declaration(lowered->context, ctx));
  return lowered;
}

// Builds `catch (_) { context.e = _; }`. The clause does not rethrow: the error is kept on the
// context for the `d` call in `finally`.
CatchClause* ExplicitResourceManagement::create_catch_clause(const BoundIdentifier& context,
                                                             ScopeId parent, TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  const ScopeId clause_scope = ctx.scoping.create_child_scope(parent, ScopeFlags::CatchClause);
  const ScopeId body_scope = ctx.scoping.create_child_scope(clause_scope, ScopeFlags::None);
  // The parameter is bound in the body's scope, not the clause's, the same layout that
  // transform_block_in_place relies on when it moves catch parameters. The fixed name needs no
  // uniqueness check, since the body holds nothing but the assignment built here.
  const BoundIdentifier error = ctx.generate_binding(
      Ident("_"), body_scope, SymbolFlags::FunctionScopedVariable | SymbolFlags::CatchVariable);
  IdentifierName property;
  property.name = Ident("e");
  AssignmentExpression assignment;
  assignment.operator_ = AssignmentOperator::Assign;
  assignment.left = AssignmentTarget::from_simple_assignment_target(
      SimpleAssignmentTarget::from_member_expression(
          build_static_member_expression(Span(),
                                         context.create_read_expression(ctx.scoping, ctx.ast),
                                         false, property, allocator)
              .to_member_expression()));
  assignment.right = error.create_read_expression(ctx.scoping, ctx.ast);
  const Statement store = expression_statement(
      Expression::from_assignment_expression(alloc_node(allocator, assignment)), ctx);
  CatchParameter param;
  param.pattern = error.create_binding_pattern(ctx.ast);
  CatchClause clause;
  clause.scope_id = clause_scope;
  clause.param = param;
  clause.body = new_block(statements_of({store}, ctx), body_scope, Span(), ctx);
  return alloc_node(allocator, clause);
}

// Builds `context.d()`, or `await context.d()` if the list had an `await using`. An `await` added
// without need would be an error in a function that is not async.
BlockStatement* ExplicitResourceManagement::create_finally_block(const BoundIdentifier& context,
                                                                 ScopeId parent, bool has_await,
                                                                 TraverseCtx& ctx) {
  const ScopeId scope = ctx.scoping.create_child_scope(parent, ScopeFlags::None);
  Expression dispose = call_of(member_of(context, "d", ctx), std::nullopt, ctx);
  if (has_await) {
    dispose = Expression::from_await_expression(ctx.ast.alloc_await_expression(Span(), dispose));
  }
  return new_block(statements_of({expression_statement(dispose, ctx)}, ctx), scope, Span(), ctx);
}

// `parent` is the scope the `try` statement itself stands in; the scopes for `catch` and `finally`
// are created under it. The scope of `block` is not touched, so the caller must already have
// placed it under the same parent.
Statement ExplicitResourceManagement::build_try(BlockStatement* block, const LoweredList& lowered,
                                                ScopeId parent, Span span, TraverseCtx& ctx) {
  TryStatement statement;
  statement.span = span;
  statement.block = block;
  statement.handler = create_catch_clause(lowered.context, parent, ctx);
  statement.finalizer = create_finally_block(lowered.context, parent, lowered.has_await, ctx);
  return Statement::from_try_statement(alloc_node(ctx.ast.allocator(), statement));
}

// --- Contexts

void ExplicitResourceManagement::transform_statement(Statement& slot, TraverseCtx& ctx) {
  switch (slot.kind()) {
    case StatementKind::BlockStatement:
      transform_block_statement(slot, ctx);
      return;
    // A labelled statement is sent here too, because a loop has to be moved together with its
    // labels. If no `for` stands behind the labels, the handler returns without a change.
    case StatementKind::ForStatement:
    case StatementKind::LabeledStatement:
      transform_for_statement(slot, ctx);
      return;
    case StatementKind::SwitchStatement:
      transform_switch_statement(slot, ctx);
      return;
    default:
      return;
  }
}

// The block node becomes the `try` block and keeps its scope and statements; what changes is the
// slot that held it. The context must still be at the scope around the block, because the new
// `catch` and `finally` scopes are made children of the current scope, beside the block's own.
void ExplicitResourceManagement::transform_block_statement(Statement& slot, TraverseCtx& ctx) {
  BlockStatement* block = slot.as_block_statement();
  NUV_CHECK(block != nullptr, kUnreachable);
  required_scope(block->scope_id);
  const std::optional<LoweredList> lowered =
      transform_statement_list(block->body, ctx.current_hoist_scope_id(), ctx);
  if (!lowered.has_value()) return;
  slot = build_try(block, *lowered, ctx.current_scope_id(), block->span, ctx);
}

// Turns `for (using x = f(); t; ) s` into a `try` block that declares the context and then runs
// `for (const x = c.u(f()); t; ) s`. The resource is thus disposed of once, when the whole loop
// ends, and not after each turn.
void ExplicitResourceManagement::transform_for_statement(Statement& slot, TraverseCtx& ctx) {
  ForStatement* loop = for_through_labels(slot);
  if (loop == nullptr) return;
  VariableDeclaration* declaration = loop->init.as_variable_declaration();
  if (declaration == nullptr || !is_resource_kind(declaration->kind)) return;
  const bool await = declaration->kind == VariableDeclarationKind::AwaitUsing;
  // With the kind now `const`, a later call that reaches the same loop through an inner label, or
  // the loop itself, returns at the check above and does not wrap it twice.
  declaration->kind = VariableDeclarationKind::Const;
  LoweredList lowered;
  lowered.has_await = await;
  lowered.context =
      ctx.generate_binding(ctx.generate_uid_name("usingCtx"), ctx.current_hoist_scope_id(),
                           SymbolFlags::FunctionScopedVariable);
  wrap_initializers(*declaration, lowered.context, await, ctx);
  // Taken from the slot and not from `loop`, so the labels move along with the loop and `continue
  // label` still names a label directly on it. The copy is needed because the slot is overwritten
  // below.
  const Statement statement = slot;
  // The new block needs a scope of its own between the current scope and the loop's scopes; it
  // becomes the `try` block's scope.
  const ScopeId scope = ctx.scoping.insert_scope_below_statement(statement, ScopeFlags::None);
  BlockStatement* block =
      new_block(statements_of({context_declaration(lowered.context, ctx), statement}, ctx), scope,
                Span(), ctx);
  slot = build_try(block, lowered, ctx.current_scope_id(), statement.span(), ctx);
}

// The cases share one scope and control can fall from one to the next, so resources in different
// cases register with a single context and the `try` goes around the whole switch.
void ExplicitResourceManagement::transform_switch_statement(Statement& slot, TraverseCtx& ctx) {
  SwitchStatement* statement = slot.as_switch_statement();
  NUV_CHECK(statement != nullptr, kUnreachable);
  const ScopeId switch_scope = required_scope(statement->scope_id);
  std::optional<LoweredList> lowered;
  for (SwitchCase& case_ : statement->cases) {
    for (const Statement& item : case_.consequent) {
      VariableDeclaration* declaration = resource_declaration(item);
      if (declaration == nullptr) continue;
      // Each declaration registers by its own kind, as in blocks.
      const bool await = declaration->kind == VariableDeclarationKind::AwaitUsing;
      declaration->kind = VariableDeclarationKind::Const;
      if (!lowered.has_value()) {
        lowered.emplace();
        // `var`-like: it belongs to the hoist scope, where a fresh analysis
        // of the output puts it.
        lowered->context =
            ctx.generate_binding(ctx.generate_uid_name("usingCtx"), ctx.current_hoist_scope_id(),
                                 SymbolFlags::FunctionScopedVariable);
      }
      wrap_initializers(*declaration, lowered->context, await, ctx);
      lowered->has_await |= await;
    }
  }
  if (!lowered.has_value()) return;
  // The switch scope becomes a child of the new block's scope, matching the tree in which the
  // switch is the block's second statement.
  const ScopeId scope =
      ctx.scoping.insert_scope_between(ctx.current_scope_id(), switch_scope, ScopeFlags::None);
  const Statement original = slot;
  // The context is declared ahead of the switch and not in a case, since a jump to a later case
  // would skip it. With resources in the first and third case, entering at the third must still
  // find a context.
  BlockStatement* block =
      new_block(statements_of({context_declaration(lowered->context, ctx), original}, ctx), scope,
                Span(), ctx);
  slot = build_try(block, *lowered, ctx.current_scope_id(), statement->span, ctx);
}

// Each of the three blocks is lowered by itself, with its own context. They are parts of the `try`
// syntax and have to remain blocks, so they are changed in place and get a nested `try`, where an
// ordinary block is replaced in its slot.
void ExplicitResourceManagement::transform_try_statement(TryStatement& statement,
                                                         TraverseCtx& ctx) {
  NUV_CHECK(statement.block != nullptr, kUnwrapNone);
  transform_block_in_place(*statement.block, nullptr, ctx);
  if (statement.handler != nullptr) {
    NUV_CHECK(statement.handler->body != nullptr, kUnwrapNone);
    transform_block_in_place(*statement.handler->body, statement.handler, ctx);
  }
  if (statement.finalizer != nullptr) transform_block_in_place(*statement.finalizer, nullptr, ctx);
}

// Turns `{ using x = f(); }` into `{ try { ... } catch ... finally ... }` while the outer node
// stays where its parent points. The old scope follows the statements into the inner block, and a
// new scope `outer` is put above it for the node that remains. `clause` is set just for a `catch`
// body, whose parameters need care.
void ExplicitResourceManagement::transform_block_in_place(BlockStatement& block,
                                                          const CatchClause* clause,
                                                          TraverseCtx& ctx) {
  const ScopeId inner = required_scope(block.scope_id);
  const std::optional<LoweredList> lowered = transform_statement_list(block.body, inner, ctx);
  if (!lowered.has_value()) return;
  semantic::Scoping& scoping = ctx.scoping.scoping();
  const ScopeId parent = scoping.scope_parent_id(inner);
  const ScopeId outer = ctx.scoping.insert_scope_between(parent, inner, ScopeFlags::None);
  // The context was bound in the block's own scope; as a `var` it belongs to the hoist scope,
  // where `catch` and `finally` also find it.
  scoping.move_binding(inner, ctx.current_hoist_scope_id(), lowered->context.symbol_id);
  // Parameters are bound in the scope of the clause's body. That body is now `outer`, while
  // `inner` is just the nested `try` block, so leaving them there would tie them to the wrong
  // block.
  if (clause != nullptr && clause->param.has_value()) {
    // The parameter stays visible to the inner `try` block.
    for_each_bound_identifier(clause->param->pattern, [&](const BindingIdentifier& id) {
      if (id.symbol_id.is_some()) scoping.move_binding(inner, outer, id.symbol_id);
    });
  }
  // Takes over the statement list and the old scope before both fields of `block` are overwritten
  // below.
  BlockStatement* try_block = new_block(block.body, inner, Span(), ctx);
  const Statement lowered_try = build_try(try_block, *lowered, outer, Span(), ctx);
  block.scope_id = outer;
  block.body = statements_of({lowered_try}, ctx);
}

// Follows the same plan as transform_block_in_place, but a static block is itself a boundary for
// `var`. The context therefore moves to the new outer scope and not to the hoist scope of the code
// around the class.
void ExplicitResourceManagement::transform_static_block(StaticBlock& block, TraverseCtx& ctx) {
  const ScopeId inner = required_scope(block.scope_id);
  const std::optional<LoweredList> lowered = transform_statement_list(block.body, inner, ctx);
  if (!lowered.has_value()) return;
  semantic::Scoping& scoping = ctx.scoping.scoping();
  const ScopeId parent = scoping.scope_parent_id(inner);
  const ScopeId outer = ctx.scoping.insert_scope_between(parent, inner, ScopeFlags::StaticBlock);
  scoping.move_binding(inner, outer, lowered->context.symbol_id);
  block.scope_id = outer;
  // The inner scope now belongs to a plain `try` block. The StaticBlock flag has passed to
  // `outer`, and strict mode is kept because class code is strict.
  scoping.scope_flags_mut(inner) = ScopeFlags::StrictMode;
  BlockStatement* try_block = new_block(block.body, inner, Span(), ctx);
  block.body = statements_of({build_try(try_block, *lowered, outer, Span(), ctx)}, ctx);
}

// Function statements stand directly in the function scope, so there is no block scope to reuse: a
// new one is inserted below the function scope and the scopes nested in the statements move under
// it. Parameters share that function scope, so bindings have to be sorted one by one instead of
// moving the scope as a whole.
void ExplicitResourceManagement::transform_function_body(FunctionBody& body, TraverseCtx& ctx) {
  const ScopeId function_scope = ctx.current_hoist_scope_id();
  const std::optional<LoweredList> lowered =
      transform_statement_list(body.statements, function_scope, ctx);
  if (!lowered.has_value()) return;
  const ScopeId inner =
      ctx.scoping.insert_scope_below_statements(body.statements, ScopeFlags::None);
  semantic::Scoping& scoping = ctx.scoping.scoping();
  // The body's top-level lexical and class bindings move into the `try`
  // block; parameters, `var`s, functions and the context stay.
  std::vector<SymbolId> lexical;
  // The symbols are collected first and moved afterwards, because a move changes the very bindings
  // this loop walks over.
  for (const auto& [name, symbol] : scoping.get_bindings(function_scope)) {
    const SymbolFlags flags = scoping.symbol_flags(symbol);
    if (semantic::intersects(flags, SymbolFlags::BlockScopedVariable | SymbolFlags::Class)) {
      lexical.push_back(symbol);
    }
  }
  for (const SymbolId symbol : lexical) scoping.move_binding(function_scope, inner, symbol);
  BlockStatement* try_block = new_block(body.statements, inner, Span(), ctx);
  body.statements =
      statements_of({build_try(try_block, *lowered, function_scope, Span(), ctx)}, ctx);
}

// Turns `for (using x of y) s` into `for (const _x of y) { using x = _x; s }`. The `using` is left
// for the block lowering, which gives each turn of the loop its own context and disposal. This has
// to run before the body block is lowered, or the new declaration would be missed.
void ExplicitResourceManagement::transform_for_of_statement(ForOfStatement& statement,
                                                            TraverseCtx& ctx) {
  VariableDeclaration* head = statement.left.as_variable_declaration();
  if (head == nullptr || !is_resource_kind(head->kind)) return;
  NUV_CHECK(!head->declarations.empty(), "a for-of head declaration has no declarator");
  VariableDeclarator& declarator = head->declarations[0];
  const BindingIdentifier* original = head_binding_identifier(declarator.id);
  if (original == nullptr) return;
  NUV_CHECK(original->symbol_id.is_some(), kUnwrapNone);
  const ScopeId loop_scope = required_scope(statement.scope_id);
  semantic::Scoping& scoping = ctx.scoping.scoping();
  const SymbolId symbol = original->symbol_id;
  const Ident name = original->name;

  const BoundIdentifier renamed =
      ctx.generate_binding(ctx.generate_uid_name(head_name_base(name.as_str())), loop_scope,
                           SymbolFlags::BlockScopedVariable | SymbolFlags::ConstVariable);
  // `using x = _x;` of the head's own kind, before the head is rewritten.
  VariableDeclarator inner_declarator;
  // The inner declaration keeps the old pattern and with it the old symbol, so references to `x`
  // in the body need no change. The head gets the new symbol.
  inner_declarator.id = declarator.id;
  inner_declarator.init = renamed.create_read_expression(ctx.scoping, ctx.ast);
  VariableDeclaration inner;
  inner.kind = head->kind;
  inner.declarations = ArenaVec<VariableDeclarator>::with_capacity_in(1, ctx.ast.allocator());
  inner.declarations.push(inner_declarator);
  const Statement declaration =
      Statement::from_variable_declaration(alloc_node(ctx.ast.allocator(), inner));

  declarator.id = renamed.create_binding_pattern(ctx.ast);
  head->kind = VariableDeclarationKind::Const;

  // A block body that does not declare the name itself can take the declaration as its first
  // statement. The binding moves from the loop scope to the block's scope along with it.
  BlockStatement* body_block = statement.body.as_block_statement();
  if (body_block != nullptr &&
      !scoping.scope_has_binding(required_scope(body_block->scope_id), name)) {
    scoping.move_binding(loop_scope, body_block->scope_id, symbol);
    body_block->body.insert(0, declaration);
    return;
  }
  // Here the body is no block, or it declares the same name, as in `for (using x of y) { let x;
  // }`, where inserting `using x` would declare `x` twice in one block. The declaration goes into
  // a new block around the body, whose scope is placed between the loop and the scopes of the
  // body.
  ScopeId scope;
  if (body_block != nullptr) {
    scope = ctx.scoping.insert_scope_between(loop_scope, body_block->scope_id, ScopeFlags::None);
  } else {
    scope =
        ctx.scoping.insert_scope_below_statement_from(statement.body, loop_scope, ScopeFlags::None);
  }
  scoping.move_binding(loop_scope, scope, symbol);
  statement.body = Statement::from_block_statement(
      new_block(statements_of({declaration, statement.body}, ctx), scope, Span(), ctx));
}

// --- Program level

ExplicitResourceManagement::ClassBinding ExplicitResourceManagement::split_class_binding(
    Class& klass, TraverseCtx& ctx) {
  // A class declaration has one symbol, but `var C = class C {}` has two: the variable and the
  // name seen inside the class. The old symbol stays with the variable, so references from outside
  // keep working, and a new one is bound in the class scope.
  NUV_CHECK(klass.id.has_value(), kClassWithoutId);
  const ScopeId class_scope = required_scope(klass.scope_id);
  BindingIdentifier& id = *klass.id;
  NUV_CHECK(id.symbol_id.is_some(), kClassWithoutSymbol);
  const SymbolId outer = id.symbol_id;
  const BoundIdentifier inner =
      ctx.generate_binding_with_span(id.name, id.span, class_scope, SymbolFlags::Class);
  id.symbol_id = inner.symbol_id;
  semantic::Scoping& scoping = ctx.scoping.scoping();
  scoping.symbol_flags_mut(outer) = SymbolFlags::FunctionScopedVariable;
  // References inside the class now read its own name binding, as a fresh
  // analysis of `var C = class C {}` finds them.
  std::vector<ReferenceId> inside;
  // A reference is inside when the walk from its scope up through the parents meets the class
  // scope. In `class C { m() { return C; } } new C()` the first use passes from the method to the
  // class scope and is collected; the second runs off the top and stays with the variable.
  for (const ReferenceId reference : scoping.get_resolved_reference_ids(outer)) {
    for (ScopeId scope = scoping.get_reference(reference).scope_id; scope.is_some();
         scope = scoping.scope_parent_id(scope)) {
      if (scope == class_scope) {
        inside.push_back(reference);
        break;
      }
    }
  }
  // A separate loop, since deleting changes the list read above. The symbol's reference list and
  // the reference's own symbol must be changed together, or the two would disagree.
  for (const ReferenceId reference : inside) {
    scoping.delete_resolved_reference(outer, reference);
    scoping.get_reference_mut(reference).symbol_id = inner.symbol_id;
    scoping.add_resolved_reference(inner.symbol_id, reference);
  }
  // Carries the outer symbol, because the class's id already holds the inner one.
  return ClassBinding{id.name, outer, id.span};
}

// Moves the same class node into the initialiser of a new `var`. Afterwards `klass->id` holds the
// inner symbol, so a caller that wants the variable's symbol has to read it from the returned
// declaration's first declarator.
VariableDeclaration* ExplicitResourceManagement::class_declaration_to_var(Class* klass,
                                                                          TraverseCtx& ctx) {
  NUV_CHECK(klass != nullptr, kUnwrapNone);
  const ClassBinding binding = split_class_binding(*klass, ctx);
  klass->type = ClassType::ClassExpression;
  Allocator& allocator = ctx.ast.allocator();
  BindingIdentifier outer;
  outer.span = binding.span;
  outer.name = binding.name;
  outer.symbol_id = binding.symbol;
  VariableDeclarator declarator;
  declarator.span = binding.span;
  declarator.id = BindingPatternKind::from_binding_identifier(alloc_node(allocator, outer));
  declarator.init = Expression::from_class_expression(klass);
  VariableDeclaration declaration;
  declaration.span = binding.span;
  declaration.kind = VariableDeclarationKind::Var;
  declaration.declarations = ArenaVec<VariableDeclarator>::with_capacity_in(1, allocator);
  declaration.declarations.push(declarator);
  return alloc_node(allocator, declaration);
}

namespace {

// `export { local as exported }` statements under construction.
struct ExportList {
  ArenaVec<ExportSpecifier> specifiers;
  ImportOrExportKind kind = ImportOrExportKind::Value;

  // The reference is made for the symbol passed in, not looked up by name. That matters for a
  // converted class, where two symbols have the same name and the export must name the variable.
  void add(Ident name, SymbolId symbol, Ident exported, TraverseCtx& ctx) {
    ExportSpecifier specifier;
    const BoundIdentifier binding{name, symbol};
    specifier.local = ModuleExportName::from_identifier_reference(
        *binding.create_reference(ReferenceFlags::Read, ctx.scoping, ctx.ast));
    IdentifierName exported_name;
    exported_name.name = exported;
    specifier.exported = ModuleExportName::from_identifier_name(exported_name);
    specifiers.push(specifier);
  }

  // Called after the last `add`. A declaration that binds no name, such as `export const {} = o`,
  // still gives an `export {}`.
  Statement statement(TraverseCtx& ctx) {
    ExportSpecifiersDeclaration declaration;
    declaration.specifiers = specifiers;
    declaration.export_kind = kind;
    return Statement::from_export_specifiers_declaration(
        alloc_node(ctx.ast.allocator(), declaration));
  }
};

ExportList new_export_list(TraverseCtx& ctx) {
  return ExportList{ArenaVec<ExportSpecifier>(ctx.ast.allocator())};
}

}  // namespace

// Splits the program into statements that stay at the top level and one block that holds the rest.
// `using a = f(); export const b = a;` becomes `export { b }; { var a = f(); var b = a; }`, and
// lowering that block later wraps `f()`. Declarations become `var` so that exports and functions
// outside the block can still reach them.
void ExplicitResourceManagement::transform_program(Program& program, TraverseCtx& ctx) {
  // The keys are node pointers, so entries left from an earlier program must not be matched
  // against this one.
  top_level_resources.clear();
  bool any = false;
  for (const Statement& statement : program.body) {
    if (resource_declaration(statement) != nullptr) {
      any = true;
      break;
    }
  }
  // A resource in a nested block or function does not count here; it is lowered where it stands,
  // and the top level keeps its form.
  if (!any) return;

  Allocator& allocator = ctx.ast.allocator();
  ArenaVec<Statement> outer(allocator);
  ArenaVec<Statement> inner(allocator);
  // The await flag is recorded before the kind is overwritten, as it cannot be told from a `var`
  // afterwards. Plain `let` and `const` declarations pass through here as well and are not
  // recorded, so their initialisers stay unwrapped.
  const auto move_declaration = [&](VariableDeclaration* declaration) {
    if (is_resource_kind(declaration->kind)) {
      top_level_resources[declaration] = declaration->kind == VariableDeclarationKind::AwaitUsing;
    }
    declaration->kind = VariableDeclarationKind::Var;
    for (const VariableDeclarator& declarator : declaration->declarations) {
      set_var_flags(declarator.id, ctx);
    }
    inner.push(Statement::from_variable_declaration(declaration));
  };

  for (const Statement& statement : program.body) {
    if (VariableDeclaration* declaration = statement.as_variable_declaration()) {
      move_declaration(declaration);
    } else if (Class* klass = statement.as_class_declaration()) {
      inner.push(Statement::from_variable_declaration(class_declaration_to_var(klass, ctx)));
    } else if (ExportDefaultDeclaration* export_default =
                   statement.as_export_default_declaration()) {
      ExportDefaultDeclarationKind& value = export_default->declaration;
      if (value.as_function_declaration() != nullptr ||
          value.as_ts_interface_declaration() != nullptr) {
        // Hoisted functions stay callable before the block runs; a type has
        // no value to bind.
        outer.push(statement);
        continue;
      }
      Class* klass = value.as_class_declaration();
      // A named default class keeps its name: `export default class C {}` becomes `export { C as
      // default }` outside and `var C = class C {}` in the block.
      if (klass != nullptr && klass->id.has_value()) {
        VariableDeclaration* declaration = class_declaration_to_var(klass, ctx);
        ExportList list = new_export_list(ctx);
        list.add(klass->id->name,
                 declaration->declarations[0].id.as_binding_identifier()->symbol_id,
                 Ident("default"), ctx);
        outer.push(list.statement(ctx));
        inner.push(Statement::from_variable_declaration(declaration));
        continue;
      }
      // An expression or a class without a name has no binding to export, so one is made: the
      // value is assigned to a generated `var` inside the block, in its place in the order of
      // execution, and that variable is exported as `default`.
      Expression init;
      if (klass != nullptr) {
        klass->type = ClassType::ClassExpression;
        init = Expression::from_class_expression(klass);
      } else {
        NUV_CHECK(value.is_expression(), kUnreachable);
        init = value.to_expression();
      }
      // A unique name: a user's own `_default` keeps its value.
      const BoundIdentifier binding = ctx.generate_binding_in_current_scope(
          ctx.generate_uid_name("default"), SymbolFlags::FunctionScopedVariable);
      ExportList list = new_export_list(ctx);
      list.add(binding.name, binding.symbol_id, Ident("default"), ctx);
      outer.push(list.statement(ctx));
      inner.push(build_variable_declaration_statement(binding, init, allocator));
    } else if (ExportNamedDeclaration* named = statement.as_export_named_declaration()) {
      if (VariableDeclaration* declaration = named->declaration.as_variable_declaration()) {
        ExportList list = new_export_list(ctx);
        if (declaration->declare) list.kind = ImportOrExportKind::Type;
        // Names are gathered through patterns, so `export const { a, b: [c] } = o` exports `a` and
        // `c`.
        for (const VariableDeclarator& declarator : declaration->declarations) {
          for_each_bound_identifier(declarator.id, [&](const BindingIdentifier& id) {
            list.add(id.name, id.symbol_id, id.name, ctx);
          });
        }
        outer.push(list.statement(ctx));
        move_declaration(declaration);
      } else if (Class* klass = named->declaration.as_class_declaration()) {
        ExportList list = new_export_list(ctx);
        if (klass->declare) list.kind = ImportOrExportKind::Type;
        // The conversion comes before `add`, which needs the variable's symbol from the new
        // declaration. The name is the same on both sides of the split.
        VariableDeclaration* declaration = class_declaration_to_var(klass, ctx);
        list.add(klass->id->name,
                 declaration->declarations[0].id.as_binding_identifier()->symbol_id,
                 klass->id->name, ctx);
        outer.push(list.statement(ctx));
        inner.push(Statement::from_variable_declaration(declaration));
      } else {
        // Functions, TypeScript-only declarations and any other kind.
        outer.push(statement);
      }
    } else if (statement.as_function_declaration() != nullptr ||
               statement.is_module_declaration() ||
               statement.kind() == StatementKind::TSExportAssignment ||
               statement.kind() == StatementKind::TSNamespaceExportDeclaration ||
               statement.kind() == StatementKind::TSImportEqualsDeclaration) {
      outer.push(statement);
    } else {
      // Expressions, loops and other plain statements run in the block in source order, between
      // the declarations they may depend on.
      inner.push(statement);
    }
  }
  // Scopes nested in the moved statements go under the new block's scope, while those of `outer`
  // stay where they are. No binding is moved, since the declarations are `var` by now and belong
  // to the program scope.
  const ScopeId scope = ctx.scoping.insert_scope_below_statements(inner, ScopeFlags::None);
  outer.push(Statement::from_block_statement(new_block(inner, scope, Span(), ctx)));
  // Replaced at the very end, because the loop above reads the old list.
  program.body = outer;
}

}  // namespace nuv::transformer
