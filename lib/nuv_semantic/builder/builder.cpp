/*
 * Keeps track of where the walk stands, as a current node and a current scope, and declares names
 * relative to that position. Ancestor queries read either the node tables or the stack of open
 * nodes, depending on `node_tables_`, and give the same answers for open nodes. Scopes must be
 * entered and left in pairs, since leaving one passes its `eval` mark to the parent. Each
 * declaration first looks for an existing symbol, so a clash is reported and still yields a symbol
 * to use.
 */
#include "nuv_semantic/builder/builder.h"

#include <utility>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_ast/ast_util/ast_util.h"
#include "nuv_semantic/diagnostics/diagnostics.h"

namespace nuv::semantic {

SemanticBuilder::SemanticBuilder() = default;
SemanticBuilder::SemanticBuilder(SemanticBuilder&&) noexcept = default;
SemanticBuilder& SemanticBuilder::operator=(SemanticBuilder&&) noexcept = default;
SemanticBuilder::~SemanticBuilder() = default;

SemanticBuilder SemanticBuilder::new_() { return SemanticBuilder(); }

SemanticBuilder SemanticBuilder::new_with_checks() {
  SemanticBuilder builder;
  builder.check_early_errors_ = true;
  return builder;
}

// Replaces both node stores, so it has to be called before the first node is created.
SemanticBuilder SemanticBuilder::with_node_tables(bool on) && {
  node_tables_ = on;
  nodes_ = AstNodes();
  ancestry_ = Stack<AstRef>();
  return std::move(*this);
}

AstRef SemanticBuilder::parent_kind() const {
  if (node_tables_) return nodes_.get_ref(nodes_.parent_id(current_node_id_));
  const std::span<const AstRef> open = ancestry_.as_slice();
  if (open.empty()) internal_error("ancestry stack is empty");
  // With Program, Block and Call open, the size is 3 and the parent is open[1]. The Program alone
  // is its own parent.
  return open.size() == 1 ? open[0] : open[open.size() - 2];
}

AstRef SemanticBuilder::current_node() const {
  if (node_tables_) return nodes_.get_ref(current_node_id_);
  const AstRef* top = ancestry_.last();
  if (top == nullptr) internal_error("ancestry stack is empty");
  return *top;
}

SemanticBuilder::Ancestors SemanticBuilder::ancestors_from(NodeId node) const {
  Ancestors walk;
  walk.builder_ = this;
  if (node_tables_) {
    (void)nodes_.kind(node);  // out of the tables: index out of bounds
    walk.next_id_ = node;
    return walk;
  }
  const std::span<const AstRef> open = ancestry_.as_slice();
  // Searches from the innermost node outward. The test comes before the decrement, so the unsigned
  // index ends at 0 without wrapping into the loop.
  for (size_t i = open.size(); i-- > 0;) {
    if (open[i].id == node) {
      walk.next_index_ = i + 1;
      return walk;
    }
  }
  // Without node tables, a node that has already been left can't be found any more.
  internal_error("node id not found on the ancestry stack");
}

SemanticBuilder::Ancestors SemanticBuilder::ancestors() const {
  Ancestors walk = ancestors_from(current_node_id_);
  (void)walk.next();  // the current node itself
  return walk;
}

std::optional<AstRef> SemanticBuilder::Ancestors::next() {
  if (done_) return std::nullopt;
  if (builder_->node_tables_) {
    const AstRef at = builder_->nodes_.get_ref(next_id_);
    // Node 0 is the Program. It is its own parent, so the walk must be ended here or it would
    // repeat forever.
    if (next_id_ == NodeId::from_usize(0)) {
      done_ = true;
    } else {
      next_id_ = builder_->nodes_.parent_id(next_id_);
    }
    return at;
  }
  if (next_index_ == 0) {
    done_ = true;
    return std::nullopt;
  }
  --next_index_;
  return builder_->ancestry_.as_slice()[next_index_];
}

bool SemanticBuilder::has_class_ancestor() const {
  Ancestors walk = ancestors();
  while (std::optional<AstRef> at = walk.next()) {
    if (at->kind == AstKind::Class) return true;
  }
  return false;
}

std::optional<AstKind> SemanticBuilder::nearest_non_module_ancestor_kind() const {
  Ancestors walk = ancestors();
  while (std::optional<AstRef> at = walk.next()) {
    if (!ast::is_module_declaration_kind(at->kind)) return at->kind;
  }
  return std::nullopt;
}

// The node must be created first, because the new scope records the current node as its owner.
void SemanticBuilder::enter_scope(ScopeFlags flags, ScopeId& scope_cell) {
  const ScopeFlags strict = current_scope_flags() & ScopeFlags::StrictMode;
  const ScopeId scope =
      scoping_.push_scope_row(current_scope_id_, current_node_id_, flags | strict);
  // One map per scope row, pushed in step, as both are indexed by scope id.
  scoping_.push_binding_map();
  current_scope_id_ = scope;
  scope_cell = scope;
}

void SemanticBuilder::leave_scope() {
  const ScopeId parent = scoping_.scope_parent_id(current_scope_id_);
  if (parent.is_none()) return;  // the root scope is never left
  // The mark climbs one level per scope left, so an `eval` three scopes deep reaches the root once
  // all three are closed.
  if (intersects(scoping_.scope_flags(current_scope_id_), ScopeFlags::DirectEval)) {
    scoping_.scope_flags_mut(parent) |= ScopeFlags::DirectEval;
  }
  current_scope_id_ = parent;
}

SymbolId SemanticBuilder::check_redeclaration(ScopeId scope, Span span, Ident name,
                                              SymbolFlags excludes) {
  SymbolId found = scoping_.get_binding(scope, name);
  if (found.is_none() && !hoisted_names_.empty()) {
    auto it = hoisted_names_.find(HoistedName{scope, name});
    if (it != hoisted_names_.end()) found = it->second;
  }
  if (found.is_none()) return SymbolId::none();
  const SymbolFlags flags = scoping_.symbol_flags(found);
  // A function expression's own name gives way to a declaration in its
  // scope: the new symbol replaces the binding.
  if (intersects(flags, SymbolFlags::FunctionExpressionName)) return SymbolId::none();
  // A clash is reported but the symbol is still returned, so the caller merges the declaration all
  // the same.
  if (intersects(flags, excludes)) {
    report_error(semantic_error(SemanticError::Redeclaration, scoping_.symbol_span(found), span,
                                {name.as_str()}));
  }
  return found;
}

SymbolId SemanticBuilder::declare_symbol(Span span, Ident name, SymbolFlags includes,
                                         SymbolFlags excludes, ScopeId scope) {
  if (const SymbolId existing = check_redeclaration(scope, span, name, excludes)) {
    // Recorded before the flags grow, so that a new list starts with the
    // first declaration's own flags.
    scoping_.add_redeclaration(existing, includes, current_node_id_, span);
    scoping_.symbol_flags_mut(existing) |= includes;
    return existing;
  }
  return scoping_.declare_symbol(span, name, includes, scope, current_node_id_);
}

// Has to run before the block declares names of its own: the swap would hand those to the catch
// scope.
void SemanticBuilder::take_over_catch_bindings(ScopeId catch_scope, ScopeId block_scope) {
  ScopingCell& cell = scoping_.cell();
  Bindings& from = cell.bindings[catch_scope.index()];
  Bindings& to = cell.bindings[block_scope.index()];
  from.swap(to);
  // Each filter belongs to its map and must move with it.
  std::swap(cell.binding_filters[catch_scope.index()], cell.binding_filters[block_scope.index()]);
  // After the swap `to` holds the catch names, whose symbols still point to the old scope.
  for (const auto& [name, symbol] : to) scoping_.set_symbol_scope_id(symbol, block_scope);
}

}  // namespace nuv::semantic
