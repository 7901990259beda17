// The state of the lowering of one function: the blocks completed so far,
// the block being filled, the instruction table, the control scopes that
// `break` and `continue` resolve against, the active exception handlers and
// the tables that map the program's symbols to HIR identifiers.
//
// Lowering routines change the graph only through these operations. The
// order in which they reserve blocks and create identifiers is the numbering
// of the output, so every routine keeps the order its construct states.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "vuz_ovozi_vivevozu/build_hir/find_context_identifiers.h"
#include "vuz_ovozi_vivevozu/build_hir/lowered.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"
#include "vuz_ovozi_vivevozu/scope/scope_info.h"

namespace nuv::vavuv {

// Name text -> the symbol that owns it in the HIR, in insertion order.
class NameOwners {
 public:
  const SymbolId* get(std::string_view name) const {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  // Replaces the owner of a present name in place.
  void insert(std::string_view name, SymbolId symbol) {
    // One look-up, which finds the name or makes its slot.
    const auto [it, added] = index_.try_emplace(name, uint32_t(entries_.size()));
    if (!added) {
      entries_[it->second].second = symbol;
      return;
    }
    entries_.emplace_back(name, symbol);
  }
  // The owner `name` had, null for none; when it had none, `symbol` owns it
  // from now on, under a copy of the text in `arena` handed back in `copy`.
  // One look-up, which finds the name or makes its slot.
  const SymbolId* claim(std::string_view name, SymbolId symbol, Allocator& arena,
                        std::string_view& copy) {
    bool added = false;
    const auto it = index_.lazy_emplace(name, [&](const auto& construct) {
      copy = arena.alloc_str(name);
      construct(copy, uint32_t(entries_.size()));
      added = true;
    });
    if (!added) return &entries_[it->second].second;
    entries_.emplace_back(copy, symbol);
    return nullptr;
  }
  const std::vector<std::pair<std::string_view, SymbolId>>& entries() const { return entries_; }
  size_t size() const { return entries_.size(); }
  void reserve(size_t count) {
    entries_.reserve(count);
    index_.reserve(count);
  }
  // Drops the entries added after the first `size`.
  void truncate(size_t size) {
    while (entries_.size() > size) {
      index_.erase(entries_.back().first);
      entries_.pop_back();
    }
  }

 private:
  std::vector<std::pair<std::string_view, SymbolId>> entries_;  // texts in the arena
  absl::flat_hash_map<std::string_view, uint32_t> index_;
};

// A symbol of the compiled function with the references the compiled
// function makes to it (outside types), in the symbol's reference order:
// `count` of them from `first` on in `LoweringContext::symbol_references`.
struct ReferencedSymbol {
  SymbolId symbol;
  uint32_t first = 0;
  uint32_t count = 0;
};

// The symbol tables every builder of one compilation shares. A nested
// function adds its bindings and names for the functions around it to keep;
// the context identifiers it adds hold only inside it, and a failed nested
// function leaves no trace (see `NestedTablesScope`).
struct BindingTables {
  OrderedMap<SymbolId, IdentifierId> bindings;
  NameOwners used_names;
  ContextIdentifiers context_identifiers;
  // The context identifiers added during the lowering, oldest first.
  std::vector<SymbolId> added_context_identifiers;
  // Name text -> the suffix counter from which a fresh `name_<n>` may be
  // free: every counter below it is owned.
  absl::flat_hash_map<std::string_view, uint64_t> next_suffix;

