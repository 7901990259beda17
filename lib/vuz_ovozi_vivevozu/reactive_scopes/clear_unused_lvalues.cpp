#include "vuz_ovozi_vivevozu/reactive_scopes/clear_unused_lvalues.h"

#include "vuz_ovozi_vivevozu/reactive_scopes/visitors.h"

namespace nuv::vavuv {
namespace {

struct Collector : ReactiveFunctionVisitor<Collector> {
  using ReactiveFunctionVisitor::ReactiveFunctionVisitor;
  UnusedLvalues unused{};

  uint32_t declaration(const Place& place) {
    return env().tables.identifiers[place.identifier].declaration_id.raw();
  }
  // The value first, so that an instruction reading its own earlier result
  // through a sequence is seen in order; lvalues never count as reads.
  ReactiveStatus visit_instruction(ReactiveInstruction& instruction) {
    VAVUV_REACTIVE_TRY(visit_value(instruction.id, instruction.value));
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

struct Clearer : ReactiveFunctionVisitor<Clearer> {
  Clearer(Environment& env, const UnusedLvalues& unused)
      : ReactiveFunctionVisitor(env), unused(&unused) {}
  const UnusedLvalues* unused;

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
    return ReactiveFunctionVisitor::visit_value(id, value);
  }
};

}  // namespace

UnusedLvalues collect_unused_lvalues(ReactiveFunction& fn, Environment& env) {
  Collector collector(env);
  (void)collector.visit_block(fn.body);
  return std::move(collector.unused);
}

void clear_lvalues(ReactiveFunction& fn, Environment& env, const UnusedLvalues& unused) {
  Clearer clearer(env, unused);
  (void)clearer.visit_block(fn.body);
}

void clear_unused_lvalues(ReactiveFunction& fn, Environment& env) {
  const UnusedLvalues unused = collect_unused_lvalues(fn, env);
  if (unused.empty()) return;
  clear_lvalues(fn, env, unused);
}

}  // namespace nuv::vavuv
