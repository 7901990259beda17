#include "vuz_ovozi_vivevozu/reactive_scopes/clear_unused_lvalues.h"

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

template <typename Set>
struct Collector : ReactiveFunctionVisitor<Collector<Set>> {
  using Base = ReactiveFunctionVisitor<Collector<Set>>;
  using Base::Base;
  using Base::env;
  using Base::visit_value;
  Set unused{};
  // With `note_holders`, every instruction that has an lvalue, in the order
  // the walk meets it: the clearing step visits exactly these, so it needs
  // no second walk of the tree.
  KeptVector<ReactiveInstruction*> holders{};
  bool note_holders = false;

  uint32_t declaration(const Place& place) {
    return env().tables.identifiers[place.identifier].declaration_id.raw();
  }
  // The value first, so that an instruction reading its own earlier result
  // through a sequence is seen in order; lvalues never count as reads.
  ReactiveStatus visit_instruction(ReactiveInstruction& instruction) {
    VAVUV_REACTIVE_TRY(visit_value(instruction.id, instruction.value));
    if (instruction.lvalue) {
      if (note_holders) holders.push_back(&instruction);
      if (!env().tables.identifiers[instruction.lvalue->identifier].name) {
        unused.insert(declaration(*instruction.lvalue));
      }
    }
    return std::nullopt;
  }
  ReactiveStatus visit_place(InstructionId, Place& place) {
    unused.erase(declaration(place));
    return std::nullopt;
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

void clear_unused_lvalues(ReactiveFunction& fn, Environment& env) {
  Collector<DenseSet> collector(env);
  collector.note_holders = true;
  (void)collector.visit_block(fn.body);
  if (collector.unused.empty()) return;
  // The instructions a walk of the clearer would meet with an lvalue, the
  // same ones the collection met: the clearing walks the list instead.
  for (ReactiveInstruction* instruction : collector.holders) {
    // Checked again: an instruction met twice lost its lvalue the first time.
    if (instruction->lvalue &&
        collector.unused.contains(
            env.tables.identifiers[instruction->lvalue->identifier].declaration_id.raw())) {
      instruction->lvalue.reset();
    }
  }
}

}  // namespace nuv::vavuv
