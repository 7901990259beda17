#include "vuz_ovozi_vivevozu/inference/infer_mutation_aliasing_ranges.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_str/hash/fast_hash.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/utils/ordered_map.h"

namespace nuv::vavuv {

namespace {

constexpr std::string_view kNodeForEveryInput =
    "Expected a node to exist for all parameters and context variables";

enum class NodeKind : uint8_t { Object, Phi, Function };
enum class MutationKind : uint8_t { None = 0, Conditional = 1, Definite = 2 };
enum class EdgeKind : uint8_t { Capture, Alias, PossibleAlias };
enum class Direction : uint8_t { Backwards, Forwards };

struct Mark {
  MutationKind kind = MutationKind::None;
  OptSpan loc{};
};

struct Edge {
  uint64_t index = 0;
  IdentifierId target{};
  EdgeKind kind = EdgeKind::Alias;
};

struct Node {
  NodeKind kind = NodeKind::Object;
  FunctionId function{};
  std::optional<Mark> local{};
  std::optional<Mark> transitive{};
  uint64_t last_mutated = 0;
  bool assigns_current = false;
  // Sources whose value entered this node, each with the first index.
  OrderedMap<IdentifierId, uint64_t> created_from;
  OrderedMap<IdentifierId, uint64_t> captures;
  OrderedMap<IdentifierId, uint64_t> aliases;
  OrderedMap<IdentifierId, uint64_t> possible_aliases;
  std::vector<Edge> edges;  // in append order, not sorted by index
};

struct PendingPhiOperand {
  Place from;
  Place into;
  uint64_t index;
};

struct PendingMutation {
  Place place;
  uint64_t index;
  InstructionId id;
  bool transitive;
  MutationKind kind;
  bool assigns_current;
};

struct PendingRender {
  Place place;
  uint64_t index;
};

struct WalkItem {
  IdentifierId identifier;
  bool transitive;
  Direction direction;
  MutationKind kind;
};

InstructionId next_id(InstructionId id) { return InstructionId::from_usize(id.index() + 1); }

void add_source(OrderedMap<IdentifierId, uint64_t>& map, IdentifierId source, uint64_t index) {
  if (!map.contains_key(source)) map.insert(source, index);
}

class AliasGraph {
 public:
  explicit AliasGraph(Environment& env) : env_(env) {
    const size_t count = env.tables.identifiers.size();
    seen_epoch_.assign(count, 0);
    seen_kind_.assign(count, MutationKind::None);
  }

  // Replaces any node the identifier had.
  void create(IdentifierId id, NodeKind kind, FunctionId function = {}) {
    Node node;
    node.kind = kind;
    node.function = function;
    nodes_.insert_or_assign(id, std::move(node));
  }
  bool has(IdentifierId id) const { return nodes_.contains(id); }
  Node* find(IdentifierId id) {
    auto it = nodes_.find(id);
    return it == nodes_.end() ? nullptr : &it->second;
  }

  void link(uint64_t index, IdentifierId from, IdentifierId into, EdgeKind kind) {
    Node* source = find(from);
    Node* target = find(into);
    if (source == nullptr || target == nullptr) return;
    source->edges.push_back(Edge{index, into, kind});
    add_source(kind == EdgeKind::Capture ? target->captures
               : kind == EdgeKind::Alias ? target->aliases
                                         : target->possible_aliases,
               from, index);
  }

  void create_derived(uint64_t index, IdentifierId from, IdentifierId into) {
    create(into, NodeKind::Object);
    if (Node* source = find(from)) source->edges.push_back(Edge{index, into, EdgeKind::Alias});
    add_source(find(into)->created_from, from, index);
  }

