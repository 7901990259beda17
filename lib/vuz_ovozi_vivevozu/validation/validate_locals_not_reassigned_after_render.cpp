/*
 * Finds locals whose reassignment inside a nested function could run after render. A scan walks
 * the blocks in order, enters function expressions and object methods recursively, and maps each
 * value holding such a function to the place that it reassigns. Loads, stores and calls hand that
 * record on. A record reaching a freezing or terminal operand is returned to the caller, and the
 * outermost one becomes a diagnostic. Reassignments within async functions are collected apart and
 * listed first.
 */
#include "vuz_ovozi_vivevozu/validation/validate_locals_not_reassigned_after_render.h"

#include <optional>
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "nuv_allocator/check/internal_error.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"

namespace nuv::vavuv {
namespace {

// Gives the name in backquotes when the identifier has a Named name, and the bare word variable
// otherwise, so the message still reads well for a temporary.
std::string reassigned_variable_text(const Identifier& identifier) {
  if (identifier.name && identifier.name->kind == IdentifierNameKind::Named) {
    std::string text(1, '`');
    text.append(identifier.name->value);
    text.push_back('`');
    return text;
  }
  return "variable";
}

// One instance serves the whole recursion. Only the outermost function adds to context_variables,
// while async_errors gathers from every depth.
struct Scan {
  Environment& env;
  bool effects_inferred;
  absl::flat_hash_set<uint32_t> context_variables{};
  std::vector<NuvDiagnostic> async_errors{};

  NuvDiagnostic async_error(const Place& place) const {
    const Identifier& identifier = env.tables.identifiers[place.identifier];
    return err_reassign_in_async_function(reassigned_variable_text(identifier), place.loc,
                                          identifier.loc);
  }

  // Whether an operand's effect is still unknown while the effects should
  // have been inferred: the walk below then reports it.
  bool has_unknown_effect(const InstructionValue& value) const {
    // Without inferred effects an unknown effect is expected, so it must not keep run from taking
    // its shortcut.
    if (!effects_inferred) return false;
    bool unknown = false;
    for_each_instruction_value_operand(value, env.tables.functions, [&](const Place& operand) {
      unknown |= operand.effect == Effect::Unknown;
    });
    return unknown;
  }