  void add_context_identifier(SymbolId symbol) {
    if (context_identifiers.insert(symbol).second) added_context_identifiers.push_back(symbol);
  }
};

// A variable a nested function captures.
struct CapturedSymbol {
  SymbolId symbol;
  uint32_t position = 0;  // start of its first reference
  Span span{};
};

// References of the compiled function by where their nodes start, so that a
// nested function finds the references inside it without a look at the
// others.
struct CaptureIndex {
  struct Entry {
    uint32_t start = 0;  // of the reference's node
    uint32_t end = 0;
    uint32_t slot = 0;   // into `referenced_symbols`
    uint32_t order = 0;  // in the symbol's reference order
    ReferenceId reference;
  };
  std::vector<Entry> entries;  // by start
  // Per slot, reused by every nested function: the stamp of the function
  // that last looked at the slot and what it found there.
  struct Slot {
    uint32_t stamp = 0;
    bool eligible = false;
    bool found = false;
    const ast::BindingIdentifier* own = nullptr;
    uint32_t position = 0;
    uint32_t order = 0;
    Span span{};
  };
  std::vector<Slot> slots;
  uint32_t stamp = 0;
  // The slots a nested function's context found, and its context: reused
  // by every nested function of the compilation.
  std::vector<uint32_t> found;
  std::vector<CapturedSymbol> captured;
};

// Facts about the program's symbols that the lowering asks again at every
// reference, each found once per compilation. The table is dense by symbol
// and kept per thread, its entries stamped with the compilation that found
// them, so that a compilation pays only for the symbols it asks about; one
// that starts while another on the thread is in progress works on a table
// of its own.
class SymbolFacts {
 public:
  SymbolFacts(const Scoping& scoping, const AstNodes& nodes);
  ~SymbolFacts();
  SymbolFacts(const SymbolFacts&) = delete;
  SymbolFacts& operator=(const SymbolFacts&) = delete;

  // As `binding_scope_of_symbol`, `symbol_declaration_kind`,
  // `binding_kind_of_symbol` and `symbol_binding_identifier` answer. Inline
  // for the answers already found.
  ScopeId binding_scope(SymbolId symbol) {
    Entry* e = entry(symbol);
    return e != nullptr && (e->known & kScope) != 0 ? e->scope : find_binding_scope(symbol, e);
  }
  DeclarationKind declaration_kind(SymbolId symbol) {
    Entry* e = entry(symbol);
    return e != nullptr && (e->known & kDeclaration) != 0 ? e->declaration
                                                          : find_declaration_kind(symbol, e);
  }
  BindingKind binding_kind(SymbolId symbol) {
    Entry* e = entry(symbol);
    return e != nullptr && (e->known & kBinding) != 0 ? e->binding : find_binding_kind(symbol, e);
  }
  const ast::BindingIdentifier* binding_identifier(SymbolId symbol) {
    Entry* e = entry(symbol);
    return e != nullptr && (e->known & kIdentifier) != 0 ? e->identifier
                                                         : find_binding_identifier(symbol, e);
  }

  // The identifier a binding lookup with `component` as the compiled
  // function's scope found for a symbol bound inside it. From then on it is
  // the lookup's whole answer: the binding never changes while it lasts.
  // None before, once a failed nested function drops the binding, and for a
  // component other than the first one noted.
  std::optional<IdentifierId> local_identifier(SymbolId symbol, ScopeId component) {
    Entry* e = entry(symbol);
    if (e == nullptr || (e->known & kLocal) == 0 || component != local_component_) {
      return std::nullopt;
    }
    return e->local;
  }
  void note_local_identifier(SymbolId symbol, ScopeId component, IdentifierId identifier) {
    if (local_component_.is_none()) local_component_ = component;
    Entry* e = entry(symbol);
    if (e == nullptr || component != local_component_) return;
    e->local = identifier;
    e->known |= kLocal;
  }
  // The identifier the compilation's binding table binds the symbol to, as
  // the table holds it: noted when the table binds it, forgotten when it
  // drops it. `answered` is false for a symbol past the facts' table, whose
  // binding only the binding table knows.
  std::optional<IdentifierId> bound_identifier(SymbolId symbol, bool& answered) {
    Entry* e = entry(symbol);
    answered = e != nullptr;
    if (e == nullptr || (e->known & kBound) == 0) return std::nullopt;
    return e->local;
  }
  void note_bound_identifier(SymbolId symbol, IdentifierId identifier) {
    if (Entry* e = entry(symbol)) {
      e->local = identifier;
      e->known |= kBound;
    }
  }
  // Drops both notes of a binding the table drops.
  void forget_local_identifier(SymbolId symbol) {
    if (Entry* e = entry(symbol)) e->known &= uint8_t(~(kLocal | kBound));
  }

