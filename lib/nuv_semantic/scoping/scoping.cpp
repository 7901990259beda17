/*
 * Implements the growth helpers shared by the tables and the operations that create, bind, look
 * up, rename and remove symbols, scopes and references. Fixed-size fields sit in column tables,
 * while names, reference lists and binding maps sit in a heap cell with its own arena; the two
 * sides are matched by row number, so they must grow in step. A scope needs both its row and its
 * binding map before a name can be bound in it. Each insertion into a binding map is followed by
 * note_bound for the same row.
 */
#include "nuv_semantic/scoping/scoping.h"

#include <algorithm>

#include "nuv_allocator/check/internal_error.h"

namespace nuv::semantic {

namespace columns_detail {

void capacity_exceeds_index_range() { internal_error("capacity exceeds index type range"); }
void capacity_overflow() { internal_error("capacity overflow"); }

// The block is uninitialised and is released with std::free by the tables. Both grow_to callers
// ask for at least one row, so a null result never stems from a zero-byte request.
void* allocate(size_t bytes) {
  void* block = std::malloc(bytes);
  if (block == nullptr) Allocator::allocation_failure(bytes, alignof(std::max_align_t));
  return block;
}

// Doubling is done in 64 bits so it cannot wrap: from 0x90000000 rows it gives 0x120000000, which
// is cut to 0xFFFFFFFF. The result is never below the needed count, as larger counts have already
// failed. From 4 rows needing 5 it gives 8; from 0 needing 5 it gives 5.
uint32_t grown_capacity(uint32_t capacity, uint64_t needed) {
  if (needed > UINT32_MAX) capacity_exceeds_index_range();
  uint64_t grown = std::max<uint64_t>(2 * uint64_t(capacity), needed);
  if (capacity == 0) grown = std::max<uint64_t>(grown, 4);
  return uint32_t(std::min<uint64_t>(grown, UINT32_MAX));
}

}  // namespace columns_detail

namespace {

// The value declarations: a binding that has any of these is a value too,
// whatever type bits a merged declaration added.
constexpr SymbolFlags kValueDeclarations =
    SymbolFlags::FunctionScopedVariable | SymbolFlags::BlockScopedVariable | SymbolFlags::Class |
    SymbolFlags::Function | SymbolFlags::RegularEnum | SymbolFlags::ConstEnum |
    SymbolFlags::EnumMember | SymbolFlags::ValueModule;
// EnumMember is in both sets, so an enum member never counts as a type only. Import and TypeImport
// are in neither.
constexpr SymbolFlags kTypeDeclarations = SymbolFlags::TypeAlias | SymbolFlags::Interface |
                                          SymbolFlags::EnumMember | SymbolFlags::TypeParameter;

constexpr size_t kFirstBindingRoom = 6;

bool is_type_reference(const Reference& reference) {
  return reference.is_type_only() || intersects(reference.flags, ReferenceFlags::ValueInType);
}

}  // namespace

ScopingCell::ScopingCell()
    : symbol_names(ArenaVec<Ident>::new_in(arena)),
      resolved_references(ArenaVec<ArenaVec<ReferenceId>>::new_in(arena)),
      root_unresolved_references(
          0, FastHash(), std::equal_to<Ident>(),
          CellAllocator<std::pair<const Ident, ArenaVec<ReferenceId>>>(&arena)) {}

// The cell is on the heap, so a move passes on its pointer and the arena address held by its
// containers stays valid. A moved-from object has no cell and can only be destroyed or assigned
// to.
Scoping::Scoping() : cell_(std::make_unique<ScopingCell>()) {}
Scoping::~Scoping() = default;
Scoping::Scoping(Scoping&&) noexcept = default;
Scoping& Scoping::operator=(Scoping&&) noexcept = default;

void Scoping::reserve(uint32_t additional_symbols, uint32_t additional_references,
                      uint32_t additional_scopes) {
  symbols_.reserve(additional_symbols);
  cell_->symbol_names.reserve(additional_symbols);
  cell_->resolved_references.reserve(additional_symbols);
  // This reserve is given a total, hence the added size; the column tables take the number of
  // extra rows.
  references_.reserve(references_.size() + additional_references);
  scopes_.reserve(additional_scopes);
  cell_->bindings.reserve(cell_->bindings.size() + additional_scopes);
  cell_->binding_filters.reserve(cell_->binding_filters.size() + additional_scopes);
}

// Puts the text in the cell's arena, so stored names do not depend on the caller's buffer, and
// carries the known hash over.
Ident Scoping::intern(Ident name) {
  return Ident(cell_->arena.alloc_str(name.as_str()), name.hash());
}

// The id is the row count before the push. Only the row is added here; push_binding_map adds the
// map that the same index selects.
ScopeId Scoping::push_scope_row(ScopeId parent, NodeId node, ScopeFlags flags) {
  const ScopeId id = ScopeId::from_usize(scopes_.len());
  scopes_.push(parent, node, flags);
  return id;
}

void Scoping::push_binding_map() {
  cell_->bindings.emplace_back(0, IdentMapHash(), BindingNameEq(),
                               CellAllocator<std::pair<const Ident, SymbolId>>(&cell_->arena));
  cell_->binding_filters.push_back(0);
}

// All three pushes must happen for each symbol, since its id indexes the columns, the names and
// the reference lists alike. The name is not bound in the scope; declare_symbol does that.
SymbolId Scoping::create_symbol(Span span, Ident name, SymbolFlags flags, ScopeId scope,
                                NodeId node) {
  const SymbolId id = SymbolId::from_usize(symbols_.len());
  symbols_.push(span, flags, scope, node);
  cell_->symbol_names.push(intern(name));
  // Room for the few references most symbols get, without regrowing.
  cell_->resolved_references.push(ArenaVec<ReferenceId>::with_capacity_in(4, cell_->arena));
  return id;
}

SymbolId Scoping::declare_symbol(Span span, Ident name, SymbolFlags flags, ScopeId scope,
                                 NodeId node) {
  const SymbolId id = create_symbol(span, name, flags, scope, node);
  const uint32_t row = scope_row(scope);
  Bindings& bindings = cell_->bindings[row];
  // A scope that binds one name mostly binds a few: room for them at once
  // spares the rehashing of the smallest sizes.
  if (bindings.capacity() == 0) bindings.reserve(kFirstBindingRoom);
  // The key is the interned name create_symbol has just pushed, which avoids a second arena copy.
  // A name already bound here now leads to the new symbol, while the older symbol keeps its row.
  bindings.insert_or_assign(cell_->symbol_names.back(), id);
  note_bound(row, name);
  return id;
}

bool Scoping::symbol_is_mutated(SymbolId symbol) const {
  // A constant is reported as unmutated even if a write to it is on record.
  if (intersects(symbol_flags(symbol), SymbolFlags::ConstVariable)) return false;
  for (ReferenceId reference : get_resolved_reference_ids(symbol)) {
    if (references_[reference].is_write()) return true;
  }
  return false;
}

SymbolId Scoping::find_in_map(uint32_t row, Ident name) const {
  const Bindings& bindings = cell_->bindings[row];
  auto it = bindings.find(name);
  return it == bindings.end() ? SymbolId::none() : it->second;
}

// Starts with the given scope itself and goes outwards, so an inner binding hides an outer one.
// The result is none once the parents run out.
SymbolId Scoping::find_binding(ScopeId scope, Ident name) const {
  for (ScopeId current = scope; current.is_some(); current = scope_parent_id(current)) {
    if (SymbolId symbol = get_binding(current, name)) return symbol;
  }
  return SymbolId::none();
}

// Leaves the symbol's own name and scope alone, so the bound name may differ from the symbol's.
void Scoping::add_binding(ScopeId scope, Ident name, SymbolId symbol) {
  const uint32_t row = scope_row(scope);
  cell_->bindings[row].insert_or_assign(intern(name), symbol);
  note_bound(row, name);
}

// Only the map entry goes; the symbol's row, name and references remain. An unbound name changes
// nothing.
void Scoping::remove_binding(ScopeId scope, std::string_view name) {
  cell_->bindings[scope_row(scope)].erase(Ident(name));
}

void Scoping::move_binding(ScopeId from, ScopeId to, SymbolId symbol) {
  Bindings& source = cell_->bindings[scope_row(from)];
  const uint32_t to_row = scope_row(to);
  Bindings& target = cell_->bindings[to_row];
  const Ident name = symbol_name(symbol);
  auto it = source.find(name);
  if (it != source.end()) {
    source.erase(it);
    target.insert_or_assign(name, symbol);
    note_bound(to_row, name);
  }
  // The scope column is updated even when the name was not bound in the source scope.
  set_symbol_scope_id(symbol, to);
}

void Scoping::rename_symbol(SymbolId symbol, ScopeId scope, Ident new_name) {
  const uint32_t row = symbol_row(symbol);
  const uint32_t scope_at = scope_row(scope);
  Bindings& bindings = cell_->bindings[scope_at];
  const Ident old_name = cell_->symbol_names[row];
  const Ident name = intern(new_name);
  cell_->symbol_names[row] = name;
  // Erasing comes before inserting so that renaming to the same name keeps the binding; the other
  // order would delete it.
  bindings.erase(old_name);
  bindings.insert_or_assign(name, symbol);
  note_bound(scope_at, name);
}

// Fills the gap with the last element, so the order of the list is not kept: removing 5 from 5, 8,
// 9 leaves 9, 8. A reference missing from the list is an internal error.
void Scoping::delete_resolved_reference(SymbolId symbol, ReferenceId reference) {
  ArenaVec<ReferenceId>& list = cell_->resolved_references[symbol_row(symbol)];
  ReferenceId* found = std::find(list.begin(), list.end(), reference);
  if (found == list.end()) internal_error(kUnwrapNone);
  *found = list.back();
  list.pop();
}

void Scoping::delete_reference_of_symbol(ReferenceId reference) {
  const SymbolId symbol = references_[reference].symbol_id;
  if (symbol.is_some()) delete_resolved_reference(symbol, reference);
}

void Scoping::add_root_unresolved_reference(Ident name, ReferenceId reference) {
  auto& map = cell_->root_unresolved_references;
  auto it = map.find(name);
  // The name is interned only on its first reference; later ones reuse the stored key and add
  // nothing to the arena but list space.
  if (it == map.end()) {
    it = map.emplace(intern(name), ArenaVec<ReferenceId>::new_in(cell_->arena)).first;
  }
  it->second.push(reference);
}

void Scoping::add_redeclaration(SymbolId symbol, SymbolFlags flags, NodeId node, Span span) {
  auto& map = cell_->redeclarations;
  auto it = map.find(symbol);
  if (it != map.end()) {
    it->second.push(Redeclaration{span, flags, node});
    return;
  }
  const NodeId first = symbol_declaration(symbol);
  if (first.is_none()) {
    internal_error(
        "internal error: entered unreachable code: The above step has already been checked, and "
        "it was first declared.");
  }
  auto list = ArenaVec<Redeclaration>::with_capacity_in(2, cell_->arena);
  // The first redeclaration also records the original, with the flags the symbol has at this
  // moment. Flags merged into the symbol before this call would be recorded as the original's. The
  // symbol's own flags are not changed here.
  list.push(Redeclaration{symbol_span(symbol), symbol_flags(symbol), first});
  list.push(Redeclaration{span, flags, node});
  map.emplace(symbol, list);
}

// Empty for a symbol declared once. The view is good only until that symbol's list next changes.
std::span<const Redeclaration> Scoping::symbol_redeclarations(SymbolId symbol) const {
  const auto& map = cell_->redeclarations;
  auto it = map.find(symbol);
  if (it == map.end()) return {};
  return {it->second.data(), it->second.len()};
}

void Scoping::remove_redeclaration(SymbolId symbol, Span span) {
  auto& map = cell_->redeclarations;
  auto it = map.find(symbol);
  if (it == map.end() || it->second.empty()) return;
  ArenaVec<Redeclaration>& list = it->second;
  Redeclaration* kept_end = std::remove_if(list.begin(), list.end(),
                                           [&](const Redeclaration& r) { return r.span == span; });
  list.truncate(size_t(kept_end - list.begin()));
  // With no declaration left, the symbol's row keeps its last values and the empty list stays in
  // the map.
  if (list.empty()) return;

  const uint32_t row = symbol_row(symbol);
  SymbolFlags flags = SymbolFlags::None;
  // Flags are rebuilt from what remains, because bits shared by several declarations cannot simply
  // be cleared: a class merged with an interface has 0x208, and dropping the interface leaves 0x8.
  for (const Redeclaration& r : list) flags |= r.flags;
  symbols_.column<0>()[row] = list[0].span;
  symbols_.column<1>()[row] = flags;
  symbols_.column<3>()[row] = list[0].declaration;
  // A single declaration needs no list. This comes last because erasing the entry destroys the
  // list read above.
  if (list.len() == 1) map.erase(it);
}

void Scoping::delete_type_references() {
  auto drop_types = [&](ArenaVec<ReferenceId>& list) {
    ReferenceId* kept_end = std::remove_if(list.begin(), list.end(), [&](ReferenceId reference) {
      return is_type_reference(references_[reference]);
    });
    list.truncate(size_t(kept_end - list.begin()));
  };
  // The lists lose nothing unless some reference is a type one, and the
  // bindings nothing unless some symbol is a type only: a pass over the rows
  // in order settles each, where the lists and maps are scattered.
  const auto& references = references_.raw();
  if (std::any_of(references.begin(), references.end(), is_type_reference)) {
    for (ArenaVec<ReferenceId>& list : cell_->resolved_references) drop_types(list);
  }
  // Names whose references were all type ones disappear; a name that is also read keeps its entry
  // with the remaining references.
  absl::erase_if(cell_->root_unresolved_references, [&](auto& entry) {
    drop_types(entry.second);
    return entry.second.empty();
  });
  // A declaration merged with a value (a class and an interface of one name,
  // say) keeps its binding: the value is still there.
  const auto type_only = [](SymbolFlags flags) {
    return intersects(flags, kTypeDeclarations) && !intersects(flags, kValueDeclarations);
  };
  const SymbolFlags* flags = symbols_.column<1>();
  if (std::none_of(flags, flags + symbols_.len(), type_only)) return;
  for (Bindings& bindings : cell_->bindings) {
    // Only bindings are erased. Symbol rows stay, so existing symbol ids keep their meaning.
    absl::erase_if(bindings, [&](const auto& entry) { return type_only(symbol_flags(entry.second)); });
  }
}

}  // namespace nuv::semantic
