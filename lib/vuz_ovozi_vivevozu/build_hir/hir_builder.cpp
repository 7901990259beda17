/*
 * Turns the lowering of one function into basic blocks and gives the program's symbols their HIR
 * identifiers. Instructions go into one table and their indices into the current block's list,
 * until a terminal completes the block and another becomes current. Jumps are resolved against the
 * stack of control scopes, from the innermost outwards. Names go through `lookup_binding`, which
 * classifies a symbol and calls `resolve_binding` for one bound inside the compiled function. The
 * binding tables and the `SymbolFacts` cache are shared by the builders of a compilation, and a
 * new binding must be noted in both.
 */
#include "vuz_ovozi_vivevozu/build_hir/hir_builder.h"

#include <algorithm>
#include <string>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_ast/bound_names/bound_names.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/utils/made_in_place.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"

namespace nuv::vavuv {

namespace {

constexpr std::string_view kIndexOverflow = "index_vec index overflow";

// Two absent labels are the same, and an absent one differs from any present one. After the first
// test `!a` means that both are absent, so the dereferences are reached only with two values.
bool same_label(const std::optional<std::string_view>& a, const std::optional<std::string_view>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || *a == *b;
}

}  // namespace

// The move takes the entries out of the thread's storage but leaves its stamp behind, so a
// compilation that starts before this one ends finds an empty table there.
SymbolFacts::SymbolFacts(const Scoping& scoping, const AstNodes& nodes)
    : s_(std::move(kept())), scoping_(scoping), nodes_(nodes) {
  // Raising the stamp makes every older entry stale at once: an entry stamped 7 counts as unknown
  // when the stamp is 8, without being touched. When the counter wraps to 0 the entries are
  // cleared and counting restarts at 1, or an entry stamped in an earlier round could pass as
  // found in this one.
  if (++s_.stamp == 0) {
    for (Entry& e : s_.entries) e.stamp = 0;
    s_.stamp = 1;
  }
  // A program with more symbols than a kept table holds is answered without
  // one: sizing a table for it in every compilation would cost as much as
  // the program.
  const size_t symbols = scoping.symbols_len();
  // The table only grows here. With 300000 symbols, above the limit of 262144, it keeps the size
  // it had, and `entry` returns null for each symbol past it.
  if (s_.entries.size() < symbols && symbols <= kKeptEntries) s_.entries.resize(symbols);
}

// Gives the table back unless it holds more room than the limit or the keeper already has a larger
// one, as after two overlapping compilations. Entries and stamp move together, so no entry is read
// against the stamp of another table.
SymbolFacts::~SymbolFacts() {
  Storage& keeper = kept();
  if (s_.entries.capacity() <= kKeptEntries &&
      keeper.entries.capacity() <= s_.entries.capacity()) {
    keeper = std::move(s_);
  }
}

SymbolFacts::Storage& SymbolFacts::kept() { return *per_thread<Storage, Storage>(); }

// The slow path behind the inline getter. A null `e` means the symbol lies past the table: the
// answer is then worked out at every call and noted nowhere. Each fact has its own bit in `known`,
// so finding the scope says nothing about the others.
ScopeId SymbolFacts::find_binding_scope(SymbolId symbol, Entry* e) {
  const ScopeId scope = binding_scope_of_symbol(scoping_, symbol);
  if (e != nullptr) {
    e->scope = scope;
    e->known |= kScope;
  }
  return scope;
}

DeclarationKind SymbolFacts::find_declaration_kind(SymbolId symbol, Entry* e) {
  const DeclarationKind kind = symbol_declaration_kind(scoping_, nodes_, symbol);
  if (e != nullptr) {
    e->declaration = kind;
    e->known |= kDeclaration;
  }
  return kind;
}

BindingKind SymbolFacts::find_binding_kind(SymbolId symbol, Entry* e) {
  const BindingKind kind = binding_kind_of_symbol(scoping_, nodes_, symbol);
  if (e != nullptr) {
    e->binding = kind;
    e->known |= kBinding;
  }
  return kind;
}

// A null identifier is noted like any other answer, because the bit and not the pointer tells that
// the question was asked.
const ast::BindingIdentifier* SymbolFacts::find_binding_identifier(SymbolId symbol, Entry* e) {
  const ast::BindingIdentifier* identifier = symbol_binding_identifier(scoping_, nodes_, symbol);
  if (e != nullptr) {
    e->identifier = identifier;
    e->known |= kIdentifier;
  }
  return identifier;
}

HIRBuilder::HIRBuilder(LoweringContext& cx_, BuilderSeeds seeds_, ScopeId function_scope_,
                       ScopeId component_scope_)
    : cx(cx_),
      seeds(std::move(seeds_)),
      function_scope(function_scope_),
      component_scope(component_scope_) {
  current_instructions = take_spare_list();
  // The spare was emptied by the builder that gave it back, so only its capacity is reused.
  if (!cx.spare_positions.empty()) {
    completed_positions_ = std::move(cx.spare_positions.back());
    cx.spare_positions.pop_back();
  }
  // Must be the first block this builder reserves: `completed_positions_` is indexed by the
  // distance from `entry`, which needs every later id to be larger.
  entry = reserve_block();
  current_id = entry;
  current_kind = BlockKind::Block;
}

HIRBuilder::~HIRBuilder() {
  give_spare_list(std::move(current_instructions));
  // Emptied so that the next builder's resize fills it with zeros, which stand for no block. A
  // position left here would point into another builder's `completed`.
  completed_positions_.clear();
  cx.spare_positions.push_back(std::move(completed_positions_));
}

// The counter belongs to the environment, which a nested function's builder shares, so the blocks
// of a nested function leave gaps in the ids of the function around it. It is checked before it
// advances, and `UINT32_MAX` is never handed out.
BlockId HIRBuilder::reserve_block() {
  NUV_CHECK(env().tables.blocks.peek() != UINT32_MAX, kIndexOverflow);
  return env().tables.next_block_id();
}

// Inline into the two pushes: it runs for every instruction, and the block
// ends here only inside a `try`.
[[gnu::always_inline]] inline void HIRBuilder::note_pushed(OptSpan loc) {
  // Takes the last slot of `instructions`, so it must run right after the instruction is added.
  current_instructions.push_back(InstructionIndex::from_usize(instructions.size() - 1));
  if (!exception_handlers.empty()) [[unlikely]] {
    end_block_in_try(loc);
  }
}

// Ends the block after the instruction just listed and goes on in a new one of the same kind.
// Three instructions pushed inside a `try` thus end three blocks, each leading to the next block
// or to the innermost handler. The continuation is reserved first because the terminal names it.
void HIRBuilder::end_block_in_try(OptSpan loc) {
  // Every instruction inside a `try` block may throw to the handler.
  const BlockId continuation = reserve_block();
  Terminal terminal;
  terminal.data = MaybeThrowTerminal{continuation, exception_handlers.back(), std::nullopt};
  terminal.loc = loc;
  terminate_with_continuation(std::move(terminal), continuation, current_kind);
}

void HIRBuilder::push_instruction(Place lvalue, InstructionValue&& value, OptSpan loc) {
  // Keeps the new instruction's index within 32 bits, the width the blocks' lists can refer to.
  NUV_CHECK(instructions.size() < UINT32_MAX, kIndexOverflow);
  // Made in its slot from the parts: `emplace_back()` would zero the whole
  // record first and the value would then be assigned over its default.
  // The fields are named and the effects left to their default: g++ clears
  // the whole record before the writes when the effects are given as
  // `std::nullopt` (or `{}`) in place.
  instructions.emplace_back(MadeInPlace{[&] {
    // Every instruction gets id 0 here; until it has another, its position in the table is what
    // identifies it.
    return Instruction{.id = InstructionId::from_usize(0),
                       .lvalue = lvalue,
                       .value = std::move(value),
                       .loc = loc};
  }});
  note_pushed(loc);
}

// The result points into `completed`, so it holds only until another block is added there.
BasicBlock* HIRBuilder::completed_block(BlockId id) {
  if (id.index() >= entry.index()) {
    const size_t at = id.index() - entry.index();
    // Positions are stored plus one. With `entry` 10, block 12 uses slot 2, and a 3 there means
    // `completed[2]`; a 0 or a slot past the end means that the block isn't completed.
    if (at >= completed_positions_.size() || completed_positions_[at] == 0) return nullptr;
    return &completed[completed_positions_[at] - 1];
  }
  // Not reserved by this builder: never completed in it, but looked for all
  // the same.
  for (BasicBlock& block : completed) {
    if (block.id == id) return &block;
  }
  return nullptr;
}

void HIRBuilder::complete_block(Terminal terminal) {
  BasicBlock* block = completed_block(current_id);
  if (block != nullptr) {
    *block = BasicBlock(arena());
  } else {
    NUV_CHECK(completed.size() < UINT32_MAX, kIndexOverflow);
    if (current_id.index() >= entry.index()) {
      const size_t at = current_id.index() - entry.index();
      if (at >= completed_positions_.size()) {
        // Grows to at least double, so that rising ids don't resize the table each time. With 4
        // slots, slot 4 gives max(5, 8) = 8, while slot 20, after a gap in the ids, gives 21. New
        // slots are 0.
        completed_positions_.resize(std::max(at + 1, 2 * completed_positions_.size()), 0);
      }
      // Written before the block is added, so the size is still the index the block is about to
      // get.
      completed_positions_[at] = uint32_t(completed.size()) + 1;
    }
    block = &completed.emplace_back(arena());
  }
  block->kind = current_kind;
  block->id = current_id;
  block->instructions =
      ArenaVec<InstructionIndex>::with_capacity_in(current_instructions.size(), arena());
  block->instructions.extend(current_instructions);  // one copy, into room already there
  block->terminal = std::move(terminal);
  // Only after the copy above; the list keeps its capacity for the next block.
  current_instructions.clear();
}

// `current_id` stays on the block just completed. Completing again before another block becomes
// current would replace that record with one holding only the instructions pushed since.
void HIRBuilder::complete_current(Terminal terminal) { complete_block(std::move(terminal)); }

// The next id is reserved here, after the caller has built the terminal, so the terminal can't
// name it. One that must lead to the next block needs `terminate_with_continuation` with a block
// reserved beforehand.
void HIRBuilder::terminate(Terminal terminal, BlockKind next_kind) {
  const BlockId next = reserve_block();
  complete_block(std::move(terminal));
  current_id = next;
  current_kind = next_kind;
}

void HIRBuilder::terminate_with_continuation(Terminal terminal, BlockId next, BlockKind kind) {
  complete_block(std::move(terminal));
  current_id = next;
  current_kind = kind;
}

LoweringStatus HIRBuilder::pop_scope(const BuilderScope& expected) {
  // Both arrays are indexed by `BuilderScopeKind`, so their order must follow the enum: loop,
  // label, switch.
  static constexpr std::string_view kEmpty[] = {"Mismatched loop scope: stack empty",
                                                "Mismatched label scope: stack empty",
                                                "Mismatched switch scope: stack empty"};
  static constexpr std::string_view kMismatch[] = {
      "Mismatched loop scope", "Mismatched label scope", "Mismatched switch scope"};
  const size_t kind = size_t(expected.kind);
  NUV_CHECK(!scopes.empty(), kEmpty[kind]);
  const BuilderScope& top = scopes.back();
  // A top scope of another kind is returned as a failure for the caller to pass on, named after
  // the expected kind. An empty stack, or the right kind with another label or target, trips a
  // check instead.
  if (top.kind != expected.kind) {
    switch (expected.kind) {
      case BuilderScopeKind::Loop:
        return invariant_lower_mismatched_loop_scope(std::nullopt);
      case BuilderScopeKind::Label:
        return invariant_lower_mismatched_label_scope(std::nullopt);
      case BuilderScopeKind::Switch:
        return invariant_lower_mismatched_switch_scope(std::nullopt);
    }
  }
  NUV_CHECK(same_label(top.label, expected.label) &&
                top.continue_block == expected.continue_block &&
                top.break_block == expected.break_block,
            kMismatch[kind]);
  scopes.pop_back();
  return std::nullopt;
}

Lowered<BlockId> HIRBuilder::lookup_break(std::optional<std::string_view> label) const {
  for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
    if (!label) {
      // A plain `break` leaves only loops and switches: in `while (c) { a: { break; } }` the scope
      // of `a` is passed over and the loop's break block is returned.
      if (it->kind == BuilderScopeKind::Label) continue;
      return it->break_block;
    }
    // A labelled `break` may match a scope of any kind, so a loop or switch that carries its own
    // label is found here too.
    if (it->label && *it->label == *label) return it->break_block;
  }
  return invariant_lower_break_without_target(std::nullopt);
}