  // True the first time the compilation asks it of the symbol, and for
  // every symbol past the table: the lists made with it hold each symbol
  // once, or are left to their own deduplication.
  bool first_listing(SymbolId symbol) {
    Entry* e = entry(symbol);
    if (e == nullptr) return true;
    if ((e->known & kListed) != 0) return false;
    e->known |= kListed;
    return true;
  }

 private:
  static constexpr size_t kKeptEntries = size_t(1) << 18;
  enum Known : uint8_t {
    kScope = 1,
    kDeclaration = 2,
    kBinding = 4,
    kIdentifier = 8,
    kLocal = 16,
    kListed = 32,
    kBound = 64
  };
  struct Entry {
    uint32_t stamp = 0;
    uint8_t known = 0;
    DeclarationKind declaration{};
    BindingKind binding{};
    ScopeId scope{};
    // The binding's identifier (kBound, and kLocal, which needs kBound), in
    // the room before the pointer.
    IdentifierId local{};
    const ast::BindingIdentifier* identifier = nullptr;
  };
  struct Storage {
    std::vector<Entry> entries;
    uint32_t stamp = 0;
  };
  static Storage& kept();
  // The symbol's entry, fresh for this compilation; none past the table.
  Entry* entry(SymbolId symbol) {
    if (symbol.index() >= s_.entries.size()) return nullptr;
    Entry& e = s_.entries[symbol.index()];
    if (e.stamp != s_.stamp) {
      e.stamp = s_.stamp;
      e.known = 0;
    }
    return &e;
  }
  // Find the answer and note it in `e`, when there is one.
  ScopeId find_binding_scope(SymbolId symbol, Entry* e);
  DeclarationKind find_declaration_kind(SymbolId symbol, Entry* e);
  BindingKind find_binding_kind(SymbolId symbol, Entry* e);
  const ast::BindingIdentifier* find_binding_identifier(SymbolId symbol, Entry* e);

  Storage s_;
  const Scoping& scoping_;
  const AstNodes& nodes_;
  ScopeId local_component_ = ScopeId::none();
};

// What every builder of one compilation shares.
struct LoweringContext {
  Environment& env;
  const ScopeInfo& scope_info;
  const Scoping& scoping;
  const AstNodes& nodes;
  const References& references;
  // The symbols the compiled function refers to, in symbol-id order: the
  // only candidates of a nested function's captured context.
  std::vector<ReferencedSymbol> referenced_symbols;
  // The references of every referenced symbol, symbol after symbol.
  std::vector<ReferenceId> symbol_references;
  CaptureIndex capture_index;
  BindingTables tables;
  NestingBudget budget;
  // Functions being lowered inside the compiled one, innermost last.
  uint32_t nested_depth = 0;
  SymbolFacts facts;
  // Emptied instruction lists of finished blocks, shared by the builders of
  // the compilation (a nested function's among them) for reuse.
  std::vector<std::vector<InstructionIndex>> spare_lists;
  // Emptied lists of completed blocks, shared the same way: a builder's list
  // lives only until the blocks are put in order.
  std::vector<std::vector<BasicBlock>> spare_block_lists;
  // Emptied position tables of the completed blocks, shared the same way.
  std::vector<std::vector<uint32_t>> spare_positions;
  // Emptied context maps of finished nested functions, for the next ones.
  std::vector<OrderedMap<SymbolId, Span>> spare_contexts;

  LoweringContext(Environment& env_, const ScopeInfo& info, const References& references_)
      : env(env_),
        scope_info(info),
        scoping(*info.scoping),
        nodes(*info.nodes),
        references(references_),
        facts(*info.scoping, *info.nodes) {}
};

// What a builder starts from of its own; a nested function's context holds
// its parent's and the variables it captures itself.
struct BuilderSeeds {
  OrderedMap<SymbolId, Span> context;  // captured variables, first reference each
};

enum class BuilderScopeKind : uint8_t { Loop, Label, Switch };
struct BuilderScope {
  BuilderScopeKind kind = BuilderScopeKind::Loop;
  std::optional<std::string_view> label{};
  BlockId continue_block{};  // loops only
  BlockId break_block{};
};

struct HIRBuilder {
  LoweringContext& cx;
  // The completed blocks in the order they were first completed; a block
  // completed again replaces its record in place. Built where they stay
  // until the ordering takes them: a block is large, and a map of them
  // would be filled by copies.
  std::vector<BasicBlock> completed;
  // The current block.
  std::vector<InstructionIndex> current_instructions;
  BlockId current_id;
  BlockKind current_kind = BlockKind::Block;
  std::vector<BuilderScope> scopes;
  BuilderSeeds seeds;
  std::vector<BlockId> exception_handlers;
  std::vector<Instruction> instructions;
  BlockId entry;
  ScopeId function_scope;
  ScopeId component_scope;
  // Above zero inside an fbt element, whose text keeps its whitespace.
  uint32_t fbt_depth = 0;

