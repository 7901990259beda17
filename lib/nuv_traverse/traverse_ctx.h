// What every hook of the traversal receives: the run's state, the scoping
// tables with the walk's current scopes, the ancestry stack and the node
// builder. Generic over the state so that this library knows nothing of the
// transforms that use it.
#pragma once

#include <string_view>
#include <utility>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_ast/ast/ast.h"
#include "nuv_semantic/scoping/scoping.h"
#include "nuv_traverse/ancestry.h"
#include "nuv_traverse/traverse_scoping.h"

namespace nuv::traverse {

template <class State>
struct TraverseCtx {
  State* state;
  TraverseScoping scoping;
  TraverseAncestry ancestry;
  ast::AstBuilder ast;

  TraverseCtx(State* state_, semantic::Scoping scoping_, Allocator& allocator)
      : state(state_), scoping(std::move(scoping_)), ancestry(), ast(allocator) {}

  // --- Scopes
  ScopeId current_scope_id() const { return scoping.current_scope_id(); }
  ScopeId current_hoist_scope_id() const { return scoping.current_hoist_scope_id(); }
  ScopeId current_block_scope_id() const { return scoping.current_block_scope_id(); }

  // --- Bindings
  BoundIdentifier generate_binding(Ident name, ScopeId scope, SymbolFlags flags) {
    return scoping.generate_binding(name, Span(), scope, flags);
  }
  BoundIdentifier generate_binding_with_span(Ident name, Span span, ScopeId scope,
                                             SymbolFlags flags) {
    return scoping.generate_binding(name, span, scope, flags);
  }
  BoundIdentifier generate_binding_in_current_scope(Ident name, SymbolFlags flags) {
    return scoping.generate_binding(name, Span(), scoping.current_scope_id(), flags);
  }

  // --- References
  // A new identifier reference with a read reference, bound to `symbol` or,
  // when none, unresolved under `name`.
  ast::IdentifierReference* create_ident_reference(Ident name, SymbolId symbol) {
    ast::IdentifierReference* reference = ast.alloc_identifier_reference(Span(), name);
    reference->reference_id = symbol.is_some()
                                  ? scoping.create_bound_reference(symbol, ReferenceFlags::Read)
                                  : scoping.create_unbound_reference(name, ReferenceFlags::Read);
    return reference;
  }
  ast::Expression create_unbound_ident_expression(Ident name) {
    return ast::Expression::from_identifier_reference(create_ident_reference(name, SymbolId()));
  }

  // --- Names
  Ident generate_uid_name(std::string_view name) {
    return scoping.generate_uid_name(name, ast.allocator());
  }
  BoundIdentifier generate_uid_based_on_node(ast::Expression expression, ScopeId scope,
                                             SymbolFlags flags) {
    return scoping.generate_uid_based_on_node(expression, scope, flags, ast.allocator());
  }
  BoundIdentifier generate_uid_in_current_hoist_scope_based_on_node(ast::Expression expression) {
    return generate_uid_based_on_node(expression, scoping.current_hoist_scope_id(),
                                      SymbolFlags::FunctionScopedVariable);
  }
};

}  // namespace nuv::traverse
