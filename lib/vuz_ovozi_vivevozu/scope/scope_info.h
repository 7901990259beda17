// What the compiler asks of the semantic tables: which symbol a name or a
// reference denotes, where a symbol is bound, what kind of binding and
// declaring node it has and which identifier declares it; and the
// per-program `ScopeInfo` with the function scopes and the sorted scope
// spans. The compiler resolves no names of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_ast/generated/nodes.h"
#include "nuv_semantic/builder/builder.h"
#include "nuv_semantic/node/nodes.h"
#include "nuv_semantic/scoping/scoping.h"
#include "nuv_span/span/span.h"
#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "vuz_ovozi_vivevozu/hir/ids.h"

namespace nuv::vavuv {

using semantic::AstNodes;
using semantic::Scoping;

enum class BindingKind : uint8_t { Var, Let, Const, Param, Module, Hoisted, Local, Unknown };
std::string_view binding_kind_text(BindingKind kind);

enum class DeclarationKind : uint8_t {
  BindingIdentifier,
  VariableDeclarator,
  FunctionDeclaration,
  FunctionExpression,
  ClassDeclaration,
  ClassExpression,
  FormalParameter,
  ImportSpecifier,
  ImportDefaultSpecifier,
  ImportNamespaceSpecifier,
  CatchClause,
  TSTypeAliasDeclaration,
  TSEnumDeclaration,
  TSModuleDeclaration,
  Unknown,
};
std::string_view declaration_kind_text(DeclarationKind kind);

struct ScopeSpan {
  uint32_t depth = 0;  // 0 for the program scope
  uint32_t start = 0;
  uint32_t end = 0;
  ScopeId scope;
};

// Built once per program and shared by every function's lowering.
struct ScopeInfo {
  std::vector<ScopeId> function_scopes;  // every function scope, in id order
  std::vector<Span> function_spans;
  std::vector<Span> function_spans_by_start;  // the same, by start (stable)
  std::vector<ScopeSpan> scope_spans;  // by start, depth, longer first, id
  // The child scopes of scope s, in id order, are
  // child_scopes[child_begin[s] .. child_begin[s + 1]): a function's
  // lowering asks for its own scopes without walking the whole file's.
  std::vector<uint32_t> child_begin;
  std::vector<ScopeId> child_scopes;
  // Per reference id: the symbol whose resolved references list it, and
  // its position there (none for a reference no symbol lists), so that a
  // function's references come in their symbols' order without walking
  // every reference of an imported name in the file.
  struct ReferenceRank {
    SymbolId symbol;
    uint32_t position = 0;
  };
  std::vector<ReferenceRank> reference_ranks;
  const Scoping* scoping = nullptr;
  const AstNodes* nodes = nullptr;
  Allocator* arena = nullptr;

  static ScopeInfo new_(const semantic::Semantic& semantic, Allocator& arena);

  ScopeInfo() = default;
  ScopeInfo(const ScopeInfo&) = default;
  ScopeInfo(ScopeInfo&&) noexcept = default;
  ScopeInfo& operator=(const ScopeInfo&) = default;
  ScopeInfo& operator=(ScopeInfo&&) noexcept = default;
  // Hands the lists' room to the thread, for the next program's info.
  ~ScopeInfo();

  std::span<const ScopeId> children(ScopeId scope) const {
    return {child_scopes.data() + child_begin[scope.index()],
            child_scopes.data() + child_begin[scope.index() + 1]};
  }
  // The scope and every scope nested in it, in id order.
  std::vector<ScopeId> scope_tree(ScopeId root) const;
  // The same into `out`, emptied first: callers that ask often keep the
  // list's room.
  void scope_tree_into(ScopeId root, std::vector<ScopeId>& out) const;
  bool is_function_scope(ScopeId scope) const;
};

// How a reference of the function being compiled is classified.
enum class BindingLookupKind : uint8_t {
  LocalBinding,
  Global,
  ImportDefault,
  ImportSpecifier,
  ImportNamespace,
  ModuleLocal,
  Failure,
};
struct BindingLookup {
  BindingLookupKind kind = BindingLookupKind::Global;
  BindingKind binding_kind = BindingKind::Unknown;  // `LocalBinding`
  IdentifierId identifier{};                        // `LocalBinding`
  std::string_view name{};
  std::string_view module{};          // imports, in the arena
  Ident imported{};                   // `ImportSpecifier`, in the arena
  std::optional<NuvDiagnostic> failure{};
};

// The span every node starts with.
inline Span node_span(const AstNodes& nodes, NodeId node) {
  return *static_cast<const Span*>(nodes.get_node(node).node);
}

// The symbol the scope's own binding map binds the name to.
SymbolId scope_binding_by_name(const Scoping& scoping, ScopeId scope, std::string_view name);
// A symbol bound to the name in the scope or a scope nested in it; the scopes
// are visited in id order (the tree's pre-order) and the first binding wins.
SymbolId find_binding_in_scope_tree(const ScopeInfo& info, std::string_view name, ScopeId scope);
// The symbol's scope when that scope still binds its name to it, else the
// program scope.
ScopeId binding_scope_of_symbol(const Scoping& scoping, SymbolId symbol);
BindingKind binding_kind_of_symbol(const Scoping& scoping, const AstNodes& nodes,
                                   SymbolId symbol);
DeclarationKind symbol_declaration_kind(const Scoping& scoping, const AstNodes& nodes,
                                        SymbolId symbol);
const ast::BindingIdentifier* symbol_binding_identifier(const Scoping& scoping,
                                                        const AstNodes& nodes, SymbolId symbol);
// None for an absent or unresolved reference. Inline: the lowering and the
// passes ask it at every identifier.
inline SymbolId reference_symbol_id(const Scoping& scoping, ReferenceId reference) {
  if (reference.is_none() || reference.index() >= scoping.references_len()) {
    return SymbolId::none();
  }
  return scoping.get_reference(reference).symbol_id;
}
// The nearest import declaration among the node's first ten ancestors.
const ast::ImportDeclaration* enclosing_import_declaration(const AstNodes& nodes, NodeId node);
// The first identifier of the pattern with that name, depth first.
const ast::BindingIdentifier* find_binding_in_pattern(const ast::BindingPatternKind& pattern,
                                                      std::string_view name);

}  // namespace nuv::vavuv
