/*
 * Walks a function's blocks in order, keeps a map from identifiers to the setter call their value
 * leads to, and reports effect hook calls whose first argument is in that map. A nested function
 * that captures a setter is judged at its function expression, and the span found is filed under
 * the expression's result so that later loads, stores and hook calls can look it up. The map is
 * shared by the outer walk and the nested ones, while the set of ref-derived values starts afresh
 * for each nested function analysed. With the ref option on, setter calls fed or controlled by a
 * ref are let off. The caller gets either the findings or the one failure that ended the pass.
 */
#include "vuz_ovozi_vivevozu/validation/validate_no_set_state_in_effects.h"

#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/hir/dominator.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"

namespace nuv::vavuv {
namespace {

// Identifier -> where the setter call it leads to stands.
using SetterMap = absl::flat_hash_map<uint32_t, OptSpan>;

// The outcome of analysing a nested function: the setter call's span, none,
// or the failure that ends the pass.
struct SetterCall {
  // The outer optional says whether a call was found, the inner one whether that call has a source
  // location, so a call without a location still counts.
  std::optional<OptSpan> call{};
  std::optional<NuvDiagnostic> failure{};
};

class SetStateInEffects {
 public:
  explicit SetStateInEffects(Environment& env) : env_(env) {}

  // A single forward pass: a value must enter setters_ before the instruction that uses it is
  // reached. For `const f = () => setX(1); useEffect(f)`, the function expression files the span
  // of `setX` under its temporary, the store copies it to `f`, the load copies it to the
  // argument's temporary, and the hook call finds it there.
  FindingsOrDiagnostic run(const HIRFunction& fn) {
    std::vector<NuvDiagnostic> found;
    const bool verbose = env_.config.enable_verbose_no_set_state_in_effect;
    for (const BasicBlock& block : fn.body.blocks.values()) {
      for (const InstructionIndex index : block.instructions) {
        const Instruction& instr = fn.instruction(index);
        if (track_copies(instr)) continue;
        if (const auto* function = std::get_if<FunctionExpression>(&instr.value)) {
          const HIRFunction& lowered = env_.tables.functions[function->lowered_func];
          // Only captured places are tested here, which spares walking the body of a function that
          // has no setter to call.
          if (!captures_setter(lowered)) continue;
          SetterCall result = setter_call(lowered);
          // A failure discards the findings gathered so far, because the result holds one or the
          // other.
          if (result.failure.has_value()) return std::move(*result.failure);
          if (result.call.has_value()) setters_.insert_or_assign(id(instr.lvalue), *result.call);
          continue;
        }
        const Place* callee = nullptr;
        const ArenaVec<CallArgument>* args = nullptr;
        if (const auto* call = std::get_if<CallExpression>(&instr.value)) {
          callee = &call->callee;
          args = &call->args;
        } else if (const auto* method = std::get_if<MethodCall>(&instr.value)) {
          // In a method call the hook's type sits on the property, not on the receiver, as in
          // `React.useEffect(...)`.
          callee = &method->property;
          args = &method->args;
        }
        if (callee == nullptr) continue;
        const std::optional<std::string_view> shape = function_shape(*callee);
        if (!shape.has_value()) continue;
        const OptSpan* setter = first_argument_setter(*args);
        if (setter == nullptr) continue;
        // An effect event built from a setter-calling function counts as one itself, so an effect
        // that calls the event is caught through the event's identifier.
        if (*shape == "BuiltInUseEffectEvent") {
          // The span is copied out first: inserting may rehash the flat map and leave `setter`
          // dangling.
          const OptSpan span = *setter;
          setters_.insert_or_assign(id(instr.lvalue), span);
        } else if (*shape == "BuiltInUseEffectHook" || *shape == "BuiltInUseLayoutEffectHook" ||
                   *shape == "BuiltInUseInsertionEffectHook") {
          found.push_back(err_set_state_in_effect(verbose, *setter, callee->loc));
        }
      }
    }
    return found;
  }

 private:
  static uint32_t id(const Place& place) { return place.identifier.index(); }

