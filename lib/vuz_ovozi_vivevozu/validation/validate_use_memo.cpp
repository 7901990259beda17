/*
 * Follows `useMemo` callees and function expressions through one pass over the instructions, and
 * checks the callback where the two meet in a call. Findings leave by two routes: parameters,
 * async or generator callbacks and reassignments go straight to `env.errors`, while missing
 * returns and unused results are handed back to the caller. A result counts as unused until a
 * later instruction or terminal reads it, so that verdict falls only after the last block.
 */
#include "vuz_ovozi_vivevozu/validation/validate_use_memo.h"

#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"
#include "vuz_ovozi_vivevozu/validation/validation_support.h"

namespace nuv::vavuv {
namespace {

struct Callback {
  OptSpan loc{};
  FunctionId function{};
};

// The function expressions by lvalue, kept by the thread.
struct Callbacks {
  StampedTable<Callback> table{};
  size_t kept_size() const { return table.stamps.capacity(); }
};

OptSpan param_loc(const Param& param) {
  if (const auto* place = std::get_if<Place>(&param)) return place->loc;
  return std::get<SpreadPattern>(param).place.loc;
}

// Judged by the return variant alone: one return other than `EndOfBody` is enough, even if other
// paths run off the end.
bool returns_value(const HIRFunction& fn) {
  for (const BasicBlock& block : fn.body.blocks.values()) {
    const auto* ret = std::get_if<ReturnTerminal>(&block.terminal.data);
    if (ret != nullptr && ret->return_variant != ReturnVariant::EndOfBody) return true;
  }
  return false;
}

struct UseMemoCheck {
  Environment& env;
  absl::flat_hash_set<uint32_t> namespaces{};
  absl::flat_hash_set<uint32_t> use_memo{};
  StampedTable<Callback>& callbacks;
  // Insertion-ordered, so that the findings come out in call order.
  std::vector<std::pair<uint32_t, Span>> unused{};
  std::vector<NuvDiagnostic> returned{};

  void forget(IdentifierId id) {
    std::erase_if(unused, [&](const auto& entry) { return entry.first == id.index(); });
  }

  void check_call(const Place& callee, const ArenaVec<CallArgument>& args, const Place& lvalue) {
    if (!use_memo.contains(callee.identifier.index()) || args.len() == 0) return;
    const auto* first = std::get_if<Place>(&args[0]);
    if (first == nullptr) return;
    // Only the lvalue of a function expression is in the table, and copies are not followed, so an
    // argument under another identifier ends the check here.
    const Callback* found = callbacks.find(first->identifier.index());
    if (found == nullptr) return;
    const Callback callback = *found;
    const HIRFunction& fn = env.tables.functions[callback.function];
    const OptSpan head = fn.loc ? function_head_loc(fn) : callback.loc;

    if (fn.params.len() > 0) {
      env.errors.list.push_back(err_use_memo_parameters(param_loc(fn.params[0])));
    }
    if (fn.async || fn.generator) env.errors.list.push_back(err_use_memo_async(head));

    // Captured identifier to the span shown for it: its own location if it has one, else that of
    // the captured place.
    absl::flat_hash_map<uint32_t, OptSpan> captured;
    for (const Place& place : fn.context) {
      const OptSpan own = env.tables.identifiers[place.identifier].loc;
      captured[place.identifier.index()] = own ? own : place.loc;
    }
    if (!captured.empty()) {
      // Reads only the callback's own instructions, not those of functions nested in it. Each
      // store to a captured variable gives its own finding.
      for (const BasicBlock& block : fn.body.blocks.values()) {
        for (InstructionIndex index : block.instructions) {
          const auto* store = std::get_if<StoreContext>(&fn.instruction(index).value);
          if (store == nullptr) continue;
          auto at = captured.find(store->lvalue.place.identifier.index());
          if (at == captured.end()) continue;
          env.errors.list.push_back(err_use_memo_reassigns_outer(store->loc, at->second));
        }
      }
    }

    // Everything above applies whatever the configuration; the two checks below are opt-in.
    if (!env.config.validate_no_void_use_memo) return;
    if (!returns_value(fn)) {
      returned.push_back(err_use_memo_no_return(head));
    } else if (callee.loc) {
      // Dropping an older entry first keeps at most one per identifier. A callback without a
      // return value never gets here, so its call is not reported as unused as well.
      forget(lvalue.identifier);
      unused.emplace_back(lvalue.identifier.index(), *callee.loc);
    }
  }

  void run(const HIRFunction& fn) {
    for (const BasicBlock& block : fn.body.blocks.values()) {
      for (InstructionIndex index : block.instructions) {
        const Instruction& instruction = fn.instruction(index);
        const InstructionValue& value = instruction.value;
        // Reads are cleared before the instruction itself is handled, so a `useMemo` call that
        // takes an earlier result uses that one up and then enters its own. With nothing pending,
        // the operand walk is skipped.
        if (!unused.empty()) {
          for (const Place& place : each_instruction_value_operand(value, env.tables.functions)) {
            forget(place.identifier);
          }
        }
        const uint32_t lvalue = instruction.lvalue.identifier.index();
        if (const auto* v = std::get_if<LoadGlobal>(&value)) {
          if (v->binding.name == "Vavuv") namespaces.insert(lvalue);
          if (v->binding.name == "useMemo") use_memo.insert(lvalue);
        } else if (const auto* v = std::get_if<PropertyLoad>(&value)) {
          // The property need not be a string; `get_if` gives null for the other kinds, which
          // never match.
          const auto* name = std::get_if<std::string_view>(&v->property);
          if (!namespaces.empty() && namespaces.contains(v->object.identifier.index()) &&
              name != nullptr && *name == "useMemo") {
            use_memo.insert(lvalue);
          }
        } else if (const auto* v = std::get_if<FunctionExpression>(&value)) {
          callbacks.set(lvalue, Callback{v->loc, v->lowered_func});
        } else if (const auto* v = std::get_if<CallExpression>(&value)) {
          check_call(v->callee, v->args, instruction.lvalue);
        } else if (const auto* v = std::get_if<MethodCall>(&value)) {
          // The callee of a method call is the place holding the loaded property, which the
          // `PropertyLoad` branch has put in `use_memo` by then.
          check_call(v->property, v->args, instruction.lvalue);
        }
      }
      // A result read only by the terminal, such as one returned directly, is used too.
      if (!unused.empty()) {
        for (const Place& place : each_terminal_operand(block.terminal)) forget(place.identifier);
      }
    }
    for (const auto& [id, span] : unused) returned.push_back(err_unused_use_memo(span));
  }
};

}  // namespace

std::vector<NuvDiagnostic> validate_use_memo(HIRFunction& fn, Environment& env) {
  Kept<Callbacks> kept;
  // The table outlives this call, so it must be cleared before the run or callbacks of an earlier
  // function would be found under the same indexes. Sizing it by the identifier count spares `set`
  // from growing it.
  kept->table.clear(env.tables.identifiers.size());
  UseMemoCheck check{env, {}, {}, kept->table};
  check.run(fn);
  // A member is not moved implicitly on return; without `std::move` the vector would be copied.
  return std::move(check.returned);
}

}  // namespace nuv::vavuv
