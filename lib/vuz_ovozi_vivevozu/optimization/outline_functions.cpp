/*
 * Walks nested functions depth first and replaces those that can stand alone with loads of a
 * global. Each level first lists its nested functions, then takes them one by one out of the
 * environment's table, handles what they contain, and puts them back. The copy of an outlined
 * function therefore joins the environment's list after the copies made from inside it.
 */
#include "vuz_ovozi_vivevozu/optimization/outline_functions.h"

#include <utility>

#include "absl/container/inlined_vector.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "vuz_ovozi_vivevozu/hir/clone.h"

namespace nuv::vavuv {

namespace {

void outline_in(HIRFunction& fn, Environment& env, const absl::flat_hash_set<uint32_t>& excluded,
                NestingBudget& budget) {
  struct Entry {
    FunctionId function;
    std::optional<InstructionIndex> outline;  // the instruction to replace
  };
  // Most functions hold a few nested ones: the list stays on the stack.
  absl::InlinedVector<Entry, 8> work;
  for (const BasicBlock& block : fn.body.blocks.values()) {
    for (InstructionIndex index : block.instructions) {
      const Instruction& instruction = fn.instruction(index);
      if (const auto* m = std::get_if<ObjectMethod>(&instruction.value)) {
        // Object methods are walked for the functions they contain but are not replaced
        // themselves.
        work.push_back({m->lowered_func, std::nullopt});
      } else if (const auto* f = std::get_if<FunctionExpression>(&instruction.value)) {
        const HIRFunction& lowered = env.tables.functions[f->lowered_func];
        // All three must hold: nothing captured, no name of its own, and an lvalue that is not
        // excluded.
        const bool outline = lowered.context.is_empty() && !lowered.id &&
                             !excluded.contains(instruction.lvalue.identifier.index());
        work.push_back({f->lowered_func, outline ? std::optional(index) : std::nullopt});
      }
    }
  }
  for (const Entry& entry : work) {
    // An empty function fills the table slot while the recursion changes the real one.
    HIRFunction inner = std::exchange(env.tables.functions[entry.function], HIRFunction{});
    // Deeply nested functions continue on a fresh stack segment.
    if (budget.stack_low()) {
      budget.on_fresh_segment([&] { outline_in(inner, env, excluded, budget); });
    } else {
      outline_in(inner, env, excluded, budget);
    }
    if (entry.outline) {
      std::optional<std::string_view> base;
      if (inner.id) {
        base = inner.id->name;
      } else if (inner.name_hint) {
        base = inner.name_hint;
      }
      const std::string_view name = env.unique_identifier_name(base);
      // Named before it is cloned, so the copy carries the same name that the global load below
      // uses.
      inner.id = FunctionName{name, std::nullopt};
      Allocator& arena =
          env.arena != nullptr ? *env.arena : *inner.body.blocks[inner.body.entry].instructions.allocator();
      env.outlined_functions.push_back({clone_in(inner, arena), std::nullopt});
      Instruction& instruction = fn.instruction(*entry.outline);
      // Read first, since the next assignment overwrites the expression it comes from.
      const OptSpan loc = value_loc(instruction.value);
      instruction.value = LoadGlobal{NonLocalBinding{NonLocalBindingKind::Global, name}, loc};
    }
    // Outlined functions go back too, so their id still leads to a real function.
    env.tables.functions[entry.function] = std::move(inner);
  }
}

}  // namespace

void outline_functions(HIRFunction& fn, Environment& env,
                       const absl::flat_hash_set<uint32_t>& excluded) {
  NestingBudget budget;
  outline_in(fn, env, excluded, budget);
}

}  // namespace nuv::vavuv
