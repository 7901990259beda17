#include "vuz_ovozi_vivevozu/inference/infer_mutation_aliasing_effects.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/inference/infer_block_effects.h"

namespace nuv::vavuv {

namespace {

using M = MutabilityKind;

const Place& param_place(const Param& param) {
  if (const Place* p = std::get_if<Place>(&param)) return *p;
  return std::get<SpreadPattern>(param).place;
}

EffectsState initial_state(const HIRFunction& fn, EffectsContext& context,
                           bool is_function_expression) {
  EffectsState state(is_function_expression, context.lists);
  auto fresh = [&](const Place& place, TrackedValue tracked) {
    const ValueId id = context.take_value_id();
    state.initialize(id, tracked);
    state.define(place.identifier, id);
  };
  for (const Place& place : fn.context) {
    fresh(place, TrackedValue{M::Context, reason_mask(FreezeReason::Other)});
  }
  // The own name is the function value made outside the body, so it is
  // tracked like a captured variable.
  if (fn.self_binding) {
    fresh(*fn.self_binding, TrackedValue{M::Context, reason_mask(FreezeReason::Other)});
  }
  const TrackedValue param_value =
      is_function_expression ? kUnknownTrackedValue
                             : TrackedValue{M::Frozen, reason_mask(FreezeReason::ComponentInput)};
  if (fn.fn_type == VavuvFunctionType::Component) {
    if (fn.params.len() > 0) fresh(param_place(fn.params[0]), param_value);
    if (fn.params.len() > 1) fresh(param_place(fn.params[1]), kUnknownTrackedValue);
  } else {
    for (const Param& param : fn.params) fresh(param_place(param), param_value);
  }
  return state;
}

bool is_hoisted_kind(InstructionKind kind) {
  return kind == InstructionKind::HoistedConst || kind == InstructionKind::HoistedLet ||
         kind == InstructionKind::HoistedFunction;
}

void collect_hoisted_context_declarations(const HIRFunction& fn, const Environment& env,
                                          EffectsContext& context) {
  auto& map = context.hoisted_context_declarations;
  auto visit = [&](const Place& operand) {
    auto it = map.find(uint32_t(env.tables.identifiers[operand.identifier].declaration_id.index()));
    if (it != map.end() && !it->second) it->second = operand;
  };
  for (const BasicBlock& block : fn.body.blocks.values()) {
    for (InstructionIndex index : block.instructions) {
      const Instruction& instruction = fn.instruction(index);
      if (const auto* d = std::get_if<DeclareContext>(&instruction.value);
          d != nullptr && is_hoisted_kind(d->lvalue.kind)) {
        const uint32_t declaration =
            uint32_t(env.tables.identifiers[d->lvalue.place.identifier].declaration_id.index());
        map.insert_or_assign(declaration, std::nullopt);
        continue;
      }
      // Reads matter only after a hoisted declaration was seen.
      if (map.empty()) continue;
      for (const Place& operand : each_instruction_value_operand(instruction.value,
                                                                 env.tables.functions)) {
        visit(operand);
      }
    }
    if (map.empty()) continue;
    for (const Place& operand : each_terminal_operand(block.terminal)) visit(operand);
  }
}

// The callee of a hook call, when the instruction is one.
bool is_hook_call(const Environment& env, const Instruction& instruction) {
  const Place* callee = nullptr;
  if (const auto* c = std::get_if<CallExpression>(&instruction.value)) callee = &c->callee;
  if (const auto* t = std::get_if<TaggedTemplateExpression>(&instruction.value)) callee = &t->tag;
  if (const auto* m = std::get_if<MethodCall>(&instruction.value)) callee = &m->property;
  if (callee == nullptr) return false;
  const Type& type = place_type(env, *callee);
  if (type.form != TypeForm::Function || !type.shape_id) return false;
  const ObjectShape* shape = env.shapes.get(*type.shape_id);
  return shape != nullptr && shape->function_signature && shape->function_signature->hook_kind;
}

void collect_non_mutated_destructure_spreads(const HIRFunction& fn, const Environment& env,
                                             EffectsContext& context) {
  absl::flat_hash_set<uint32_t> known_frozen;
  auto key = [](const Place& p) { return uint32_t(p.identifier.index()); };
  if (fn.fn_type == VavuvFunctionType::Component) {
    if (fn.params.len() > 0) {
      if (const Place* p = std::get_if<Place>(&fn.params[0])) known_frozen.insert(key(*p));
    }
  } else {
    for (const Param& param : fn.params) {
      if (const Place* p = std::get_if<Place>(&param)) known_frozen.insert(key(*p));
    }
  }
  absl::flat_hash_map<uint32_t, uint32_t> candidates;  // variable -> its spread
  auto release = [&](const Place& operand) {
    auto it = candidates.find(key(operand));
    if (it != candidates.end()) candidates.erase(it->second);
  };
  for (const BasicBlock& block : fn.body.blocks.values()) {
    if (!candidates.empty()) {
      for (const Phi& phi : block.phis) {
        for (const auto& [pred, operand] : phi.operands) {
          (void)pred;
          release(operand);
        }
      }
    }
    for (InstructionIndex index : block.instructions) {
      const Instruction& instruction = fn.instruction(index);
      const InstructionValue& value = instruction.value;
      if (const auto* d = std::get_if<Destructure>(&value)) {
        const auto* object = std::get_if<ObjectPattern>(&d->lvalue.pattern);
        if (known_frozen.contains(key(d->value)) && object != nullptr &&
            (d->lvalue.kind == InstructionKind::Const || d->lvalue.kind == InstructionKind::Let)) {
          for (const ObjectPatternProperty& property : object->properties) {
            if (const auto* s = std::get_if<SpreadPattern>(&property)) {
              candidates.insert_or_assign(key(s->place), key(s->place));
            }
          }
          continue;
        }
      } else if (const auto* l = std::get_if<LoadLocal>(&value)) {
        if (auto it = candidates.find(key(l->place)); it != candidates.end()) {
          const uint32_t spread = it->second;
          candidates.insert_or_assign(key(instruction.lvalue), spread);
        }
        continue;
      } else if (const auto* s = std::get_if<StoreLocal>(&value)) {
        if (auto it = candidates.find(key(s->value)); it != candidates.end()) {
          const uint32_t spread = it->second;
          candidates.insert_or_assign(key(instruction.lvalue), spread);
          candidates.insert_or_assign(key(s->lvalue.place), spread);
        }
        continue;
      } else if (std::holds_alternative<JsxExpression>(value) ||
                 std::holds_alternative<JsxFragment>(value) ||
                 std::holds_alternative<PropertyLoad>(value)) {
        continue;
      } else if (is_hook_call(env, instruction)) {
        if (!is_ref_type(place_type(env, instruction.lvalue))) {
          known_frozen.insert(key(instruction.lvalue));
        }
        continue;
      }
      if (candidates.empty()) continue;
      for (const Place& operand : each_instruction_value_operand(value, env.tables.functions)) {
        release(operand);
      }
    }
  }
  for (const auto& [variable, spread] : candidates) {
    if (variable == spread) context.non_mutated_destructure_spreads.insert(variable);
  }
}

bool type_annotation_suffix_is_empty(const Type& type) {
  return type.form == TypeForm::Primitive || type.form == TypeForm::TypeVar;
}

NuvDiagnostic uninitialized_read_error(const Environment& env,
                                       const EffectsState::UninitializedRead& read) {
  const Identifier& identifier = env.tables.identifiers[read.identifier];
  std::string description = "<unknown> ";
  if (identifier.name) description += identifier.name->value;
  description += '$';
  description += std::to_string(read.identifier.index());
  description += type_annotation_suffix(env.tables.types[identifier.type]);
  const OptSpan loc = read.loc ? read.loc : identifier.loc;
  return invariant_value_kind_uninitialized(CowStr(std::move(description)), loc);
}

}  // namespace

std::string type_annotation_suffix(const Type& type) {
  // A loop down the chain of return types: nested function types may be
  // as deep as the source nests functions.
  std::string out;
  for (const Type* t = &type; t != nullptr;) {
    const Type* next = nullptr;
    switch (t->form) {
      case TypeForm::Primitive:
      case TypeForm::TypeVar:
        break;
      case TypeForm::Function:
        if (!t->shape_id) {
          out += ":TFunction";
          break;
        }
        out += ":TFunction<";
        out += *t->shape_id;
        out += ">()";
        // A return type that prints as nothing adds nothing, not even the gap.
        if (t->parts && !type_annotation_suffix_is_empty(t->return_type())) {
          out += ":  ";
          next = &t->return_type();
        }
        break;
      case TypeForm::Object:
        out += ":TObject";
        if (t->shape_id) {
          out += '<';
          out += *t->shape_id;
          out += '>';
        }
        break;
      case TypeForm::Poly:
        out += ":TPoly";
        break;
      case TypeForm::Phi:
        out += ":TPhi";
        break;
      case TypeForm::Property:
        out += ":TProperty";
        break;
      case TypeForm::ObjectMethod:
        out += ":TObjectMethod";
        break;
    }
    t = next;
  }
  return out;
}

namespace {

// The contexts this thread keeps for its next runs: a run takes one and
// hands it back emptied, so a run started while another is in progress
// gets its own.
class ContextLease {
 public:
  explicit ContextLease(bool is_function_expression) {
    std::vector<std::unique_ptr<EffectsContext>>& pool = free_contexts();
    if (pool.empty()) {
      context_ = std::make_unique<EffectsContext>();
    } else {
      context_ = std::move(pool.back());  // emptied when it was handed back
      pool.pop_back();
    }
    context_->is_function_expression = is_function_expression;
  }
  ~ContextLease() {
    context_->reset(false);
    // A huge function's candidate list is not worth keeping.
    if (context_->candidates.capacity() > kKeptCandidates) {
      std::vector<AliasingEffect>().swap(context_->candidates);
    }
    if (context_->short_values.capacity() > kKeptCandidates) {
      std::vector<EffectsContext::ShortValue>().swap(context_->short_values);
    }
    if (context_->short_value_stamp.size() > kKeptSlots) {
      std::vector<uint32_t>().swap(context_->short_value_stamp);
      std::vector<uint32_t>().swap(context_->short_value_head);
    }
    free_contexts().push_back(std::move(context_));
  }
  ContextLease(const ContextLease&) = delete;
  ContextLease& operator=(const ContextLease&) = delete;
  EffectsContext& operator*() const { return *context_; }

