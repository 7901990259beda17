#include "vuz_ovozi_vivevozu/inference/infer_reactive_places.h"

#include <algorithm>
#include <span>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "nuv_allocator/check/internal_error.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/hir/dominator.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/inference/infer_reactive_scope_variables.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"

namespace nuv::vavuv {

bool has_stable_container_shape(const Type& type) {
  if (type.form != TypeForm::Object || !type.shape_id) return false;
  const std::string_view id = *type.shape_id;
  return id == "BuiltInUseState" || id == "BuiltInUseReducer" || id == "BuiltInUseOptimistic" ||
         id == "BuiltInUseActionState" || id == "BuiltInUseTransition";
}

namespace {

uint32_t at(InstructionId id) { return uint32_t(id.index()); }

// What a value holds of a hook's stable results.
enum class Stability : uint8_t { Absent, Container, Stable };

bool stabilising(HookKind kind) {
  switch (kind) {
    case HookKind::UseState:
    case HookKind::UseActionState:
    case HookKind::UseReducer:
    case HookKind::UseRef:
    case HookKind::UseTransition:
    case HookKind::UseOptimistic:
      return true;
    default:
      return false;
  }
}

// The place whose type says whether a call is a hook or `use`.
const Place* hook_candidate(const InstructionValue& value) {
  if (const auto* call = std::get_if<CallExpression>(&value)) return &call->callee;
  if (const auto* method = std::get_if<MethodCall>(&value)) return &method->property;
  return nullptr;
}

class ReactivePlaces {
 public:
  ReactivePlaces(HIRFunction& fn, Environment& env)
      : fn_(fn),
        env_(env),
        sets_(mutable_value_sets(fn, env)) {
    // Sets left by an earlier run that was cut short are for no one.
    drop_mutable_value_sets();
    reactive_.assign(env.tables.identifiers.size(), 0);
    stability_.assign(env.tables.identifiers.size(), Stability::Absent);
    // The rounds of a run are numbered on from the last run's, so the reads
    // noted by earlier functions are all older than any round of this one:
    // the two tables only grow.
    const size_t identifiers = env.tables.identifiers.size();
    if (kept_->last_round > kMaxRound) {
      kept_->last_round = 0;
      read_false_in_.assign(identifiers, 0);
      stability_read_in_.assign(identifiers, 0);
    } else {
      if (read_false_in_.size() < identifiers) read_false_in_.resize(identifiers, 0);
      if (stability_read_in_.size() < identifiers) stability_read_in_.resize(identifiers, 0);
    }
    // Nothing of the last function may show through before a table is
    // filled.
    for (auto* table : {&representatives_, &phi_base_}) table->clear();
    for (auto* table : {&controlled_, &phi_records_}) table->clear();
    per_instruction_.clear();
    blocks_by_index_.clear();
    operands_.clear();
    operand_reps_.clear();
    lvalues_.clear();
  }

  std::optional<NuvDiagnostic> run() {
    for (const Param& param : fn_.params) mark(param_place(param).identifier);
    // The synthetic exit draws a block id of its own.
    const BlockId exit = env_.next_block_id();
    if (auto failure = compute_control_dependency_lists(fn_.body.blocks, exit, control_)) {
      return failure;
    }
    // The blocks by index, for the deciders' terminals; the lists cover
    // every block id in the graph.
    const size_t block_slots = control_.first.empty() ? 0 : control_.first.size() - 1;
    blocks_by_index_.assign(block_slots, nullptr);
    for (const BasicBlock& block : fn_.body.blocks.values()) {
      if (block.id.index() < block_slots) blocks_by_index_[block.id.index()] = &block;
    }
    controlled_.assign(block_slots, 0);

    // The sets do not change from here on: each identifier's representative
    // is looked up once, when first needed.
    representatives_.assign(reactive_.size(), kUnlooked);
    // One record per phi operand, the phis of each block one after another.
    uint32_t records = 0;
    for (const BasicBlock& block : fn_.body.blocks.values()) {
      phi_base_.push_back(records);
      for (const Phi& phi : block.phis) records += phi.operands.len();
    }
    phi_records_.assign(records, kUnrecorded);
    const size_t instructions = fn_.instructions.size();
    per_instruction_.assign(instructions, InstructionNotes{});

    // Flags only go from false to true, so this ends. A round whose
    // changes all came before the reads of what they changed is followed
    // by one that reads what it read and so changes nothing: it is not run.
    for (round_ = kept_->last_round + 1;; ++round_) {
      kept_->last_round = round_;
      reread_ = false;
      uint32_t ordinal = 0;
      for (const BasicBlock& block : fn_.body.blocks.values()) {
        if (auto failure = visit_block(block, phi_base_[ordinal++])) return failure;
      }
      if (!changed_ || !reread_) break;
      changed_ = false;
    }
    write_back();
    // The scope variables group the same sets: hand them over.
    keep_mutable_value_sets(fn_, env_, std::move(sets_));
    return std::nullopt;
  }