  const Type& type_of(const Place& place) const {
    return env_.tables.types[env_.tables.identifiers[place.identifier].type];
  }
  std::optional<std::string_view> function_shape(const Place& place) const {
    const Type& type = type_of(place);
    if (type.form != TypeForm::Function || !type.shape_id.has_value()) return std::nullopt;
    return *type.shape_id;
  }
  bool is_setter_type(const Place& place) const {
    return function_shape(place) == std::optional<std::string_view>("BuiltInSetState");
  }
  bool is_ref_type(const Place& place) const {
    const Type& type = type_of(place);
    return type.form == TypeForm::Object && type.shape_id.has_value() &&
           (*type.shape_id == "BuiltInUseRefId" || *type.shape_id == "BuiltInRefValue");
  }
  bool is_ref_derived(const Place& place) const {
    return ref_derived_.contains(id(place)) || is_ref_type(place);
  }

  // The pointer leads into the map's own storage and holds only until the next insertion.
  const OptSpan* mapped(const Place& place) const {
    const auto it = setters_.find(id(place));
    return it == setters_.end() ? nullptr : &it->second;
  }
  const OptSpan* first_argument_setter(const ArenaVec<CallArgument>& args) const {
    if (args.empty()) return nullptr;
    // An argument that is not a plain place, such as a spread, gives null and the call is passed
    // over.
    const auto* place = std::get_if<Place>(&args[0]);
    return place == nullptr ? nullptr : mapped(*place);
  }

  // Reads and stores carry a setter-calling value; true when `instr` is one.
  bool track_copies(const Instruction& instr) {
    if (const auto* load = std::get_if<LoadLocal>(&instr.value)) {
      if (const OptSpan* span = mapped(load->place)) {
        // Copied before the insertion for the same reason as in run: growth of the map would
        // invalidate `span`.
        const OptSpan copy = *span;
        setters_.insert_or_assign(id(instr.lvalue), copy);
      }
      // True even when nothing was mapped, since a load or store has nothing further for either
      // caller to examine.
      return true;
    }
    if (const auto* store = std::get_if<StoreLocal>(&instr.value)) {
      if (const OptSpan* span = mapped(store->value)) {
        const OptSpan copy = *span;
        setters_.insert_or_assign(id(store->lvalue.place), copy);
        // The store is also an expression with a result of its own, so both the variable and that
        // result carry the span.
        setters_.insert_or_assign(id(instr.lvalue), copy);
      }
      return true;
    }
    return false;
  }

  bool captures_setter(const HIRFunction& fn) const {
    for (const Place& place : fn.context) {
      if (is_setter_type(place) || mapped(place) != nullptr) return true;
    }
    return false;
  }

  // The ref-derived values an instruction makes.
  void apply_ref_rule(const Instruction& instr) {
    // One ref-derived operand is enough to taint the result, so the property spreads through
    // arithmetic, calls and copies alike.
    bool derived = false;
    for (const Place& operand :
         each_instruction_value_operand(instr.value, env_.tables.functions)) {
      if (is_ref_derived(operand)) {
        derived = true;
        break;
      }
    }
    if (derived) {
      ref_derived_.insert(id(instr.lvalue));
      if (const auto* store = std::get_if<StoreLocal>(&instr.value)) {
        ref_derived_.insert(id(store->lvalue.place));
      } else if (const auto* destructure = std::get_if<Destructure>(&instr.value)) {
        // Destructuring a derived value taints each place bound by the pattern, not just the
        // instruction's result.
        for (const Place& place : each_pattern_operand(destructure->lvalue.pattern)) {
          ref_derived_.insert(id(place));
        }
      }
    }
    if (const auto* load = std::get_if<PropertyLoad>(&instr.value)) {
      const auto* name = std::get_if<std::string_view>(&load->property);
      if (!load->computed && name != nullptr && *name == "current" && is_ref_type(load->object)) {
        ref_derived_.insert(id(instr.lvalue));
      }
    }
  }

  bool tests_ref(const Terminal& terminal) const {
    if (const auto* if_ = std::get_if<IfTerminal>(&terminal.data)) return is_ref_derived(if_->test);
    if (const auto* branch = std::get_if<BranchTerminal>(&terminal.data)) {
      return is_ref_derived(branch->test);
    }
    if (const auto* switch_ = std::get_if<SwitchTerminal>(&terminal.data)) {
      if (is_ref_derived(switch_->test)) return true;
      for (const SwitchCase& c : switch_->cases) {
        // A switch on a plain value still depends on a ref when one of its case tests does.
        if (c.test.has_value() && is_ref_derived(*c.test)) return true;
      }
    }
    return false;
  }