 private:
  static constexpr size_t kKeptCandidates = 1 << 14;
  static constexpr size_t kKeptSlots = 1 << 18;
  static std::vector<std::unique_ptr<EffectsContext>>& free_contexts() {
    thread_local std::vector<std::unique_ptr<EffectsContext>> pool;
    return pool;
  }
  std::unique_ptr<EffectsContext> context_;
};

constexpr uint32_t kNoPosition = UINT32_MAX;
constexpr uint32_t kNotQueued = UINT32_MAX;

// A value set at a join holds the sets of its operands, so a chain of
// branches each joining the last one's result costs the square of its
// length. The joins of a run may do this much work, and this much more per
// instruction and phi operand of the function; past that the function is
// not compiled, which keeps the pass linear in the function's size.
constexpr uint64_t kBaseJoinWork = uint64_t(1) << 19;
constexpr uint64_t kJoinWorkPerItem = 64;

uint64_t join_work_budget(const HIRFunction& fn) {
  uint64_t items = fn.instructions.size() + fn.body.blocks.len();
  for (const BasicBlock& block : fn.body.blocks.values()) {
    for (const Phi& phi : block.phis) items += phi.operands.len() + 1;
  }
  return kBaseJoinWork + kJoinWorkPerItem * items;
}

// What one walk over the body tells before the run: whether the facts
// gathered from hoisted context declarations and object rests can be
// anything but empty, and whether two instructions carry the same id.
struct BodyFacts {
  bool hoisted_context_declaration = false;
  bool object_rest_destructure = false;
  bool repeated_instruction_id = false;
};

// Uses the context's range table as scratch and leaves it empty.
BodyFacts scan_body(const HIRFunction& fn, EffectsContext& context) {
  BodyFacts facts;
  std::vector<CandidateRange>& seen = context.candidate_ranges;
  // Ids count from 1 through the instructions and terminals, so the table
  // is sized once for those; an id past them still grows it by doubling.
  seen.assign(fn.instructions.size() + fn.body.blocks.len() + 1, CandidateRange{});
  for (const BasicBlock& block : fn.body.blocks.values()) {
    for (InstructionIndex index : block.instructions) {
      const Instruction& instruction = fn.instruction(index);
      const size_t key = instruction.id.index();
      // Ids mostly rise one by one: the table grows by doubling, not by one.
      if (key >= seen.size()) seen.resize(std::max(key + 1, 2 * seen.size()));
      if (seen[key].begin != CandidateRange::kAbsent) facts.repeated_instruction_id = true;
      seen[key].begin = 0;
      if (const auto* d = std::get_if<DeclareContext>(&instruction.value)) {
        if (is_hoisted_kind(d->lvalue.kind)) facts.hoisted_context_declaration = true;
      } else if (const auto* d = std::get_if<Destructure>(&instruction.value)) {
        // Only such a rest can be a non-mutated spread.
        if (const auto* object = std::get_if<ObjectPattern>(&d->lvalue.pattern)) {
          for (const ObjectPatternProperty& property : object->properties) {
            if (std::holds_alternative<SpreadPattern>(property)) {
              facts.object_rest_destructure = true;
            }
          }
        }
      }
    }
  }
  seen.clear();
  return facts;
}

// The driver over a step called with the block's position in block order:
// the pass calls its step directly on the block it holds.
template <typename Step>
std::optional<NuvDiagnostic> drive(HIRFunction& fn, Environment& env, bool is_function_expression,
                                   Step&& step, EffectsRunStats* stats) {
  ContextLease lease(is_function_expression);
  EffectsContext& context = *lease;
  // About one created value per instruction: the list is sized once, not
  // regrown through every doubling.
  context.begin_short_values(env.tables.identifiers.size());
  context.short_values.reserve(fn.instructions.size());
  const BodyFacts facts = scan_body(fn, context);
  if (facts.hoisted_context_declaration) collect_hoisted_context_declarations(fn, env, context);
  if (facts.object_rest_destructure) collect_non_mutated_destructure_spreads(fn, env, context);

  // Block id index, less the lowest of the function -> the block's position
  // in block order. Block ids count through the whole compilation, so a
  // nested function's table spans only its own range.
  std::vector<BlockId>& order = context.order;
  order.reserve(fn.body.blocks.len());
  size_t lowest = SIZE_MAX, highest = 0;
  for (const auto& entry : fn.body.blocks) {
    lowest = std::min(lowest, size_t(entry.key.index()));
    highest = std::max(highest, size_t(entry.key.index()));
  }
  // Sized once for the whole range, not grown block by block.
  std::vector<uint32_t>& position = context.position;
  if (lowest <= highest) position.assign(highest - lowest + 1, kNoPosition);
  // The blocks themselves by position: the steps change what blocks hold,
  // never which blocks there are, so no lookup by id is needed again.
  std::vector<BasicBlock*>& block_at = context.block_at;
  block_at.reserve(fn.body.blocks.len());
  for (auto& entry : fn.body.blocks) {
    const size_t k = entry.key.index() - lowest;
    if (position[k] == kNoPosition) position[k] = uint32_t(order.size());
    order.push_back(entry.key);
    block_at.push_back(&entry.value);
  }
  auto position_of = [&](BlockId block) {
    const size_t k = block.index();
    return k >= lowest && k - lowest < position.size() ? position[k - lowest] : kNoPosition;
  };
  // The positions of each block's successors, in queueing order, found
  // once: the steps never change a terminal's targets. Block i's lie in
  // `successor_at[successor_begin[i], successor_begin[i + 1])`; a target
  // outside the function is kNoPosition, an error only once it is queued.
  std::vector<uint32_t>& successor_begin = context.successor_begin;
  std::vector<uint32_t>& successor_at = context.successor_at;
  successor_begin.reserve(order.size() + 1);
  bool has_back_edge = false;
  for (uint32_t i = 0; i < order.size(); ++i) {
    successor_begin.push_back(uint32_t(successor_at.size()));
    for (BlockId successor : block_successor_ids(block_at[i]->terminal)) {
      const uint32_t at = position_of(successor);
      if (at == kNoPosition || at <= i) has_back_edge = true;
      successor_at.push_back(at);
    }
  }
  successor_begin.push_back(uint32_t(successor_at.size()));

  // Without a back edge every block runs once; so does every instruction
  // unless two share an id, and only then are candidate effects kept.
  context.keep_candidates = has_back_edge || facts.repeated_instruction_id;

  // Both by position in block order. A block's queued state is held in a
  // slot of `queued_states`, of which only as many exist as blocks wait at
  // once: a table of whole states by position would be written when sized
  // and read again when emptied, a few cache lines per block. A state stays
  // in its slot from the time it is queued through its block's step and on
  // to the last successor it flows to, so handing it on moves nothing. A
  // slot is reached by its index each time: making a slot may move them.
  std::vector<uint32_t>& queued_at = context.queued_at;
  queued_at.assign(order.size(), kNotQueued);
  std::vector<std::optional<EffectsState>>& queued_states = context.queued_states;
  std::vector<uint32_t>& free_slots = context.free_slots;
  std::vector<std::optional<EffectsState>>& states_by_block = context.states_by_block;
  states_by_block.resize(has_back_edge ? order.size() : 0);
  // The positions of the queued blocks as a heap, earliest on top.
  std::vector<uint32_t>& pending = context.pending;
  const auto later = std::greater<uint32_t>();
  // An empty slot.
  auto take_slot = [&]() -> uint32_t {
    if (free_slots.empty()) {
      queued_states.emplace_back();
      return uint32_t(queued_states.size() - 1);
    }
    const uint32_t slot = free_slots.back();
    free_slots.pop_back();
    return slot;
  };
  // Drops the slot's state at once, as a state going out of scope would be:
  // a state kept past its use would keep sharing chunks that the states
  // still in use then copy before writing.
  auto drop_slot = [&](uint32_t slot) {
    queued_states[slot].reset();
    free_slots.push_back(slot);
  };
  // Queues the state in `slot`, taking the slot over or dropping it; true
  // when the block was not queued before.
  auto queue_state = [&](uint32_t at, uint32_t slot) {
    if (queued_at[at] != kNotQueued) {
      EffectsState& queued = *queued_states[queued_at[at]];
      EffectsState& incoming = *queued_states[slot];
      // The join is symmetric: fold the side with fewer unshared entries
      // into the other, so that a deep branch meeting its shallow sibling
      // costs what the sibling changed, not all the branch added.
      // The second count stops once it reaches the first.
      const MergeCosts costs = merge_costs(queued, incoming);
      const size_t into_queued = costs.into_a, into_incoming = costs.into_b;
      context.join_work += into_queued + into_incoming;
      if (stats != nullptr) stats->merged_entries += std::min(into_queued, into_incoming);
      if (into_queued <= into_incoming) {
        queued.merge_from(incoming);
        drop_slot(slot);
      } else {
        incoming.merge_from(queued);
        drop_slot(queued_at[at]);
        queued_at[at] = slot;
      }
      return false;
    }
    if (has_back_edge && states_by_block[at]) {
      const uint32_t merged_slot = take_slot();
      EffectsState& merged = queued_states[merged_slot].emplace(*states_by_block[at]);
      const EffectsState& incoming = *queued_states[slot];
      if (stats != nullptr) stats->merged_entries += merged.merge_cost(incoming);
      const bool changed = merged.merge_from(incoming);
      drop_slot(slot);
      if (!changed) {
        drop_slot(merged_slot);
        return false;
      }
      queued_at[at] = merged_slot;
      return true;
    }
    queued_at[at] = slot;
    return true;
  };

  // The worklist runs the queued block that comes first in block order, so
  // a loop settles before the blocks after it see its exit state: each
  // block is visited about as often as its loops nest, where sweeping all
  // blocks per round would carry every loop's change through every later
  // loop again. No block runs more than the round limit allows.
  std::vector<uint32_t>& visits = context.visits;
  visits.assign(order.size(), 0);
  auto enqueue = [&](uint32_t at, uint32_t slot) {
    NUV_CHECK(at != kNoPosition, "OrderedMap: no entry found for key");
    if (queue_state(at, slot)) {
      pending.push_back(at);
      std::push_heap(pending.begin(), pending.end(), later);
    }
  };
  const uint64_t join_budget = join_work_budget(fn);
  {
    const uint32_t slot = take_slot();
    queued_states[slot].emplace(initial_state(fn, context, is_function_expression));
    enqueue(position_of(fn.body.entry), slot);
  }
  while (!pending.empty()) {
    std::pop_heap(pending.begin(), pending.end(), later);
    const uint32_t at = pending.back();
    pending.pop_back();
    const uint32_t slot = queued_at[at];
    queued_at[at] = kNotQueued;
    if (visits[at] == kMaxEffectsIterations) return invariant_effects_potential_infinite_loop();
    ++visits[at];
    if (stats != nullptr) {
      stats->iterations = std::max(stats->iterations, visits[at]);
      ++stats->block_visits;
    }
    {
      // No slot is made while this reference is used.
      EffectsState& state = *queued_states[slot];
      if (has_back_edge) states_by_block[at] = state;
      if (auto error = step(context, state, at)) return error;
      if (context.join_work > join_budget) return todo_chain_too_long_to_analyse(fn.loc);
      if (const auto& read = state.first_uninitialized_read()) {
        return uninitialized_read_error(env, *read);
      }
    }
    const uint32_t first = successor_begin[at], last = successor_begin[at + 1];
    if (first == last) {
      drop_slot(slot);
      continue;
    }
    for (uint32_t i = first; i + 1 < last; ++i) {
      const uint32_t copy = take_slot();
      queued_states[copy].emplace(*queued_states[slot]);
      enqueue(successor_at[i], copy);
    }
    enqueue(successor_at[last - 1], slot);
  }
  return std::nullopt;
}

}  // namespace

std::optional<NuvDiagnostic> run_mutation_aliasing_effects(HIRFunction& fn, Environment& env,
                                                           bool is_function_expression,
                                                           BlockStep step, EffectsRunStats* stats) {
  // Each call finds the id through the context's own table: the step may
  // run a whole run inside, with a context of its own.
  return drive(
      fn, env, is_function_expression,
      [&](EffectsContext& context, EffectsState& state, uint32_t at) {
        return step(context, state, context.order[at], fn, env);
      },
      stats);
}

std::optional<NuvDiagnostic> infer_mutation_aliasing_effects(HIRFunction& fn, Environment& env,
                                                             bool is_function_expression) {
  return drive(
      fn, env, is_function_expression,
      [&](EffectsContext& context, EffectsState& state, uint32_t at) {
        return infer_effects_of_block(context, state, *context.block_at[at], fn, env);
      },
      nullptr);
}

}  // namespace nuv::vavuv