  void mutate(uint64_t index, IdentifierId start, std::optional<InstructionId> end, bool transitive,
              MutationKind kind, OptSpan loc, bool assigns_current, bool report_errors) {
    const uint32_t epoch = next_epoch();
    std::vector<WalkItem> stack{{start, transitive, Direction::Backwards, kind}};
    while (!stack.empty()) {
      const WalkItem item = stack.back();
      stack.pop_back();
      const size_t slot = item.identifier.index();
      if (slot < seen_epoch_.size()) {
        // Keyed by identifier alone, whatever the transitivity.
        if (seen_epoch_[slot] == epoch && seen_kind_[slot] >= item.kind) continue;
        seen_epoch_[slot] = epoch;
        seen_kind_[slot] = item.kind;
      }
      Node* node = find(item.identifier);
      if (node == nullptr) continue;
      if (!node->assigns_current) node->assigns_current = assigns_current;
      node->last_mutated = std::max(node->last_mutated, index);
      if (end) {
        InstructionId& range_end = env_.tables.identifiers[item.identifier].mutable_range.end;
        range_end = std::max(range_end, *end);
      }
      if (node->kind == NodeKind::Function && !node->local && !node->transitive && report_errors) {
        record_closure_errors(*node);
      }
      std::optional<Mark>& mark = item.transitive ? node->transitive : node->local;
      if (!mark || mark->kind < item.kind) mark = Mark{item.kind, loc};

      for (const Edge& edge : node->edges) {
        if (edge.index >= index) break;
        stack.push_back(
            {edge.target, item.transitive, Direction::Forwards,
             edge.kind == EdgeKind::PossibleAlias ? MutationKind::Conditional : item.kind});
      }
      for (const auto& entry : node->created_from) {
        if (entry.value < index) {
          stack.push_back({entry.key, true, Direction::Backwards, item.kind});
        }
      }
      // Reaching a phi through one operand does not spread to the others.
      if (!(item.direction == Direction::Forwards && node->kind == NodeKind::Phi)) {
        for (const auto& entry : node->aliases) {
          if (entry.value < index) {
            stack.push_back({entry.key, item.transitive, Direction::Backwards, item.kind});
          }
        }
        for (const auto& entry : node->possible_aliases) {
          if (entry.value < index) {
            stack.push_back(
                {entry.key, item.transitive, Direction::Backwards, MutationKind::Conditional});
          }
        }
      }
      if (item.transitive) {
        for (const auto& entry : node->captures) {
          if (entry.value < index) {
            stack.push_back({entry.key, true, Direction::Backwards, item.kind});
          }
        }
      }
    }
  }

  // Reports the errors of closures that reach a render unmutated.
  void render(uint64_t index, IdentifierId start) {
    const uint32_t epoch = next_epoch();
    std::vector<IdentifierId> stack{start};
    while (!stack.empty()) {
      const IdentifierId id = stack.back();
      stack.pop_back();
      const size_t slot = id.index();
      if (slot < seen_epoch_.size()) {
        if (seen_epoch_[slot] == epoch) continue;
        seen_epoch_[slot] = epoch;
      }
      Node* node = find(id);
      if (node == nullptr || node->local || node->transitive) continue;
      if (node->kind == NodeKind::Function) record_closure_errors(*node);
      for (const auto* map : {&node->created_from, &node->aliases, &node->captures}) {
        for (const auto& entry : *map) {
          if (entry.value < index) stack.push_back(entry.key);
        }
      }
    }
  }

 private:
  uint32_t next_epoch() {
    if (++epoch_ == 0) {  // wrapped: start the stamps afresh
      std::fill(seen_epoch_.begin(), seen_epoch_.end(), 0);
      epoch_ = 1;
    }
    return epoch_;
  }

  void record_closure_errors(const Node& node) {
    const HIRFunction& closure = env_.tables.functions[node.function];
    if (!closure.aliasing_effects) return;
    for (const AliasingEffect& effect : *closure.aliasing_effects) {
      if (effect.kind == AliasingEffectKind::MutateFrozenError ||
          effect.kind == AliasingEffectKind::MutateGlobalError ||
          effect.kind == AliasingEffectKind::Impure) {
        env_.errors.list.push_back(env_.interned_errors[effect.error.index].clone());
      }
    }
  }

