#include "vuz_ovozi_vivevozu/build_hir/build_hir.h"

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "vuz_ovozi_vivevozu/build_hir/cfg_cleanup.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"

namespace nuv::vavuv {

namespace {

using ast::AstKind;
using semantic::ScopeFlags;

constexpr std::string_view kComponentBody = "component function has a body";
constexpr std::string_view kFunctionExpressionBody = "function expression has a body";
constexpr std::string_view kFunctionDeclarationBody = "function declaration has a body";
constexpr std::string_view kFunctionTableOverflow = "assertion failed: idx <= Self::MAX";

FunctionParts parts_of_function(const ast::Function& f) {
  FunctionParts parts;
  parts.params = f.params;
  parts.body.block = f.body;
  parts.name = f.id ? &*f.id : nullptr;
  parts.generator = f.generator;
  parts.async = f.async;
  parts.span = f.span;
  parts.scope = f.scope_id;
  parts.this_param = f.this_param;
  return parts;
}

FunctionParts parts_of_arrow(const ast::ArrowFunctionExpression& a) {
  FunctionParts parts;
  parts.params = a.params;
  if (const ast::FunctionBody* block = a.body.as_function_body()) {
    parts.body.block = block;
  } else {
    parts.body.expression = a.body.to_expression();
  }
  parts.async = a.async;
  parts.span = a.span;
  parts.scope = a.scope_id;
  return parts;
}

// `scope` is `root` or lies inside it.
// A parameter named `this`: bound as a parameter in the function's scope, or
// written as a TypeScript `this` parameter, which the semantic tables do not
// bind.
LoweringStatus check_this_parameter(const Scoping& scoping, const AstNodes& nodes, ScopeId scope,
                                    const ast::TSThisParameter* this_param) {
  const SymbolId symbol = scope_binding_by_name(scoping, scope, "this");
  if (symbol.is_some() && binding_kind_of_symbol(scoping, nodes, symbol) == BindingKind::Param) {
    return err_reserved_identifier("this", scoping.symbol_span(symbol));
  }
  if (this_param != nullptr) return err_reserved_identifier("this", this_param->this_span);
  return std::nullopt;
}

VavuvFunctionType function_type_of(FunctionKind kind) {
  switch (kind) {
    case FunctionKind::Component:
      return VavuvFunctionType::Component;
    case FunctionKind::Hook:
      return VavuvFunctionType::Hook;
    case FunctionKind::Other:
      return VavuvFunctionType::Other;
  }
  return VavuvFunctionType::Other;
}

// The instructions' first function expression's location, else the
// terminal's.
OptSpan first_function_expression_loc(const BasicBlock& block,
                                      const std::vector<Instruction>& instructions,
                                      bool& found) {
  found = false;
  for (const InstructionIndex index : block.instructions) {
    const Instruction& instruction = instructions[index.index()];
    if (const auto* f = std::get_if<FunctionExpression>(&instruction.value)) {
      found = true;
      if (f->loc) return f->loc;
      return instruction.loc ? instruction.loc : block.terminal.loc;
    }
  }
  return std::nullopt;
}

// The node standing for the function of `scope`: the function, or the
// object property of a method or accessor.
NodeId function_stand_in(const AstNodes& nodes, NodeId function_node) {
  if (nodes.kind(function_node) != AstKind::Function) return function_node;
  const NodeId parent = nodes.parent_id(function_node);
  const ast::ObjectProperty* property = nodes.get_node(parent).as<ast::ObjectProperty>();
  if (property != nullptr && (property->method || property->kind != ast::PropertyKind::Init)) {
    return parent;
  }
  return function_node;
}

bool node_within(const AstNodes& nodes, NodeId node, NodeId ancestor) {
  for (NodeId at = node;; at = nodes.parent_id(at)) {
    if (at == ancestor) return true;
    if (at == NodeId::from_usize(0)) return false;
  }
}

// Several analyses of a compiled function look at each nested function once
// per function around it (a fixpoint that re-analyses its nested functions
// in every round, the invoked-function sets made afresh for each invoked
// function): their cost grows with the square of the nesting depth. Deeper
// nests are left as written, so that the call stays linear in the source.
constexpr uint32_t kMaxNestedFunctionDepth = 64;

Lowered<FunctionId> lower_nested(HIRBuilder& builder, const FunctionParts& parts) {
  LoweringContext& cx = builder.cx;
  if (cx.nested_depth >= kMaxNestedFunctionDepth) {
    return todo_lower_functions_nested_too_deep(kMaxNestedFunctionDepth, parts.span);
  }
  struct Nested {
    uint32_t& depth;
    explicit Nested(uint32_t& d) : depth(d) { ++depth; }
    ~Nested() { --depth; }
  } nested(cx.nested_depth);
  // The parent's context, then the nested function's own captures, in one
  // go: room for all of them before the first.
  const std::span<const CapturedSymbol> captures =
      gather_captured_context(cx, parts.scope, builder.component_scope);
  BuilderSeeds child;
  if (!cx.spare_contexts.empty()) {
    child.context = std::move(cx.spare_contexts.back());
    cx.spare_contexts.pop_back();
  }
  child.context.reserve(builder.seeds.context.len() + uint32_t(captures.size()));
  for (const auto& entry : builder.seeds.context) child.context.insert(entry.key, entry.value);
  for (const CapturedSymbol& captured : captures) {
    child.context.insert(captured.symbol, captured.span);
  }
  // The shared tables as they are before the nested function: its context
  // identifiers are dropped when it ends, and all its additions when it
  // fails.
  BindingTables& tables = cx.tables;
  const uint32_t bindings_before = tables.bindings.len();
  const size_t names_before = tables.used_names.size();
  const size_t context_before = tables.added_context_identifiers.size();
  Lowered<HIRFunction> lowered = lower_function(cx, parts, child, builder.component_scope, false);
  while (tables.added_context_identifiers.size() > context_before) {
    tables.context_identifiers.erase(tables.added_context_identifiers.back());
    tables.added_context_identifiers.pop_back();
  }
  if (failed(lowered)) {
    while (tables.bindings.len() > bindings_before) {
      const SymbolId dropped = (tables.bindings.end() - 1)->key;
      cx.facts.forget_local_identifier(dropped);
      tables.bindings.remove(dropped);
    }
    tables.used_names.truncate(names_before);
    tables.next_suffix.clear();
    return take_failure(lowered);
  }
  // The context map, back from the lowering and emptied, serves the next
  // nested function.
  child.context.clear();
  cx.spare_contexts.push_back(std::move(child.context));
  HIRFunction function = std::get<0>(std::move(lowered));
  auto& functions = builder.env().tables.functions;
  NUV_CHECK(functions.size() < UINT32_MAX, kFunctionTableOverflow);
  return functions.push(std::move(function));
}

// A reference's rank, its symbol's index above its position among the
// symbol's references (one word, so that the sort compares once), and its
// place in the function's list of references.
struct RankedReference {
  uint64_t rank;
  uint32_t at;
};
uint32_t ranked_symbol(const RankedReference& r) { return uint32_t(r.rank >> 32); }

// The lists a compilation's lowering context fills, kept by the thread from
// one compilation to the next: lent to the context while it lives, taken
// back emptied when it ends.
struct LoweringLists {
  std::vector<SymbolId> symbols;
  std::vector<ReferenceId> value_references;
  std::vector<RankedReference> ranked;
  // By place in that list: the slot of the reference's symbol and its order
  // among the symbol's references; kUnplaced for those of no slot.
  std::vector<std::pair<uint32_t, uint32_t>> placements;
  std::vector<ReferencedSymbol> referenced_symbols;
  std::vector<ReferenceId> symbol_references;
  std::vector<CaptureIndex::Entry> entries;
  std::vector<CaptureIndex::Slot> slots;
  std::vector<uint32_t> found;
  std::vector<CapturedSymbol> captured;
  std::vector<std::vector<InstructionIndex>> spare_lists;
  std::vector<std::vector<BasicBlock>> spare_block_lists;
  std::vector<std::vector<uint32_t>> spare_positions;
  std::vector<OrderedMap<SymbolId, Span>> spare_contexts;

