/*
 * Turns enum declarations into a call of a function that fills and returns an object, and replaces
 * member accesses by their constant values where inlining is on. Statements are handled twice: on
 * entry, exported and non-inlinable enums are lowered at once, while inlinable ones wait in the
 * list. Expressions visited in between swap `E.A` for a literal and delete the reference behind
 * it. On leaving the list, the waiting enums are lowered if a value reference remains and dropped
 * otherwise. The steps share the scoping tables, so references, symbol flags and bindings have to
 * be updated together with the tree.
 */
#include "nuv_transformer/typescript/enum.h"

#include <limits>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_ast/ast_util/ast_util.h"
#include "nuv_ast/generated/visitor.h"
#include "nuv_transformer/common/ast_builders.h"

namespace nuv::transformer {
namespace {

using namespace nuv::ast;  // NOLINT: node vocabulary

// Both enum kinds, so that a merged declaration can clear them from its symbol in one step.
constexpr SymbolFlags kEnumFlags = SymbolFlags::RegularEnum | SymbolFlags::ConstEnum;

// Unwraps an id that has to exist; an absent one fails the check here, before it reaches a scoping
// lookup.
ScopeId required(ScopeId scope) {
  NUV_CHECK(scope.is_some(), kUnwrapNone);
  return scope;
}
SymbolId required(SymbolId symbol) {
  NUV_CHECK(symbol.is_some(), kUnwrapNone);
  return symbol;
}

// The atom is made from the view without an allocator. Callers whose text comes from the enum
// value table therefore pass one made in the arena with `Atom::from_in`.
Expression string_expression(std::string_view text, Span span, const AstBuilder& ast) {
  return Expression::from_string_literal(ast.alloc_string_literal(span, Atom(text)));
}

// E[key]
Expression computed_member(const BoundIdentifier& object, Expression key, TraverseCtx& ctx) {
  return build_computed_member_expression(
      Span(), object.create_read_expression(ctx.scoping, ctx.ast), false, key, ctx.ast.allocator());
}

// target = value, the target being `E[key]`.
Expression assign_to_member(const BoundIdentifier& object, Expression key, Expression value,
                            TraverseCtx& ctx) {
  // The enum object counts as read here, not written: the assignment changes a property and leaves
  // the variable alone.
  ComputedMemberExpression* target = ctx.ast.alloc_computed_member_expression(
      Span(), object.create_read_expression(ctx.scoping, ctx.ast), key, false);
  return Expression::from_assignment_expression(ctx.ast.alloc_assignment_expression(
      Span(), AssignmentOperator::Assign, AssignmentTarget::from_computed_member_expression(target),
      value));
}

Statement expression_statement(Expression expression, Span span, Allocator& allocator) {
  ExpressionStatement statement;
  statement.span = span;
  statement.expression = expression;
  return Statement::from_expression_statement(alloc_node(allocator, statement));
}

bool is_call_or_new(const Expression& expression) {
  return expression.as_call_expression() != nullptr || expression.as_new_expression() != nullptr;
}

// Type-only references don't count, so an enum used just in type positions has no value reference.
// Inlined accesses have had their reference deleted by `enter_expression`; what is left needs the
// object at run time.
bool has_value_reference(const semantic::Scoping& scoping, SymbolId symbol) {
  for (const ReferenceId reference : scoping.get_resolved_reference_ids(symbol)) {
    if (intersects(scoping.get_reference(reference).flags,
                   ReferenceFlags::Read | ReferenceFlags::Write)) {
      return true;
    }
  }
  return false;
}

// Member references inside one initializer become reads of the enum
// object, unless a scope inside the initializer declares the name.
class InitializerRewriter : public GeneratedVisitor<InitializerRewriter, true> {
 public:
  InitializerRewriter(const BoundIdentifier& param, ScopeId body_scope, TraverseCtx& ctx)
      : param_(param), body_scope_(body_scope), ctx_(ctx) {
    // The body scope takes index 0 and is never popped; `should_rewrite` relies on this when it
    // starts its search for shadowing scopes at index 1.
    scopes_.push_back(body_scope);
    const semantic::Scoping& scoping = ctx.scoping.scoping();
    // The enum's symbol is searched in the scope around the body under the parameter's name, which
    // works because the parameter is generated from the enum's own name.
    const SymbolId enum_symbol =
        scoping.get_binding(required(scoping.scope_parent_id(body_scope)), param.name);
    if (enum_symbol.is_some()) {
      // Members of a merged enum can be named without a prefix across its declarations: in `enum E
      // { A } enum E { B = A }` the second body finds `A` through the first one's scope.
      if (auto bodies = semantic::id_map_get_slice(scoping.enum_body_scopes, enum_symbol)) {
        for (const ScopeId body : *bodies) {
          if (body != body_scope) other_bodies_.push_back(body);
        }
      }
    }
  }