// Without a label the nearest loop answers and switches are passed over, so `continue` in a switch
// inside a loop reaches the loop. A label that matches no scope ends in the same failure as a
// `continue` outside any loop.
Lowered<BlockId> HIRBuilder::lookup_continue(std::optional<std::string_view> label) const {
  for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
    if (!label) {
      if (it->kind == BuilderScopeKind::Loop) return it->continue_block;
      continue;
    }
    if (!it->label || *it->label != *label) continue;
    if (it->kind == BuilderScopeKind::Loop) return it->continue_block;
    // The innermost scope with the label decides: when it is a plain label or a switch, the search
    // doesn't go on to an outer loop.
    return invariant_lower_continue_to_label(std::nullopt);
  }
  return invariant_lower_continue_without_loop(std::nullopt);
}

IdentifierId HIRBuilder::make_temporary(OptSpan loc) { return env().new_identifier(loc); }

BindingLookup HIRBuilder::lookup_binding(std::string_view name, OptSpan loc, SymbolId symbol) {
  BindingLookup result;
  result.name = name;
  if (symbol.is_none()) return result;  // a global
  // A symbol found local before: every step below would find the same.
  if (const std::optional<IdentifierId> local =
          cx.facts.local_identifier(symbol, component_scope)) {
    result.kind = BindingLookupKind::LocalBinding;
    result.binding_kind = cx.facts.binding_kind(symbol);
    result.identifier = *local;
    return result;
  }
  const Scoping& scoping = cx.scoping;
  const AstNodes& nodes = cx.nodes;
  const DeclarationKind declaration = cx.facts.declaration_kind(symbol);
  if (declaration == DeclarationKind::TSTypeAliasDeclaration ||
      declaration == DeclarationKind::TSEnumDeclaration ||
      declaration == DeclarationKind::TSModuleDeclaration) {
    // Answered like a name without a symbol, wherever it is declared, since this comes before the
    // test of the scope.
    return result;
  }
  const ScopeId scope = cx.facts.binding_scope(symbol);
  if (scope == Scoping::root_scope_id()) {
    result.kind = BindingLookupKind::ModuleLocal;
    const NodeId declaring = scoping.symbol_declaration(symbol);
    const semantic::AstNode& node = nodes.get_node(declaring);
    const bool is_import = declaration == DeclarationKind::ImportSpecifier ||
                           declaration == DeclarationKind::ImportDefaultSpecifier ||
                           declaration == DeclarationKind::ImportNamespaceSpecifier;
    if (!is_import) return result;
    const ast::ImportDeclaration* import = enclosing_import_declaration(nodes, declaring);
    // Without an enclosing import declaration the answer stays `ModuleLocal`, set above.
    if (import == nullptr) return result;
    result.module = arena().alloc_str(import->source.value.as_str());
    if (declaration == DeclarationKind::ImportDefaultSpecifier) {
      result.kind = BindingLookupKind::ImportDefault;
    } else if (declaration == DeclarationKind::ImportNamespaceSpecifier) {
      result.kind = BindingLookupKind::ImportNamespace;
    } else {
      result.kind = BindingLookupKind::ImportSpecifier;
      const ast::ImportSpecifier* specifier = node.as<ast::ImportSpecifier>();
      // For `import { a as b }` the looked-up name is `b` and the imported one `a`. The imported
      // name may also be a string, as in `import { "a-b" as c }`, so each form is tried in turn.
      const ast::ModuleExportName& imported = specifier->imported;
      std::string_view text;
      if (const auto* id = imported.as_identifier_name()) {
        text = id->name.as_str();
      } else if (const auto* ref = imported.as_identifier_reference()) {
        text = ref->name.as_str();
      } else if (const auto* string = imported.as_string_literal()) {
        text = string->value.as_str();
      }
      result.imported = Ident::from_in(text, arena());
    }
    return result;
  }
  // Local when bound inside the compiled (outermost) function, whichever
  // nested function refers to it.
  for (ScopeId at = scope; at.is_some(); at = scoping.scope_parent_id(at)) {
    // Walks from the binding's scope up to the root. A variable of an arrow function nested in the
    // compiled function reaches `component_scope` on the way and is local; one from a function
    // around the compiled one never does.
    if (at != component_scope) continue;
    Lowered<IdentifierId> identifier = resolve_binding(name, symbol, loc);
    if (failed(identifier)) {
      result.kind = BindingLookupKind::Failure;
      // The failure travels inside the result, so callers must test for `Failure` before they use
      // the identifier.
      result.failure = take_failure(identifier);
      return result;
    }
    result.kind = BindingLookupKind::LocalBinding;
    result.binding_kind = cx.facts.binding_kind(symbol);
    result.identifier = std::get<0>(identifier);
    // Only a successful local answer is noted, and the next lookup returns it from the early exit.
    // Module, import and failed answers are worked out again each time.
    cx.facts.note_local_identifier(symbol, component_scope, result.identifier);
    return result;
  }
  // Declared in an enclosing function, outside the compiled one.
  result.kind = BindingLookupKind::ModuleLocal;
  return result;
}