  size_t kept_size() const {
    return std::max(
        {symbols.capacity(), value_references.capacity(), ranked.capacity(), placements.capacity(),
         referenced_symbols.capacity(), symbol_references.capacity(), entries.capacity(),
         slots.capacity(), found.capacity(), captured.capacity(), spare_lists.capacity(),
         spare_block_lists.capacity(), spare_positions.capacity(), spare_contexts.capacity()});
  }
};

class LentLists {
 public:
  explicit LentLists(LoweringContext& cx) : cx_(cx) { swap(); }
  ~LentLists() {
    swap();
    LoweringLists& lists = *kept_;
    if (references_ != nullptr) lists.value_references.swap(*references_);
    lists.value_references.clear();
    lists.symbols.clear();
    lists.ranked.clear();
    lists.placements.clear();
    lists.referenced_symbols.clear();
    lists.symbol_references.clear();
    lists.entries.clear();
    lists.slots.clear();
    lists.found.clear();
    lists.captured.clear();
    // The spare lists are empty already; a list grown huge is dropped.
    for (auto& list : lists.spare_lists) {
      if (list.capacity() > kMaxSpareList) std::vector<InstructionIndex>().swap(list);
    }
    for (auto& table : lists.spare_positions) {
      if (table.capacity() > kMaxSpareList) std::vector<uint32_t>().swap(table);
    }
    // The spare block lists are empty too; one with room for a huge
    // function's blocks is dropped.
    auto& blocks = lists.spare_block_lists;
    blocks.erase(std::remove_if(blocks.begin(), blocks.end(),
                                [](const std::vector<BasicBlock>& list) {
                                  return list.capacity() > kMaxSpareMap;
                                }),
                 blocks.end());
    auto& contexts = lists.spare_contexts;
    contexts.erase(std::remove_if(contexts.begin(), contexts.end(),
                                  [](const OrderedMap<SymbolId, Span>& map) {
                                    return map.capacity() > kMaxSpareMap;
                                  }),
                   contexts.end());
  }
  LentLists(const LentLists&) = delete;
  LentLists& operator=(const LentLists&) = delete;