  // Opens the entry block.
  HIRBuilder(LoweringContext& cx, BuilderSeeds seeds, ScopeId function_scope,
             ScopeId component_scope);
  // Hands the current block's list and the position table back to the
  // spares.
  ~HIRBuilder();
  HIRBuilder(const HIRBuilder&) = delete;
  HIRBuilder& operator=(const HIRBuilder&) = delete;

  Environment& env() { return cx.env; }
  BindingTables& tables() { return cx.tables; }
  const BindingTables& tables() const { return cx.tables; }
  Allocator& arena() { return *cx.scope_info.arena; }

  BlockId reserve_block();
  // Adds an instruction made of these parts, built in place, to the list
  // and the current block. The place comes by value, in two registers: its
  // caller has just made it, and a place written field by field to memory
  // and read back whole waits for the stores to land.
  void push_instruction(Place lvalue, InstructionValue&& value, OptSpan loc);
  // Completes the current block and opens a fresh one of `next_kind`.
  void terminate(Terminal terminal, BlockKind next_kind);
  // Completes the current block and opens `next`, reserved before.
  void terminate_with_continuation(Terminal terminal, BlockId next, BlockKind kind);
  // Completes the current block with `terminal`, opening nothing.
  void complete_current(Terminal terminal);

  // Lowers `body` into a new block of `kind`, ended by the terminal the body
  // returns, then resumes the block that was current. A failing body leaves
  // the new block unfinished.
  template <typename Body>
  Lowered<BlockId> enter_block(BlockKind kind, Body&& body) {
    return enter_reserved_block(reserve_block(), kind, std::forward<Body>(body));
  }
  template <typename Body>
  Lowered<BlockId> enter_reserved_block(BlockId id, BlockKind kind, Body&& body) {
    // The outer block's list waits in a spare list; the inner block fills
    // one from the spares, so nested blocks allocate nothing once warm.
    std::vector<InstructionIndex> saved_instructions = take_spare_list();
    saved_instructions.swap(current_instructions);
    const BlockId saved_id = current_id;
    const BlockKind saved_kind = current_kind;
    current_id = id;
    current_kind = kind;
    Lowered<Terminal> terminal = body();
    if (!failed(terminal)) complete_block(std::get<0>(std::move(terminal)));
    saved_instructions.swap(current_instructions);
    give_spare_list(std::move(saved_instructions));
    current_id = saved_id;
    current_kind = saved_kind;
    if (failed(terminal)) return take_failure(terminal);
    return id;
  }

  template <typename Body>
  Lowered<BlockId> loop_scope(std::optional<std::string_view> label, BlockId continue_block,
                              BlockId break_block, Body&& body) {
    scopes.push_back({BuilderScopeKind::Loop, label, continue_block, break_block});
    Lowered<BlockId> result = enter_block(BlockKind::Block, std::forward<Body>(body));
    if (failed(result)) return result;
    if (auto mismatch = pop_scope({BuilderScopeKind::Loop, label, continue_block, break_block})) {
      return std::move(*mismatch);
    }
    return result;
  }
  template <typename Body>
  Lowered<BlockId> label_scope(std::string_view label, BlockId break_block, Body&& body) {
    scopes.push_back({BuilderScopeKind::Label, label, BlockId{}, break_block});
    Lowered<BlockId> result = enter_block(BlockKind::Block, std::forward<Body>(body));
    if (failed(result)) return result;
    if (auto mismatch = pop_scope({BuilderScopeKind::Label, label, BlockId{}, break_block})) {
      return std::move(*mismatch);
    }
    return result;
  }
  template <typename Body>
  Lowered<BlockId> switch_scope(std::optional<std::string_view> label, BlockId break_block,
                                Body&& body) {
    scopes.push_back({BuilderScopeKind::Switch, label, BlockId{}, break_block});
    Lowered<BlockId> result = enter_block(BlockKind::Block, std::forward<Body>(body));
    if (failed(result)) return result;
    if (auto mismatch = pop_scope({BuilderScopeKind::Switch, label, BlockId{}, break_block})) {
      return std::move(*mismatch);
    }
    return result;
  }

