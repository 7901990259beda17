/*
 * Rewrites TypeScript namespaces as function calls by rebuilding the program's statement list: a
 * namespace with values turns into an optional `let` and a call of a function that fills the
 * namespace object. Control goes from enter_program through transform_namespace into
 * transform_namespace_here, which hands a block's statements to lower_body_statement, and that
 * comes back to transform_namespace for nested namespaces. Results are appended to a vector the
 * caller passes in, so the order of appends is the order in which the code runs. The shared
 * scoping data is changed on the way: scope and symbol flags are rewritten and redeclaration
 * records dropped, so the declarations of one name have to be lowered in source order. Warnings
 * are collected in the context and do not stop the lowering.
 */
#include "nuv_transformer/typescript/namespace.h"

#include <string>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_ast/bound_names/bound_names.h"
#include "nuv_transformer/common/ast_builders.h"
#include "nuv_transformer/common/transform_ctx.h"

namespace nuv::transformer {
namespace {

using namespace nuv::ast;  // NOLINT: node vocabulary

// The value declarations of a name: variables, functions, classes, enums,
// instantiated namespaces and imports.
constexpr SymbolFlags kValueMask = SymbolFlags(0x9c6b);
// Cleared from a symbol once its namespace is lowered onto a name that something earlier declares.
constexpr SymbolFlags kNamespaceFlags = SymbolFlags::NamespaceModule | SymbolFlags::ValueModule;
// A merged enum with either flag keeps the redeclaration records alive after the last namespace of
// the name is lowered.
constexpr SymbolFlags kEnumFlags = SymbolFlags::RegularEnum | SymbolFlags::ConstEnum;

// The lowering needs ids filled in by an earlier semantic pass. A missing one raises an internal
// error here instead of being used as an index later.
SymbolId required(SymbolId symbol) {
  NUV_CHECK(symbol.is_some(), kUnwrapNone);
  return symbol;
}
ScopeId required(ScopeId scope) {
  NUV_CHECK(scope.is_some(), kUnwrapNone);
  return scope;
}

// Appends to the shared error list and returns, so callers decide for themselves whether the
// statement is still lowered.
void warn(TraverseCtx& ctx, NuvDiagnostic diagnostic) {
  ctx.state->errors.push_back(std::move(diagnostic));
}

Statement expression_statement(Expression expression, Span span, Allocator& allocator) {
  ExpressionStatement statement;
  statement.span = span;
  statement.expression = expression;
  return Statement::from_expression_statement(alloc_node(allocator, statement));
}

// `let A;` (exported when asked).
Statement let_declaration(const BindingIdentifier& id, bool is_export, Allocator& allocator) {
  VariableDeclarator declarator;
  declarator.span = id.span;
  declarator.id = BindingPatternKind::from_binding_identifier(alloc_node(allocator, id));
  VariableDeclaration variable;
  variable.kind = VariableDeclarationKind::Let;
  variable.declarations = ArenaVec<VariableDeclarator>::with_capacity_in(1, allocator);
  variable.declarations.push(declarator);
  VariableDeclaration* placed = alloc_node(allocator, variable);
  if (!is_export) return Statement::from_variable_declaration(placed);
  ExportNamedDeclaration exported;
  exported.declaration = Declaration::from_variable_declaration(placed);
  return Statement::from_export_named_declaration(alloc_node(allocator, exported));
}

// Builds a new node per call, because a node belongs to one place in the tree.
Expression empty_object(Allocator& allocator) {
  ObjectExpression object;
  object.properties = ArenaVec<ObjectPropertyKind>(allocator);
  return Expression::from_object_expression(alloc_node(allocator, object));
}

// `target = value`
Expression assign(AssignmentTarget target, Expression value, TraverseCtx& ctx) {
  return Expression::from_assignment_expression(
      ctx.ast.alloc_assignment_expression(Span(), AssignmentOperator::Assign, target, value));
}

// `_P.A` as a read or as an assignment target.
StaticMemberExpression* member_of(const BoundIdentifier& object, Ident name, TraverseCtx& ctx) {
  // Each call registers a new read reference to `object` in the scoping data. Code that needs
  // `_P.A` twice must therefore call this twice and not reuse the node.
  StaticMemberExpression member;
  member.object = object.create_read_expression(ctx.scoping, ctx.ast);
  member.property.name = name;
  return alloc_node(ctx.ast.allocator(), member);
}

Expression logical_or(Expression left, Expression right, Allocator& allocator) {
  LogicalExpression either;
  either.left = left;
  either.operator_ = LogicalOperator::Or;
  either.right = right;
  return Expression::from_logical_expression(alloc_node(allocator, either));
}

// The namespace declares no values (its own declaration decides when the
// name has several).
bool is_type_only(const semantic::Scoping& scoping, SymbolId symbol, Span name_span) {
  // With merged declarations the symbol's flags are the union of several, so the record with the
  // same name span answers for this one. In `namespace A { type X = 1 } namespace A { const y = 1
  // }` the first is type-only and the second is not. A name without a matching record falls
  // through to the symbol's own flags.
  for (const semantic::Redeclaration& record : scoping.symbol_redeclarations(symbol)) {
    if (record.span == name_span) return intersects(record.flags, SymbolFlags::NamespaceModule);
  }
  return intersects(scoping.symbol_flags(symbol), SymbolFlags::NamespaceModule);
}

// Kinds not tested here, such as type aliases, interfaces and `import x =`, give false and are
// sorted out by the caller's later branches.
bool is_declare(const Declaration& declaration) {
  if (const Class* cls = declaration.as_class_declaration()) return cls->declare;
  if (const Function* function = declaration.as_function_declaration()) return function->declare;
  if (const TSEnumDeclaration* e = declaration.as_ts_enum_declaration()) return e->declare;
  if (const VariableDeclaration* v = declaration.as_variable_declaration()) return v->declare;
  if (const TSNamespaceDeclaration* n = declaration.as_ts_namespace_declaration())
    return n->declare;
  if (const TSModuleDeclaration* m = declaration.as_ts_module_declaration()) return m->declare;
  return false;
}

}  // namespace

NuvDiagnostic err_ambient_module_nested(Span span) {
  return NuvDiagnostic::warn("Ambient modules cannot be nested in other modules or namespaces.")
      .with_label(span);
}

NuvDiagnostic err_namespace_not_type_only(Span span) {
  return NuvDiagnostic::warn(
             std::string(
                 "Namespace not marked type-only declare are disabled. To enable and review "
                 "caveats see: ") +
             std::string(kNamespaceDocsUrl))
      .with_label(span);
}

NuvDiagnostic err_namespace_exports_non_const(Span span) {
  return NuvDiagnostic::warn(
             std::string("Namespaces exporting non-const are not supported by Nuv. Change to "
                         "const or see: ") +
             std::string(kNamespaceDocsUrl))
      .with_label(span);
}

void TypeScriptNamespace::warn_non_const_export(Span span, TraverseCtx& ctx) {
  warn(ctx, err_namespace_exports_non_const(span));
}

// The property name and the local variable share the member's name: for `x` in `_A` this gives
// `_A.x = x`. The right side is a real read of the member's symbol, so the member must already
// have a symbol id.
Expression TypeScriptNamespace::build_namespace_member_assignment(
    const BoundIdentifier& namespace_binding, const BindingIdentifier& member, TraverseCtx& ctx) {
  const BoundIdentifier value{member.name, required(member.symbol_id)};
  return assign(AssignmentTarget::from_static_member_expression(
                    member_of(namespace_binding, member.name, ctx)),
                value.create_read_expression(ctx.scoping, ctx.ast), ctx);
}

// The statement gets an empty span, since no source text corresponds to it.
void TypeScriptNamespace::push_member_assignment(const BoundIdentifier& namespace_binding,
                                                 const BindingIdentifier& member,
                                                 ArenaVec<Statement>& output, TraverseCtx& ctx) {
  output.push(
      expression_statement(build_namespace_member_assignment(namespace_binding, member, ctx),
                           Span(), ctx.ast.allocator()));
}

// A first scan looks for a namespace, module or `global` block at the top level, exported ones
// included. Without one the body is left as it is and nothing is allocated.
void TypeScriptNamespace::enter_program(Program& program, TraverseCtx& ctx) {
  bool any = false;
  for (const Statement& statement : program.body) {
    if (statement.as_ts_module_declaration() || statement.as_ts_namespace_declaration() ||
        statement.as_ts_global_declaration()) {
      any = true;
    } else if (const ExportNamedDeclaration* exported = statement.as_export_named_declaration()) {
      any = exported->declaration.as_ts_module_declaration() != nullptr ||
            exported->declaration.as_ts_namespace_declaration() != nullptr;
    }
    if (any) break;
  }
  if (!any) return;

  // The budget lives on this stack frame, so the member pointer must not outlive the call. The
  // guard's destructor clears it on every way out, including an internal error thrown for a
  // missing id.
  NestingBudget budget;
  budget_ = &budget;
  struct Reset {
    NestingBudget*& budget;
    ~Reset() { budget = nullptr; }
  } reset{budget_};

  Allocator& allocator = ctx.ast.allocator();
  const bool warn_each = !namespaces_allowed_;
  // The capacity is a starting size: a dropped statement adds nothing, while one namespace can add
  // two.
  auto output = ArenaVec<Statement>::with_capacity_in(program.body.len(), allocator);
  for (const Statement statement : program.body) {
    if (const TSModuleDeclaration* module = statement.as_ts_module_declaration()) {
      if (warn_each) warn(ctx, err_namespace_not_type_only(module->span));
      // A quoted module is dropped whether or not it is `declare`; the flag decides only about
      // this warning.
      if (!module->declare) warn(ctx, err_ambient_module_nested(module->span));
    } else if (TSNamespaceDeclaration* ns = statement.as_ts_namespace_declaration()) {
      if (warn_each) warn(ctx, err_namespace_not_type_only(ns->span));
      transform_namespace(*ns, false, output, std::nullopt, ctx);
    } else if (const TSGlobalDeclaration* global = statement.as_ts_global_declaration()) {
      if (warn_each) warn(ctx, err_namespace_not_type_only(global->span));
    } else if (const ExportNamedDeclaration* exported = statement.as_export_named_declaration();
               exported != nullptr && (exported->declaration.as_ts_module_declaration() ||
                                       exported->declaration.as_ts_namespace_declaration())) {
      if (const TSModuleDeclaration* m = exported->declaration.as_ts_module_declaration()) {
        // An exported ambient module or namespace is passed on unchanged and without a warning,
        // whereas the form without `export` is dropped in the branches above.
        if (m->declare) {
          output.push(statement);
          continue;
        }
        if (warn_each) warn(ctx, err_namespace_not_type_only(m->span));
        warn(ctx, err_ambient_module_nested(m->span));
        continue;
      }
      TSNamespaceDeclaration* inner = exported->declaration.as_ts_namespace_declaration();
      if (inner->declare) {
        output.push(statement);
        continue;
      }
      if (warn_each) warn(ctx, err_namespace_not_type_only(inner->span));
      // No parent is passed at the top level: `export` is carried by the `let`, not by a member
      // assignment.
      transform_namespace(*inner, true, output, std::nullopt, ctx);
    } else {
      output.push(statement);
    }
  }
  // The new list is installed only after the loop, because the loop still iterates over the old
  // one.
  program.body = output;
}

void TypeScriptNamespace::transform_namespace(TSNamespaceDeclaration& declaration, bool is_export,
                                              ArenaVec<Statement>& output,
                                              std::optional<BoundIdentifier> parent,
                                              TraverseCtx& ctx) {
  // A dotted name nests one call per name: continue on fresh stack when
  // this one runs low.
  if (budget_ != nullptr && budget_->stack_low()) [[unlikely]] {
    // The lambda captures the arguments by reference, so it has to finish before this call
    // returns. Without a budget, that is outside enter_program, the work simply runs on the
    // current stack.
    budget_->on_fresh_segment(
        [&] { transform_namespace_here(declaration, is_export, output, parent, ctx); });
    return;
  }
  transform_namespace_here(declaration, is_export, output, parent, ctx);
}

void TypeScriptNamespace::lower_body_statement(Statement statement, const BoundIdentifier& binding,
                                               ArenaVec<Statement>& output, TraverseCtx& ctx) {
  if (const TSModuleDeclaration* module = statement.as_ts_module_declaration()) {
    if (!module->declare) warn(ctx, err_ambient_module_nested(module->span));
    return;
  }
  if (TSNamespaceDeclaration* ns = statement.as_ts_namespace_declaration()) {
    // A namespace that is not exported gets no parent, so it is a plain local: `let C;
    // (function(_C) { ... })(C || (C = {}))` with no mention of the outer object.
    transform_namespace(*ns, false, output, std::nullopt, ctx);
    return;
  }
  if (statement.as_ts_global_declaration() != nullptr) return;
  ExportNamedDeclaration* exported = statement.as_export_named_declaration();
  // Only exports that wrap a declaration need a member; other statements move into the function
  // body as they are.
  if (exported == nullptr || exported->declaration.is_none()) {
    output.push(statement);
    return;
  }
  Declaration declaration = exported->declaration;
  // Ambient members have no runtime value, so they must go before the branches below, which would
  // assign a name that does not exist.
  if (is_declare(declaration)) return;
  if (Class* cls = declaration.as_class_declaration()) {
    // The declaration comes first because a class binding cannot be read before its declaration
    // has run; `_N.C = C` ahead of it would throw.
    output.push(Statement::from_declaration(declaration));
    if (cls->id) push_member_assignment(binding, *cls->id, output, ctx);
    return;
  }
  if (Function* function = declaration.as_function_declaration()) {
    // An overload signature has no body. Dropping it leaves one assignment, made by the
    // implementation.
    if (function->body == nullptr) return;
    output.push(Statement::from_declaration(declaration));
    if (function->id) push_member_assignment(binding, *function->id, output, ctx);
    return;
  }
  if (TSEnumDeclaration* e = declaration.as_ts_enum_declaration()) {
    // The enum itself is kept in TypeScript form and lowered by the later walk. The assignment
    // reads only its name, so it stays valid after that.
    output.push(Statement::from_declaration(declaration));
    push_member_assignment(binding, e->id, output, ctx);
    return;
  }
  if (TSImportEqualsDeclaration* import = declaration.as_ts_import_equals_declaration()) {
    output.push(Statement::from_declaration(declaration));
    push_member_assignment(binding, import->id, output, ctx);
    return;
  }
  if (TSNamespaceDeclaration* ns = declaration.as_ts_namespace_declaration()) {
    // Passing `binding` makes the inner namespace share its object with the outer member.
    // `is_export` is false because the `let` lands inside a function, where `export` is not
    // allowed.
    transform_namespace(*ns, false, output, binding, ctx);
    return;
  }
  if (VariableDeclaration* variable = declaration.as_variable_declaration()) {
    // One warning per declarator, so `export var v = 1, w = 2` gives two. The declaration is
    // lowered all the same, but the member is set only at initialization and a later write to the
    // variable does not reach it.
    if (variable->kind != VariableDeclarationKind::Const) {
      for (const VariableDeclarator& declarator : variable->declarations) {
        warn_non_const_export(declarator.span, ctx);
      }
    }
    // A single destructuring pattern switches the whole declaration to assignments placed after
    // it, since a pattern cannot be written as one `_A.x = value` initializer.
    bool has_pattern = false;
    for (const VariableDeclarator& declarator : variable->declarations) {
      if (declarator.id.as_binding_identifier() == nullptr) has_pattern = true;
    }
    Allocator& allocator = ctx.ast.allocator();
    if (has_pattern) {
      output.push(Statement::from_declaration(declaration));
      auto assignments = ArenaVec<Expression>(allocator);
      for (const VariableDeclarator& declarator : variable->declarations) {
        for_each_bound_identifier(declarator.id, [&](const BindingIdentifier& id) {
          assignments.push(build_namespace_member_assignment(binding, id, ctx));
        });
      }
      // A pattern such as `{}` binds no names, and an empty sequence is not a valid expression.
      if (assignments.empty()) return;
      Expression all = assignments[0];
      // `const { a, b: [c] } = o` gives `_A.a = a, _A.c = c` as one sequence; a single name stays
      // a plain assignment.
      if (assignments.len() > 1) {
        SequenceExpression sequence;
        sequence.expressions = assignments;
        all = Expression::from_sequence_expression(alloc_node(allocator, sequence));
      }
      output.push(expression_statement(all, Span(), allocator));
      return;
    }
    for (VariableDeclarator& declarator : variable->declarations) {
      // `export let y;` has no value to store, so it stays a bare local and no member is created.
      if (declarator.init.is_none()) continue;
      const BindingIdentifier& id = *declarator.id.as_binding_identifier();
      // Chains the assignment into the initializer: `const x = 1` becomes `const x = _A.x = 1`,
      // which sets the variable and the member from one evaluation.
      declarator.init =
          assign(AssignmentTarget::from_static_member_expression(member_of(binding, id.name, ctx)),
                 declarator.init, ctx);
    }
    output.push(Statement::from_declaration(declaration));
    return;
  }
  // Types, ambient modules and `global` blocks have no code.
  if (declaration.as_ts_type_alias_declaration() || declaration.as_ts_interface_declaration() ||
      declaration.as_ts_module_declaration() || declaration.as_ts_global_declaration()) {
    return;
  }
  output.push(statement);
}

void TypeScriptNamespace::transform_namespace_here(TSNamespaceDeclaration& declaration,
                                                   bool is_export, ArenaVec<Statement>& output,
                                                   std::optional<BoundIdentifier> parent,
                                                   TraverseCtx& ctx) {
  if (declaration.declare) return;
  semantic::Scoping& scoping = ctx.scoping.scoping();
  Allocator& allocator = ctx.ast.allocator();
  // Both ids are checked before anything is generated or appended for this declaration.
  const SymbolId symbol = required(declaration.id.symbol_id);
  const ScopeId scope = required(declaration.scope_id);
  // Leaving here, before the parameter name is generated, means a type-only namespace uses up no
  // name.
  if (is_type_only(scoping, symbol, declaration.id.span)) return;

  const Ident name = declaration.id.name;
  // The parameter is bound in the namespace's own scope, which becomes the function's scope below.
  // Generated names avoid existing ones, so a second `namespace A` gets `_A2` after `_A`.
  const BoundIdentifier binding = ctx.generate_binding(ctx.generate_uid_name(name.as_str()), scope,
                                                       SymbolFlags::FunctionScopedVariable);

  // The new body.
  auto body = ArenaVec<Statement>(allocator);
  auto directives = ArenaVec<Directive>(allocator);
  if (TSModuleBlock* block = declaration.body.as_ts_module_block()) {
    // Directives such as "use strict" have to move to the head of the new function body to keep
    // their effect.
    directives = block->directives;
    body.reserve(block->body.len());
    for (const Statement statement : block->body) {
      lower_body_statement(statement, binding, body, ctx);
    }
  } else if (TSNamespaceDeclaration* inner = declaration.body.as_ts_namespace_declaration()) {
    // `namespace A.B { }` is `namespace A { export namespace B { } }`.
    if (!inner->declare) transform_namespace(*inner, false, body, binding, ctx);
  }

  // The namespace's scope becomes the function's.
  const ScopeId parent_scope = scoping.scope_parent_id(scope);
  // The flags are replaced, not extended: only the strict bit survives from the old ones. A scope
  // with a parent is then also checked against it, so that strictness from outside carries over.
  ScopeFlags flags = ScopeFlags::Function | (scoping.scope_flags(scope) & ScopeFlags::StrictMode);
  if (parent_scope.is_some()) flags = scoping.scope_is_strict(flags, parent_scope);
  scoping.scope_flags_mut(scope) = flags;

  // A declaration is needed unless an earlier value declaration of the
  // name (a function, class, enum, variable or namespace) made one.
  const std::span<const semantic::Redeclaration> records = scoping.symbol_redeclarations(symbol);
  // The first record that declares a value decides, and type-only records are skipped. For
  // `function A() {} namespace A { ... }` that record is the function's, so no `let` is added. For
  // two namespaces A the first matches its own span and gets the `let`, the second does not. A
  // name without records keeps the default of true.
  bool needs_declaration = true;
  for (const semantic::Redeclaration& record : records) {
    if (!intersects(record.flags, kValueMask)) continue;
    needs_declaration = record.span == declaration.id.span;
    break;
  }
  if (needs_declaration) {
    // The name is now an ordinary `let`, so the namespace flags are replaced altogether.
    scoping.symbol_flags_mut(symbol) = SymbolFlags::BlockScopedVariable;
    // Must precede the call, whose argument reads and writes the name. `is_export` matters only
    // here, so a merged later declaration does not export the name again.
    output.push(let_declaration(declaration.id, is_export, allocator));
  } else {
    scoping.symbol_flags_mut(symbol) &= ~kNamespaceFlags;
  }

  // A || (A = {}), or A || (A = _P.A || (_P.A = {})) for a member of _P.
  const BoundIdentifier own{name, symbol};
  Expression fallback = empty_object(allocator);
  // Built from the inside out: `{}` becomes `_P.A || (_P.A = {})`, which is then used as the value
  // assigned to `A`. An object already stored on the parent by an earlier block is thus picked up
  // and extended, not replaced.
  if (parent) {
    fallback = logical_or(
        Expression::from_static_member_expression(member_of(*parent, name, ctx)),
        assign(AssignmentTarget::from_static_member_expression(member_of(*parent, name, ctx)),
               fallback, ctx),
        allocator);
  }
  const Expression argument =
      logical_or(Expression::from_identifier_reference(own.create_reference(
                     ReferenceFlags::Read, ctx.scoping, ctx.ast, declaration.id.span)),
                 assign(own.create_write_target(ctx.scoping, ctx.ast), fallback, ctx), allocator);

  FormalParameter parameter;
  parameter.decorators = ArenaVec<Decorator>(allocator);
  parameter.pattern = binding.create_binding_pattern(ctx.ast);
  FormalParameters params;
  params.kind = FormalParameterKind::FormalParameter;
  params.items = ArenaVec<FormalParameter>::with_capacity_in(1, allocator);
  params.items.push(parameter);
  FunctionBody function_body;
  function_body.directives = directives;
  function_body.statements = body;
  Function function;
  function.span = declaration.span;
  // Hands the namespace's scope to the function, so symbols already resolved in the body keep
  // their scope.
  function.scope_id = scope;
  function.type = FunctionType::FunctionExpression;
  function.params = alloc_node(allocator, params);
  function.body = alloc_node(allocator, function_body);
  // A statement that begins with `function` would parse as a declaration, so the function
  // expression needs its parentheses.
  ParenthesizedExpression callee;
  callee.expression = Expression::from_function_expression(alloc_node(allocator, function));
  CallExpression call;
  call.span = declaration.span;
  call.callee = Expression::from_parenthesized_expression(alloc_node(allocator, callee));
  call.arguments = ArenaVec<Argument>::with_capacity_in(1, allocator);
  call.arguments.push(Argument::from_expression(argument));
  output.push(expression_statement(Expression::from_call_expression(alloc_node(allocator, call)),
                                   declaration.span, allocator));

  // The records are no longer needed once the last declaration is lowered,
  // unless an enum of the name still reads them.
  const std::span<const semantic::Redeclaration> after = scoping.symbol_redeclarations(symbol);
  // The last record having this span means no later declaration of the name is waiting. With two
  // namespaces A the records survive the first call, which the second needs for its `let`
  // decision, and are deleted in the second.
  if (!after.empty() && after.back().span == declaration.id.span) {
    bool has_enum = false;
    for (const semantic::Redeclaration& record : after) {
      if (intersects(record.flags, kEnumFlags)) has_enum = true;
    }
    if (!has_enum) scoping.delete_redeclarations(symbol);
  }
}

}  // namespace nuv::transformer
