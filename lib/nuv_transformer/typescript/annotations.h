// Removal of TypeScript-only syntax: type-only statements and bodies,
// wrappers around expressions and assignment targets, class members that
// exist only for the type checker, and, at program exit, the imports and
// exports that only serve types. Nothing here type-checks: every decision is
// syntactic or reads the flags of the scoping tables.
#pragma once

#include "nuv_ast/ast/ast.h"
#include "nuv_transformer/common/module_imports.h"
#include "nuv_transformer/typescript/typescript.h"

namespace nuv::transformer {

// Whether a statement of a list being entered stays. A removed `import x =`
// takes its binding out of the current scope.
bool retain_statement(const TypeScript& ts, const ast::Statement& statement, TraverseCtx& ctx);

// Some resolved reference of the symbol is a value use.
bool has_value_reference(SymbolId symbol, const semantic::Scoping& scoping);

// Replaces a TypeScript-only body of `if`, a loop or a label by an empty
// block whose new scope, under `parent`, takes the body's child scopes.
void replace_typescript_body(ast::Statement& body, ScopeId parent, TraverseCtx& ctx);

// `(x as T)!`, `<T>(x)` and `f<T>` become `x`, `x` and `f`; a chain whose
// element is a non-null assertion gets the wrapped call or member back.
void remove_expression_wrappers(ast::Expression& expression);
void strip_chain_element(ast::ChainExpression& chain);

// `(a.b as T) = v` assigns to `a.b`.
void unwrap_member_assignment_target(ast::AssignmentTarget& target);
// `(x as T) = v`, `x! += 1`, `(<T>x)++` assign to `x` (or a member); any
// other wrapped target is reported.
void enter_simple_assignment_target(ast::SimpleAssignmentTarget& target, TraverseCtx& ctx);

// The class loses its type parameters, superclass type arguments,
// `implements` list and abstract flag, and the members that exist only for
// the type checker; kept members keep their order.
void strip_class(ast::Class& klass);
// `declare` fields go at class exit.
void remove_declare_fields(ast::Class& klass);

// Program exit: imports and exports that only serve types are removed, and
// `export {}` keeps a module a module when that removed all module syntax.
void elide_module_statements(TypeScript& ts, ast::Program& program, TraverseCtx& ctx);
// With a CommonJS target, "use strict" leads the program.
void add_use_strict_directive(const TypeScript& ts, ast::Program& program, TraverseCtx& ctx);

}  // namespace nuv::transformer