  template <typename T>
  void enter_node(T& node) {
    // Node types without a `scope_id` compile to nothing here. The condition must stay the same as
    // in `leave_node`, or pushes and pops get out of step and shadowing is judged against the
    // wrong scopes.
    if constexpr (requires { node.scope_id; }) {
      if (node.scope_id.is_some()) scopes_.push_back(node.scope_id);
    }
  }
  template <typename T>
  void leave_node(T& node) {
    if constexpr (requires { node.scope_id; }) {
      if (node.scope_id.is_some()) scopes_.pop_back();
    }
  }
  template <typename F>
  void nest(F&& fn) {
    // A deeply nested initializer continues on a new stack segment when the current one runs low,
    // so recursion depth doesn't overflow the stack.
    if (budget_.stack_low()) [[unlikely]] {
      budget_.on_fresh_segment(fn);
    } else {
      fn();
    }
  }

  void visit_expression(Expression& slot) {
    // Identifiers are handled at the slot because the node changes its kind, from a name to a
    // member access. Returning at once also keeps the walk out of the new `E.A`, whose object is
    // itself an identifier.
    if (IdentifierReference* ident = slot.as_identifier_reference()) {
      if (should_rewrite(*ident)) slot = member_read(*ident);
      return;
    }
    GeneratedVisitor::visit_expression(slot);
  }
  void visit_simple_assignment_target(SimpleAssignmentTarget& slot) {
    // A name that is written, as in `A = 1` or `A++`, sits in a target slot and not in an
    // expression slot, so it needs its own replacement with the same member node.
    if (IdentifierReference* ident = slot.as_assignment_target_identifier()) {
      if (should_rewrite(*ident)) {
        slot = SimpleAssignmentTarget::from_static_member_expression(member_node(*ident));
      }
      return;
    }
    GeneratedVisitor::visit_simple_assignment_target(slot);
  }
  void visit_object_property(ObjectProperty& node) {
    GeneratedVisitor::visit_object_property(node);
    // `{ A }` whose value became `E.A` is no longer a shorthand.
    if (node.shorthand && node.value.as_identifier_reference() == nullptr) node.shorthand = false;
  }

 private:
  bool is_member(ScopeId scope, Ident name) const {
    const semantic::Scoping& scoping = ctx_.scoping.scoping();
    const SymbolId symbol = scoping.get_binding(scope, name);
    // The flag test matters because the body scope also holds the function's parameter, bound as a
    // variable. Without it, the enum's own name in `B = E.A` would pass for a member.
    return symbol.is_some() && intersects(scoping.symbol_flags(symbol), SymbolFlags::EnumMember);
  }