bool HIRBuilder::is_context_identifier(SymbolId symbol) const {
  // Most functions have no context identifiers: nothing to look up then.
  if (symbol.is_none() || tables().context_identifiers.empty()) return false;
  // A symbol of the root scope is refused even if the set contains it.
  if (cx.facts.binding_scope(symbol) == Scoping::root_scope_id()) return false;
  return tables().context_identifiers.contains(symbol);
}

Lowered<IdentifierId> HIRBuilder::resolve_binding(std::string_view name, SymbolId symbol,
                                                  OptSpan loc) {
  BindingTables& tables = cx.tables;
  // The facts hold the binding table's answer, but for symbols past them.
  bool answered = false;
  if (const std::optional<IdentifierId> bound = cx.facts.bound_identifier(symbol, answered)) {
    return *bound;
  }
  // An answer from the facts without an identifier means the symbol is unbound, so the table is
  // asked only when the facts have no entry for it.
  if (!answered) {
    if (const IdentifierId* known = tables.bindings.get(symbol)) return *known;
  }
  const Span* binding_span = nullptr;
  if (auto it = cx.references.binding_spans.find(symbol); it != cx.references.binding_spans.end()) {
    binding_span = &it->second;
  }
  if (name == "fbt") {
    // The error points at the binding, or at the use when no binding span is known. The lookup
    // stops only if `record_error` hands an error back; otherwise `fbt` is bound like any other
    // name.
    const OptSpan at = binding_span != nullptr ? OptSpan(*binding_span) : loc;
    if (auto error = record_error(env().errors, todo_lower_local_fbt(at))) return std::move(*error);
  }
  // Tested before the name is claimed, so a refused name gets no owner and uses up no identifier.
  if (is_reserved_word(name)) return err_reserved_identifier(name, loc);

  // The name itself, else the first `name_<n>` nobody else owns. Names are
  // only added while a compilation goes on, so the counters found owned
  // stay owned and the next search for the same name starts past them.
  std::string_view chosen;
  const SymbolId* owner = tables.used_names.claim(name, symbol, arena(), chosen);
  if (owner != nullptr && *owner != symbol) {
    auto hint = tables.next_suffix.find(name);
    if (hint == tables.next_suffix.end()) {
      // The key is copied into the arena because the map holds only a view, which must outlive the
      // caller's `name`.
      hint = tables.next_suffix.emplace(arena().alloc_str(name), 0).first;
    }
    uint64_t& counter = hint->second;
    std::string candidate;
    // When one symbol owns `x`, a second symbol named `x` starts at 0 and takes `x_0`, leaving the
    // counter at 0. A third finds `x_0` owned, moves the counter to 1 and takes `x_1`. The counter
    // is a reference into the map, so the progress is kept.
    for (;; ++counter) {
      candidate = std::string(name) + "_" + std::to_string(counter);
      owner = tables.used_names.get(candidate);
      if (owner == nullptr || *owner == symbol) break;
    }
    chosen = arena().alloc_str(candidate);
    tables.used_names.insert(chosen, symbol);
  } else if (owner != nullptr) {
    chosen = arena().alloc_str(name);  // the symbol's own already
  }  // else claimed just now, under `chosen`
  if (chosen != name) {
    // Every resolved reference of the symbol gets the new name, not only the one being looked up,
    // so that all of them agree with the identifier.
    for (const ReferenceId reference : cx.scoping.get_resolved_reference_ids(symbol)) {
      env().reference_name_overrides.insert_or_assign(reference, chosen);
    }
  }
  // Created only once nothing can fail any more. The reference taken on the next line is used up
  // before another identifier is added.
  const IdentifierId id = env().new_identifier();
  Identifier& identifier = env().tables.identifiers[id];
  identifier.name = IdentifierName{IdentifierNameKind::Named, chosen};
  if (binding_span != nullptr) {
    identifier.loc = *binding_span;
  } else if (loc) {
    identifier.loc = loc;
  }
  tables.bindings.insert(symbol, id);
  // Must go with the insert above: the facts would otherwise report the symbol as unbound, and the
  // next call would make a second identifier for it.
  cx.facts.note_bound_identifier(symbol, id);
  return id;
}