  // Runs `body` with `handler` as the innermost exception handler.
  template <typename Body>
  auto enter_try_catch(BlockId handler, Body&& body) {
    exception_handlers.push_back(handler);
    if constexpr (std::is_void_v<decltype(body())>) {
      body();
      if (!exception_handlers.empty()) exception_handlers.pop_back();
    } else {
      auto result = body();
      if (!exception_handlers.empty()) exception_handlers.pop_back();
      return result;
    }
  }

  // The completed block `id`, or none.
  BasicBlock* completed_block(BlockId id);

  Lowered<BlockId> lookup_break(std::optional<std::string_view> label) const;
  Lowered<BlockId> lookup_continue(std::optional<std::string_view> label) const;

  IdentifierId make_temporary(OptSpan loc);

  // --- Bindings

  BindingLookup lookup_binding(std::string_view name, OptSpan loc, SymbolId symbol);
  bool is_context_identifier(SymbolId symbol) const;
  // The one HIR identifier of the symbol, named uniquely in the compilation.
  Lowered<IdentifierId> resolve_binding(std::string_view name, SymbolId symbol, OptSpan loc);

 private:
  // Lists the instruction just added in the current block; inside a `try`
  // the block ends there.
  void note_pushed(OptSpan loc);
  [[gnu::noinline]] void end_block_in_try(OptSpan loc);
  void complete_block(Terminal terminal);
  std::vector<InstructionIndex> take_spare_list() {
    std::vector<std::vector<InstructionIndex>>& spares = cx.spare_lists;
    if (spares.empty()) return {};
    std::vector<InstructionIndex> list = std::move(spares.back());
    spares.pop_back();
    return list;
  }
  void give_spare_list(std::vector<InstructionIndex> list) {
    list.clear();
    cx.spare_lists.push_back(std::move(list));
  }
  // Removes the top scope, which must be `expected`.
  LoweringStatus pop_scope(const BuilderScope& expected);

  // By block id from `entry` on (every block the builder reserves comes
  // after it): the block's position in `completed` plus one, 0 for none.
  std::vector<uint32_t> completed_positions_;
};

bool is_reserved_word(std::string_view name);

// A declaration the hoisting of a scope considers.
struct HoistingCandidate {
  Ident name;  // in the arena, with its hash
  SymbolId symbol;
  BindingKind binding_kind = BindingKind::Unknown;
  DeclarationKind declaration_kind = DeclarationKind::Unknown;
  const ast::BindingIdentifier* identifier = nullptr;
};
// The next of `symbols` from `cursor` on that hoisting considers; `cursor`
// moves past it. None when they run out. `facts`, when given, answers the
// questions about the symbols.
std::optional<HoistingCandidate> next_hoisting_candidate(const Scoping& scoping,
                                                         const AstNodes& nodes, Allocator& arena,
                                                         std::span<const SymbolId> symbols,
                                                         size_t& cursor,
                                                         SymbolFacts* facts = nullptr);

// The symbols a binding pattern declares: a binding identifier's own symbol,
// else the one its name resolves to in `scope`.
void collect_pattern_symbols(const Scoping& scoping, const ast::BindingPatternKind& pattern,
                             ScopeId scope, std::vector<SymbolId>& out);
// The spans of the identifiers a pattern binds outside defaults.
void collect_binding_spans(const ast::BindingPatternKind& pattern, std::vector<Span>& out);

}  // namespace nuv::vavuv