 private:
  static const Place& param_place(const Param& param) {
    if (const auto* place = std::get_if<Place>(&param)) return *place;
    return std::get<SpreadPattern>(param).place;
  }

  [[gnu::noinline]] IdentifierId representative(IdentifierId id) {
    return sets_.find_if_present(id).value_or(id);
  }
  // Read for every operand in every round: the lookup once made is a load,
  // kept in line; the first lookup goes out to the sets.
  [[gnu::always_inline]] size_t representative_index(IdentifierId id) {
    if (id.index() >= representatives_.size()) [[unlikely]] {
      return representative(id).index();
    }
    uint32_t& rep = representatives_[id.index()];
    if (rep == kUnlooked) [[unlikely]] {
      rep = uint32_t(representative(id).index());
    }
    return rep;
  }
  bool is_reactive(IdentifierId id) { return read_reactive(representative_index(id)); }
  // A flag read in a round: one found false is noted, so that setting it
  // later in the round calls for another.
  bool read_reactive(size_t rep) {
    if (reactive_[rep] != 0) return true;
    read_false_in_[rep] = round_;
    return false;
  }
  void mark(IdentifierId id) { mark_representative(representative_index(id)); }
  void mark_representative(size_t rep) {
    if (reactive_[rep] == 0) {
      reactive_[rep] = 1;
      changed_ = true;
      if (read_false_in_[rep] == round_) reread_ = true;
    }
  }

  const Type& type_of(IdentifierId id) const {
    return env_.tables.types[env_.tables.identifiers[id].type];
  }
  // The final stability, once the rounds are over.
  Stability stability(IdentifierId id) const { return stability_[id.index()]; }
  // The same in a round; a stability changed after it was read in the
  // round calls for another.
  Stability read_stability(IdentifierId id) {
    stability_read_in_[id.index()] = round_;
    return stability_[id.index()];
  }
  void set_stability(IdentifierId id, Stability value) {
    Stability& at = stability_[id.index()];
    if (at == value) return;
    if (stability_read_in_[id.index()] == round_) reread_ = true;
    at = value;
  }

  bool tests_reactive(const Terminal& terminal) {
    if (const auto* t = std::get_if<IfTerminal>(&terminal.data))
      return is_reactive(t->test.identifier);
    if (const auto* t = std::get_if<BranchTerminal>(&terminal.data)) {
      return is_reactive(t->test.identifier);
    }
    if (const auto* t = std::get_if<SwitchTerminal>(&terminal.data)) {
      if (is_reactive(t->test.identifier)) return true;
      for (const SwitchCase& c : t->cases) {
        if (c.test && is_reactive(c.test->identifier)) return true;
      }
    }
    return false;
  }

  // Whether a reactive test decides that the block runs. Flags only go
  // from false to true, so a block once controlled stays so.
  bool is_reactive_controlled_block(BlockId block) {
    const size_t index = block.index();
    if (index < controlled_.size() && controlled_[index] != 0) return true;
    for (const BlockId decider : control_.of(block)) {
      const BasicBlock* b = decider.index() < blocks_by_index_.size()
                                ? blocks_by_index_[decider.index()]
                                : fn_.body.blocks.get(decider);
      if (b != nullptr && tests_reactive(b->terminal)) {
        if (index < controlled_.size()) controlled_[index] = 1;
        return true;
      }
    }
    return false;
  }