  // Decides in two steps: the name must belong to a member of some body of this enum, then the
  // symbol it resolves to must not be a local of the initializer. In `B = ((A) => A)(1)` the inner
  // `A` resolves to the arrow function's scope and stays.
  bool should_rewrite(const IdentifierReference& ident) const {
    bool found = is_member(body_scope_, ident.name);
    for (size_t i = 0; !found && i < other_bodies_.size(); ++i) {
      found = is_member(other_bodies_[i], ident.name);
    }
    if (!found) return false;
    // With no reference or no resolved symbol there is no declaration that could shadow the
    // member, so the matching name decides.
    if (ident.reference_id.is_none()) return true;
    const semantic::Scoping& scoping = ctx_.scoping.scoping();
    const SymbolId symbol = scoping.get_reference(ident.reference_id).symbol_id;
    if (symbol.is_none()) return true;
    const ScopeId declared = scoping.symbol_scope_id(symbol);
    if (declared == body_scope_) return true;
    // Declared in a scope the initializer itself opens: a local that
    // shadows the member.
    for (size_t i = 1; i < scopes_.size(); ++i) {
      if (scopes_[i] == declared) return false;
    }
    // Declared outside the enum, yet a member of that name is nearer. In `const A = 5; enum E { A
    // } enum E { B = A }` the reference resolves to the constant, but `A` has to mean `E.A`.
    return true;
  }

  StaticMemberExpression* member_node(const IdentifierReference& ident) {
    // The bare name disappears from the tree, so its reference goes too; the read of the parameter
    // created below registers its own.
    if (ident.reference_id.is_some()) ctx_.scoping.delete_reference_for_identifier(ident);
    StaticMemberExpression member;
    member.span = ident.span;
    member.object = param_.create_read_expression(ctx_.scoping, ctx_.ast);
    member.property.span = ident.span;
    member.property.name = ident.name;
    return alloc_node(ctx_.ast.allocator(), member);
  }
  Expression member_read(const IdentifierReference& ident) {
    return Expression::from_static_member_expression(member_node(ident));
  }

