// The scope, symbol and reference tables of one program.
//
// The semantic builder creates and fills a `Scoping`; the transformer and the
// Vavuv compiler then read and edit it in place while they rewrite the tree.
// Rows are never removed: deleting a reference or a binding only unlinks it,
// so every id issued stays valid for the life of the tables.
//
// Names and the small per-symbol lists live in the cell's own arena, which is
// independent of the program's arena and is freed with the `Scoping`.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "nuv_allocator/arena/allocator.h"
#include "nuv_allocator/vec/arena_vec.h"
#include "nuv_index/index/index.h"
#include "nuv_semantic/scoping/columns.h"
#include "nuv_semantic/scoping/flags.h"
#include "nuv_span/span/span.h"
#include "nuv_str/compact_str/compact_str.h"
#include "nuv_str/hash/fast_hash.h"
#include "nuv_str/ident/ident.h"
#include "nuv_syntax/ids/ids.h"

namespace nuv::semantic {

using nuv::NodeId;
using nuv::ReferenceId;
using nuv::ScopeId;
using nuv::SymbolId;

// One identifier reference: where it is, what it resolved to (none while
// unresolved) and how it uses the name.
struct Reference {
  NodeId node_id;
  ScopeId scope_id;
  SymbolId symbol_id;
  ReferenceFlags flags = ReferenceFlags::None;

  bool is_read() const { return intersects(flags, ReferenceFlags::Read); }
  bool is_write() const { return intersects(flags, ReferenceFlags::Write); }
  bool is_type_only() const { return semantic::is_type_only(flags); }
};

// One declaration of a symbol declared more than once.
struct Redeclaration {
  Span span;  // of that declaration's identifier
  SymbolFlags flags = SymbolFlags::None;
  NodeId declaration;  // the declaring node
};

// The compile-time value of a TypeScript enum member.
class ConstantValue {
 public:
  static ConstantValue number(double value) { return ConstantValue(value); }
  static ConstantValue string(std::string_view text) {
    return ConstantValue(CompactStr::from_str(text));
  }

  bool is_number() const { return std::holds_alternative<double>(value_); }
  bool is_string() const { return !is_number(); }
  double as_number() const { return std::get<double>(value_); }
  std::string_view as_string() const { return std::get<CompactStr>(value_).as_str(); }

  friend bool operator==(const ConstantValue&, const ConstantValue&) = default;

 private:
  explicit ConstantValue(double value) : value_(value) {}
  explicit ConstantValue(CompactStr text) : value_(std::move(text)) {}
  std::variant<double, CompactStr> value_;
};

// Allocates in the cell's arena; memory is released with the arena only.
template <typename T>
struct CellAllocator {
  using value_type = T;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;

  explicit CellAllocator(Allocator* arena_) : arena(arena_) {}
  template <typename U>
  CellAllocator(const CellAllocator<U>& other) : arena(other.arena) {}  // NOLINT: rebinding

  T* allocate(size_t n) { return static_cast<T*>(arena->alloc_layout(n * sizeof(T), alignof(T))); }
  void deallocate(T*, size_t) noexcept {}

  template <typename U>
  friend bool operator==(const CellAllocator& a, const CellAllocator<U>& b) {
    return a.arena == b.arena;
  }

  Allocator* arena;
};

// Identifier equality for the binding maps. A found key's text is the
// arena copy, never the looked-up name itself, so the bytes are compared on
// every hit: names up to 16 bytes with two loads each inside their bounds,
// longer ones with `memcmp`.
struct BindingNameEq {
  bool operator()(const Ident& a, const Ident& b) const {
    if (a.len_and_hash() != b.len_and_hash()) return false;
    const char* x = a.data();
    const char* y = b.data();
    const uint32_t n = a.len();
    if (x == y) return true;
    if (n >= 8) {
      if (n > 16) return std::memcmp(x, y, n) == 0;
      return load<uint64_t>(x) == load<uint64_t>(y) &&
             load<uint64_t>(x + n - 8) == load<uint64_t>(y + n - 8);
    }
    if (n >= 4) {
      return load<uint32_t>(x) == load<uint32_t>(y) &&
             load<uint32_t>(x + n - 4) == load<uint32_t>(y + n - 4);
    }
    // 0 to 3 bytes: the first, middle and last cover them all.
    return n == 0 || (x[0] == y[0] && x[n / 2] == y[n / 2] && x[n - 1] == y[n - 1]);
  }