  // The signature's hook kind of a function-typed callee; `missing` when its
  // shape is not registered.
  struct CalleeShape {
    const Type* type = nullptr;  // a function type with a shape id
    const ObjectShape* shape = nullptr;
    std::optional<HookKind> hook_kind{};
  };
  CalleeShape callee_shape(const Place& callee) const {
    const Type& type = type_of(callee.identifier);
    CalleeShape out;
    if (type.form != TypeForm::Function || !type.shape_id) return out;
    out.type = &type;
    out.shape = env_.shapes.get(*type.shape_id);
    if (out.shape != nullptr && out.shape->function_signature) {
      out.hook_kind = out.shape->function_signature->hook_kind;
    }
    return out;
  }

  void update_stability(InstructionIndex index, const Instruction& instruction) {
    const IdentifierId lvalue = instruction.lvalue.identifier;
    const auto from_type = [&](IdentifierId id) {
      const Type& type = type_of(id);
      if (has_stable_container_shape(type)) {
        set_stability(id, Stability::Container);
      } else if (has_stable_shape(type)) {
        set_stability(id, Stability::Stable);
      }
    };
    const InstructionValue& value = instruction.value;
    if (const auto* load = std::get_if<LoadLocal>(&value)) {
      const Stability s = read_stability(load->place.identifier);
      if (s != Stability::Absent) {
        set_stability(lvalue, s);
      }
    } else if (const auto* store = std::get_if<StoreLocal>(&value)) {
      const Stability s = read_stability(store->value.identifier);
      if (s != Stability::Absent) {
        set_stability(lvalue, s);
        set_stability(store->lvalue.place.identifier, s);
      }
    } else if (const auto* d = std::get_if<Destructure>(&value)) {
      if (read_stability(d->value.identifier) != Stability::Absent) {
        from_type(lvalue);
        for_each_pattern_operand(d->lvalue.pattern,
                                 [&](const Place& place) { from_type(place.identifier); });
      }
    } else if (const auto* p = std::get_if<PropertyLoad>(&value)) {
      if (read_stability(p->object.identifier) != Stability::Absent) from_type(lvalue);
    } else {
      // What the callee gives does not change between rounds: it is
      // worked out once.
      uint8_t& given = per_instruction_[index.index()].call_gives;
      if (given == kGivesUnknown) {
        given = kGivesNothing;
        const Place* callee = hook_candidate(value);
        if (const auto* tagged = std::get_if<TaggedTemplateExpression>(&value)) {
          callee = &tagged->tag;
        }
        if (callee == nullptr) return;
        const CalleeShape shape = callee_shape(*callee);
        if (shape.hook_kind && stabilising(*shape.hook_kind)) {
          given = has_stable_shape(type_of(lvalue)) ? kGivesStable : kGivesContainer;
        }
      }
      if (given == kGivesStable) {
        set_stability(lvalue, Stability::Stable);
      } else if (given == kGivesContainer) {
        set_stability(lvalue, Stability::Container);
      }
    }
  }

  // The identifiers an instruction assigns that a reactive input makes
  // reactive, listed on the first round and read from the list after.
  std::span<const IdentifierId> lvalues_of(InstructionIndex index, const Instruction& instruction) {
    const size_t k = index.index();
    InstructionNotes& notes = per_instruction_[k];
    if (notes.lvalue_first == kUnlisted) {
      notes.lvalue_first = uint32_t(lvalues_.size());
      lvalues_.push_back(instruction.lvalue.identifier);
      for_each_instruction_value_lvalue(
          instruction.value, [&](const Place& place) { lvalues_.push_back(place.identifier); });
      notes.lvalue_count = uint32_t(lvalues_.size()) - notes.lvalue_first;
    }
    return std::span<const IdentifierId>(lvalues_).subspan(notes.lvalue_first, notes.lvalue_count);
  }