  // Held by reference: the binding must outlive the rewriter, which lives only for one
  // `rewrite_initializer` call.
  const BoundIdentifier& param_;
  ScopeId body_scope_;
  TraverseCtx& ctx_;
  // Scopes open around the current node, outermost first, beginning with the enum body.
  std::vector<ScopeId> scopes_;
  // Body scopes of the enum's other declarations, without the one being lowered.
  std::vector<ScopeId> other_bodies_;
  NestingBudget budget_;
};

}  // namespace

Expression TypeScriptEnum::number_expression(double value, TraverseCtx& ctx) {
  // Infinity has no numeric literal, so it is written as the global name, with whatever binding of
  // that name is visible from the current scope.
  if (value == std::numeric_limits<double>::infinity()) {
    const Ident name("Infinity");
    const SymbolId symbol = ctx.scoping.scoping().find_binding(ctx.current_scope_id(), name);
    return Expression::from_identifier_reference(ctx.create_ident_reference(name, symbol));
  }
  // The negated test also takes NaN, for which every ordering comparison is false. Written as
  // `value >= 0`, it would send NaN to the negation below and recurse without end.
  if (!(value < 0)) {
    NumericLiteral literal;
    literal.value = value;
    return Expression::from_numeric_literal(alloc_node(ctx.ast.allocator(), literal));
  }
  // The recursion goes one level deep, as the operand is now positive: -3 becomes `-` applied to
  // 3, and negative infinity becomes `-Infinity`.
  return Expression::from_unary_expression(ctx.ast.alloc_unary_expression(
      Span(), UnaryOperator::UnaryNegation, number_expression(-value, ctx)));
}

// Judges by syntax alone whether a value is sure to be a string, which decides if a member gets a
// reverse mapping. `a + "b" + c` counts: `c` is no string, then the left operand `a + "b"` has one
// on its right. `a + b` doesn't count, whatever the names hold.
bool TypeScriptEnum::is_string_expression(const Expression& expression) {
  // The left operands of a `+` chain iteratively; right operands and
  // parentheses recurse, which the parser's nesting budget bounds.
  Expression at = expression;
  while (true) {
    if (at.as_string_literal() != nullptr || at.as_template_literal() != nullptr) return true;
    if (const ParenthesizedExpression* parens = at.as_parenthesized_expression()) {
      at = parens->expression;
      continue;
    }
    const BinaryExpression* binary = at.as_binary_expression();
    if (binary == nullptr || binary->operator_ != BinaryOperator::Addition) return false;
    if (is_string_expression(binary->right)) return true;
    at = binary->left;
  }
}

// Works in place, and starts at the slot itself so that an initializer that is just a name, as in
// `B = A`, can be replaced as a whole.
void TypeScriptEnum::rewrite_initializer(Expression& initializer, const BoundIdentifier& param,
                                         ScopeId body_scope, TraverseCtx& ctx) {
  InitializerRewriter rewriter(param, body_scope, ctx);
  rewriter.visit_expression(initializer);
}

// Tells whether the whole declaration could vanish. One member without a known value, such as `B =
// f()`, is enough to refuse; an enum without members passes if its option is on.
bool TypeScriptEnum::is_inlinable(const TSEnumDeclaration& declaration,
                                  const TraverseCtx& ctx) const {
  if (declaration.declare) return false;
  if (!(declaration.const_ ? inline_const_enums_ : inline_regular_enums_)) return false;
  const semantic::Scoping& scoping = ctx.scoping.scoping();
  const ScopeId body = required(declaration.body.scope_id);
  for (const TSEnumMember& member : declaration.body.members) {
    const SymbolId symbol = scoping.get_binding(body, Ident(static_name(member.id)));
    if (symbol.is_none() || semantic::id_map_get(scoping.enum_member_values, symbol) == nullptr) {
      return false;
    }
  }
  return true;
}

// Outside the top level, `enum E { A, B = "b" }` becomes `let E = function(E) { E[E["A"] = 0] =
// "A"; E["B"] = "b"; return E; }({})`. Initializers are rewritten in place and the body scope is
// handed to the function, so a declaration may go through here just once. An ambient enum gives no
// statement and stays untouched.
std::optional<Statement> TypeScriptEnum::transform_enum(TSEnumDeclaration& declaration,
                                                        bool is_export, Span export_span,
                                                        TraverseCtx& ctx) {
  if (declaration.declare) return std::nullopt;
  Allocator& allocator = ctx.ast.allocator();
  semantic::Scoping& scoping = ctx.scoping.scoping();
  const ScopeId body_scope = required(declaration.body.scope_id);
  const SymbolId enum_symbol = required(declaration.id.symbol_id);
  const Ident enum_name = declaration.id.name;

  // The body scope becomes the function's, with the enum object as its
  // one parameter.
  scoping.scope_flags_mut(body_scope) |= ScopeFlags::Function;
  // Member accesses inside the function go through this parameter because the outer variable gets
  // its value only when the call returns; a `let` read before that would throw.
  const BoundIdentifier param =
      ctx.generate_binding(enum_name, body_scope, SymbolFlags::FunctionScopedVariable);

  bool pure = true;
  for (const TSEnumMember& member : declaration.body.members) {
    if (member.initializer.is_some() && is_call_or_new(member.initializer)) pure = false;
  }

  auto statements =
      ArenaVec<Statement>::with_capacity_in(declaration.body.members.len() + 1, allocator);
  // One below the first automatic value: `enum E { A, B = 5, C }` steps from -1 to 0 for `A`,
  // takes 5 for `B` and counts on to 6 for `C`.
  double next_number = -1;
  bool previous_is_number = true;
  // Set whenever `previous_is_number` is false, since that flag starts out true and is cleared
  // only while handling an earlier member.
  std::optional<std::string_view> previous_name;
  for (TSEnumMember& member : declaration.body.members) {
    const std::string_view name = static_name(member.id);
    Expression value;
    if (member.initializer.is_none()) {
      // Without a number to count from, the value is computed at run time. The flag stays false
      // afterwards, so in `B = f(), C, D` the member `C` becomes `1 + E["B"]` and `D` becomes `1 +
      // E["C"]`.
      if (previous_is_number) {
        next_number += 1;
        value = number_expression(next_number, ctx);
      } else {
        // Only after a member without a number; TypeScript rejects it.
        value = Expression::from_binary_expression(ctx.ast.alloc_binary_expression(
            Span(), number_expression(1, ctx), BinaryOperator::Addition,
            computed_member(param, string_expression(previous_name.value_or(""), Span(), ctx.ast),
                            ctx)));
      }
    } else {
      // A value already known for the member takes the place of its initializer, which is then not
      // emitted. Only members without one keep their expression.
      const SymbolId member_symbol = scoping.get_binding(body_scope, Ident(name));
      const EnumValue* constant =
          member_symbol.is_some() ? semantic::id_map_get(scoping.enum_member_values, member_symbol)
                                  : nullptr;
      if (constant != nullptr && constant->is_number()) {
        next_number = constant->as_number();
        previous_is_number = true;
        value = number_expression(next_number, ctx);
      } else if (constant != nullptr) {
        previous_is_number = false;
        value = string_expression(Atom::from_in(constant->as_string(), allocator).as_str(), Span(),
                                  ctx.ast);
      } else {
        previous_is_number = false;
        rewrite_initializer(member.initializer, param, body_scope, ctx);
        value = member.initializer;
      }
    }
    Expression assignment;
    // A string member gets the forward entry alone. For others the inner assignment yields the
    // value, which then serves as key: with `A = 0`, `E["A"] = 0` runs first and `E[0] = "A"`
    // follows.
    if (is_string_expression(value)) {
      assignment = assign_to_member(param, string_expression(name, Span(), ctx.ast), value, ctx);
    } else {
      // E[E[N] = value] = N
      Expression inner =
          assign_to_member(param, string_expression(name, Span(), ctx.ast), value, ctx);
      assignment = assign_to_member(param, inner, string_expression(name, Span(), ctx.ast), ctx);
    }
    statements.push(expression_statement(assignment, member.span, allocator));
    previous_name = name;
  }
  statements.push(Statement::from_return_statement(
      ctx.ast.alloc_return_statement(Span(), param.create_read_expression(ctx.scoping, ctx.ast))));

  FormalParameter parameter;
  parameter.decorators = ArenaVec<Decorator>(allocator);
  parameter.pattern = param.create_binding_pattern(ctx.ast);
  FormalParameters params;
  params.kind = FormalParameterKind::FormalParameter;
  params.items = ArenaVec<FormalParameter>::with_capacity_in(1, allocator);
  params.items.push(parameter);
  FunctionBody body;
  body.directives = ArenaVec<Directive>(allocator);
  body.statements = statements;
  Function function;
  function.span = declaration.span;
  // The enum body's scope, flagged as a function scope above, now belongs to this function, so the
  // parameter and the locals of the initializers keep a valid parent.
  function.scope_id = body_scope;
  function.type = FunctionType::FunctionExpression;
  function.params = alloc_node(allocator, params);
  function.body = alloc_node(allocator, body);

  const std::span<const semantic::Redeclaration> redeclarations =
      scoping.symbol_redeclarations(enum_symbol);
  // The first recorded declaration, recognised by its span, creates the variable; a later one is
  // merged and adds to the object. An empty list means the enum is declared once.
  const bool is_merged = !redeclarations.empty() && redeclarations[0].span != declaration.id.span;
  const bool is_top_level_var =
      !is_export && intersects(scoping.scope_flags(ctx.current_scope_id()), ScopeFlags::Top);

  Expression argument;
  ObjectExpression empty;
  empty.properties = ArenaVec<ObjectPropertyKind>(allocator);
  const Expression empty_object = Expression::from_object_expression(alloc_node(allocator, empty));
  const BoundIdentifier own{enum_name, enum_symbol};
  // A merged enum must go on filling the object that exists, and a top-level `var` can be read
  // before its own initializer has run. For a `let`, reading `E` in `E || {}` would throw, so it
  // gets the bare empty object.
  if (is_merged || is_top_level_var) {
    LogicalExpression either;
    either.left = Expression::from_identifier_reference(
        own.create_reference(ReferenceFlags::Read, ctx.scoping, ctx.ast, declaration.id.span));
    either.operator_ = LogicalOperator::Or;
    either.right = empty_object;
    argument = Expression::from_logical_expression(alloc_node(allocator, either));
  } else {
    argument = empty_object;
  }

  CallExpression call;
  call.span = declaration.span;
  call.callee = Expression::from_function_expression(alloc_node(allocator, function));
  call.arguments = ArenaVec<Argument>::with_capacity_in(1, allocator);
  call.arguments.push(Argument::from_expression(argument));
  call.pure = pure;
  const Expression init = Expression::from_call_expression(alloc_node(allocator, call));

  if (is_merged) {
    // Only the enum bits are cleared, because the symbol was first declared elsewhere and its
    // other flags still apply. The result is a plain assignment even with `is_export` set, as it
    // declares nothing.
    scoping.symbol_flags_mut(enum_symbol) &= ~kEnumFlags;
    const Expression assignment = Expression::from_assignment_expression(
        ctx.ast.alloc_assignment_expression(Span(), AssignmentOperator::Assign,
                                            own.create_write_target(ctx.scoping, ctx.ast), init));
    return expression_statement(assignment, Span(), allocator);
  }

  // The symbol is an ordinary variable from here on. Member lookups still work, since they go by
  // the body scopes and value tables and not by these flags.
  scoping.symbol_flags_mut(enum_symbol) =
      is_top_level_var ? SymbolFlags::FunctionScopedVariable : SymbolFlags::BlockScopedVariable;
  VariableDeclarator declarator;
  declarator.span = declaration.span;
  // The identifier is carried over with its symbol id, so existing references to the enum now
  // resolve to the variable.
  declarator.id =
      BindingPatternKind::from_binding_identifier(alloc_node(allocator, declaration.id));
  declarator.init = init;
  VariableDeclaration variable;
  variable.span = declaration.span;
  variable.kind = is_top_level_var ? VariableDeclarationKind::Var : VariableDeclarationKind::Let;
  variable.declarations = ArenaVec<VariableDeclarator>::with_capacity_in(1, allocator);
  variable.declarations.push(declarator);
  VariableDeclaration* placed = alloc_node(allocator, variable);
  if (!is_export) return Statement::from_variable_declaration(placed);
  ExportNamedDeclaration exported;
  exported.span = export_span;
  exported.declaration = Declaration::from_variable_declaration(placed);
  return Statement::from_export_named_declaration(alloc_node(allocator, exported));
}

void TypeScriptEnum::enter_statement(Statement& statement, TraverseCtx& ctx) {
  if (TSEnumDeclaration* declaration = statement.as_ts_enum_declaration()) {
    // Inlinable enums are left for `exit_statements`, when it is known whether their object is
    // still needed. Exported ones below skip this test: importing modules may read the object, so
    // it is always emitted.
    if (is_inlinable(*declaration, ctx)) return;
    if (auto lowered = transform_enum(*declaration, false, Span(), ctx)) statement = *lowered;
    return;
  }
  if (ExportNamedDeclaration* exported = statement.as_export_named_declaration()) {
    if (TSEnumDeclaration* declaration = exported->declaration.as_ts_enum_declaration()) {
      if (auto lowered = transform_enum(*declaration, true, exported->span, ctx)) {
        statement = *lowered;
      }
    }
  }
}

void TypeScriptEnum::exit_statements(ArenaVec<Statement>& statements, TraverseCtx& ctx) {
  // With both options off nothing is inlinable, so `enter_statement` has already lowered what
  // could be lowered.
  if (!inline_const_enums_ && !inline_regular_enums_) return;
  bool any_unused = false;
  for (Statement& statement : statements) {
    TSEnumDeclaration* declaration = statement.as_ts_enum_declaration();
    if (declaration == nullptr || declaration->declare) continue;
    // The question is asked per symbol, so one remaining use keeps the waiting declarations of a
    // merged enum together. References that `transform_enum` created for a merged part lowered on
    // entry count as well.
    const bool lower =
        !is_inlinable(*declaration, ctx) ||
        has_value_reference(ctx.scoping.scoping(), required(declaration->id.symbol_id));
    if (!lower) {
      any_unused = true;
      continue;
    }
    if (auto lowered = transform_enum(*declaration, false, Span(), ctx)) statement = *lowered;
  }
  if (!any_unused) return;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < statements.len(); ++i) {
    const Statement statement = statements[i];
    // The first pass replaced the enums that are needed, so a non-ambient one still in the list is
    // unused. With `const enum E { A = 1 } f(E.A)` only `f(1)` remains; the binding goes along
    // with the statement.
    if (const TSEnumDeclaration* declaration = statement.as_ts_enum_declaration();
        declaration != nullptr && !declaration->declare) {
      ctx.scoping.scoping().remove_binding(ctx.current_scope_id(), declaration->id.name.as_str());
      continue;
    }
    statements[kept++] = statement;
  }
  statements.truncate(kept);
}

