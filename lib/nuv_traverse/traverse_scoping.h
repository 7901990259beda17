// The scoping tables as the traversal sees them: the program's `Scoping`
// with the walk's current scopes, plus the operations transforms use to keep
// the tables true while they rewrite the tree (new scopes, bindings and
// references, deleted references, and unique names).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_ast/ast/ast.h"
#include "nuv_semantic/scoping/scoping.h"
#include "nuv_str/hash/fast_hash.h"

namespace nuv::traverse {

using semantic::ReferenceFlags;
using semantic::ScopeFlags;
using semantic::SymbolFlags;

class TraverseScoping;

// A binding that a transform made or found: its name and symbol. Makes the
// binding identifiers and references of that symbol.
struct BoundIdentifier {
  Ident name;
  SymbolId symbol_id;

  // The binding's name and symbol; the symbol id must be set.
  static BoundIdentifier from_binding_identifier(const ast::BindingIdentifier& binding);

  // A binding identifier of the symbol, empty span.
  ast::BindingIdentifier create_binding_identifier() const;
  ast::BindingPatternKind create_binding_pattern(const ast::AstBuilder& ast) const;
  // A new identifier reference with a new reference of `flags` to the symbol.
  ast::IdentifierReference* create_reference(ReferenceFlags flags, TraverseScoping& scoping,
                                             const ast::AstBuilder& ast, Span span = {}) const;
  ast::Expression create_read_expression(TraverseScoping& scoping,
                                         const ast::AstBuilder& ast) const;
  ast::AssignmentTarget create_write_target(TraverseScoping& scoping,
                                            const ast::AstBuilder& ast) const;
};

// The table behind unique names: per base name, the most leading underscores
// seen and, with that many, the largest numeric suffix (1: none).
class UidNameTable {
 public:
  struct Entry {
    uint32_t underscores = 1;
    uint32_t counter = 1;
  };

  // Offers a name of the program; only names starting with "_" that end in
  // no digits or in a canonical number other than 1 count. `name` must stay
  // valid as long as the table.
  void record(std::string_view name);
  // The next unique name for `name`, its text in `allocator`.
  Ident next(std::string_view name, Allocator& allocator);

 private:
  FastHashMap<std::string_view, Entry> entries_;
};

// `text` when it is an identifier name; otherwise its identifier characters,
// each one after a dropped character capitalised (ASCII only), or "_" when
// none is left.
std::string to_valid_identifier_base(std::string_view text);

class TraverseScoping {
 public:
  explicit TraverseScoping(semantic::Scoping scoping);
  // Hands the tables back; the unique-name table is dropped.
  semantic::Scoping into_scoping() &&;

  semantic::Scoping& scoping() { return scoping_; }
  const semantic::Scoping& scoping() const { return scoping_; }

  ScopeId current_scope_id() const { return current_scope_id_; }
  ScopeId current_hoist_scope_id() const { return current_hoist_scope_id_; }
  ScopeId current_block_scope_id() const { return current_block_scope_id_; }
  void set_current_scope_id(ScopeId scope) { current_scope_id_ = scope; }
  void set_current_hoist_scope_id(ScopeId scope) { current_hoist_scope_id_ = scope; }
  void set_current_block_scope_id(ScopeId scope) { current_block_scope_id_ = scope; }

  // --- Scopes: a new row under `parent`, strict when the parent is.
  ScopeId create_child_scope(ScopeId parent, ScopeFlags flags);
  ScopeId create_child_scope_of_current(ScopeFlags flags);
  // --- Scopes around existing code: a new scope under the current scope (or
  // `parent`) receives, in the order they are met, the scopes directly below
  // the code (the outermost scope-bearing nodes inside it).
  ScopeId insert_scope_below_statement(const ast::Statement& statement, ScopeFlags flags);
  ScopeId insert_scope_below_statement_from(const ast::Statement& statement, ScopeId parent,
                                            ScopeFlags flags);
  ScopeId insert_scope_below_statements(const ArenaVec<ast::Statement>& statements,
                                        ScopeFlags flags);
  ScopeId insert_scope_below_expression(const ast::Expression& expression, ScopeFlags flags);
  // The scopes directly below `node` move to the parent of `scope`.
  void move_child_scopes_to_parent_of(ScopeId scope, const ast::Expression& node);

  // A new scope under `parent`; `child` moves below it.
  ScopeId insert_scope_between(ScopeId parent, ScopeId child, ScopeFlags flags);

  // --- Bindings: a new symbol (no declaring node) bound in `scope`.
  BoundIdentifier generate_binding(Ident name, Span span, ScopeId scope, SymbolFlags flags);

  // --- References (node id none, in the current scope).
  ReferenceId create_bound_reference(SymbolId symbol, ReferenceFlags flags);
  ReferenceId create_unbound_reference(Ident name, ReferenceFlags flags);
  ReferenceId create_reference_in_current_scope(Ident name, ReferenceFlags flags);
  // Unlinks the reference from its symbol or from the root unresolved list
  // of `name`; the row stays.
  void delete_reference(ReferenceId reference, Ident name);
  void delete_reference_for_identifier(const ast::IdentifierReference& identifier);

  // --- Names.
  // A name no binding or unresolved reference of the program has, nor any
  // earlier answer: "_" characters, the base of `name`, and a number from 2
  // on once the base is taken.
  Ident generate_uid_name(std::string_view name, Allocator& allocator);
  // A binding named after what `expression` reads (Names from nodes).
  BoundIdentifier generate_uid_based_on_node(ast::Expression expression, ScopeId scope,
                                             SymbolFlags flags, Allocator& allocator);

 private:
  UidNameTable& uid_names();

  semantic::Scoping scoping_;
  std::optional<UidNameTable> uid_names_;
  ScopeId current_scope_id_;
  ScopeId current_hoist_scope_id_;
  ScopeId current_block_scope_id_;
};

}  // namespace nuv::traverse