  // `records`: the position of the block's first phi operand record.
  std::optional<NuvDiagnostic> visit_block(const BasicBlock& block, uint32_t records) {
    const bool controlled = is_reactive_controlled_block(block.id);
    for (uint32_t p = 0; p < block.phis.size(); ++p) {
      const Phi& phi = block.phis[p];
      const uint32_t first = records;
      records += phi.operands.len();
      // Not noted as a read: a phi found reactive later is passed over in
      // the next round, which then changes nothing of it.
      if (reactive_[representative_index(phi.place.identifier)] != 0) continue;
      bool any = false;
      uint32_t position = 0;
      // Read unnoted: once the phi is found reactive it is passed over.
      for (const auto& [pred, operand] : phi.operands) {
        const bool reactive = reactive_[representative_index(operand.identifier)] != 0;
        phi_records_[first + position] = reactive ? kReactive : kNotReactive;
        ++position;
        if (reactive) {
          any = true;
          break;
        }
      }
      if (!any) {
        for (const auto& [pred, operand] : phi.operands) {
          if (is_reactive_controlled_block(pred)) {
            any = true;
            break;
          }
        }
      }
      if (any) {
        mark(phi.place.identifier);
      } else {
        for (const auto& [pred, operand] : phi.operands) {
          (void)read_reactive(representative_index(operand.identifier));
        }
      }
    }

    for (const InstructionIndex index : block.instructions) {
      Instruction& instruction = fn_.instruction(index);
      update_stability(index, instruction);
      const std::span<Place* const> operands = operands_of(index, instruction);
      const std::span<const uint32_t> reps = operand_reps_of(index);
      bool has_input = false;
      for (const uint32_t rep : reps) {
        if (reactive_[rep] != 0) has_input = true;
      }
      // What the instruction's callee says does not change between
      // rounds: it is worked out once.
      uint8_t& call = per_instruction_[index.index()].call_kind;
      if (call == kCallUnknown) {
        if (const Place* callee = hook_candidate(instruction.value)) {
          const CalleeShape shape = callee_shape(*callee);
          if (shape.type != nullptr && shape.shape == nullptr) {
            return invariant_cannot_resolve_shape(*shape.type->shape_id);
          }
          const bool hook_like =
              shape.hook_kind || (shape.type && *shape.type->shape_id == "BuiltInUseOperator");
          call = hook_like ? kCallGivesInput : kCallPlain;
        } else {
          call = std::holds_alternative<TaggedTemplateExpression>(instruction.value)
                     ? kCallGivesInput
                     : kCallPlain;
        }
      }
      if (call == kCallGivesInput) has_input = true;
      // The flags of the inputs decide nothing more once one is set: they
      // are noted as read only when none is.
      if (!has_input) {
        for (const uint32_t rep : reps) (void)read_reactive(rep);
      }
      if (has_input) {
        for (const IdentifierId lvalue : lvalues_of(index, instruction)) {
          if (read_stability(lvalue) != Stability::Stable) mark(lvalue);
        }
      }
      if (!has_input && !controlled) continue;
      const uint32_t i = at(instruction.id);
      for (size_t j = 0; j < operands.size(); ++j) {
        const Place& operand = *operands[j];
        switch (operand.effect) {
          case Effect::Capture:
          case Effect::ConditionallyMutateIterator:
          case Effect::ConditionallyMutate:
          case Effect::Mutate:
          case Effect::Store: {
            const MutableRange& range = env_.tables.identifiers[operand.identifier].mutable_range;
            if (at(range.start) <= i && i < at(range.end)) mark_representative(reps[j]);
            break;
          }
          case Effect::Freeze:
          case Effect::Read:
            break;
          case Effect::Unknown:
            return invariant_unexpected_unknown_effect(operand.loc);
        }
      }
    }
    return std::nullopt;
  }

  // The instruction's operands, listed on the first round and read from
  // the list after. Nothing moves the places while the pass runs, so the
  // list points at them and the flags are written back through it.
  std::span<Place* const> operands_of(InstructionIndex index, Instruction& instruction) {
    const size_t k = index.index();
    InstructionNotes& notes = per_instruction_[k];
    if (notes.operand_first == kUnlisted) {
      const size_t first = operands_.size();
      map_instruction_value_operands(instruction.value, env_.tables.functions, [&](Place& place) {
        operands_.push_back(&place);
        operand_reps_.push_back(uint32_t(representative_index(place.identifier)));
      });
      notes.operand_first = uint32_t(first);
      notes.operand_count = uint32_t(operands_.size() - first);
    }
    return std::span<Place* const>(operands_).subspan(notes.operand_first, notes.operand_count);
  }
  // The representatives of the operands `operands_of` listed, in order.
  std::span<const uint32_t> operand_reps_of(InstructionIndex index) const {
    const size_t k = index.index();
    const InstructionNotes& notes = per_instruction_[k];
    return std::span<const uint32_t>(operand_reps_)
        .subspan(notes.operand_first, notes.operand_count);
  }