  Environment& env_;
  FastHashMap<IdentifierId, Node> nodes_;
  // One dense table for every walk, told apart by the walk's epoch.
  std::vector<uint32_t> seen_epoch_;
  std::vector<MutationKind> seen_kind_;
  uint32_t epoch_ = 0;
};

const Place& param_place(const Param& param) {
  if (const Place* p = std::get_if<Place>(&param)) return *p;
  return std::get<SpreadPattern>(param).place;
}
Place& param_place(Param& param) {
  if (Place* p = std::get_if<Place>(&param)) return *p;
  return std::get<SpreadPattern>(param).place;
}

AliasingEffect single(AliasingEffectKind kind, Place value) {
  AliasingEffect effect;
  effect.kind = kind;
  effect.value = value;
  return effect;
}

AliasingEffect flow(AliasingEffectKind kind, Place from, Place into) {
  AliasingEffect effect;
  effect.kind = kind;
  effect.from = from;
  effect.into = into;
  return effect;
}

}  // namespace

std::variant<AliasingEffects, NuvDiagnostic> infer_mutation_aliasing_ranges(
    HIRFunction& fn, Environment& env, bool is_function_expression) {
  auto& identifiers = env.tables.identifiers;
  auto range_of = [&](const Place& place) -> MutableRange& {
    return identifiers[place.identifier].mutable_range;
  };
  AliasGraph graph(env);
  uint64_t event = 0;
  auto take = [&] { return event++; };

  if (fn.self_binding) graph.create(fn.self_binding->identifier, NodeKind::Object);
  for (const Param& param : fn.params) {
    graph.create(param_place(param).identifier, NodeKind::Object);
  }
  for (const Place& place : fn.context) graph.create(place.identifier, NodeKind::Object);
  graph.create(fn.returns.identifier, NodeKind::Object);

  std::vector<AliasingEffect> collected;  // error and render effects, in order met
  std::vector<PendingMutation> mutations;
  std::vector<PendingRender> renders;
  FastHashMap<BlockId, std::vector<PendingPhiOperand>> pending_phis;
  FastHashSet<BlockId> visited;
  for (const BasicBlock& block : fn.body.blocks.values()) {
    for (const Phi& phi : block.phis) {
      graph.create(phi.place.identifier, NodeKind::Phi);
      for (const auto& operand : phi.operands) {
        const uint64_t index = take();
        if (visited.contains(operand.key)) {
          graph.link(index, operand.value.identifier, phi.place.identifier, EdgeKind::Alias);
        } else {
          pending_phis[operand.key].push_back({operand.value, phi.place, index});
        }
      }
    }
    visited.insert(block.id);
    for (InstructionIndex at : block.instructions) {
      const Instruction& instruction = fn.instruction(at);
      if (!instruction.effects) continue;
      for (const AliasingEffect& effect : *instruction.effects) {
        auto pend = [&](bool transitive, MutationKind kind, bool assigns_current) {
          mutations.push_back(
              {effect.value, take(), instruction.id, transitive, kind, assigns_current});
        };
        const IdentifierId from = effect.from.identifier, into = effect.into.identifier;
        switch (effect.kind) {
          case AliasingEffectKind::Mutate:
            pend(false, MutationKind::Definite, effect.assigns_current);
            break;
          case AliasingEffectKind::MutateIfMutable:
            pend(false, MutationKind::Conditional, false);
            break;
          case AliasingEffectKind::MutateDeep:
            pend(true, MutationKind::Definite, false);
            break;
          case AliasingEffectKind::MutateDeepIfMutable:
            pend(true, MutationKind::Conditional, false);
            break;
          case AliasingEffectKind::Capture:
            graph.link(take(), from, into, EdgeKind::Capture);
            break;
          case AliasingEffectKind::Alias:
            graph.link(take(), from, into, EdgeKind::Alias);
            break;
          case AliasingEffectKind::PossibleAlias:
            graph.link(take(), from, into, EdgeKind::PossibleAlias);
            break;
          case AliasingEffectKind::Assign:
            if (!graph.has(into)) graph.create(into, NodeKind::Object);
            graph.link(take(), from, into, EdgeKind::Alias);
            break;
          case AliasingEffectKind::Create:
            graph.create(into, NodeKind::Object);
            break;
          case AliasingEffectKind::CreateDerived:
            graph.create_derived(take(), from, into);
            break;
          case AliasingEffectKind::CreateClosure:
            graph.create(into, NodeKind::Function, effect.lowered_func);
            break;
          case AliasingEffectKind::MutateFrozenError:
          case AliasingEffectKind::MutateGlobalError:
          case AliasingEffectKind::Impure:
            if (!is_function_expression) {
              env.errors.list.push_back(env.interned_errors[effect.error.index].clone());
            }
            collected.push_back(effect);
            break;
          case AliasingEffectKind::Render:
            renders.push_back({effect.value, take()});
            collected.push_back(effect);
            break;
          case AliasingEffectKind::Freeze:
          case AliasingEffectKind::CaptureFrozen:
          case AliasingEffectKind::Apply:
            break;
        }
      }
    }
    // Back-edge operands join behind the edges the block itself made.
    if (auto it = pending_phis.find(block.id); it != pending_phis.end()) {
      const std::vector<PendingPhiOperand> operands = std::move(it->second);
      pending_phis.erase(it);
      for (const PendingPhiOperand& p : operands) {
        graph.link(p.index, p.from.identifier, p.into.identifier, EdgeKind::Alias);
      }
    }
    const AliasingEffects* terminal_effects = nullptr;
    if (const auto* r = std::get_if<ReturnTerminal>(&block.terminal.data)) {
      graph.link(take(), r->value.identifier, fn.returns.identifier, EdgeKind::Alias);
      terminal_effects = &r->effects;
    } else if (const auto* m = std::get_if<MaybeThrowTerminal>(&block.terminal.data)) {
      terminal_effects = &m->effects;
    }
    if (terminal_effects != nullptr && *terminal_effects) {
      for (const AliasingEffect& effect : **terminal_effects) {
        if (effect.kind != AliasingEffectKind::Alias) continue;
        graph.link(take(), effect.from.identifier, effect.into.identifier, EdgeKind::Alias);
      }
    }
  }

  for (const PendingMutation& m : mutations) {
    graph.mutate(m.index, m.place.identifier, next_id(m.id), m.transitive, m.kind, m.place.loc,
                 m.assigns_current, !is_function_expression);
  }
  if (!is_function_expression) {
    for (const PendingRender& r : renders) graph.render(r.index, r.place.identifier);
  }

  // Outside mutations of the inputs, located at the mutation that marked them.
  std::vector<AliasingEffect> input_effects;
  auto outside_mutations = [&](const Place& place) {
    const Node* node = graph.find(place.identifier);
    if (node == nullptr) return;
    if (node->local) {
      Place located = place;
      located.loc = node->local->loc;
      const bool conditional = node->local->kind == MutationKind::Conditional;
      AliasingEffect effect = single(
          conditional ? AliasingEffectKind::MutateIfMutable : AliasingEffectKind::Mutate, located);
      if (!conditional) effect.assigns_current = node->assigns_current;
      input_effects.push_back(effect);
    }
    if (node->transitive) {
      Place located = place;
      located.loc = node->transitive->loc;
      input_effects.push_back(single(node->transitive->kind == MutationKind::Conditional
                                         ? AliasingEffectKind::MutateDeepIfMutable
                                         : AliasingEffectKind::MutateDeep,
                                     located));
    }
  };
  for (const Place& place : fn.context) outside_mutations(place);
  for (const Param& param : fn.params) outside_mutations(param_place(param));

  // Mutated inputs are captured by the function.
  auto mark_captured = [&](Place& place) {
    const Node* node = graph.find(place.identifier);
    if (node != nullptr && (node->local || node->transitive)) place.effect = Effect::Capture;
  };
  for (Param& param : fn.params) mark_captured(param_place(param));
  for (Place& place : fn.context) mark_captured(place);

  // The effect of every place, and range starts left unset.
  for (BasicBlock& block : fn.body.blocks.values_mut()) {
    const size_t first = block.instructions.is_empty()
                             ? block.terminal.id.index()
                             : fn.instruction(block.instructions[0]).id.index();
    for (Phi& phi : block.phis) {
      MutableRange& range = range_of(phi.place);
      const bool mutated_after = range.end.index() > first;
      phi.place.effect = Effect::Store;
      for (Place& operand : phi.operands.values_mut()) {
        operand.effect = mutated_after ? Effect::Capture : Effect::Read;
      }
      if (mutated_after && range.start.index() == 0) {
        range.start = InstructionId::from_usize(first > 0 ? first - 1 : 0);
      }
    }
    for (InstructionIndex at : block.instructions) {
      Instruction& instruction = fn.instruction(at);
      const InstructionId id = instruction.id;
      std::optional<FunctionId> nested;
      if (const auto* f = std::get_if<FunctionExpression>(&instruction.value)) {
        nested = f->lowered_func;
      } else if (const auto* m = std::get_if<ObjectMethod>(&instruction.value)) {
        nested = m->lowered_func;
      }
      auto each_lvalue = [&](absl::FunctionRef<void(Place&)> f) {
        f(instruction.lvalue);
        map_instruction_value_lvalues(instruction.value, f);
      };
      each_lvalue([&](Place& place) {
        MutableRange& range = range_of(place);
        if (range.start.index() == 0) range.start = id;
        if (range.end.index() == 0) range.end = next_id(id);
        place.effect = Effect::ConditionallyMutate;
      });
      if (!nested) {
        map_instruction_value_operands(instruction.value, env.tables.functions,
                                       [](Place& place) { place.effect = Effect::Read; });
      }
      if (!instruction.effects) continue;
      FastHashMap<IdentifierId, Effect> operand_effects;
      for (const AliasingEffect& effect : *instruction.effects) {
        switch (effect.kind) {
          case AliasingEffectKind::Freeze:
            operand_effects[effect.value.identifier] = Effect::Freeze;
            break;
          case AliasingEffectKind::Mutate:
            operand_effects[effect.value.identifier] = Effect::Store;
            break;
          case AliasingEffectKind::MutateIfMutable:
          case AliasingEffectKind::MutateDeep:
          case AliasingEffectKind::MutateDeepIfMutable:
            operand_effects[effect.value.identifier] = Effect::ConditionallyMutate;
            break;
          case AliasingEffectKind::Capture:
          case AliasingEffectKind::Alias:
          case AliasingEffectKind::PossibleAlias:
          case AliasingEffectKind::Assign:
          case AliasingEffectKind::CreateDerived: {
            const bool later = range_of(effect.into).end.index() > id.index();
            operand_effects[effect.from.identifier] = later ? Effect::Capture : Effect::Read;
            operand_effects[effect.into.identifier] = Effect::Store;
            break;
          }
          case AliasingEffectKind::Apply:
            return invariant_apply_effects_left();
          default:
            break;
        }
      }
      auto effect_of = [&](const Place& place) -> std::optional<Effect> {
        auto it = operand_effects.find(place.identifier);
        if (it == operand_effects.end()) return std::nullopt;
        return it->second;
      };
      each_lvalue([&](Place& place) {
        if (auto e = effect_of(place)) place.effect = *e;
      });
      auto fix_start = [&](const Place& place) {
        MutableRange& range = range_of(place);
        if (range.end.index() > id.index() && range.start.index() == 0) range.start = id;
      };
      if (nested) {
        for (Place& place : env.tables.functions[*nested].context) {
          fix_start(place);
          place.effect = effect_of(place).value_or(Effect::Read);
        }
      } else {
        map_instruction_value_operands(instruction.value, env.tables.functions, [&](Place& place) {
          fix_start(place);
          if (auto e = effect_of(place)) place.effect = *e;
        });
      }
      if (auto* store = std::get_if<StoreContext>(&instruction.value)) {
        MutableRange& range = range_of(store->value);
        if (range.end.index() <= id.index()) range.end = next_id(id);
      }
    }
    if (auto* r = std::get_if<ReturnTerminal>(&block.terminal.data)) {
      r->value.effect = is_function_expression ? Effect::Read : Effect::Freeze;
    } else {
      map_terminal_operands(block.terminal, [](Place& place) { place.effect = Effect::Read; });
    }
  }

  // The outside view of the data flow between the inputs and the result.
  AliasingEffect created;
  created.kind = AliasingEffectKind::Create;
  created.into = fn.returns;
  created.reason = FreezeReason::NonMutableReturn;
  const Type& returned = env.tables.types[identifiers[fn.returns.identifier].type];
  if (returned.form == TypeForm::Primitive) {
    created.value_kind = MutabilityKind::Primitive;
  } else if (returned.form == TypeForm::Object && returned.shape_id &&
             *returned.shape_id == "BuiltInJsx") {
    created.value_kind = MutabilityKind::Frozen;
  } else {
    created.value_kind = MutabilityKind::Mutable;
  }
  std::vector<Place> tracked;
  for (const Param& param : fn.params) tracked.push_back(param_place(param));
  for (const Place& place : fn.context) tracked.push_back(place);
  tracked.push_back(fn.returns);
  std::vector<AliasingEffect> flows;
  for (const Place& into : tracked) {
    // A simulated mutation: it widens no range and reports nothing.
    const uint64_t index = event;
    graph.mutate(index, into.identifier, std::nullopt, true, MutationKind::Conditional, into.loc,
                 false, false);
    for (const Place& from : tracked) {
      if (from.identifier == into.identifier || from.identifier == fn.returns.identifier) continue;
      const Node* node = graph.find(from.identifier);
      NUV_CHECK(node != nullptr, kNodeForEveryInput);
      if (node->last_mutated != index) continue;
      flows.push_back(flow(into.identifier == fn.returns.identifier ? AliasingEffectKind::Alias
                                                                    : AliasingEffectKind::Capture,
                           from, into));
    }
    ++event;
  }

  ArenaVec<AliasingEffect> result(*env.arena);
  for (const AliasingEffect& e : collected) result.push(e);
  for (const AliasingEffect& e : input_effects) result.push(e);
  result.push(created);
  for (const AliasingEffect& e : flows) result.push(e);
  return AliasingEffects{result};
}

}  // namespace nuv::vavuv
