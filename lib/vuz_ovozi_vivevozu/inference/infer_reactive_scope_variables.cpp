#include "vuz_ovozi_vivevozu/inference/infer_reactive_scope_variables.h"

#include <algorithm>
#include <array>
#include <optional>
#include <variant>
#include <vector>

#include "absl/container/inlined_vector.h"
#include "nuv_str/hash/fast_hash.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"

namespace nuv::vavuv {

namespace {

uint32_t at(InstructionId id) { return uint32_t(id.index()); }

bool spans_more_than_one(const MutableRange& range) { return at(range.end) > at(range.start) + 1; }

bool mutable_at(const MutableRange& range, uint32_t i) {
  return at(range.start) <= i && i < at(range.end);
}

// Whether the value an instruction makes may be a new object, by the kind
// of its value: always, unless its type says primitive, or when a
// destructuring gathers a rest. A table read, so that the one dispatch per
// instruction is the operand walk's.
enum class Allocation : uint8_t { Never, Always, UnlessPrimitive, WithRest };

constexpr Allocation allocation_of(InstructionValueKind kind) {
  using K = InstructionValueKind;
  switch (kind) {
    case K::NewExpression:
    case K::JsxExpression:
    case K::ObjectExpression:
    case K::ObjectMethod:
    case K::ArrayExpression:
    case K::JsxFragment:
    case K::RegExpLiteral:
    case K::PropertyStore:
    case K::ComputedStore:
    case K::FunctionExpression:
    case K::UnsupportedNode:
      return Allocation::Always;
    case K::CallExpression:
    case K::MethodCall:
    case K::TaggedTemplateExpression:
      return Allocation::UnlessPrimitive;
    case K::Destructure:
      return Allocation::WithRest;
    default:
      return Allocation::Never;
  }
}

// By value index, the monostate's included.
constexpr auto kAllocations = [] {
  std::array<Allocation, kInstructionValueCount + 1> table{};
  for (uint32_t k = 0; k < kInstructionValueCount; ++k) {
    table[k] = allocation_of(InstructionValueKind(k));
  }
  return table;
}();

bool may_allocate(const Instruction& instruction, const Environment& env) {
  const size_t k = instruction.value.index();
  const Allocation allocation = k < kAllocations.size() ? kAllocations[k] : Allocation::Never;
  if (allocation == Allocation::Never) return false;
  if (allocation == Allocation::Always) return true;
  if (allocation == Allocation::UnlessPrimitive) {
    const Identifier& lvalue = env.tables.identifiers[instruction.lvalue.identifier];
    return env.tables.types[lvalue.type].form != TypeForm::Primitive;
  }
  const auto& destructure = *std::get_if<Destructure>(&instruction.value);
  if (const auto* array = std::get_if<ArrayPattern>(&destructure.lvalue.pattern)) {
    return std::any_of(array->items.begin(), array->items.end(), [](const auto& item) {
      return std::holds_alternative<SpreadPattern>(item);
    });
  }
  const auto& object = std::get<ObjectPattern>(destructure.lvalue.pattern);
  return std::any_of(object.properties.begin(), object.properties.end(),
                     [](const auto& p) { return std::holds_alternative<SpreadPattern>(p); });
}

using IdList = absl::InlinedVector<IdentifierId, 8>;

constexpr uint32_t kNoGroup = UINT32_MAX;

// A set of identifiers and the scope made for it.
struct Group {
  ReactiveScopeId scope;
  OptSpan loc;
};
struct Groups {
  std::vector<Group> groups;
  std::vector<uint32_t> group_at;
  size_t kept_size() const { return group_at.size(); }
};

// Declaration -> the first identifier declared for it, by declaration
// index; kept by the thread, and only the entries set are cleared after.
// Ids past the identifier table (none are made) go to a hash map.
class Declarations {
 public:
  // Also clears what a use cut short left behind.
  void start(size_t identifiers) {
    finish();
    if (first_.size() < identifiers) first_.resize(identifiers, kNone);
  }
  void try_emplace(DeclarationId declaration, IdentifierId identifier) {
    const size_t index = declaration.index();
    if (index >= first_.size()) {
      far_.try_emplace(declaration, identifier);
      return;
    }
    if (first_[index] != kNone) return;
    first_[index] = uint32_t(identifier.index());
    set_.push_back(uint32_t(index));
  }
  std::optional<IdentifierId> find(DeclarationId declaration) const {
    const size_t index = declaration.index();
    if (index < first_.size()) {
      if (first_[index] == kNone) return std::nullopt;
      return IdentifierId::from_usize(first_[index]);
    }
    auto it = far_.find(declaration);
    if (it == far_.end()) return std::nullopt;
    return it->second;
  }
  void finish() {
    for (uint32_t index : set_) first_[index] = kNone;
    set_.clear();
    far_.clear();
  }
  size_t kept_size() const { return first_.size(); }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  std::vector<uint32_t> first_;  // by declaration index: an identifier index
  std::vector<uint32_t> set_;    // the entries of `first_` set
  FastHashMap<DeclarationId, IdentifierId> far_;
};

// The instructions strictly between a StartMemoize and its FinishMemoize:
// the computation the source memoized by hand.
struct MemoRegion {
  uint32_t start = 0;
  uint32_t finish = 0;
  IdentifierId decl{};
};

// What the walk that works the sets out finds on the way: the largest
// instruction or terminal id, as `last_id` gives it, and whether any
// instruction is a StartMemoize.
struct WalkFacts {
  uint32_t last = 0;
  bool memo_markers = false;
};

// The largest instruction or terminal id of `fn`.
uint32_t last_id(const HIRFunction& fn) {
  uint32_t last = 0;
  for (const BasicBlock& block : fn.body.blocks.values()) {
    for (InstructionIndex index : block.instructions) {
      last = std::max(last, at(fn.instruction(index).id));
    }
    last = std::max(last, at(block.terminal.id));
  }
  return last;
}

// The regions of `fn`; `last` becomes `last_id(fn)`, found by the same walk.
std::vector<MemoRegion> manual_memo_regions(const HIRFunction& fn, uint32_t& last) {
  std::vector<MemoRegion> regions;
  FastHashMap<uint32_t, uint32_t> open;  // manual memo id -> StartMemoize id
  last = 0;
  for (const BasicBlock& block : fn.body.blocks.values()) {
    last = std::max(last, at(block.terminal.id));
    for (InstructionIndex index : block.instructions) {
      const Instruction& instruction = fn.instruction(index);
      last = std::max(last, at(instruction.id));
      if (const auto* start = std::get_if<StartMemoize>(&instruction.value)) {
        open.insert_or_assign(start->manual_memo_id, at(instruction.id));
      } else if (const auto* finish = std::get_if<FinishMemoize>(&instruction.value)) {
        auto it = open.find(finish->manual_memo_id);
        if (it == open.end()) continue;
        if (it->second < at(instruction.id)) {
          regions.push_back({it->second, at(instruction.id), finish->decl.identifier});
        }
        open.erase(it);
      }
    }
  }
  std::sort(regions.begin(), regions.end(),
            [](const MemoRegion& a, const MemoRegion& b) { return a.start < b.start; });
  return regions;
}

// A value memoized by hand keeps one cache for its whole computation: every
// value the callback defines joins one set, so its scope spans the region
// and nothing of it (a primitive result, a call whose result is dropped)
// runs on a render that reuses the value.
// `last` is set to `last_id(fn)` when the walk for the regions was made.
// No region opens without a StartMemoize: where the walk for the sets saw
// none, this one is not made.
void join_manual_memo_regions(const HIRFunction& fn, const Environment& env,
                              DisjointSet<IdentifierId>& sets, std::optional<uint32_t>& last,
                              const std::optional<WalkFacts>& facts) {
  if (!env.config.enable_preserve_existing_memoization_guarantees) return;
  if (facts && !facts->memo_markers) return;
  uint32_t walked_last = 0;
  const std::vector<MemoRegion> regions = manual_memo_regions(fn, walked_last);
  last = walked_last;
  if (regions.empty()) return;
  // Regions do not nest: the markers bracket the calls of the function's own
  // code, and a call inside a callback belongs to a nested function.
  auto region_of = [&](uint32_t id, bool with_finish = false) -> const MemoRegion* {
    auto it = std::upper_bound(regions.begin(), regions.end(), id,
                               [](uint32_t v, const MemoRegion& r) { return v < r.start; });
    if (it == regions.begin()) return nullptr;
    --it;
    return id > it->start && (id < it->finish || (with_finish && id == it->finish)) ? &*it
                                                                                    : nullptr;
  };
  std::vector<IdList> members(regions.size());
  // Only a region that does work gets a scope: one of cheap values alone
  // gives the same result when run again.
  std::vector<bool> works(regions.size(), false);
  auto note = [&](uint32_t id, bool work) {
    if (!work) return;
    if (const MemoRegion* region = region_of(id)) works[size_t(region - regions.data())] = true;
  };
  auto add = [&](uint32_t id, IdentifierId identifier) {
    if (const MemoRegion* region = region_of(id)) {
      members[size_t(region - regions.data())].push_back(identifier);
    }
  };
  // A read of the finished value (the rewritten useCallback call) is a copy
  // of the scope's output, not part of its computation: left out, the scope
  // ends with the value and keeps one slot for it.
  auto copies_value = [&](const Instruction& instruction) {
    const auto* load = std::get_if<LoadLocal>(&instruction.value);
    if (load == nullptr) return false;
    const MemoRegion* region = region_of(at(instruction.id));
    return region != nullptr && load->place.identifier == region->decl;
  };
  for (const BasicBlock& block : fn.body.blocks.values()) {
    const uint32_t first = block.instructions.is_empty()
                               ? at(block.terminal.id)
                               : at(fn.instruction(block.instructions[0]).id);
    // A phi stands at its block's entry, before its first instruction: the
    // phi of the block that opens with the FinishMemoize merges the
    // callback's results.
    if (const MemoRegion* region = region_of(first, /*with_finish=*/true)) {
      for (const Phi& phi : block.phis) {
        members[size_t(region - regions.data())].push_back(phi.place.identifier);
      }
    }
    for (InstructionIndex index : block.instructions) {
      const Instruction& instruction = fn.instruction(index);
      const uint32_t i = at(instruction.id);
      note(i, !recomputes_cheaply(value_kind(instruction.value)));
      if (copies_value(instruction)) continue;
      add(i, instruction.lvalue.identifier);
      for (const Place& place : each_instruction_value_lvalue(instruction.value)) {
        add(i, place.identifier);
      }
    }
    const TerminalKind kind = block.terminal.kind();
    note(at(block.terminal.id), kind == TerminalKind::DoWhile || kind == TerminalKind::While ||
                                    kind == TerminalKind::For || kind == TerminalKind::ForOf ||
                                    kind == TerminalKind::ForIn);
  }
  for (size_t k = 0; k < members.size(); ++k) {
    if (works[k] && !members[k].empty()) sets.union_all(members[k]);
  }
}

// The sets of `mutable_value_sets`; `facts` are found by the same walk.
DisjointSet<IdentifierId> build_sets(const HIRFunction& fn, const Environment& env,
                                     WalkFacts& facts) {
  facts = WalkFacts{};
  const auto& identifiers = env.tables.identifiers;
  auto range_of = [&](const Place& place) -> const MutableRange& {
    return identifiers[place.identifier].mutable_range;
  };
  // The first identifier declared for each declaration; never replaced.
  Kept<Declarations> kept;
  Declarations& declarations = *kept;
  declarations.start(identifiers.size());
  auto declare = [&](const Place& place) {
    declarations.try_emplace(identifiers[place.identifier].declaration_id, place.identifier);
  };
  DisjointSet<IdentifierId> sets;
  // About one lvalue per instruction enters the sets.
  sets.reserve(fn.instructions.size());
  for (const BasicBlock& block : fn.body.blocks.values()) {
    const uint32_t first = block.instructions.is_empty()
                               ? at(block.terminal.id)
                               : at(fn.instruction(block.instructions[0]).id);
    facts.last = std::max(facts.last, at(block.terminal.id));
    for (const Phi& phi : block.phis) {
      const MutableRange& range = range_of(phi.place);
      bool mutated_after = at(range.end) > first && at(range.end) != at(range.start) + 1;
      for (const auto& operand : phi.operands) {
        if (at(range_of(operand.value).start) >= first) mutated_after = true;
      }
      if (mutated_after) {
        IdList list{phi.place.identifier};
        const std::optional<IdentifierId> declared =
            declarations.find(identifiers[phi.place.identifier].declaration_id);
        if (declared) list.push_back(*declared);
        for (const auto& operand : phi.operands) list.push_back(operand.value.identifier);
        sets.union_all(list);
      } else if (env.config.enable_forest) {
        for (const auto& operand : phi.operands) {
          sets.union_all({phi.place.identifier, operand.value.identifier});
        }
      }
    }
    for (InstructionIndex index : block.instructions) {
      const Instruction& instruction = fn.instruction(index);
      const uint32_t i = at(instruction.id);
      facts.last = std::max(facts.last, i);
      facts.memo_markers |= std::holds_alternative<StartMemoize>(instruction.value);
      IdList list;
      const bool lvalue_spans = spans_more_than_one(range_of(instruction.lvalue));
      // A value still mutable here joins; globals (start 0) never do.
      auto add_if_mutable = [&](const Place& place) {
        const MutableRange& range = range_of(place);
        if (mutable_at(range, i) && at(range.start) != 0) list.push_back(place.identifier);
      };
      auto add_target = [&](const Place& place) {
        declare(place);
        if (spans_more_than_one(range_of(place))) list.push_back(place.identifier);
      };
      // The lvalue first, then what the kind adds; the few kinds read apart
      // are told by their tag, the rest walk their operands.
      if (lvalue_spans || may_allocate(instruction, env)) {
        list.push_back(instruction.lvalue.identifier);
      }
      const InstructionValue& value = instruction.value;
      if (const auto* declare_local = std::get_if<DeclareLocal>(&value)) {
        declare(declare_local->lvalue.place);
      } else if (const auto* declare_context = std::get_if<DeclareContext>(&value)) {
        declare(declare_context->lvalue.place);
      } else if (const auto* store_local = std::get_if<StoreLocal>(&value)) {
        add_target(store_local->lvalue.place);
        add_if_mutable(store_local->value);
      } else if (const auto* store_context = std::get_if<StoreContext>(&value)) {
        add_target(store_context->lvalue.place);
        add_if_mutable(store_context->value);
      } else if (const auto* destructure = std::get_if<Destructure>(&value)) {
        for_each_pattern_operand(destructure->lvalue.pattern, add_target);
        add_if_mutable(destructure->value);
      } else {
        for_each_instruction_value_operand(value, env.tables.functions, add_if_mutable);
        // The loaded method always shares a scope with its call.
        if (const auto* call = std::get_if<MethodCall>(&value)) {
          list.push_back(call->property.identifier);
        }
      }
      sets.union_all(list);
    }
  }
  declarations.finish();
  return sets;
}

// What the sets were worked out from, as far as the rows between the two
// readers could tell it apart: the function and its environment, and the
// sizes of what they hold.
struct SetsKey {
  const HIRFunction* fn = nullptr;
  const Environment* env = nullptr;
  size_t identifiers = 0;
  size_t instructions = 0;
  size_t blocks = 0;
  size_t scopes = 0;
  bool operator==(const SetsKey&) const = default;
};

SetsKey key_of(const HIRFunction& fn, const Environment& env) {
  return SetsKey{&fn,
                 &env,
                 env.tables.identifiers.size(),
                 fn.instructions.size(),
                 fn.body.blocks.len(),
                 env.tables.scopes.size()};
}

struct KeptSets {
  SetsKey key;
  std::optional<DisjointSet<IdentifierId>> sets;
  // What the thread's last `mutable_value_sets` found besides its sets, and
  // for which function; the kept sets come with a copy when they were left
  // for the same one (a later walk then changes nothing of it). The rows
  // between change no id and add or drop no instruction, so the facts hold
  // for the reader too.
  SetsKey facts_key;
  WalkFacts facts;
  WalkFacts left_facts;
  bool facts_kept = false;
};

// Fetched once per call: only passes read it, never a record destroyed as
// the thread ends.
KeptSets& kept_sets() { return *per_thread<KeptSets, KeptSets>(); }

// The sets left for `fn`, else worked out; `facts` are set where known
// without another walk.
DisjointSet<IdentifierId> take_sets(const HIRFunction& fn, const Environment& env,
                                    std::optional<WalkFacts>& facts) {
  KeptSets& kept = kept_sets();
  std::optional<DisjointSet<IdentifierId>> sets = std::move(kept.sets);
  kept.sets.reset();
  const bool ours = sets.has_value() && kept.key == key_of(fn, env);
  const bool with_facts = ours && kept.facts_kept;
  kept.key = SetsKey{};
  kept.facts_kept = false;
  if (ours) {
    if (with_facts) facts = kept.left_facts;
    return std::move(*sets);
  }
  WalkFacts found;
  DisjointSet<IdentifierId> built = build_sets(fn, env, found);
  facts = found;
  return built;
}

}  // namespace

DisjointSet<IdentifierId> mutable_value_sets(const HIRFunction& fn, const Environment& env) {
  WalkFacts facts;
  DisjointSet<IdentifierId> sets = build_sets(fn, env, facts);
  KeptSets& kept = kept_sets();
  kept.facts_key = key_of(fn, env);
  kept.facts = facts;
  return sets;
}

void keep_mutable_value_sets(const HIRFunction& fn, const Environment& env,
                             DisjointSet<IdentifierId>&& sets) {
  KeptSets& kept = kept_sets();
  kept.key = key_of(fn, env);
  kept.sets.emplace(std::move(sets));
  kept.facts_kept = kept.facts_key == kept.key;
  kept.left_facts = kept.facts;
}

void drop_mutable_value_sets() {
  KeptSets& kept = kept_sets();
  kept.sets.reset();
  kept.key = SetsKey{};
  kept.facts_kept = false;
}

DisjointSet<IdentifierId> take_mutable_value_sets(const HIRFunction& fn, const Environment& env) {
  std::optional<WalkFacts> facts;
  return take_sets(fn, env, facts);
}

std::optional<NuvDiagnostic> infer_reactive_scope_variables(HIRFunction& fn, Environment& env) {
  std::optional<WalkFacts> facts;
  DisjointSet<IdentifierId> sets = take_sets(fn, env, facts);
  // The walk for the regions finds the last id too, read below.
  std::optional<uint32_t> walked_last;
  join_manual_memo_regions(fn, env, sets, walked_last, facts);
  auto& identifiers = env.tables.identifiers;
  auto& scopes = env.tables.scopes;
  // Finding roots enters nothing: the list stays as it is.
  const std::vector<IdentifierId>& members = sets.items();
  Kept<Groups> kept;
  std::vector<Group>& groups = kept->groups;
  groups.clear();
  // By position in `members`: the group of the set whose root sits there.
  std::vector<uint32_t>& group_at = kept->group_at;
  group_at.assign(members.size(), kNoGroup);
  // One scope per set: room for all of them at once, not by doubling. The
  // table grows function by function (nested ones first), so with some
  // room to spare.
  size_t roots = 0;
  for (uint32_t position = 0; position < members.size(); ++position) {
    if (sets.root_position(position) == position) ++roots;
  }
  if (scopes.size() + roots > scopes.raw().capacity()) {
    scopes.reserve(std::max({scopes.size() + roots, 2 * scopes.raw().capacity(), size_t{16}}));
  }
  for (uint32_t position = 0; position < members.size(); ++position) {
    Identifier& identifier = identifiers[members[position]];
    uint32_t& group_index = group_at[sets.root_position(position)];
    const bool fresh = group_index == kNoGroup;
    if (fresh) {
      group_index = uint32_t(groups.size());
      groups.emplace_back();
    }
    Group& group = groups[group_index];
    if (fresh) {
      ReactiveScope scope;
      // The scope table is indexed by scope id; the counter keeps pace.
      env.next_scope_id();
      scope.id = ReactiveScopeId::from_usize(scopes.size());
      // A scope draws its own range identity, then takes its first member's.
      scope.range.range_id = env.tables.take_range_id();
      scope.range = identifier.mutable_range;
      scopes.push(scope);
      group = Group{scope.id, identifier.loc};
    }
    MutableRange& range = scopes[group.scope].range;
    const MutableRange& own = identifier.mutable_range;
    if (at(range.start) == 0) {
      range.start = own.start;
    } else if (at(own.start) != 0) {
      range.start = std::min(range.start, own.start);
    }
    range.end = std::max(range.end, own.end);
    if (group.loc && identifier.loc) {
      group.loc = Span(std::min(group.loc->start, identifier.loc->start),
                       std::max(group.loc->end, identifier.loc->end));
    } else if (!group.loc) {
      group.loc = identifier.loc;
    }
    identifier.scope = group.scope;
  }
  for (const Group& group : groups) scopes[group.scope].loc = group.loc;
  // Every member takes its scope's final range, identity included.
  for (IdentifierId member : members) {
    Identifier& identifier = identifiers[member];
    identifier.mutable_range = scopes[*identifier.scope].range;
  }
  if (groups.empty()) return std::nullopt;

  const uint32_t last = walked_last ? *walked_last : facts ? facts->last : last_id(fn);
  for (const Group& group : groups) {
    const ReactiveScopeId id = group.scope;
    const MutableRange& range = scopes[id].range;
    if (at(range.start) == 0 || at(range.end) == 0 || last == 0 || at(range.end) > last + 1) {
      return invariant_invalid_scope_mutable_range(uint32_t(id.index()), at(range.start),
                                                   at(range.end), last + 1);
    }
  }
  return std::nullopt;
}

}  // namespace nuv::vavuv