  std::vector<SymbolId>& symbols() { return kept_->symbols; }
  // The room for the function's references outside types, taken back from
  // `references` when the lending ends.
  std::vector<ReferenceId> lend_value_references(std::vector<ReferenceId>& references) {
    references_ = &references;
    return std::move(kept_->value_references);
  }
  std::vector<RankedReference>& ranked() { return kept_->ranked; }
  std::vector<std::pair<uint32_t, uint32_t>>& placements() { return kept_->placements; }

 private:
  static constexpr size_t kMaxSpareList = size_t(1) << 14;
  static constexpr size_t kMaxSpareMap = size_t(1) << 10;
  void swap() {
    LoweringLists& lists = *kept_;
    lists.referenced_symbols.swap(cx_.referenced_symbols);
    lists.symbol_references.swap(cx_.symbol_references);
    lists.entries.swap(cx_.capture_index.entries);
    lists.slots.swap(cx_.capture_index.slots);
    lists.found.swap(cx_.capture_index.found);
    lists.captured.swap(cx_.capture_index.captured);
    lists.spare_lists.swap(cx_.spare_lists);
    lists.spare_block_lists.swap(cx_.spare_block_lists);
    lists.spare_positions.swap(cx_.spare_positions);
    lists.spare_contexts.swap(cx_.spare_contexts);
  }
  Kept<LoweringLists> kept_;
  LoweringContext& cx_;
  std::vector<ReferenceId>* references_ = nullptr;
};

// The function's scope tree, kept by the thread for the next function.
struct ScopeTreeList {
  std::vector<ScopeId> scopes;
  size_t kept_size() const { return scopes.capacity(); }
};

constexpr uint32_t kUnplaced = UINT32_MAX;

// Every reference of `cx.referenced_symbols` by the start of its node. The
// references come in the order of the text, so the entries mostly are in
// order already; no two share a slot and an order, so any sort gives the
// same list.
void build_capture_index(LoweringContext& cx, std::span<const ReferenceId> references,
                         std::span<const std::pair<uint32_t, uint32_t>> placements) {
  CaptureIndex& index = cx.capture_index;
  index.entries.reserve(cx.symbol_references.size());
  for (size_t at = 0; at < references.size(); ++at) {
    const auto [slot, order] = placements[at];
    if (slot == kUnplaced) continue;
    const ReferenceId reference = references[at];
    const Span span = node_span(cx.nodes, cx.scoping.get_reference(reference).node_id);
    index.entries.push_back({span.start, span.end, slot, order, reference});
  }
  auto before = [](const CaptureIndex::Entry& a, const CaptureIndex::Entry& b) {
    if (a.start != b.start) return a.start < b.start;
    if (a.slot != b.slot) return a.slot < b.slot;
    return a.order < b.order;
  };
  if (!std::is_sorted(index.entries.begin(), index.entries.end(), before)) {
    std::sort(index.entries.begin(), index.entries.end(), before);
  }
  index.slots.assign(cx.referenced_symbols.size(), CaptureIndex::Slot{});
  index.stamp = 0;
}

}  // namespace

Lowered<HIRFunction> build_hir(uint8_t kind, const void* node, const ScopeInfo& scope_info,
                               Environment& env) {
  FunctionSyntax function;
  if (kind == 1) {
    function.arrow = static_cast<const ast::ArrowFunctionExpression*>(node);
  } else {
    function.function = static_cast<const ast::Function*>(node);
  }
  return build_hir(function, scope_info, env);
}

Lowered<HIRFunction> build_hir(FunctionSyntax function, const ScopeInfo& scope_info,
                               Environment& env) {
  FunctionParts parts;
  if (function.function != nullptr) {
    NUV_CHECK(function.function->body != nullptr, kComponentBody);
    parts = parts_of_function(*function.function);
  } else {
    parts = parts_of_arrow(*function.arrow);
  }
  const Scoping& scoping = *scope_info.scoping;
  const AstNodes& nodes = *scope_info.nodes;
  // The lowering and the renaming into SSA form make about one identifier
  // per six bytes of the function's text, and dense statements one per two:
  // room for them up front spares the tables' regrowth, which moves every
  // record made so far. Room that stays unused is never touched.
  const size_t expected_identifiers = env.tables.identifiers.size() + parts.span.size() / 2 + 16;
  env.tables.identifiers.reserve(expected_identifiers);
  env.tables.types.reserve(expected_identifiers);

  // `this` parameters of the function and the functions inside it, except
  // those of class members.
  size_t function_scopes = 0;
  Kept<ScopeTreeList> tree;
  scope_info.scope_tree_into(parts.scope, tree->scopes);
  for (const ScopeId scope : tree->scopes) {
    if (!scope_info.is_function_scope(scope)) continue;
    ++function_scopes;
    bool exempt = false;
    for (ScopeId at = scoping.scope_parent_id(scope); at.is_some();
         at = scoping.scope_parent_id(at)) {
      const ScopeFlags flags = scoping.scope_flags(at);
      if (semantic::intersects(flags, ScopeFlags(0x206))) continue;
      if (semantic::intersects(flags, ScopeFlags::StaticBlock) ||
          nodes.kind(scoping.scope_node_id(at)) == AstKind::Class) {
        exempt = true;
        break;
      }
    }
    if (exempt) continue;
    const ast::Function* node = nodes.get_node(scoping.scope_node_id(scope)).as<ast::Function>();
    VAVUV_TRY_STATUS(check_this_parameter(scoping, nodes, scope,
                                          node != nullptr ? node->this_param : nullptr));
  }

  // A nested function is lowered for a function scope inside this one at
  // most: room for them all spares the table's regrowth, which moves every
  // function lowered so far.
  env.tables.functions.reserve(env.tables.functions.size() + function_scopes);

  // The references and the context identifiers in one walk, which asks the
  // lowering's symbol facts: the answers it finds stay for the lowering.
  References references;
  LoweringContext cx(env, scope_info, references);
  LentLists lent(cx);
  ContextIdentifiers context_identifiers;
  references = collect_references(function, scoping, nodes, cx.facts, context_identifiers,
                                  lent.lend_value_references(references.value_references));
  // The candidates of every nested function's captured context, found once,
  // and each symbol's references of this function, in the symbol's reference
  // order: grouped from the function's own references by their ranks, since
  // an imported name's list holds the references of the whole file. Both
  // are sorted by keys no two references share, so the order the references
  // come in changes neither.
  std::vector<SymbolId>& symbols = lent.symbols();
  std::vector<RankedReference>& ranked = lent.ranked();
  const std::vector<ReferenceId>& listed = references.value_references;
  for (uint32_t at = 0; at < listed.size(); ++at) {
    const ReferenceId reference = listed[at];
    const SymbolId symbol = reference_symbol_id(scoping, reference);
    // Each symbol once: the sort below then orders a short list.
    if (symbol.is_some() && cx.facts.first_listing(symbol)) symbols.push_back(symbol);
    if (reference.index() >= scope_info.reference_ranks.size()) continue;
    const ScopeInfo::ReferenceRank rank = scope_info.reference_ranks[reference.index()];
    if (rank.symbol.is_some()) {
      ranked.push_back({uint64_t(rank.symbol.index()) << 32 | rank.position, at});
    }
  }
  std::sort(symbols.begin(), symbols.end(),
            [](SymbolId a, SymbolId b) { return a.index() < b.index(); });
  symbols.erase(std::unique(symbols.begin(), symbols.end()), symbols.end());
  std::sort(ranked.begin(), ranked.end(),
            [](const RankedReference& a, const RankedReference& b) { return a.rank < b.rank; });
  size_t next = 0;
  cx.referenced_symbols.reserve(symbols.size());
  cx.symbol_references.reserve(ranked.size());
  std::vector<std::pair<uint32_t, uint32_t>>& placements = lent.placements();
  placements.assign(listed.size(), {kUnplaced, 0});
  for (const SymbolId symbol : symbols) {
    const uint32_t slot = uint32_t(cx.referenced_symbols.size());
    ReferencedSymbol entry{symbol, uint32_t(cx.symbol_references.size()), 0};
    while (next < ranked.size() && ranked_symbol(ranked[next]) < symbol.index()) ++next;
    for (; next < ranked.size() && ranked_symbol(ranked[next]) == symbol.index(); ++next) {
      const uint32_t at = ranked[next].at;
      cx.symbol_references.push_back(listed[at]);
      placements[at] = {slot, entry.count};
      ++entry.count;
    }
    cx.referenced_symbols.push_back(entry);
  }

  build_capture_index(cx, listed, placements);
  // A binding is made for a referenced symbol, mostly: room for one each
  // spares the tables' regrowth.
  cx.tables.bindings.reserve(uint32_t(symbols.size()));
  cx.tables.used_names.reserve(symbols.size());

  cx.tables.context_identifiers = std::move(context_identifiers);
  BuilderSeeds seeds;
  return lower_function(cx, parts, seeds, parts.scope, true);
}

Lowered<HIRFunction> lower_function(LoweringContext& cx, const FunctionParts& parts,
                                    BuilderSeeds& seeds, ScopeId component_scope,
                                    bool top_level) {
  const Scoping& scoping = cx.scoping;
  Allocator& arena = *cx.scope_info.arena;
  Environment& env = cx.env;
  VAVUV_TRY_STATUS(check_this_parameter(scoping, cx.nodes, parts.scope, parts.this_param));

  HIRBuilder builder(cx, std::move(seeds), parts.scope, component_scope);
  // Room for an instruction per four bytes of the function's text (about
  // one per sixteen is usual, dense statements make one per four), and for
  // a block per forty-eight: regrowth moves every record made so far.
  builder.instructions.reserve(parts.span.size() / 4 + 4);
  if (!cx.spare_block_lists.empty()) {
    builder.completed = std::move(cx.spare_block_lists.back());
    cx.spare_block_lists.pop_back();
  }
  builder.completed.reserve(parts.span.size() / 48 + 4);

  ArenaVec<Place> context = ArenaVec<Place>::new_in(arena);
  // The seeds stay as they are while their bindings are resolved.
  for (const auto& [symbol, span] : builder.seeds.context) {
    const std::string_view name = arena.alloc_str(scoping.symbol_name(symbol).as_str());
    VAVUV_TRY(IdentifierId id, builder.resolve_binding(name, symbol, span));
    context.push(Place{id, Effect::Unknown, false, span});
  }

  // The function's own name comes before its parameters.
  std::optional<Place> self_binding;
  if (parts.name != nullptr) {
    const SymbolId own = scope_binding_by_name(scoping, parts.scope, parts.name->name.as_str());
    if (own.is_some() &&
        symbol_declaration_kind(scoping, cx.nodes, own) == DeclarationKind::FunctionExpression &&
        !scoping.get_resolved_reference_ids(own).empty()) {
      VAVUV_TRY(IdentifierId own_id,
                builder.resolve_binding(parts.name->name.as_str(), own, parts.name->span));
      self_binding = Place{own_id, Effect::Unknown, false, parts.name->span};
    }
  }

  ArenaVec<Param> params = ArenaVec<Param>::new_in(arena);
  for (const ast::FormalParameter& param : parts.params->items) {
    const ast::BindingIdentifier* id = param.pattern.as_binding_identifier();
    if (id != nullptr && param.initializer == nullptr) {
      const std::string_view name = id->name.as_str();
      if (is_reserved_word(name)) return err_reserved_identifier(name, id->span);
      SymbolId symbol = id->symbol_id;
      if (symbol.is_some() && cx.facts.binding_identifier(symbol) != id) {
        symbol = SymbolId::none();
      }
      BindingLookup lookup = builder.lookup_binding(name, id->span, symbol);
      if (lookup.kind == BindingLookupKind::Failure) return std::move(*lookup.failure);
      IdentifierId identifier;
      if (lookup.kind == BindingLookupKind::LocalBinding) {
        identifier = lookup.identifier;
      } else {
        const SymbolId found = find_binding_in_scope_tree(cx.scope_info, name, parts.scope);
        if (found.is_none()) {
          // Straight into the list: the pipeline fails the function on it.
          env.errors.list.push_back(invariant_lower_param_binding(name, id->span));
          continue;
        }
        VAVUV_TRY(identifier, builder.resolve_binding(name, found, id->span));
      }
      env.tables.identifiers[identifier].loc = id->span;
      params.push(Place{identifier, Effect::Unknown, false, id->span});
      continue;
    }
    const IdentifierId temporary = builder.make_temporary(param.span);
    promote_temporary(env.tables, arena, temporary);
    Place place{temporary, Effect::Unknown, false, param.span};
    params.push(place);
    if (param.initializer != nullptr) {
      VAVUV_TRY(place, lower_default_value(builder, place, *param.initializer, param.span));
    }
    const bool force = param.pattern.as_object_pattern() != nullptr ||
                       param.pattern.as_array_pattern() != nullptr;
    VAVUV_TRY(std::optional<Place> ignored,
              lower_binding_pattern(builder, param.pattern, place, InstructionKind::Let, force,
                                    param.span));
    (void)ignored;
  }
  if (const ast::FormalParameterRest* rest = parts.params->rest) {
    // Named now, as the other parameters that are no plain identifier are:
    // an outlined function never meets the promotion of later passes, and
    // its code generation needs a name for every parameter.
    const IdentifierId temporary = builder.make_temporary(rest->span);
    promote_temporary(env.tables, arena, temporary);
    const Place place{temporary, Effect::Unknown, false, rest->span};
    params.push(SpreadPattern{place});
    const ast::BindingPatternKind& pattern = rest->rest.argument;
    const bool force =
        pattern.as_object_pattern() != nullptr || pattern.as_array_pattern() != nullptr;
    VAVUV_TRY(std::optional<Place> ignored,
              lower_binding_pattern(builder, pattern, place, InstructionKind::Let, force,
                                    rest->span));
    (void)ignored;
  }

  ArenaVec<Directive> directives = ArenaVec<Directive>::new_in(arena);
  if (parts.body.block == nullptr) {
    const BlockId next = builder.reserve_block();
    VAVUV_TRY(Place value, lower_expression_to_temporary(builder, parts.body.expression));
    Terminal terminal;
    terminal.data = ReturnTerminal{value, ReturnVariant::ArrowExpressionBody, std::nullopt};
    terminal.loc = parts.body.expression.span();
    builder.terminate_with_continuation(std::move(terminal), next, BlockKind::Block);
  } else {
    for (const ast::Directive& directive : parts.body.block->directives) {
      directives.push(Directive{arena.alloc_str(directive.directive.as_str()), directive.span});
    }
    VAVUV_TRY_STATUS(
        lower_statements_with_hoisting(builder, parts.body.block->statements, parts.scope));
  }

  // The implicit `return undefined`.
  VAVUV_TRY(Place undefined,
            lower_value_to_temporary(builder, Primitive{PrimitiveUndefined{}, std::nullopt}));
  Terminal implicit_return;
  implicit_return.data = ReturnTerminal{undefined, ReturnVariant::EndOfBody, std::nullopt};
  builder.complete_current(std::move(implicit_return));

  HIR body;
  body.entry = builder.entry;
  // The blocks go into the map in order straight from the builder's list.
  // Only the dropped blocks are read after the ordering: the kept ones move.
  body.blocks = take_blocks_reverse_postorder(body, builder.completed, arena);
  for (const BasicBlock& block : builder.completed) {
    if (body.blocks.contains_key(block.id)) continue;
    bool found = false;
    const OptSpan loc = first_function_expression_loc(block, builder.instructions, found);
    if (!found) continue;
    if (auto error = record_error(env.errors, todo_lower_unreachable_hoisted(loc))) {
      return std::move(*error);
    }
  }
  // The builder's list, emptied, goes back for the next function's blocks.
  builder.completed.clear();
  cx.spare_block_lists.push_back(std::move(builder.completed));
  repair_terminals_of_removed_blocks(body);
  number_instructions(body.blocks, builder.instructions);
  mark_predecessors(body);

  HIRFunction result;
  result.loc = parts.span;
  if (parts.name != nullptr) {
    result.id = FunctionName{arena.alloc_str(parts.name->name.as_str()), parts.name->span};
  }
  result.params = params;
  result.self_binding = self_binding;
  result.context = context;
  result.body = std::move(body);
  result.instructions = std::move(builder.instructions);
  result.directives = directives;
  result.generator = parts.generator;
  result.async = parts.async;
  if (parts.body.block != nullptr) result.body_loc = parts.body.block->span;
  result.fn_type = top_level ? function_type_of(env.fn_type) : VavuvFunctionType::Other;
  const IdentifierId returns = builder.make_temporary(parts.span);
  result.returns = Place{returns, Effect::Unknown, false, parts.span};
  seeds = std::move(builder.seeds);
  return result;
}

Lowered<FunctionId> lower_function_expression(HIRBuilder& builder, uint8_t kind,
                                              const void* node) {
  if (kind == 1) {
    return lower_nested(builder,
                        parts_of_arrow(*static_cast<const ast::ArrowFunctionExpression*>(node)));
  }
  const auto& function = *static_cast<const ast::Function*>(node);
  NUV_CHECK(function.body != nullptr, kFunctionExpressionBody);
  return lower_nested(builder, parts_of_function(function));
}

Lowered<FunctionId> lower_object_method(HIRBuilder& builder, const ast::FormalParameters& params,
                                        const ast::FunctionBody& body, ScopeId scope,
                                        bool generator, bool async, Span span) {
  FunctionParts parts;
  parts.params = &params;
  parts.body.block = &body;
  parts.generator = generator;
  parts.async = async;
  parts.span = span;
  parts.scope = scope;
  return lower_nested(builder, parts);
}

OrderedSet<ScopeId> collect_scope_chain(const Scoping& scoping, ScopeId start, ScopeId stop,
                                        Allocator& arena) {
  OrderedSet<ScopeId> chain(arena);
  for (ScopeId at = scoping.scope_parent_id(start); at.is_some();
       at = scoping.scope_parent_id(at)) {
    chain.insert(at);
    if (at == stop) break;
  }
  return chain;
}

std::span<const CapturedSymbol> gather_captured_context(LoweringContext& cx,
                                                        ScopeId nested_scope,
                                                        ScopeId stop_scope) {
  const Scoping& scoping = cx.scoping;
  const AstNodes& nodes = cx.nodes;
  CaptureIndex& index = cx.capture_index;
  const OrderedSet<ScopeId> chain =
      collect_scope_chain(scoping, nested_scope, stop_scope, *cx.scope_info.arena);
  const NodeId function_node = function_stand_in(nodes, scoping.scope_node_id(nested_scope));
  const Span function_span = node_span(nodes, function_node);
  // A fresh stamp marks every slot as not yet looked at by this function.
  if (++index.stamp == 0) {
    for (CaptureIndex::Slot& slot : index.slots) slot.stamp = 0;
    index.stamp = 1;
  }
  std::vector<uint32_t>& found = index.found;
  found.clear();
  // A node inside the function lies inside its text: only the references
  // whose nodes start there are looked at, and the walk up the parents
  // below is needed only for those that end there too.
  auto at = std::lower_bound(
      index.entries.begin(), index.entries.end(), function_span.start,
      [](const CaptureIndex::Entry& entry, uint32_t start) { return entry.start < start; });
  for (; at != index.entries.end() && at->start <= function_span.end; ++at) {
    if (at->end > function_span.end) continue;
    CaptureIndex::Slot& slot = index.slots[at->slot];
    const SymbolId symbol = cx.referenced_symbols[at->slot].symbol;
    if (slot.stamp != index.stamp) {
      slot.stamp = index.stamp;
      slot.found = false;
      const DeclarationKind declaration = cx.facts.declaration_kind(symbol);
      slot.eligible = declaration != DeclarationKind::TSTypeAliasDeclaration &&
                      declaration != DeclarationKind::TSEnumDeclaration &&
                      chain.contains(cx.facts.binding_scope(symbol));
      slot.own = slot.eligible ? cx.facts.binding_identifier(symbol) : nullptr;
    }
    if (!slot.eligible) continue;
    const ReferenceInfo& info = cx.references.reference_table[at->reference];
    if (slot.own != nullptr && info.span.start == slot.own->span.start) continue;
    // The first reference in the text wins, the first in the symbol's
    // reference order among those that start together.
    if (slot.found && (info.span.start > slot.position ||
                       (info.span.start == slot.position && at->order > slot.order))) {
      continue;
    }
    if (!node_within(nodes, scoping.get_reference(at->reference).node_id, function_node)) {
      continue;
    }
    if (!slot.found) found.push_back(at->slot);
    slot.found = true;
    slot.position = info.span.start;
    slot.order = at->order;
    slot.span = info.jsx_tag_span ? *info.jsx_tag_span : info.span;
  }
  // By position, symbols that start together in symbol order.
  std::sort(found.begin(), found.end(), [&](uint32_t a, uint32_t b) {
    if (index.slots[a].position != index.slots[b].position) {
      return index.slots[a].position < index.slots[b].position;
    }
    return a < b;
  });
  std::vector<CapturedSymbol>& captured = index.captured;
  captured.clear();
  for (const uint32_t slot : found) {
    captured.push_back(CapturedSymbol{cx.referenced_symbols[slot].symbol,
                                      index.slots[slot].position, index.slots[slot].span});
  }
  return captured;
}

Lowered<FunctionId> lower_function_declaration_value(HIRBuilder& builder,
                                                     const ast::Function& function) {
  NUV_CHECK(function.body != nullptr, kFunctionDeclarationBody);
  return lower_nested(builder, parts_of_function(function));
}

}  // namespace nuv::vavuv