  // Finds the first setter call in the body that is not let off. Function expressions inside `fn`
  // are not entered, so a setter called only from a callback created there does not count.
  SetterCall setter_call(const HIRFunction& fn) {
    const bool exempt_refs = env_.config.enable_allow_set_state_from_refs_in_effects;
    ref_derived_.clear();
    absl::flat_hash_map<uint32_t, bool> controlled;
    if (exempt_refs) {
      // This first pass collects derived values over the whole body before any terminal is tested.
      // The second pass below can then also see, at a loop's phi, operands that are defined in
      // later blocks.
      for (const BasicBlock& block : fn.body.blocks.values()) {
        for (const Phi& phi : block.phis) {
          for (const auto& [pred, operand] : phi.operands) {
            if (is_ref_derived(operand)) {
              ref_derived_.insert(id(phi.place));
              break;
            }
          }
        }
        for (const InstructionIndex index : block.instructions)
          apply_ref_rule(fn.instruction(index));
      }
      // The virtual exit takes the next block id without using it up.
      const BlockId exit = BlockId::from_usize(static_cast<uint32_t>(env_.tables.blocks.peek()));
      auto dependencies = compute_control_dependencies(fn.body.blocks, exit);
      if (auto* failure = std::get_if<NuvDiagnostic>(&dependencies)) {
        return SetterCall{std::nullopt, std::move(*failure)};
      }
      const ControlDependencies& deps = std::get<ControlDependencies>(dependencies);
      for (const BasicBlock& block : fn.body.blocks.values()) {
        bool is_controlled = false;
        const auto it = deps.find(block.id);
        if (it != deps.end()) {
          // These are the blocks whose terminals decide whether this block runs; one that tests a
          // ref is enough.
          for (const BlockId x : it->second) {
            const BasicBlock* decider = fn.body.blocks.get(x);
            if (decider != nullptr && tests_ref(decider->terminal)) {
              is_controlled = true;
              break;
            }
          }
        }
        controlled.insert_or_assign(block.id.index(), is_controlled);
      }
    }
    const auto is_controlled = [&](BlockId block) {
      // A block absent from the map counts as uncontrolled, which covers the case where the option
      // is off and the map stays empty.
      const auto it = controlled.find(block.index());
      return it != controlled.end() && it->second;
    };
    for (const BasicBlock& block : fn.body.blocks.values()) {
      if (exempt_refs) {
        for (const Phi& phi : block.phis) {
          if (is_ref_derived(phi.place)) continue;
          bool add = false;
          for (const auto& [pred, operand] : phi.operands) {
            if (is_ref_derived(operand)) add = true;
          }
          // The operands may all be plain while the choice between them rests on a ref. In `let v
          // = 0; if (ref.current) v = 1;` the value 1 arrives from a ref-controlled block, so the
          // merged `v` is derived.
          if (!add && !controlled.empty()) {
            for (const auto& [pred, operand] : phi.operands) {
              if (is_controlled(pred)) add = true;
            }
          }
          if (add) ref_derived_.insert(id(phi.place));
        }
      }
      for (const InstructionIndex index : block.instructions) {
        const Instruction& instr = fn.instruction(index);
        if (exempt_refs) apply_ref_rule(instr);
        if (track_copies(instr)) continue;
        const auto* call = std::get_if<CallExpression>(&instr.value);
        if (call == nullptr || (!is_setter_type(call->callee) && mapped(call->callee) == nullptr)) {
          continue;
        }
        if (!exempt_refs) return SetterCall{call->callee.loc, std::nullopt};
        if (!call->args.empty()) {
          const auto* first = std::get_if<Place>(&call->args[0]);
          // Ends the search with no call found, so a setter given a ref-derived value exempts the
          // rest of the function as well.
          if (first != nullptr && is_ref_derived(*first)) return SetterCall{};
        }
        // A ref-guarded call is skipped on its own; the search goes on to later calls.
        if (!controlled.empty() && is_controlled(block.id)) continue;
        return SetterCall{call->callee.loc, std::nullopt};
      }
    }
    return SetterCall{};
  }

  Environment& env_;
  // Never cleared, so entries made inside a nested function stay visible to the rest of the outer
  // walk.
  SetterMap setters_;
  absl::flat_hash_set<uint32_t> ref_derived_;
};

}  // namespace

FindingsOrDiagnostic validate_no_set_state_in_effects(HIRFunction& fn, Environment& env) {
  return SetStateInEffects(env).run(fn);
}

}  // namespace nuv::vavuv