 private:
  template <typename T>
  static T load(const char* p) {
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
  }
};

// The names one scope binds. Keys hash with the identifier's stored hash.
using Bindings = absl::flat_hash_map<Ident, SymbolId, IdentMapHash, BindingNameEq,
                                     CellAllocator<std::pair<const Ident, SymbolId>>>;

// References that found no binding, by name.
using UnresolvedReferences =
    absl::flat_hash_map<Ident, ArenaVec<ReferenceId>, FastHash, std::equal_to<Ident>,
                        CellAllocator<std::pair<const Ident, ArenaVec<ReferenceId>>>>;

// The parts of the tables that allocate in the cell's arena. Boxed, so that
// moving a `Scoping` moves one pointer and arena addresses stay put.
struct ScopingCell {
  ScopingCell();

  // Declared first: everything below allocates in it.
  Allocator arena;
  std::vector<Bindings> bindings;  // one map per scope
  // Per scope, a bit for every name it has ever bound (`binding_filter_bit`):
  // a clear bit proves the name unbound without touching the map. Bits are
  // never cleared, so removed names only cost a map lookup.
  std::vector<uint64_t> binding_filters;
  ArenaVec<Ident> symbol_names;    // texts copied into `arena`
  ArenaVec<ArenaVec<ReferenceId>> resolved_references;
  // Only for symbols declared more than once: every declaration, first one
  // first.
  FastHashMap<SymbolId, ArenaVec<Redeclaration>> redeclarations;
  // References that found no binding, by name (the key's text in `arena`),
  // each list in the order the references were given up. The table lives in
  // `arena` too: it grows a few times in every build.
  UnresolvedReferences root_unresolved_references;
};

class Scoping {
 public:
  Scoping();
  ~Scoping();
  Scoping(Scoping&&) noexcept;
  Scoping& operator=(Scoping&&) noexcept;
  Scoping(const Scoping&) = delete;
  Scoping& operator=(const Scoping&) = delete;

  // --- Counts and reservation

  uint32_t symbols_len() const { return symbols_.len(); }
  uint32_t scopes_len() const { return scopes_.len(); }
  uint32_t references_len() const { return uint32_t(references_.size()); }
  // Capacities, for tests of the reservation.
  uint32_t symbols_capacity() const { return symbols_.capacity(); }
  uint32_t scopes_capacity() const { return scopes_.capacity(); }
  size_t references_capacity() const { return references_.raw().capacity(); }

  // Room for that many more rows in every symbol, reference and scope column
  // and cell list.
  void reserve(uint32_t additional_symbols, uint32_t additional_references,
               uint32_t additional_scopes);

  // --- Scopes

  static ScopeId root_scope_id() { return ScopeId::from_usize(0); }

  // Appends a scope row. It adds no binding map: the caller appends one with
  // `push_binding_map`, so that the two stay the same length.
  ScopeId push_scope_row(ScopeId parent, NodeId node, ScopeFlags flags);
  // Appends an empty binding map (for the scope row pushed last).
  void push_binding_map();

  ScopeId scope_parent_id(ScopeId scope) const { return scopes_.column<0>()[scope_row(scope)]; }
  NodeId scope_node_id(ScopeId scope) const { return scopes_.column<1>()[scope_row(scope)]; }
  ScopeFlags scope_flags(ScopeId scope) const { return scopes_.column<2>()[scope_row(scope)]; }
  ScopeFlags& scope_flags_mut(ScopeId scope) { return scopes_.column<2>()[scope_row(scope)]; }
  void set_scope_parent_id(ScopeId scope, ScopeId parent) {
    scopes_.column<0>()[scope_row(scope)] = parent;
  }
  // `flags` with the scope's `StrictMode` bit added: the flags of a new child
  // scope, or (with no flags) whether the scope is strict.
  ScopeFlags scope_is_strict(ScopeFlags flags, ScopeId scope) const {
    return flags | (scope_flags(scope) & ScopeFlags::StrictMode);
  }