// Compares only with the words of the same length, exactly and with case. `let`, `yield`, `await`
// and `static` are not listed and so pass as names. A new word belongs in the array of its length,
// and a length without a case, such as 9, needs one.
bool is_reserved_word(std::string_view name) {
  static constexpr std::string_view k2[] = {"do", "if", "in"};
  static constexpr std::string_view k3[] = {"for", "new", "try", "var"};
  static constexpr std::string_view k4[] = {"case", "else", "this", "void",
                                            "with", "enum", "null", "true"};
  static constexpr std::string_view k5[] = {"break", "catch", "throw", "while",
                                            "class", "const", "super", "false"};
  static constexpr std::string_view k6[] = {"return", "switch", "typeof",
                                            "export", "import", "delete"};
  static constexpr std::string_view k7[] = {"default", "finally", "extends"};
  static constexpr std::string_view k8[] = {"continue", "debugger", "function"};
  auto any = [&](const auto& words) {
    for (std::string_view word : words) {
      if (word == name) return true;
    }
    return false;
  };
  switch (name.size()) {
    case 2:
      return any(k2);
    case 3:
      return any(k3);
    case 4:
      return any(k4);
    case 5:
      return any(k5);
    case 6:
      return any(k6);
    case 7:
      return any(k7);
    case 8:
      return any(k8);
    case 10:
      return name == "instanceof";
    default:
      return false;
  }
}

