/*
 * Walks a function's blocks in order and collects a diagnostic for a setter call that stands in a
 * manual memoization region or in a block that runs on every path. Nested functions that capture a
 * setter go through the same check recursively, and one with findings is from then on treated as a
 * setter itself. The set of such identifiers is shared by the recursion, whereas the memo state,
 * the block analysis and the findings belong to one function. Findings reach the environment's
 * error list only if the whole walk succeeds; an invariant failure is returned in their place.
 */
#include "vuz_ovozi_vivevozu/validation/validate_no_set_state_in_render.h"

#include <optional>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/hir/dominator.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"
#include "vuz_ovozi_vivevozu/validation/validation_support.h"

namespace nuv::vavuv {
namespace {

using Findings = std::variant<std::vector<NuvDiagnostic>, NuvDiagnostic>;

struct SetStateCheck {
  Environment& env;
  BlockId exit;
  bool keyed;
  // Shared by the nested functions entered, so that their additions stay.
  absl::flat_hash_set<uint32_t> setters{};

  // A setter is known either by its type or by having been added to the set, as a copy or as a
  // function that calls one.
  bool is_setter(const Place& place) const {
    return has_function_shape(env, place.identifier, "BuiltInSetState") ||
           setters.contains(place.identifier.index());
  }

  Findings check(const HIRFunction& fn) {
    // The blocks every path runs, computed at the first setter call that
    // asks: most functions call none. A call in the entry block needs them
    // only when building them might fail (see `predecessors_agree`): 0 not
    // looked at, 1 it might, 2 it cannot.
    std::optional<Kept<UnconditionalBlocks>> unconditional;
    uint8_t sound_graph = 0;
    std::vector<NuvDiagnostic> found;
    // The id of the open StartMemoize, when `in_memo`.
    bool in_memo = false;
    uint32_t memo = 0;
    for (const BasicBlock& block : fn.body.blocks.values()) {
      for (InstructionIndex index : block.instructions) {
        const Instruction& instruction = fn.instruction(index);
        const InstructionValue& value = instruction.value;
        if (const auto* v = std::get_if<LoadLocal>(&value)) {
          // The emptiness test avoids hashing an identifier in functions that have met no tracked
          // value yet.
          if (!setters.empty() && setters.contains(v->place.identifier.index())) {
            setters.insert(instruction.lvalue.identifier.index());
          }
        } else if (const auto* v = std::get_if<StoreLocal>(&value)) {
          if (!setters.empty() && setters.contains(v->value.identifier.index())) {
            setters.insert(v->lvalue.place.identifier.index());
            // The store's own result carries the value too, as in `g = f = setter`.
            setters.insert(instruction.lvalue.identifier.index());
          }
        } else if (const auto* v = std::get_if<CallExpression>(&value)) {
          if (!is_setter(v->callee)) continue;
          // Inside a memoization region a setter call is reported even when it is conditional, so
          // this comes before any path analysis.
          if (in_memo) {
            found.push_back(err_set_state_in_use_memo(v->callee.loc));
            continue;
          }
          if (!unconditional && block.id == fn.body.entry) {
            if (sound_graph == 0) sound_graph = predecessors_agree(fn) ? 2 : 1;
            if (sound_graph == 2) {
              // The entry is on every path.
              found.push_back(keyed ? err_set_state_in_render_keyed(v->callee.loc)
                                    : err_set_state_in_render(v->callee.loc));
              continue;
            }
          }
          if (!unconditional) {
            unconditional.emplace();
            if (auto error = compute_unconditional_blocks(fn, exit, **unconditional)) {
              // A graph that cannot be analysed ends the check for the outer function too, as the
              // nested caller passes the error on.
              return std::move(*error);
            }
          }
          // A call under a condition, as in `if (x) setX(1)`, is in a block some paths miss and is
          // not reported.
          if ((*unconditional)->contains(block.id)) {
            found.push_back(keyed ? err_set_state_in_render_keyed(v->callee.loc)
                                  : err_set_state_in_render(v->callee.loc));
          }
        } else if (const auto* v = std::get_if<StartMemoize>(&value)) {
          if (in_memo) return invariant_nested_start_memoize();
          in_memo = true;
          memo = v->manual_memo_id;
        } else if (const auto* v = std::get_if<FinishMemoize>(&value)) {
          // Start and finish must pair up by id; a finish without an open start fails in the same
          // way.
          if (!in_memo || memo != v->manual_memo_id) return invariant_finish_memoize_misaligned();
          in_memo = false;
        } else if (std::holds_alternative<FunctionExpression>(value) ||
                   std::holds_alternative<ObjectMethod>(value)) {
          const FunctionId id = std::holds_alternative<FunctionExpression>(value)
                                    ? std::get<FunctionExpression>(value).lowered_func
                                    : std::get<ObjectMethod>(value).lowered_func;
          const HIRFunction& inner = env.tables.functions[id];
          bool captures_setter = false;
          for (const Place& place : inner.context) captures_setter |= is_setter(place);
          if (!captures_setter) continue;
          // For `const f = () => setX(1); f();` the nested check finds the call in the body of
          // `f`, the result is added to `setters`, the store and load carry it on, and the outer
          // `f()` is reported at its own callee.
          Findings nested = check(inner);
          if (auto* error = std::get_if<NuvDiagnostic>(&nested)) return std::move(*error);
          // The nested findings only mark the function; they are not reported.
          if (!std::get<std::vector<NuvDiagnostic>>(nested).empty()) {
            setters.insert(instruction.lvalue.identifier.index());
          }
        }
      }
    }
    return found;
  }
};

}  // namespace

std::optional<NuvDiagnostic> validate_no_set_state_in_render(HIRFunction& fn, Environment& env) {
  // The exit id is requested once and reused for the nested functions.
  SetStateCheck check{env, env.next_block_id(), env.config.enable_use_keyed_state};
  Findings findings = check.check(fn);
  if (auto* error = std::get_if<NuvDiagnostic>(&findings)) return std::move(*error);
  for (NuvDiagnostic& d : std::get<std::vector<NuvDiagnostic>>(findings)) {
    env.errors.list.push_back(std::move(d));
  }
  return std::nullopt;
}

}  // namespace nuv::vavuv