  // --- Symbols

  // Appends a symbol (its name copied into the cell's arena) with an empty
  // resolved-reference list; binds nothing.
  SymbolId create_symbol(Span span, Ident name, SymbolFlags flags, ScopeId scope, NodeId node);
  // `create_symbol`, then binds the name to it in the scope, replacing an
  // existing binding of the name.
  SymbolId declare_symbol(Span span, Ident name, SymbolFlags flags, ScopeId scope, NodeId node);

  Span symbol_span(SymbolId symbol) const { return symbols_.column<0>()[symbol_row(symbol)]; }
  SymbolFlags symbol_flags(SymbolId symbol) const {
    return symbols_.column<1>()[symbol_row(symbol)];
  }
  SymbolFlags& symbol_flags_mut(SymbolId symbol) {
    return symbols_.column<1>()[symbol_row(symbol)];
  }
  ScopeId symbol_scope_id(SymbolId symbol) const {
    return symbols_.column<2>()[symbol_row(symbol)];
  }
  void set_symbol_scope_id(SymbolId symbol, ScopeId scope) {
    symbols_.column<2>()[symbol_row(symbol)] = scope;
  }
  NodeId symbol_declaration(SymbolId symbol) const {
    return symbols_.column<3>()[symbol_row(symbol)];
  }
  Ident symbol_name(SymbolId symbol) const { return cell_->symbol_names[symbol_row(symbol)]; }
  std::span<const Ident> symbol_names() const {
    return {cell_->symbol_names.data(), cell_->symbol_names.len()};
  }
  std::span<const ReferenceId> get_resolved_reference_ids(SymbolId symbol) const {
    const ArenaVec<ReferenceId>& list = cell_->resolved_references[symbol_row(symbol)];
    return {list.data(), list.len()};
  }
  // False for a constant; otherwise whether any resolved reference writes.
  bool symbol_is_mutated(SymbolId symbol) const;

  // --- Bindings

  const Bindings& get_bindings(ScopeId scope) const { return cell_->bindings[scope_row(scope)]; }
  // The symbol the scope's own map binds the name to, or none.
  SymbolId get_binding(ScopeId scope, Ident name) const {
    const uint32_t row = scope_row(scope);
    if ((cell_->binding_filters[row] & binding_filter_bit(name)) == 0) return SymbolId::none();
    return find_in_map(row, name);
  }
  bool scope_has_binding(ScopeId scope, Ident name) const {
    return get_binding(scope, name).is_some();
  }
  // The binding of the name in the scope or its nearest ancestor that binds
  // it; none when no scope up to the root does.
  SymbolId find_binding(ScopeId scope, Ident name) const;

  // Binds the name (copied into the cell's arena), replacing an existing
  // binding of it.
  void add_binding(ScopeId scope, Ident name, SymbolId symbol);
  // Removes the name from the scope's map; nothing when it is not there.
  void remove_binding(ScopeId scope, std::string_view name);
  // When `from` binds the symbol's name, moves that entry to `to`; in every
  // case the symbol's scope becomes `to`.
  void move_binding(ScopeId from, ScopeId to, SymbolId symbol);
  // The symbol's name becomes `new_name`; in `scope`, the old name's entry
  // (when there is one) is removed and the new name bound to the symbol.
  void rename_symbol(SymbolId symbol, ScopeId scope, Ident new_name);

  // --- References

  ReferenceId create_reference(const Reference& reference) { return references_.push(reference); }
  const Reference& get_reference(ReferenceId reference) const { return references_[reference]; }
  Reference& get_reference_mut(ReferenceId reference) { return references_[reference]; }
  const IndexVec<ReferenceId, Reference>& references() const { return references_; }

  void add_resolved_reference(SymbolId symbol, ReferenceId reference) {
    cell_->resolved_references[symbol_row(symbol)].push(reference);
  }
  // Removes the reference from the symbol's list, moving the last entry into
  // its place. A reference that is not in the list is an internal error.
  void delete_resolved_reference(SymbolId symbol, ReferenceId reference);
  // `delete_resolved_reference` for a resolved reference; nothing for an
  // unresolved one. The reference row stays.
  void delete_reference_of_symbol(ReferenceId reference);

