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

// With `kCountReads`, the walk also counts the reads of unnamed
// identifiers into `reads`.
template <typename Set, bool kCountReads = false>
struct Collector : ReactiveFunctionVisitor<Collector<Set, kCountReads>> {
  using Base = ReactiveFunctionVisitor<Collector<Set, kCountReads>>;
  using Base::Base;
  using Base::env;
  Set unused{};
  // With `note_holders`, every instruction that has an lvalue, in the order
  // the walk meets it: the clearing step visits exactly these, so it needs
  // no second walk of the tree.
  KeptVector<ReactiveInstruction*> holders{};
  bool note_holders = false;
  // By declaration index, with `kCountReads`.
  DenseTable<uint32_t>* reads = nullptr;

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
  ReactiveStatus visit_value(InstructionId id, ReactiveValue& value) {
    if constexpr (!kCountReads) {
      return Base::visit_value(id, value);
    } else {
      VAVUV_REACTIVE_TRY(Base::visit_value(id, value));
      // A method call's code reads the method through its property load
      // alone: the receiver's read, counted with the other operands, is
      // not one.
      if (const InstructionValue* hir = value.instruction()) {
        if (const auto* call = std::get_if<MethodCall>(hir)) {
          const Identifier& receiver = env().tables.identifiers[call->receiver.identifier];
          if (!receiver.name) --*reads->find(receiver.declaration_id.index());
        }
      }
      return std::nullopt;
    }
  }
  ReactiveStatus visit_place(InstructionId, Place& place) {
    const Identifier& identifier = env().tables.identifiers[place.identifier];
    unused.erase(identifier.declaration_id.raw());
    if (kCountReads && !identifier.name) {
      // A table records each write: only the first read of a declaration
      // goes through `at`.
      const uint32_t index = identifier.declaration_id.index();
      uint32_t* count = reads->find(index);
      if (count != nullptr && *count != 0) {
        ++*count;
      } else {
        ++reads->at(index);
      }
    }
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

namespace {

template <bool kCountReads>
void clear_unused(ReactiveFunction& fn, Environment& env, DenseTable<uint32_t>* reads) {
  Collector<DenseSet, kCountReads> collector(env);
  collector.note_holders = true;
  collector.reads = reads;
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

}  // namespace

void clear_unused_lvalues(ReactiveFunction& fn, Environment& env) {
  clear_unused<false>(fn, env, nullptr);
}

void clear_unused_lvalues_counting_reads(ReactiveFunction& fn, Environment& env,
                                         DenseTable<uint32_t>& unnamed_reads) {
  clear_unused<true>(fn, env, &unnamed_reads);
}

}  // namespace nuv::vavuv