  // The place of a reassignment that escapes, if any.
  std::optional<Place> run(const HIRFunction& fn, bool function_expression, bool is_async) {
    // Keyed by the value that holds a function, while the stored place is that of the reassigned
    // variable, which is the one the message names. Each call of run starts with an empty map.
    absl::flat_hash_map<uint32_t, Place> reassigning;
    auto record = [&](IdentifierId id, const Place& place) {
      reassigning.insert_or_assign(id.index(), place);
    };
    // Mostly nothing is recorded: the lookups then skip the hashing.
    auto found = [&](IdentifierId id) -> const Place* {
      if (reassigning.empty()) return nullptr;
      auto it = reassigning.find(id.index());
      return it == reassigning.end() ? nullptr : &it->second;
    };
    for (const BasicBlock& block : fn.body.blocks.values()) {
      for (InstructionIndex index : block.instructions) {
        const Instruction& instruction = fn.instruction(index);
        const InstructionValue& value = instruction.value;
        if (std::holds_alternative<FunctionExpression>(value) ||
            std::holds_alternative<ObjectMethod>(value)) {
          const FunctionId id = std::holds_alternative<FunctionExpression>(value)
                                    ? std::get<FunctionExpression>(value).lowered_func
                                    : std::get<ObjectMethod>(value).lowered_func;
          const HIRFunction& inner = env.tables.functions[id];
          // Async is inherited: a plain function nested in an async one is scanned as async too.
          std::optional<Place> reassignment = run(inner, true, is_async || inner.async);
          if (!reassignment) {
            // A function that reassigns nothing itself may still capture one that does. If f is
            // recorded here and g lists f in its context, g is recorded with the place that f
            // reassigns.
            for (const Place& place : inner.context) {
              if (const Place* r = found(place.identifier)) {
                reassignment = *r;
                break;
              }
            }
          }
          if (!reassignment) continue;
          // The error is kept and the scan of this function ends with no result, so the callers do
          // not report the same reassignment again.
          if (is_async || inner.async) {
            async_errors.push_back(async_error(*reassignment));
            return std::nullopt;
          }
          record(instruction.lvalue.identifier, *reassignment);
        } else if (const auto* v = std::get_if<StoreLocal>(&value)) {
          if (const Place* r = found(v->value.identifier)) {
            // Copied before recording, because an insertion may rehash the map and leave r
            // dangling.
            const Place place = *r;
            record(v->lvalue.place.identifier, place);
            record(instruction.lvalue.identifier, place);
          }
        } else if (const auto* v = std::get_if<LoadLocal>(&value)) {
          if (const Place* r = found(v->place.identifier)) {
            record(instruction.lvalue.identifier, Place(*r));
          }
        } else if (const auto* v = std::get_if<DeclareContext>(&value)) {
          if (!function_expression) context_variables.insert(v->lvalue.place.identifier.index());
        } else if (const auto* v = std::get_if<StoreContext>(&value)) {
          const IdentifierId target = v->lvalue.place.identifier;
          // In a nested function, a store to a variable known from the outermost function is the
          // reassignment looked for, and its place is returned at once. A store to the nested
          // function's own variable is not in the set and only passes on what it stores.
          if (function_expression) {
            if (context_variables.contains(target.index())) return v->lvalue.place;
          } else {
            context_variables.insert(target.index());
          }
          if (const Place* r = found(v->value.identifier)) {
            const Place place = *r;
            record(target, place);
            record(instruction.lvalue.identifier, place);
          }
        } else {
          // With nothing recorded, the operands only need their effects
          // checked; the callee's signature is looked up when one is unknown.
          if (reassigning.empty() && !has_unknown_effect(value)) continue;
          // For a callee with a no-alias signature only the callee, or the receiver and the
          // property, is looked at. A reassigning function passed as an argument then leaves no
          // record on the result.
          PlaceList operands;
          if (const auto* call = std::get_if<CallExpression>(&value);
              call != nullptr && env.has_no_alias_signature(call->callee.identifier)) {
            operands.push_back(call->callee);
          } else if (const auto* tag = std::get_if<TaggedTemplateExpression>(&value);
                     tag != nullptr && env.has_no_alias_signature(tag->tag.identifier)) {
            operands.push_back(tag->tag);
          } else if (const auto* method = std::get_if<MethodCall>(&value);
                     method != nullptr && env.has_no_alias_signature(method->property.identifier)) {
            operands.push_back(method->receiver);
            operands.push_back(method->property);
          } else {
            operands = each_instruction_value_operand(value, env.tables.functions);
          }
          for (const Place& operand : operands) {
            // Tested before the lookup, so it also fires for operands that hold no reassigning
            // function.
            if (effects_inferred && operand.effect == Effect::Unknown) {
              internal_error(kEffectsNotInferred);
            }
            const Place* r = found(operand.identifier);
            if (r == nullptr) continue;
            // A frozen operand has escaped, which ends the scan. With another effect the results
            // of the instruction take over the record.
            if (operand.effect == Effect::Freeze) return *r;
            const Place place = *r;
            for (IdentifierId id : instruction_lvalue_ids(instruction)) record(id, place);
          }
        }
      }
      if (reassigning.empty()) continue;
      // In a nested function this makes a function that returns a reassigning function count as
      // reassigning itself.
      for (const Place& place : each_terminal_operand(block.terminal)) {
        if (const Place* r = found(place.identifier)) return *r;
      }
    }
    return std::nullopt;
  }
};

}  // namespace

void check_locals_not_reassigned_after_render(const HIRFunction& fn, Environment& env,
                                              bool effects_inferred) {
  Scan scan{env, effects_inferred};
  const std::optional<Place> reassignment = scan.run(fn, false, false);
  // These go straight into the error list, without a stop, ahead of the one for the outermost
  // function.
  for (NuvDiagnostic& d : scan.async_errors) env.errors.list.push_back(std::move(d));
  if (!reassignment) return;
  const Identifier& identifier = env.tables.identifiers[reassignment->identifier];
  env.errors.list.push_back(err_reassign_after_render(reassigned_variable_text(identifier),
                                                      reassignment->loc, identifier.loc));
}

void validate_locals_not_reassigned_after_render(HIRFunction& fn, Environment& env) {
  check_locals_not_reassigned_after_render(fn, env, kOperandEffectsInferred);
}

}  // namespace nuv::vavuv