  // Whether the instruction's inputs are reactive under the final flags:
  // its listed operands and what its callee makes of them, as every round
  // saw them.
  bool has_final_input(InstructionIndex index, Instruction& instruction) {
    if (per_instruction_[index.index()].call_kind == kCallGivesInput) return true;
    (void)operands_of(index, instruction);
    for (const uint32_t rep : operand_reps_of(index)) {
      if (reactive_[rep] != 0) return true;
    }
    return false;
  }

  // Under the final flags, which no longer change.
  void flag(Place& place) {
    if (is_reactive(place.identifier)) place.reactive = true;
  }

  void write_back() {
    const auto flag_place = [this](Place& place) { flag(place); };

    for (Param& param : fn_.params) {
      if (auto* place = std::get_if<Place>(&param)) {
        place->reactive = true;
      } else {
        std::get<SpreadPattern>(param).place.reactive = true;
      }
    }
    std::vector<FunctionId>& nested = kept_->nested;
    nested.clear();
    uint32_t records = 0;
    for (BasicBlock& block : fn_.body.blocks.values_mut()) {
      for (uint32_t p = 0; p < block.phis.size(); ++p) {
        Phi& phi = block.phis[p];
        flag(phi.place);
        for (auto& [pred, operand] : phi.operands) {
          if (phi_records_[records++] == kReactive) operand.reactive = true;
        }
      }
      for (const InstructionIndex index : block.instructions) {
        Instruction& instruction = fn_.instruction(index);
        const bool has_input = has_final_input(index, instruction);
        // Each listed operand takes its listed representative's flag.
        const std::span<Place* const> operands = operands_of(index, instruction);
        const std::span<const uint32_t> reps = operand_reps_of(index);
        for (size_t j = 0; j < operands.size(); ++j) {
          if (reactive_[reps[j]] != 0) operands[j]->reactive = true;
        }
        if (has_input) {
          const auto flag_lvalue = [this](Place& place) {
            if (stability(place.identifier) != Stability::Stable) flag(place);
          };
          flag_lvalue(instruction.lvalue);
          map_instruction_value_lvalues(instruction.value, flag_lvalue);
        }
        if (const auto* f = std::get_if<FunctionExpression>(&instruction.value)) {
          nested.push_back(f->lowered_func);
        } else if (const auto* m = std::get_if<ObjectMethod>(&instruction.value)) {
          nested.push_back(m->lowered_func);
        }
      }
      map_terminal_operands(block.terminal, flag_place);
    }

    // Nested functions read the outer flags: their operands, never their
    // lvalues. A work list, since closures nest as deep as the source.
    std::reverse(nested.begin(), nested.end());
    while (!nested.empty()) {
      const FunctionId id = nested.back();
      nested.pop_back();
      HIRFunction& inner = env_.tables.functions[id];
      std::vector<FunctionId>& created = kept_->created;
      created.clear();
      for (BasicBlock& block : inner.body.blocks.values_mut()) {
        for (const InstructionIndex index : block.instructions) {
          Instruction& instruction = inner.instruction(index);
          map_instruction_value_operands(instruction.value, env_.tables.functions, flag_place);
          if (const auto* f = std::get_if<FunctionExpression>(&instruction.value)) {
            created.push_back(f->lowered_func);
          } else if (const auto* m = std::get_if<ObjectMethod>(&instruction.value)) {
            created.push_back(m->lowered_func);
          }
        }
        map_terminal_operands(block.terminal, flag_place);
      }
      for (auto it = created.rbegin(); it != created.rend(); ++it) {
        for (Place& place : env_.tables.functions[*it].context) flag(place);
        nested.push_back(*it);
      }
    }
  }