  void add_root_unresolved_reference(Ident name, ReferenceId reference);
  const UnresolvedReferences& root_unresolved_references() const {
    return cell_->root_unresolved_references;
  }
  UnresolvedReferences& root_unresolved_references_mut() {
    return cell_->root_unresolved_references;
  }

  // --- Redeclarations

  // Records another declaration of the symbol. The first one starts the
  // list with the symbol's own declaration as the columns hold it now.
  void add_redeclaration(SymbolId symbol, SymbolFlags flags, NodeId node, Span span);
  // The declarations of a symbol declared more than once, in order; empty
  // for the others.
  std::span<const Redeclaration> symbol_redeclarations(SymbolId symbol) const;
  // Removes the declarations at `span` and rewrites the symbol's columns from
  // what remains.
  void remove_redeclaration(SymbolId symbol, Span span);
  void delete_redeclarations(SymbolId symbol) { cell_->redeclarations.erase(symbol); }

  // Unlinks every type-only reference and the bindings of pure type
  // declarations (used when the types have been removed from the program).
  void delete_type_references();

  // --- TypeScript enum tables and the no-side-effects set

  // Functions whose declaration carries the no-side-effects mark.
  FastHashSet<SymbolId> no_side_effects_symbols;
  // An enum member's compile-time value.
  FastHashMap<SymbolId, ConstantValue> enum_member_values;
  // An enum's bodies, one scope per declaration, in source order.
  FastHashMap<SymbolId, std::vector<ScopeId>> enum_body_scopes;
  // The const enums.
  FastHashSet<SymbolId> const_enums;

  // The cell, for the builder and for tests.
  ScopingCell& cell() { return *cell_; }
  const ScopingCell& cell() const { return *cell_; }

 private:
  uint32_t scope_row(ScopeId scope) const { return checked(scope.index(), scopes_.len()); }
  uint32_t symbol_row(SymbolId symbol) const { return checked(symbol.index(), symbols_.len()); }
  static uint32_t checked(uint32_t index, uint32_t len) {
    if (index >= len) [[unlikely]]
      index_detail::index_out_of_bounds(index, len);
    return index;
  }
  // The name with its text in the cell's arena and its hash kept.
  Ident intern(Ident name);
  // The name's bit in a scope's binding filter: equal names share it.
  static uint64_t binding_filter_bit(Ident name) { return uint64_t(1) << (name.hash() >> 26); }
  // Marks the name as bound in the scope's filter.
  void note_bound(uint32_t row, Ident name) {
    cell_->binding_filters[row] |= binding_filter_bit(name);
  }
  SymbolId find_in_map(uint32_t row, Ident name) const;

  IndexVec<ReferenceId, Reference> references_;
  // span, flags, scope, declaring node.
  ColumnTable<Span, SymbolFlags, ScopeId, NodeId> symbols_;
  // parent, node, flags.
  ColumnTable<ScopeId, NodeId, ScopeFlags> scopes_;
  std::unique_ptr<ScopingCell> cell_;
};

// The operations on the id-keyed enum tables and sets.
inline void id_set_insert(FastHashSet<SymbolId>& set, SymbolId symbol) { set.insert(symbol); }
inline bool id_set_contains(const FastHashSet<SymbolId>& set, SymbolId symbol) {
  return set.contains(symbol);
}
inline const ConstantValue* id_map_get(const FastHashMap<SymbolId, ConstantValue>& map,
                                       SymbolId symbol) {
  auto it = map.find(symbol);
  return it == map.end() ? nullptr : &it->second;
}
inline std::optional<std::span<const ScopeId>> id_map_get_slice(
    const FastHashMap<SymbolId, std::vector<ScopeId>>& map, SymbolId symbol) {
  auto it = map.find(symbol);
  if (it == map.end()) return std::nullopt;
  return std::span<const ScopeId>(it->second);
}

}  // namespace nuv::semantic
