#include "vuz_ovozi_vivevozu/reactive_scopes/clear_unused_lvalues.h"

#include <variant>

#include "nuv_allocator/nesting/nesting_budget.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/kept_storage.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/visitors.h"

namespace nuv::vavuv {
namespace {

// The same set over a dense id set the thread keeps, for the pass itself.
// Keys are raw ids as in `UnusedLvalues`; the set holds the id's index,
// which is dense.
class DenseSet {
 public:
  bool contains(uint32_t raw) const {
    if (raw == 0) return none_;
    return ids_.contains(DeclarationId::from_raw(raw).index());
  }
  void insert(uint32_t raw) {
    if (raw == 0) {
      none_ = true;
    } else {
      ids_.insert(DeclarationId::from_raw(raw).index());
    }
  }
  void erase(uint32_t raw) {
    if (raw == 0) {
      none_ = false;
    } else {
      ids_.erase(DeclarationId::from_raw(raw).index());
    }
  }
  bool empty() const { return ids_.empty() && !none_; }

 private:
  // The empty id has no index: it gets a flag of its own.
  DenseIdSet ids_;
  bool none_ = false;
};

// The unused lvalues through the generic walk, for `collect_unused_lvalues`.
template <typename Set>
struct Collector : ReactiveFunctionVisitor<Collector<Set>> {
  using Base = ReactiveFunctionVisitor<Collector<Set>>;
  using Base::Base;
  using Base::env;
  Set unused{};

  uint32_t declaration(const Place& place) {
    return env().tables.identifiers[place.identifier].declaration_id.raw();
  }
  // The value first, so that an instruction reading its own earlier result
  // through a sequence is seen in order; lvalues never count as reads.
  ReactiveStatus visit_instruction(ReactiveInstruction& instruction) {
    VAVUV_REACTIVE_TRY(this->visit_value(instruction.id, instruction.value));
    if (instruction.lvalue && !env().tables.identifiers[instruction.lvalue->identifier].name) {
      unused.insert(declaration(*instruction.lvalue));
    }
    return std::nullopt;
  }
  ReactiveStatus visit_place(InstructionId, Place& place) {
    unused.erase(declaration(place));
    return std::nullopt;
  }
};

// The clearing's steps over the light walk, which meets the places the
// generic walk hands to `visit_place` in its order (which decides the
// answer: an lvalue stays unused when no read follows its last write in
// that order), each instruction's lvalue after its value, as `Collector`
// has them. On the way they list the instructions that have an lvalue, so
// that the clearing needs no second walk, and count the reads of unnamed
// identifiers: the work of two walks, the clearing's and code generation's
// count.
struct ClearingSteps : ReactivePlaceSteps {
  ClearingSteps(Environment& env, KeptVector<ReactiveInstruction*>& holders,
                DenseTable<uint32_t>& reads)
      : env(env), holders(holders), reads(reads) {}
  Environment& env;
  DenseSet unused{};
  KeptVector<ReactiveInstruction*>& holders;
  DenseTable<uint32_t>& reads;

  static constexpr bool kPlaces = true;
  void place(InstructionId, Place& place) {
    const Identifier& identifier = env.tables.identifiers[place.identifier];
    unused.erase(identifier.declaration_id.raw());
    if (identifier.name) return;
    // A table records each write: only the first read of a declaration
    // goes through `at`.
    const uint32_t index = identifier.declaration_id.index();
    uint32_t* count = reads.find(index);
    if (count != nullptr && *count != 0) {
      ++*count;
    } else {
      ++reads.at(index);
    }
  }
  // A method call's code reads the method through its property load alone:
  // the receiver's read, counted with the other operands, is not one.
  void value(InstructionId, InstructionValue& hir) {
    if (const auto* call = std::get_if<MethodCall>(&hir)) {
      const Identifier& receiver = env.tables.identifiers[call->receiver.identifier];
      if (!receiver.name) --*reads.find(receiver.declaration_id.index());
    }
  }
  void instruction_done(ReactiveInstruction& instruction) {
    if (!instruction.lvalue) return;
    holders.push_back(&instruction);
    const Identifier& identifier = env.tables.identifiers[instruction.lvalue->identifier];
    if (!identifier.name) unused.insert(identifier.declaration_id.raw());
  }
};

template <typename Set>
struct Clearer : ReactiveFunctionVisitor<Clearer<Set>> {
  using Base = ReactiveFunctionVisitor<Clearer<Set>>;
  using Base::env;
  Clearer(Environment& env, const Set& unused) : Base(env), unused(&unused) {}
  const Set* unused;

  ReactiveStatus visit_instruction(ReactiveInstruction& instruction) {
    if (instruction.lvalue &&
        unused->contains(
            env().tables.identifiers[instruction.lvalue->identifier].declaration_id.raw())) {
      instruction.lvalue.reset();
    }
    return visit_value(instruction.id, instruction.value);
  }
  // Only value-block forms hold instructions; operands need no walk.
  ReactiveStatus visit_value(InstructionId id, ReactiveValue& value) {
    if (value.kind() == ReactiveValue::Kind::Instruction) return std::nullopt;
    return Base::visit_value(id, value);
  }
};

template <typename Set>
void clear_in(ReactiveFunction& fn, Environment& env, const Set& unused) {
  Clearer<Set> clearer(env, unused);
  (void)clearer.visit_block(fn.body);
}

}  // namespace

UnusedLvalues collect_unused_lvalues(ReactiveFunction& fn, Environment& env) {
  Collector<UnusedLvalues> collector(env);
  (void)collector.visit_block(fn.body);
  return std::move(collector.unused);
}

void clear_lvalues(ReactiveFunction& fn, Environment& env, const UnusedLvalues& unused) {
  clear_in(fn, env, unused);
}

namespace {

void clear_unused(ReactiveFunction& fn, Environment& env, DenseTable<uint32_t>& reads) {
  KeptVector<ReactiveInstruction*> holders;
  ClearingSteps steps(env, holders, reads);
  NestingBudget budget;
  ReactivePlaceWalk<ClearingSteps>(env, steps, budget).block(fn.body);
  const DenseSet& unused = steps.unused;
  if (unused.empty()) return;
  // The instructions a walk of the clearer would meet with an lvalue, the
  // same ones the collection met: the clearing walks the list instead.
  for (ReactiveInstruction* instruction : holders) {
    // Checked again: an instruction met twice lost its lvalue the first time.
    if (instruction->lvalue &&
        unused.contains(
            env.tables.identifiers[instruction->lvalue->identifier].declaration_id.raw())) {
      instruction->lvalue.reset();
    }
  }
}

}  // namespace

void clear_unused_lvalues(ReactiveFunction& fn, Environment& env) {
  // Counted afresh: a count kept from an earlier clearing may be stale.
  fn.unnamed_reads = DenseTable<uint32_t>();
  clear_unused(fn, env, fn.unnamed_reads);
  fn.reads_counted = true;
}

void clear_unused_lvalues_counting_reads(ReactiveFunction& fn, Environment& env,
                                         DenseTable<uint32_t>& unnamed_reads) {
  clear_unused(fn, env, unnamed_reads);
}

}  // namespace nuv::vavuv
