#include "vuz_ovozi_vivevozu/reactive_scopes/clear_unused_lvalues.h"

#include <type_traits>
#include <variant>

#include "nuv_allocator/nesting/nesting_budget.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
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

// The clearing's own walk: the places the generic walk hands to
// `visit_place`, in its order (which decides the answer: an lvalue stays
// unused when no read follows its last write in that order), with each
// instruction's lvalue after its value, as `Collector` has them. On the way
// it lists the instructions that have an lvalue, so that the clearing
// needs no second walk, and counts the reads of unnamed identifiers. A
// walk by hand, without the visitor's per-place statuses: it does the work
// of two walks, the clearing's and code generation's count.
class ClearingWalk {
 public:
  ClearingWalk(Environment& env, DenseSet& unused, KeptVector<ReactiveInstruction*>& holders,
               DenseTable<uint32_t>& reads)
      : env_(env), unused_(unused), holders_(holders), reads_(reads) {}

  void block(ReactiveBlock& block) {
    if (budget_.stack_low()) [[unlikely]] {
      budget_.on_fresh_segment([&] { this->block(block); });
      return;
    }
    for (ReactiveStatement& statement : block) {
      switch (statement.kind()) {
        case ReactiveStatement::Kind::Instruction:
          instruction(*statement.instruction());
          break;
        case ReactiveStatement::Kind::Terminal:
          terminal(*statement.terminal());
          break;
        case ReactiveStatement::Kind::Scope:
          this->block(statement.scope()->instructions);
          break;
        case ReactiveStatement::Kind::PrunedScope:
          this->block(statement.pruned_scope()->instructions);
          break;
      }
    }
  }

 private:
  void instruction(ReactiveInstruction& instruction) {
    value(instruction.value);
    if (!instruction.lvalue) return;
    holders_.push_back(&instruction);
    const Identifier& identifier = env_.tables.identifiers[instruction.lvalue->identifier];
    if (!identifier.name) unused_.insert(identifier.declaration_id.raw());
  }

  // `counted`: whether code generation reads the place's code (a method
  // call reads its method through the property load alone, not the
  // receiver).
  void read(const Place& place, bool counted = true) {
    const Identifier& identifier = env_.tables.identifiers[place.identifier];
    unused_.erase(identifier.declaration_id.raw());
    if (!counted || identifier.name) return;
    // A table records each write: only the first read of a declaration
    // goes through `at`.
    const uint32_t index = identifier.declaration_id.index();
    uint32_t* count = reads_.find(index);
    if (count != nullptr && *count != 0) {
      ++*count;
    } else {
      ++reads_.at(index);
    }
  }

  void value(ReactiveValue& value) {
    if (budget_.stack_low()) [[unlikely]] {
      budget_.on_fresh_segment([&] { this->value(value); });
      return;
    }
    switch (value.kind()) {
      case ReactiveValue::Kind::Instruction: {
        InstructionValue& hir = *value.instruction();
        const auto* call = std::get_if<MethodCall>(&hir);
        const Place* receiver = call != nullptr ? &call->receiver : nullptr;
        map_instruction_value_operands(hir, env_.tables.functions,
                                       [&](Place& p) { read(p, &p != receiver); });
        return;
      }
      case ReactiveValue::Kind::Logical: {
        LogicalValue& v = std::get<LogicalValue>(value.data);
        this->value(*v.left);
        this->value(*v.right);
        return;
      }
      case ReactiveValue::Kind::Ternary: {
        TernaryValue& v = std::get<TernaryValue>(value.data);
        this->value(*v.test);
        this->value(*v.consequent);
        this->value(*v.alternate);
        return;
      }
      case ReactiveValue::Kind::Sequence: {
        SequenceValue& v = std::get<SequenceValue>(value.data);
        for (ReactiveInstruction& i : v.instructions) instruction(i);
        this->value(*v.value);
        return;
      }
      case ReactiveValue::Kind::Optional:
        this->value(*std::get<OptionalValue>(value.data).value);
        return;
    }
  }

  // The children in the generic walk's order (a for loop's update after
  // its body).
  void terminal(ReactiveTerminalStatement& statement) {
    std::visit(
        [&](auto& t) {
          using T = std::decay_t<decltype(t)>;
          if constexpr (std::is_same_v<T, ReactiveBreakTerminal> ||
                        std::is_same_v<T, ReactiveContinueTerminal>) {
          } else if constexpr (std::is_same_v<T, ReactiveReturnTerminal> ||
                               std::is_same_v<T, ReactiveThrowTerminal>) {
            read(t.value);
          } else if constexpr (std::is_same_v<T, ReactiveSwitchTerminal>) {
            read(t.test);
            for (ReactiveSwitchCase& c : t.cases) {
              if (c.test) read(*c.test);
              if (c.block) block(*c.block);
            }
          } else if constexpr (std::is_same_v<T, ReactiveDoWhileTerminal>) {
            block(t.loop);
            value(*t.test);
          } else if constexpr (std::is_same_v<T, ReactiveWhileTerminal>) {
            value(*t.test);
            block(t.loop);
          } else if constexpr (std::is_same_v<T, ReactiveForTerminal>) {
            value(*t.init);
            value(*t.test);
            block(t.loop);
            if (t.update) value(*t.update);
          } else if constexpr (std::is_same_v<T, ReactiveForOfTerminal>) {
            value(*t.init);
            value(*t.test);
            block(t.loop);
          } else if constexpr (std::is_same_v<T, ReactiveForInTerminal>) {
            value(*t.init);
            block(t.loop);
          } else if constexpr (std::is_same_v<T, ReactiveIfTerminal>) {
            read(t.test);
            block(t.consequent);
            if (t.alternate) block(*t.alternate);
          } else if constexpr (std::is_same_v<T, ReactiveLabelTerminal>) {
            block(t.block);
          } else {
            static_assert(std::is_same_v<T, ReactiveTryTerminal>);
            block(t.block);
            if (t.handler_binding) read(*t.handler_binding);
            block(t.handler);
          }
        },
        statement.terminal);
  }

  Environment& env_;
  DenseSet& unused_;
  KeptVector<ReactiveInstruction*>& holders_;
  DenseTable<uint32_t>& reads_;
  NestingBudget budget_;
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
  DenseSet unused;
  KeptVector<ReactiveInstruction*> holders;
  ClearingWalk(env, unused, holders, reads).block(fn.body);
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