// Goes by the resolved symbol and not by the name, so a local variable that shadows the enum is
// never taken for it. A known member is returned even if others are not constant: with `enum E { A
// = 1, B = f() }`, `E.A` gives 1 while the object is still built.
std::optional<EnumValue> TypeScriptEnum::lookup_member_value(const IdentifierReference& reference,
                                                             std::string_view name,
                                                             const TraverseCtx& ctx) const {
  if (reference.reference_id.is_none()) return std::nullopt;
  const semantic::Scoping& scoping = ctx.scoping.scoping();
  const SymbolId symbol = scoping.get_reference(reference.reference_id).symbol_id;
  if (symbol.is_none()) return std::nullopt;
  const auto bodies = semantic::id_map_get_slice(scoping.enum_body_scopes, symbol);
  if (!bodies) return std::nullopt;
  const bool is_const = semantic::id_set_contains(scoping.const_enums, symbol);
  if (!(is_const ? inline_const_enums_ : inline_regular_enums_)) return std::nullopt;
  for (const ScopeId body : *bodies) {
    const SymbolId member = scoping.get_binding(body, Ident(name));
    // The member may sit in another body of a merged enum, so a miss moves on to the next one.
    if (member.is_none()) continue;
    if (const EnumValue* value = semantic::id_map_get(scoping.enum_member_values, member)) {
      return *value;
    }
  }
  return std::nullopt;
}