  HIRFunction& fn_;
  Environment& env_;
  DisjointSet<IdentifierId> sets_;
  // The tables of the walk, kept by the thread from one function to the
  // next; each is reset before use.
  // By instruction index: where its operands and the identifiers it
  // assigns sit in their lists (kUnlisted: not listed yet), what its callee
  // (or tag) makes of its inputs, and the stability a hook call's result
  // takes. One record, so that an instruction's notes share a cache line.
  static constexpr uint32_t kUnlisted = UINT32_MAX;
  static constexpr uint8_t kCallUnknown = 0, kCallPlain = 1, kCallGivesInput = 2;
  static constexpr uint8_t kGivesUnknown = 0, kGivesNothing = 1, kGivesContainer = 2,
                           kGivesStable = 3;
  struct InstructionNotes {
    uint32_t operand_first = kUnlisted;
    uint32_t operand_count = 0;
    uint32_t lvalue_first = kUnlisted;
    uint32_t lvalue_count = 0;
    uint8_t call_kind = kCallUnknown;
    uint8_t call_gives = kGivesUnknown;
  };
  struct Tables {
    std::vector<uint8_t> reactive;
    std::vector<Stability> stability;
    std::vector<uint32_t> read_false_in;
    std::vector<uint32_t> stability_read_in;
    std::vector<uint32_t> representatives;
    std::vector<const BasicBlock*> blocks_by_index;
    std::vector<uint8_t> controlled;
    std::vector<uint8_t> phi_records;
    std::vector<uint32_t> phi_base;
    std::vector<InstructionNotes> per_instruction;
    std::vector<Place*> operands;
    std::vector<uint32_t> operand_reps;
    std::vector<IdentifierId> lvalues;
    // The nested functions `write_back` has yet to flag, and those one of
    // them makes.
    std::vector<FunctionId> nested;
    std::vector<FunctionId> created;
    ControlDependencyLists control;  // refilled by each run
    // The last round numbered by a run on these tables (0: none).
    uint32_t last_round = 0;
    size_t kept_size() const { return std::max(representatives.size(), operands.size()); }
  };
  Kept<Tables> kept_;
  std::vector<uint8_t>& reactive_ = kept_->reactive;  // by representative
  std::vector<Stability>& stability_ = kept_->stability;
  // By representative, and by identifier: the last round that read the
  // flag while false, and that read the stability (0: none).
  std::vector<uint32_t>& read_false_in_ = kept_->read_false_in;
  std::vector<uint32_t>& stability_read_in_ = kept_->stability_read_in;
  uint32_t round_ = 0;
  // Past this the numbering starts again from tables cleared: a run numbers
  // fewer rounds than it has flags to set.
  static constexpr uint32_t kMaxRound = UINT32_MAX / 2;
  bool reread_ = false;  // a change of the round came after a read of it
  static constexpr uint32_t kUnlooked = UINT32_MAX;
  // By identifier index, or kUnlooked.
  std::vector<uint32_t>& representatives_ = kept_->representatives;
  ControlDependencyLists& control_ = kept_->control;
  std::vector<const BasicBlock*>& blocks_by_index_ = kept_->blocks_by_index;
  std::vector<uint8_t>& controlled_ = kept_->controlled;  // by block index: known controlled
  // Per phi operand (in block, phi and operand order): whether it was
  // reactive when last examined.
  static constexpr uint8_t kUnrecorded = 0, kNotReactive = 1, kReactive = 2;
  std::vector<uint8_t>& phi_records_ = kept_->phi_records;
  std::vector<uint32_t>& phi_base_ = kept_->phi_base;  // per block in order: its first record
  std::vector<InstructionNotes>& per_instruction_ = kept_->per_instruction;
  std::vector<Place*>& operands_ = kept_->operands;
  std::vector<uint32_t>& operand_reps_ = kept_->operand_reps;  // beside `operands_`
  std::vector<IdentifierId>& lvalues_ = kept_->lvalues;
  bool changed_ = false;
};

}  // namespace

std::optional<NuvDiagnostic> infer_reactive_places(HIRFunction& fn, Environment& env) {
  return ReactivePlaces(fn, env).run();
}

}  // namespace nuv::vavuv
