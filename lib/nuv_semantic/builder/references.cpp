// References and labels.
//
// Every identifier reference becomes a `Reference` that waits in the
// unresolved-reference list. A function, arrow or catch clause resolves what
// its parameters referenced as soon as the parameters are done, against its
// own scope only, so that a default value never sees the body's
// declarations; everything else is resolved once the whole program has been
// walked. A reference matches a binding by name and by use: a type use skips
// value-only bindings, a value use skips type-only ones, and the left part
// of a qualified name only takes namespace-like symbols.
#include <optional>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_semantic/builder/builder.h"

namespace nuv::semantic {

namespace {

using RF = ReferenceFlags;
using SF = SymbolFlags;

constexpr SF kValueSymbols = SF(0x9c6b);
constexpr SF kTypeSymbols = SF(0xffc8);
constexpr SF kValuesAndTypeImports = SF(0x9ceb);
constexpr SF kNamespaceLikeSymbols = SF(0xccc0);

// The flags a reference keeps when a symbol with `symbol` flags answers it,
// or none when the symbol does not answer this kind of use.
std::optional<RF> match(SF symbol, RF reference) {
  if (intersects(reference, RF::Qualifier) && !intersects(reference, RF::ValueInType) &&
      !intersects(symbol, kNamespaceLikeSymbols)) {
    return std::nullopt;
  }
  if (intersects(symbol, kValueSymbols) && intersects(reference, RF::Read | RF::Write)) {
    return reference & ~RF::Type;
  }
  if ((intersects(symbol, kTypeSymbols) && intersects(reference, RF::Type)) ||
      (intersects(symbol, kValuesAndTypeImports) && intersects(reference, RF::ValueInType))) {
    return contains(reference, RF::Read | RF::Qualifier) ? reference & ~RF::Type : RF::Type;
  }
  return std::nullopt;
}

}  // namespace

bool SemanticBuilder::resolve_in(ScopeId scope, const UnresolvedReference& entry) {
  const SymbolId symbol = scoping_.get_binding(scope, entry.name);
  return symbol.is_some() && resolve_to(symbol, entry.reference);
}

bool SemanticBuilder::resolve_to(SymbolId symbol, ReferenceId id) {
  Reference& reference = scoping_.get_reference_mut(id);
  const std::optional<RF> flags = match(scoping_.symbol_flags(symbol), reference.flags);
  if (!flags) return false;
  reference.symbol_id = symbol;
  reference.flags = *flags;
  scoping_.add_resolved_reference(symbol, id);
  return true;
}

void SemanticBuilder::resolve_references_since(uint32_t mark) {
  const ScopeId own = current_scope_id_;
  const ScopeId outside = scoping_.scope_parent_id(own);
  if (outside.is_none()) internal_error("function and catch parameter scopes always have a parent");

  size_t kept = mark;
  for (size_t i = mark; i < unresolved_references_.size(); ++i) {
    UnresolvedReference entry = unresolved_references_[i];
    // Only what was referenced inside the parameters' scope resolves here
    // (parameter decorators are walked outside it).
    ScopeId at = entry.scope;
    while (at.is_some() && at != own) at = scoping_.scope_parent_id(at);
    if (at == own) {
      bool resolved = false;
      for (ScopeId scope = entry.scope;; scope = scoping_.scope_parent_id(scope)) {
        if (resolve_in(scope, entry)) {
          resolved = true;
          break;
        }
        if (scope == own) break;
      }
      if (resolved) continue;
      // Later lookups start outside, past the body's declarations.
      entry.scope = outside;
    }
    unresolved_references_[kept++] = entry;
  }
  unresolved_references_.resize(kept);
}

void SemanticBuilder::resolve_all_references() {
  for (const UnresolvedReference& entry : unresolved_references_) {
    bool resolved = false;
    // Most scopes are passed by the inline filter test of `get_binding`.
    for (ScopeId scope = entry.scope; scope.is_some(); scope = scoping_.scope_parent_id(scope)) {
      const SymbolId symbol = scoping_.get_binding(scope, entry.name);
      if (symbol.is_some() && resolve_to(symbol, entry.reference)) {
        resolved = true;
        break;
      }
    }
    if (!resolved) scoping_.add_root_unresolved_reference(entry.name, entry.reference);
  }
  unresolved_references_.clear();
}

void SemanticBuilder::push_label(const ast::LabeledStatement& statement) {
  label_stack_.push_back(Label{statement.label.name, statement.node_id, false});
}

void SemanticBuilder::pop_label() {
  if (label_stack_.empty()) NUV_UNREACHABLE();
  const Label label = label_stack_.back();
  label_stack_.pop_back();
  if (!label.used) unused_labels_.push_back(label.statement);
}

void SemanticBuilder::use_label(const ast::LabelIdentifier& label) {
  // The innermost label of that name; function boundaries do not stop the
  // search (the jump check reports a jump out of a function).
  for (size_t i = label_stack_.size(); i-- > 0;) {
    if (label_stack_[i].name == label.name) {
      label_stack_[i].used = true;
      return;
    }
  }
}

}  // namespace nuv::semantic