void TypeScriptEnum::enter_expression(Expression& expression, TraverseCtx& ctx) {
  if (!inline_const_enums_ && !inline_regular_enums_) return;
  // The match looks through wrappers, but the replacement is written to the outer slot, so the
  // wrappers disappear with the access.
  const Expression inner = without_wrappers(expression);
  Expression object;
  std::string_view name;
  if (const StaticMemberExpression* member = inner.as_static_member_expression()) {
    object = member->object;
    name = member->property.name.as_str();
  } else if (const ComputedMemberExpression* computed = inner.as_computed_member_expression()) {
    const StringLiteral* key = computed->expression.as_string_literal();
    // Only literal string keys are resolved. `E[0]` and `E[k]` stay as they are, and their
    // reference to `E` keeps the object alive.
    if (key == nullptr) return;
    object = computed->object;
    name = key->value.as_str();
  } else if (const ChainExpression* chain = inner.as_chain_expression()) {
    // Covers `E?.A`, where the optional access is the outermost member of the chain. In `E?.A.b`
    // that member is `.b`, which is not optional, so the chain is left alone at this point.
    if (const StaticMemberExpression* member = chain->expression.as_static_member_expression();
        member != nullptr && member->optional) {
      object = member->object;
      name = member->property.name.as_str();
    } else if (const ComputedMemberExpression* computed =
                   chain->expression.as_computed_member_expression();
               computed != nullptr && computed->optional) {
      const StringLiteral* key = computed->expression.as_string_literal();
      if (key == nullptr) return;
      object = computed->object;
      name = key->value.as_str();
    } else {
      return;
    }
  } else {
    return;
  }
  const IdentifierReference* reference = object.as_identifier_reference();
  if (reference == nullptr) return;
  const std::optional<EnumValue> value = lookup_member_value(*reference, name, ctx);
  if (!value) return;
  // Without this, `exit_statements` would still count the replaced access as a use and keep the
  // enum's object.
  ctx.scoping.delete_reference_for_identifier(*reference);
  expression =
      value->is_number()
          ? number_expression(value->as_number(), ctx)
          : string_expression(Atom::from_in(value->as_string(), ctx.ast.allocator()).as_str(),
                              Span(), ctx.ast);
}

}  // namespace nuv::transformer
