/*
 * Walks the blocks once in their stored order, carrying a map from identifier to the span where
 * its value was created, and reports the JSX tags found in that map. Calls, `new`, method calls
 * and function expressions put entries in; phis, local loads and local stores pass them on. A
 * value has to be recorded before the instruction that reads it is reached, so the result rests on
 * the order of blocks and instructions.
 */
#include "vuz_ovozi_vivevozu/validation/validate_static_components.h"

#include <vector>

#include "absl/container/flat_hash_map.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/validation/validation_support.h"

namespace nuv::vavuv {

std::vector<NuvDiagnostic> validate_static_components(HIRFunction& fn, HirTables& tables) {
  std::vector<NuvDiagnostic> found;
  // Identifier -> where its component value was created.
  absl::flat_hash_map<uint32_t, OptSpan> created_components;
  // `loc` is taken by value because callers pass spans that live in the map itself, and the
  // insertion may move those entries.
  const auto record = [&](const Place& place, OptSpan loc) {
    created_components.insert_or_assign(place.identifier.index(), loc);
  };
  // Null means nothing was recorded; an entry with an empty span still counts as created. The
  // pointer holds only until the next `record`.
  const auto created_at = [&](const Place& place) -> const OptSpan* {
    const auto it = created_components.find(place.identifier.index());
    return it == created_components.end() ? nullptr : &it->second;
  };
  for (const BasicBlock& block : fn.body.blocks.values()) {
    for (const Phi& phi : block.phis) {
      for (const auto& [pred, operand] : phi.operands) {
        // One created operand is enough to mark the phi, and the first one found gives the
        // location.
        if (const OptSpan* loc = created_at(operand)) {
          record(phi.place, *loc);
          break;
        }
      }
    }
    for (const InstructionIndex index : block.instructions) {
      const Instruction& instr = fn.instruction(index);
      const InstructionValue& value = instr.value;
      if (const auto* call = std::get_if<CallExpression>(&value)) {
        record(instr.lvalue, call->callee.loc.has_value() ? call->callee.loc : call->loc);
      } else if (const auto* construct = std::get_if<NewExpression>(&value)) {
        record(instr.lvalue,
               construct->callee.loc.has_value() ? construct->callee.loc : construct->loc);
      } else if (const auto* method = std::get_if<MethodCall>(&value)) {
        record(instr.lvalue, method->property.loc.has_value() ? method->property.loc : method->loc);
      } else if (const auto* function = std::get_if<FunctionExpression>(&value)) {
        const HIRFunction& lowered = tables.functions[function->lowered_func];
        record(instr.lvalue, lowered.loc.has_value() ? function_head_loc(lowered) : function->loc);
      } else if (const auto* load = std::get_if<LoadLocal>(&value)) {
        if (const OptSpan* loc = created_at(load->place)) record(instr.lvalue, *loc);
      } else if (const auto* store = std::get_if<StoreLocal>(&value)) {
        if (const OptSpan* loc = created_at(store->value)) {
          // Recording the lvalue can rehash the flat map and leave `loc` dangling, so the span is
          // copied out before the two insertions.
          const OptSpan copy = *loc;
          record(instr.lvalue, copy);
          record(store->lvalue.place, copy);
        }
      } else if (const auto* jsx = std::get_if<JsxExpression>(&value)) {
        if (const auto* tag = std::get_if<Place>(&jsx->tag)) {
          if (const OptSpan* loc = created_at(*tag)) {
            found.push_back(err_component_created_in_render(tag->loc, *loc));
          }
        }
      }
    }
  }
  return found;
}

}  // namespace nuv::vavuv