// Call it again with the same `cursor` until it returns none. The cursor advances before the
// tests, so a symbol passed over is not looked at again. Without `facts` each question is worked
// out afresh and nothing is noted.
std::optional<HoistingCandidate> next_hoisting_candidate(const Scoping& scoping,
                                                         const AstNodes& nodes, Allocator& arena,
                                                         std::span<const SymbolId> symbols,
                                                         size_t& cursor, SymbolFacts* facts) {
  using semantic::SymbolFlags;
  while (cursor < symbols.size()) {
    const SymbolId symbol = symbols[cursor++];
    const SymbolFlags flags = scoping.symbol_flags(symbol);
    // Types only: interfaces, type aliases, type imports and type parameters.
    if (semantic::intersects(flags, SymbolFlags(0x2380)) &&
        !semantic::intersects(flags, SymbolFlags(0x9c6b))) {
      // Skipped only when the flags meet the first mask and miss the second, so a symbol with a
      // bit in each remains a candidate.
      continue;
    }
    const BindingKind binding =
        facts != nullptr ? facts->binding_kind(symbol) : binding_kind_of_symbol(scoping, nodes, symbol);
    // Settled before the declaration kind is asked for, which spares parameters and module
    // bindings that question.
    if (binding == BindingKind::Param || binding == BindingKind::Module) continue;
    const DeclarationKind declaration = facts != nullptr
                                            ? facts->declaration_kind(symbol)
                                            : symbol_declaration_kind(scoping, nodes, symbol);
    if (declaration == DeclarationKind::FunctionExpression ||
        declaration == DeclarationKind::TSTypeAliasDeclaration ||
        declaration == DeclarationKind::TSEnumDeclaration) {
      continue;
    }
    return HoistingCandidate{Ident::from_in(scoping.symbol_name(symbol).as_str(), arena), symbol,
                             binding, declaration,
                             facts != nullptr ? facts->binding_identifier(symbol)
                                              : symbol_binding_identifier(scoping, nodes, symbol)};
  }
  return std::nullopt;
}

void collect_pattern_symbols(const Scoping& scoping, const ast::BindingPatternKind& pattern,
                             ScopeId scope, std::vector<SymbolId>& out) {
  ast::for_each_bound_identifier(pattern, [&](const ast::BindingIdentifier& id) {
    SymbolId symbol = id.symbol_id;
    // A name that doesn't resolve in `scope` either is left out, so fewer symbols than names may
    // be added. `out` is appended to and not cleared.
    if (symbol.is_none()) symbol = scoping.get_binding(scope, id.name);
    if (symbol.is_some()) out.push_back(symbol);
  });
}

// For `{ a = (b) => b }` only the span of `a` is added, as the parameter `b` belongs to a function
// inside the default.
void collect_binding_spans(const ast::BindingPatternKind& pattern, std::vector<Span>& out) {
  ast::for_each_bound_identifier(
      pattern, [&](const ast::BindingIdentifier& id) { out.push_back(id.span); },
      /*enter_defaults=*/false);
}

}  // namespace nuv::vavuv
