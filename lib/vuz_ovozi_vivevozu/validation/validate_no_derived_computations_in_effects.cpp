/*
 * Finds effects that merely compute state from other values, by two independent analyses. The
 * first collects effect calls in the function and follows their dependencies through the callback,
 * reporting setter calls whose argument depends on all of them. The second repeats walks over the
 * function and its nested functions until it knows which values come from props or state, and then
 * checks each recorded effect and draws the derivation as a tree. The first records its errors in
 * the environment, while the second returns them as findings.
 */
#include "vuz_ovozi_vivevozu/validation/validate_no_derived_computations_in_effects.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_str/hash/fast_hash.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/utils/ordered_map.h"
#include "vuz_ovozi_vivevozu/validation/validation_support.h"

namespace nuv::vavuv {
namespace {

// Null stands both for an index past the end and for an argument that is a spread, so one null
// test covers the two cases.
const Place* plain_argument(const ArenaVec<CallArgument>& args, uint32_t i) {
  return i < args.len() ? std::get_if<Place>(&args[i]) : nullptr;
}

bool is_setter(const Environment& env, const Place& place) {
  return has_function_shape(env, place.identifier, "BuiltInSetState");
}

// True only for an identifier with a Named name. One without a name, or with a name of another
// kind, counts as a temporary.
bool is_declared_variable(const Environment& env, IdentifierId id) {
  const std::optional<IdentifierName>& name = env.tables.identifiers[id].name;
  return name && name->kind == IdentifierNameKind::Named;
}

// Ids in the order first added.
struct IdList {
  std::vector<IdentifierId> items;
  FastHashSet<IdentifierId> members;

  void add(IdentifierId id) {
    // A repeated id keeps its first position, and both containers hold the same ids.
    if (members.insert(id).second) items.push_back(id);
  }
  void add_all(const IdList& other) {
    for (const IdentifierId id : other.items) add(id);
  }
  // Order does not matter. With equal sizes and no duplicates, one-way containment proves
  // equality, so a, b matches b, a.
  bool same_members(const IdList& other) const {
    if (items.size() != other.items.size()) return false;
    for (const IdentifierId id : items) {
      if (!other.members.contains(id)) return false;
    }
    return true;
  }
};

// --- Following an effect's dependencies through its callback.

struct EffectCall {
  FunctionId callback{};
  std::vector<Place> dependencies;  // resolved identifiers, own locations
};

// Gathers the effect calls of one function first and validates them afterwards. Only the
// function's own blocks are searched for effects, not those of nested functions.
class DependencyDerivations {
 public:
  explicit DependencyDerivations(Environment& env) : env_(env) {}

  std::optional<NuvDiagnostic> run(const HIRFunction& fn) {
    // Only an effect call is checked: without one, the tables the
    // collection fills are never read.
    if (!has_effect_call(fn)) return std::nullopt;
    collect(fn);
    for (const EffectCall& effect : effects_) {
      for (NuvDiagnostic& d : validate(effect)) {
        // When record_error hands a diagnostic back, the pass ends and the remaining effects are
        // not checked.
        if (std::optional<NuvDiagnostic> stop = record_error(env_.errors, std::move(d)))
          return stop;
      }
    }
    return std::nullopt;
  }

 private:
  // One pass in block order suffices as long as loads, arrays and functions come before the effect
  // call that uses them, because note_effect looks them up immediately.
  void collect(const HIRFunction& fn) {
    for (const BasicBlock& block : fn.body.blocks.values()) {
      for (const InstructionIndex index : block.instructions) {
        const Instruction& instr = fn.instruction(index);
        const IdentifierId out = instr.lvalue.identifier;
        if (const auto* load = std::get_if<LoadLocal>(&instr.value)) {
          locals_.insert_or_assign(out, load->place.identifier);
        } else if (const auto* array = std::get_if<ArrayExpression>(&instr.value)) {
          std::vector<Place> elements;
          // A single element that is not a plain place, such as a spread, drops the whole list,
          // and an effect using it is then not checked.
          bool plain = true;
          for (const ArrayElement& element : array->elements) {
            const Place* place = std::get_if<Place>(&element);
            if (place == nullptr) {
              plain = false;
              break;
            }
            elements.push_back(*place);
          }
          if (plain) candidates_.insert_or_assign(out, std::move(elements));
        } else if (const auto* function = std::get_if<FunctionExpression>(&instr.value)) {
          functions_.insert_or_assign(out, function->lowered_func);
        } else if (const auto* call = std::get_if<CallExpression>(&instr.value)) {
          note_effect(call->callee, call->args);
        } else if (const auto* method = std::get_if<MethodCall>(&instr.value)) {
          note_effect(method->property, method->args);
        }
      }
    }
  }

  // Exactly two arguments are needed, so an effect without a dependency list never qualifies. For
  // a method call the property takes the place of the callee.
  bool is_effect_call(const Place& callee, const ArenaVec<CallArgument>& args) const {
    return args.len() == 2 && has_function_shape(env_, callee.identifier, "BuiltInUseEffectHook");
  }
  bool has_effect_call(const HIRFunction& fn) const {
    for (const BasicBlock& block : fn.body.blocks.values()) {
      for (const InstructionIndex index : block.instructions) {
        const InstructionValue& value = fn.instruction(index).value;
        if (const auto* call = std::get_if<CallExpression>(&value)) {
          if (is_effect_call(call->callee, call->args)) return true;
        } else if (const auto* method = std::get_if<MethodCall>(&value)) {
          if (is_effect_call(method->property, method->args)) return true;
        }
      }
    }
    return false;
  }

  // Keeps the effect only when the callback is a function expression's direct result and the list
  // is a recorded, non-empty array. Everything else is passed over silently.
  void note_effect(const Place& callee, const ArenaVec<CallArgument>& args) {
    if (!is_effect_call(callee, args)) return;
    const Place* callback = plain_argument(args, 0);
    const Place* list = plain_argument(args, 1);
    if (callback == nullptr || list == nullptr) return;
    const auto function = functions_.find(callback->identifier);
    const auto candidate = candidates_.find(list->identifier);
    if (function == functions_.end() || candidate == candidates_.end() || candidate->second.empty())
      return;
    EffectCall effect{function->second, {}};
    // List elements are usually temporaries loaded from a local. For a list holding t1, loaded
    // from a, the dependency becomes a, which can be compared with the ids that the callback
    // captures. The location stays that of the list element.
    for (Place place : candidate->second) {
      const auto local = locals_.find(place.identifier);
      if (local != locals_.end()) place.identifier = local->second;
      effect.dependencies.push_back(place);
    }
    effects_.push_back(std::move(effect));
  }

  // The diagnostics of one effect; none when it gives up.
  std::vector<NuvDiagnostic> validate(const EffectCall& effect) {
    const HIRFunction& fn = env_.tables.functions[effect.callback];
    FastHashSet<IdentifierId> dependency_ids;
    for (const Place& d : effect.dependencies) dependency_ids.insert(d.identifier);
    // The captures and the dependencies must agree, apart from setters, which may be captured
    // without being listed. With dependencies a and b and a callback that captures only a, the
    // effect is given up.
    FastHashSet<IdentifierId> captured;
    for (const Place& place : fn.context) {
      captured.insert(place.identifier);
      if (!is_setter(env_, place) && !dependency_ids.contains(place.identifier)) return {};
    }
    for (const IdentifierId id : dependency_ids) {
      if (!captured.contains(id)) return {};
    }
    // Maps a value inside the callback to the dependencies it is computed from. Each dependency
    // starts as its own source. Empty lists are not stored, so a missing entry means that the
    // value depends on none of them.
    FastHashMap<IdentifierId, IdList> values;
    for (const IdentifierId id : dependency_ids) values[id].add(id);
    const auto list_of = [&](const Place& place) -> const IdList* {
      const auto it = values.find(place.identifier);
      return it == values.end() ? nullptr : &it->second;
    };
    FastHashSet<BlockId> seen;
    std::vector<OptSpan> setters;
    for (const BasicBlock& block : fn.body.blocks.values()) {
      // A predecessor not yet seen means a loop's back edge. The blocks are walked only once, so
      // values carried round the loop would be missed, and the effect is given up.
      for (const BlockId pred : block.preds) {
        if (!seen.contains(pred)) return {};
      }
      for (const Phi& phi : block.phis) {
        IdList merged;
        for (const auto& [pred, operand] : phi.operands) {
          if (const IdList* list = list_of(operand)) merged.add_all(*list);
        }
        if (!merged.items.empty()) values.insert_or_assign(phi.place.identifier, std::move(merged));
      }
      for (const InstructionIndex index : block.instructions) {
        const Instruction& instr = fn.instruction(index);
        std::vector<Place> operands;
        // The visitor cannot return from validate itself, so it clears this flag for an
        // instruction kind it does not follow.
        bool follow = true;
        std::visit(
            [&](const auto& v) {
              using V = std::decay_t<decltype(v)>;
              // Constants and globals are accepted but bring no dependencies. A kind not listed in
              // this chain, a StoreLocal for instance, gives up the whole effect.
              if constexpr (std::is_same_v<V, Primitive> || std::is_same_v<V, JsxText> ||
                            std::is_same_v<V, LoadGlobal>) {
              } else if constexpr (std::is_same_v<V, LoadLocal>) {
                operands.push_back(v.place);
              } else if constexpr (std::is_same_v<V, PropertyLoad>) {
                operands.push_back(v.object);
              } else if constexpr (std::is_same_v<V, ComputedLoad>) {
                operands = {v.object, v.property};
              } else if constexpr (std::is_same_v<V, BinaryExpression>) {
                operands = {v.left, v.right};
              } else if constexpr (std::is_same_v<V, TemplateLiteral>) {
                operands.assign(v.subexprs.begin(), v.subexprs.end());
              } else if constexpr (std::is_same_v<V, CallExpression>) {
                operands.push_back(v.callee);
                for (const CallArgument& arg : v.args) operands.push_back(argument_place(arg));
              } else if constexpr (std::is_same_v<V, MethodCall>) {
                operands = {v.receiver, v.property};
                for (const CallArgument& arg : v.args) operands.push_back(argument_place(arg));
              } else {
                follow = false;
              }
            },
            instr.value);
        if (!follow) return {};
        IdList merged;
        // The result depends on whatever any operand depends on. If t1 comes from a and t2 from b,
        // their sum depends on both.
        for (const Place& operand : operands) {
          if (const IdList* list = list_of(operand)) merged.add_all(*list);
        }
        if (!merged.items.empty())
          values.insert_or_assign(instr.lvalue.identifier, std::move(merged));
        const auto* call = std::get_if<CallExpression>(&instr.value);
        if (call == nullptr || !is_setter(env_, call->callee) || call->args.len() != 1) continue;
        const Place* argument = plain_argument(call->args, 0);
        if (argument == nullptr) continue;
        const IdList* list = list_of(*argument);
        // Each setter argument must depend on every dependency, or nothing is reported for the
        // effect. With dependencies a and b, setting a + b gives 2 of 2 and is kept, while setting
        // a alone gives 1 of 2 and silences the other setter calls too.
        if (list == nullptr || list->items.size() != effect.dependencies.size()) return {};
        if (call->callee.loc) setters.push_back(call->callee.loc);
      }
      // A branch, switch, return or throw on a value computed from a dependency gives up the
      // effect, because the dependency then steers control flow and does not just feed the setter.
      const Place* test = nullptr;
      if (const auto* t = std::get_if<ThrowTerminal>(&block.terminal.data)) test = &t->value;
      if (const auto* t = std::get_if<ReturnTerminal>(&block.terminal.data)) test = &t->value;
      if (const auto* t = std::get_if<IfTerminal>(&block.terminal.data)) test = &t->test;
      if (const auto* t = std::get_if<BranchTerminal>(&block.terminal.data)) test = &t->test;
      if (const auto* t = std::get_if<SwitchTerminal>(&block.terminal.data)) test = &t->test;
      if (test != nullptr && list_of(*test) != nullptr) return {};
      seen.insert(block.id);
    }
    if (setters.empty()) return {};
    std::vector<std::string_view> names;
    std::vector<Span> contributing;
    // Every located dependency contributes a span, but only declared variables contribute a name,
    // and each name once.
    for (const Place& d : effect.dependencies) {
      if (d.loc) contributing.push_back(*d.loc);
      if (!is_declared_variable(env_, d.identifier)) continue;
      const std::string_view name = env_.tables.identifiers[d.identifier].name->value;
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    const std::string help = derived_state_description(names);
    std::vector<NuvDiagnostic> out;
    for (const OptSpan& at : setters) {
      out.push_back(err_derived_state_in_effect(CowStr(std::string(help)), at, contributing));
    }
    return out;
  }

  // A spread argument yields the place being spread, so its dependencies flow into the call's
  // result like those of a plain argument.
  static const Place& argument_place(const CallArgument& arg) {
    return std::holds_alternative<Place>(arg) ? std::get<Place>(arg)
                                              : std::get<SpreadPattern>(arg).place;
  }

  Environment& env_;
  // Filled by collect and keyed by the id of the instruction's result: the local that was loaded,
  // the array's elements, the lowered function.
  FastHashMap<IdentifierId, IdentifierId> locals_;
  FastHashMap<IdentifierId, std::vector<Place>> candidates_;
  FastHashMap<IdentifierId, FunctionId> functions_;
  std::vector<EffectCall> effects_;
};

// --- Tracking what every value is derived from.

// 0 ignored, 1 props, 2 state, 3 both.
uint8_t join_origin(uint8_t a, uint8_t b) {
  // Joining never loses an origin: 0 with 2 gives 2, 1 with 2 gives 3, and 3 with 1 stays 3.
  if (a == 0) return b;
  if (b == 0 || a == b) return a;
  return 3;
}

// The sources are the direct operands, not the final props or state. The tree is found later by
// following them from entry to entry. A named value with state_source set ends its branch of the
// tree.
struct Derivation {
  IdList sources;
  uint8_t origin = 0;
  bool state_source = false;
};

using DerivationCache = FastHashMap<IdentifierId, Derivation>;

struct TreeNode {
  std::string_view name;
  uint8_t origin = 0;
  bool state_source = false;
  std::vector<TreeNode> children;
};

// Loop-carried values can make derivations cyclic, and shared sources make
// trees grow fast; past this many nodes a tree gets no more children.
constexpr uint32_t kMaxTreeNodes = 256;
constexpr uint32_t kFixpointLimit = 100;

using UsageMap = OrderedMap<IdentifierId, std::vector<OptSpan>>;

// The walks repeat until the cache settles and meet the same operands each time. Dropping equal
// spans keeps the counts that validate compares independent of the number of walks.
void add_usage(std::vector<OptSpan>& spans, OptSpan span) {
  if (std::find(spans.begin(), spans.end(), span) == spans.end()) spans.push_back(span);
}

// The order in run matters: parameters are seeded, walks fill the cache, the setter usages and the
// effects, and only then are the effects validated against the finished tables.
class DerivationTracking {
 public:
  explicit DerivationTracking(Environment& env) : env_(env) {}

  FindingsOrDiagnostic run(const HIRFunction& fn) {
    // Props enter here with origin 1: the first parameter of a component, or all parameters of a
    // hook. A parameter that is not a plain place is not seeded.
    const auto seed = [&](const Param& param) {
      if (const Place* place = std::get_if<Place>(&param)) {
        add_derivation(place->identifier, IdList{}, 1, true);
      }
    };
    if (fn.fn_type == VavuvFunctionType::Component && !fn.params.is_empty()) seed(fn.params[0]);
    if (fn.fn_type == VavuvFunctionType::Hook) {
      for (const Param& param : fn.params) seed(param);
    }
    bool settled = false;
    for (uint32_t iteration = 0; iteration < kFixpointLimit && !settled; ++iteration) {
      // The walk is compared with a copy of the cache taken before it. A walk that changes nothing
      // has settled, so whenever one adds an entry, at least one more follows.
      const DerivationCache snapshot = cache_;
      if (std::optional<NuvDiagnostic> failure = walk(fn)) return std::move(*failure);
      settled = !changed_since(snapshot);
    }
    // A cache still moving at the limit ends the pass without findings.
    if (!settled) return std::vector<NuvDiagnostic>{};
    std::vector<NuvDiagnostic> found;
    for (const auto& [callback, effect] : effects_) validate(effect, found);
    return found;
  }

 private:
  struct RecordedEffect {
    FunctionId function{};
    std::vector<Place> dependencies;
  };

  // Null means that no props or state are known to reach the value.
  const Derivation* entry(IdentifierId id) const {
    const auto it = cache_.find(id);
    return it == cache_.end() ? nullptr : &it->second;
  }

  // Replaces an existing entry. The state_source mark passes through unnamed values up to the
  // first named one: the result of a state hook is an unnamed source, so the variable destructured
  // from it is marked, but a value computed from that named variable is not.
  void add_derivation(IdentifierId id, IdList sources, uint8_t origin, bool state_source) {
    if (!state_source) {
      for (const IdentifierId source : sources.items) {
        const Derivation* d = entry(source);
        if (d != nullptr && d->state_source && !is_declared_variable(env_, source)) {
          state_source = true;
          break;
        }
      }
    }
    cache_.insert_or_assign(id, Derivation{std::move(sources), origin, state_source});
  }

  // After the size test it is enough to look up the current entries in the snapshot. Only origins
  // and source sets count, not the order of sources.
  bool changed_since(const DerivationCache& snapshot) const {
    if (snapshot.size() != cache_.size()) return true;
    for (const auto& [id, now] : cache_) {
      const auto before = snapshot.find(id);
      if (before == snapshot.end()) return true;
      if (before->second.origin != now.origin || !before->second.sources.same_members(now.sources))
        return true;
    }
    return false;
  }

  // The setter a value was loaded from, following its loads.
  std::optional<IdentifierId> root_setter(IdentifierId id) const {
    // Guards against loads that form a cycle, which end without a root like an id that is not in
    // the table.
    FastHashSet<IdentifierId> met;
    for (;;) {
      const auto it = setter_loads_.find(id);
      if (it == setter_loads_.end() || !met.insert(id).second) return std::nullopt;
      // An entry without a value marks the setter itself. If t2 was loaded from t1 and t1 from the
      // setter, both lead back to that setter.
      if (!it->second) return id;
      id = *it->second;
    }
  }

  // Links each result either to the setter it was loaded from or, when it has a setter's type
  // without such a link, marks it as a root. It must run before the operands are noted, since
  // note_usage ignores unknown ids.
  void record_setter_loads(const Instruction& instr, UsageMap& usages) {
    PlaceList lvalues = each_instruction_value_lvalue(instr.value);
    lvalues.insert(lvalues.begin(), instr.lvalue);
    const auto* load = std::get_if<LoadLocal>(&instr.value);
    for (const Place& lvalue : lvalues) {
      if (load != nullptr && setter_loads_.contains(load->place.identifier)) {
        setter_loads_.insert_or_assign(lvalue.identifier, load->place.identifier);
      } else if (is_setter(env_, lvalue)) {
        setter_loads_.insert_or_assign(lvalue.identifier, std::nullopt);
      }
    }
    for (const Place& lvalue : lvalues) {
      const std::optional<IdentifierId> root = root_setter(lvalue.identifier);
      // The usage list of a root opens with the location of the instruction that first produced
      // it. This extra span matters when validate compares the counts.
      if (root && usages.get(*root) == nullptr) {
        usages.insert(*root, std::vector<OptSpan>{instr.lvalue.loc});
      }
    }
  }

  // Adds only to a list that is already open and never starts one.
  void note_usage(const Place& operand, UsageMap& usages) {
    if (!setter_loads_.contains(operand.identifier)) return;
    const std::optional<IdentifierId> root = root_setter(operand.identifier);
    if (!root) return;
    if (std::vector<OptSpan>* spans = usages.get(*root)) add_usage(*spans, operand.loc);
  }

  // Runs before the block's instructions, which may read the phis. An operand set later in a loop
  // has no entry during the first walk and is picked up by the next one, which is one reason for
  // repeating the walks.
  void apply_phis(const BasicBlock& block) {
    for (const Phi& phi : block.phis) {
      uint8_t origin = 0;
      IdList sources;
      for (const auto& [pred, operand] : phi.operands) {
        if (const Derivation* d = entry(operand.identifier)) {
          origin = join_origin(origin, d->origin);
          sources.add(operand.identifier);
        }
      }
      if (origin != 0) add_derivation(phi.place.identifier, std::move(sources), origin, false);
    }
  }

  std::optional<NuvDiagnostic> walk(const HIRFunction& fn) {
    for (const BasicBlock& block : fn.body.blocks.values()) {
      apply_phis(block);
      for (const InstructionIndex index : block.instructions) {
        if (auto failure = visit(fn.instruction(index))) return failure;
      }
    }
    return std::nullopt;
  }

  // The recursion goes as deep as functions are nested, so it moves to a fresh stack segment when
  // the stack runs low.
  std::optional<NuvDiagnostic> walk_nested(const HIRFunction& fn) {
    if (budget_.stack_low()) [[unlikely]] {
      return budget_.on_fresh_segment([&] { return walk_nested(fn); });
    }
    return walk(fn);
  }

  // Records what one instruction produces: setter links first, then effects, arrays and functions,
  // and last the derivation of its results. A returned diagnostic aborts the whole pass.
  std::optional<NuvDiagnostic> visit(const Instruction& instr) {
    record_setter_loads(instr, setter_usages_);
    const Place* callee = nullptr;
    const ArenaVec<CallArgument>* args = nullptr;
    if (const auto* call = std::get_if<CallExpression>(&instr.value)) {
      callee = &call->callee;
      args = &call->args;
    } else if (const auto* method = std::get_if<MethodCall>(&instr.value)) {
      callee = &method->property;
      args = &method->args;
    }
    if (callee != nullptr) {
      // The list and the callback must have been recorded by earlier instructions. Unlike in the
      // first analysis, the dependency list may be empty.
      if (has_function_shape(env_, callee->identifier, "BuiltInUseEffectHook") &&
          args->len() == 2 && plain_argument(*args, 0) != nullptr &&
          plain_argument(*args, 1) != nullptr) {
        const Place& callback = *plain_argument(*args, 0);
        const auto list = candidates_.find(plain_argument(*args, 1)->identifier);
        if (list != candidates_.end()) {
          std::vector<Place> dependencies = list->second;
          const auto function = functions_.find(callback.identifier);
          if (function != functions_.end()) {
            effects_.insert(callback.identifier,
                            RecordedEffect{function->second, std::move(dependencies)});
          }
        }
      }
      // State starts a derivation of its own with origin 2 and no sources. Returning before the
      // operands are read keeps an initial value taken from props from turning the state into
      // origin 3.
      if (has_object_shape(env_, instr.lvalue.identifier, "BuiltInUseState")) {
        add_derivation(instr.lvalue.identifier, IdList{}, 2, true);
        return std::nullopt;
      }
    } else if (const auto* array = std::get_if<ArrayExpression>(&instr.value)) {
      std::vector<Place> elements;
      for (const ArrayElement& element : array->elements) {
        // Elements that are not plain places are skipped here, and the rest of the list is still
        // kept.
        if (const Place* place = std::get_if<Place>(&element)) elements.push_back(*place);
      }
      candidates_.insert_or_assign(instr.lvalue.identifier, std::move(elements));
    } else if (const auto* function = std::get_if<FunctionExpression>(&instr.value)) {
      functions_.insert_or_assign(instr.lvalue.identifier, function->lowered_func);
      // The body is walked where the function is created and shares the same cache, so its values
      // get derivations and its setter uses count towards the totals.
      if (auto failure = walk_nested(env_.tables.functions[function->lowered_func])) return failure;
    }
    const PlaceList operands = each_instruction_value_operand(instr.value, env_.tables.functions);
    uint8_t origin = 0;
    IdList sources;
    for (const Place& operand : operands) {
      note_usage(operand, setter_usages_);
      if (const Derivation* d = entry(operand.identifier)) {
        origin = join_origin(origin, d->origin);
        sources.add(operand.identifier);
      }
    }
    // Without a derived operand nothing is written, and an entry from an earlier walk stays as it
    // is.
    if (origin == 0) return std::nullopt;
    add_derivation(instr.lvalue.identifier, sources, origin, false);
    for (const Place& lvalue : each_instruction_value_lvalue(instr.value)) {
      add_derivation(lvalue.identifier, sources, origin, false);
    }
    // Creating a function does not pass origins on to the variables it captures.
    if (std::holds_alternative<FunctionExpression>(instr.value)) return std::nullopt;
    // An operand that the instruction may change takes on the origin of what flows in: storing a
    // prop into a local array gives the array origin 1 as well. An unknown effect here is an
    // invariant failure.
    for (const Place& operand : operands) {
      if (operand.effect == Effect::Unknown) {
        return invariant_unexpected_unknown_effect(operand.loc);
      }
      switch (operand.effect) {
        case Effect::Capture:
        case Effect::ConditionallyMutateIterator:
        case Effect::ConditionallyMutate:
        case Effect::Mutate:
        case Effect::Store:
          break;
        default:
          continue;
      }
      const MutableRange& range = env_.tables.identifiers[operand.identifier].mutable_range;
      // The end of the range is exclusive: with start 3 and end 7, instructions 3 to 6 count.
      if (!(range.start <= instr.id && instr.id < range.end)) continue;
      // An existing entry only gets the wider origin and keeps its sources. A new entry takes the
      // instruction's sources.
      if (auto it = cache_.find(operand.identifier); it != cache_.end()) {
        it->second.origin = join_origin(origin, it->second.origin);
      } else {
        add_derivation(operand.identifier, sources, origin, false);
      }
    }
    return std::nullopt;
  }

  // Appends the findings of one effect. An early return leaves the effect with no further
  // findings, for instance when it has a loop, touches a ref or calls a global.
  void validate(const RecordedEffect& effect, std::vector<NuvDiagnostic>& found) {
    UsageMap effect_usages;
    // A setter listed as a dependency opens its usage list with the location in that list.
    for (const Place& d : effect.dependencies) {
      if (const std::optional<IdentifierId> root = root_setter(d.identifier)) {
        if (std::vector<OptSpan>* spans = effect_usages.get(*root)) {
          *spans = {d.loc};
        } else {
          effect_usages.insert(*root, std::vector<OptSpan>{d.loc});
        }
      }
    }
    struct DerivedCall {
      OptSpan loc;
      IdList sources;
      IdentifierId callee;
    };
    const HIRFunction& fn = env_.tables.functions[effect.function];
    FastHashSet<BlockId> seen;
    FastHashSet<IdentifierId> globals;
    std::optional<FastHashSet<IdentifierId>> cleanup;
    std::vector<DerivedCall> calls;
    for (const BasicBlock& block : fn.body.blocks.values()) {
      if (const auto* ret = std::get_if<ReturnTerminal>(&block.terminal.data);
          ret != nullptr && ret->return_variant == ReturnVariant::Statement) {
        // Each return statement starts afresh, so the last one in block order decides. When it
        // returns a known function, the set holds the locals that this function loads.
        cleanup.reset();
        const auto function = functions_.find(ret->value.identifier);
        if (function != functions_.end()) {
          cleanup.emplace();
          const HIRFunction& returned = env_.tables.functions[function->second];
          for (const BasicBlock& b : returned.body.blocks.values()) {
            for (const InstructionIndex index : b.instructions) {
              if (const auto* load = std::get_if<LoadLocal>(&returned.instruction(index).value))
                cleanup->insert(load->place.identifier);
            }
          }
        }
      }
      for (const BlockId pred : block.preds) {
        // As in the first analysis, a back edge gives up the effect, because its blocks are walked
        // only once.
        if (!seen.contains(pred)) return;
      }
      for (const InstructionIndex index : block.instructions) {
        const Instruction& instr = fn.instruction(index);
        if (has_object_shape(env_, instr.lvalue.identifier, "BuiltInUseRefId")) return;
        record_setter_loads(instr, effect_usages);
        const PlaceList operands =
            each_instruction_value_operand(instr.value, env_.tables.functions);
        for (const Place& operand : operands) note_usage(operand, effect_usages);
        if (std::holds_alternative<LoadGlobal>(instr.value)) {
          globals.insert(instr.lvalue.identifier);
          for (const Place& operand : operands) globals.insert(operand.identifier);
          continue;
        }
        const auto* call = std::get_if<CallExpression>(&instr.value);
        if (call == nullptr) continue;
        if (is_setter(env_, call->callee) && call->args.len() == 1) {
          const Place* argument = plain_argument(call->args, 0);
          const Derivation* setter = entry(call->callee.identifier);
          const Derivation* value = argument != nullptr ? entry(argument->identifier) : nullptr;
          // Only a setter that comes purely from state counts, not one received through props. The
          // argument must have a derivation, and a setter call without one is passed over without
          // giving up the effect.
          if (setter != nullptr && setter->origin == 2 && value != nullptr) {
            calls.push_back({call->callee.loc, value->sources, call->callee.identifier});
          }
          continue;
        }
        const Derivation* d = entry(call->callee.identifier);
        // Calling a function that comes from props, or a global one below, leaves the effect
        // unreported. A setter call with a single argument has already been handled above.
        if (d != nullptr && (d->origin == 1 || d->origin == 3)) return;
        if (globals.contains(call->callee.identifier)) return;
      }
      seen.insert(block.id);
    }
    // Left until all blocks are walked, because the usage counts of the effect are complete only
    // then.
    for (const DerivedCall& call : calls) {
      const std::optional<IdentifierId> root = root_setter(call.callee);
      if (!root) continue;
      const std::vector<OptSpan>* in_effect = effect_usages.get(*root);
      const std::vector<OptSpan>* everywhere = setter_usages_.get(*root);
      // The list for the whole function has one more span, the one it was opened with. With 2 uses
      // in the effect and 3 spans overall, the setter is used nowhere else and the call is
      // reported. One further use elsewhere makes it 4, and the call is skipped.
      if (in_effect == nullptr || everywhere == nullptr ||
          in_effect->size() + 1 != everywhere->size()) {
        continue;
      }
      std::vector<TreeNode> roots;
      // The node limit applies to each reported call separately, across all of its roots.
      budget_nodes_ = 0;
      for (const IdentifierId source : call.sources.items) {
        std::vector<IdentifierId> path;
        for (TreeNode& node : build_nodes(source, {}, path)) {
          const bool known = std::any_of(roots.begin(), roots.end(),
                                         [&](const TreeNode& r) { return r.name == node.name; });
          if (!known) roots.push_back(std::move(node));
        }
      }
      std::vector<std::string_view> props;
      std::vector<std::string_view> state;
      std::string trees;
      for (size_t i = 0; i < roots.size(); ++i) {
        if (i > 0) trees += "\n";
        render(roots[i], "", i + 1 == roots.size(), trees, props, state);
      }
      if (cleanup) {
        // If the returned function loads one of the argument's sources, the check of this effect
        // ends here.
        for (const IdentifierId source : call.sources.items) {
          if (cleanup->contains(source)) return;
        }
      }
      found.push_back(err_derived_computation_in_effect(
          CowStr(derived_computation_description(props, state, trees)), call.loc));
    }
  }

  // The nodes standing for `id` in a tree: a named value is one node, an
  // unnamed one hands on its sources' nodes. `path` holds the values being
  // built above, so that a cycle ends in a node without children.
  std::vector<TreeNode> build_nodes(IdentifierId id, const std::vector<std::string_view>& visited,
                                    std::vector<IdentifierId>& path) {
    if (budget_.stack_low()) [[unlikely]] {
      return budget_.on_fresh_segment([&] { return build_nodes(id, visited, path); });
    }
    // With full stored from an unnamed sum of first and last, both state, the result is one node
    // full with the children first and last. The sum leaves no node of its own.
    const Derivation* d = entry(id);
    if (d == nullptr) return {};
    const bool declared = is_declared_variable(env_, id);
    const std::string_view name = declared ? env_.tables.identifiers[id].name->value : "";
    const bool on_path = std::find(path.begin(), path.end(), id) != path.end();
    ++budget_nodes_;
    // A named source of props or state ends its branch. A repeated value or an exhausted limit
    // also ends it, and an unnamed value then contributes nothing.
    if ((d->state_source && declared) || on_path || budget_nodes_ > kMaxTreeNodes) {
      if (!declared) return {};
      return {TreeNode{name, d->origin, d->state_source, {}}};
    }
    std::vector<std::string_view> inner = visited;
    if (declared) inner.push_back(name);
    path.push_back(id);
    std::vector<TreeNode> children;
    const IdList sources = d->sources;
    for (const IdentifierId source : sources.items) {
      for (TreeNode& node : build_nodes(source, inner, path)) {
        // Siblings are told apart by name alone, and the first one found is kept.
        const bool known = std::any_of(children.begin(), children.end(),
                                       [&](const TreeNode& c) { return c.name == node.name; });
        if (!known) children.push_back(std::move(node));
      }
    }
    path.pop_back();
    // A name already used further up the branch is not shown again, and its children move up to
    // the caller instead.
    if (declared && std::find(visited.begin(), visited.end(), name) == visited.end()) {
      const Derivation* now = entry(id);
      return {TreeNode{name, now->origin, now->state_source, std::move(children)}};
    }
    return children;
  }

  // Appends the node and its subtree to out and collects the names of marked sources on the way,
  // each once and in the order met. Line breaks are written before children and not after nodes,
  // so the caller separates the roots.
  void render(const TreeNode& node, const std::string& indent, bool last, std::string& out,
              std::vector<std::string_view>& props, std::vector<std::string_view>& state) {
    if (budget_.stack_low()) [[unlikely]] {
      budget_.on_fresh_segment([&] { render(node, indent, last, out, props, state); });
      return;
    }
    out += indent;
    out += last ? "└── " : "├── ";
    out += node.name;
    if (node.state_source) {
      out += " (";
      out += derived_origin_kind(node.origin);
      out += ")";
      const auto add = [&](std::vector<std::string_view>& names) {
        if (std::find(names.begin(), names.end(), node.name) == names.end())
          names.push_back(node.name);
      };
      // Origin 3 puts the name into both lists.
      if (node.origin == 1) {
        add(props);
      } else if (node.origin == 2) {
        add(state);
      } else {
        add(props);
        add(state);
      }
    }
    // Below a last child the column stays blank. Otherwise the vertical line goes on, so that the
    // next sibling appears connected.
    const std::string child_indent = indent + (last ? "    " : "│   ");
    for (size_t i = 0; i < node.children.size(); ++i) {
      out += "\n";
      render(node.children[i], child_indent, i + 1 == node.children.size(), out, props, state);
    }
  }

  Environment& env_;
  NestingBudget budget_;
  // A value without an entry has no known origin, and entries are never removed.
  DerivationCache cache_;
  FastHashMap<IdentifierId, FunctionId> functions_;
  FastHashMap<IdentifierId, std::vector<Place>> candidates_;
  OrderedMap<IdentifierId, RecordedEffect> effects_;
  // Value -> the setter it was loaded from, or none for a setter itself.
  FastHashMap<IdentifierId, std::optional<IdentifierId>> setter_loads_;
  // Covers the function and its nested functions, while validate builds a separate map of the same
  // kind for each effect.
  UsageMap setter_usages_;
  // Counts the derived values visited by build_nodes, including unnamed ones that leave no node.
  uint32_t budget_nodes_ = 0;
};

}  // namespace

std::optional<NuvDiagnostic> validate_no_derived_computations_in_effects(HIRFunction& fn, Environment& env) {
  // The analysis object lives for this one call, so nothing carries over from one function to the
  // next.
  return DependencyDerivations(env).run(fn);
}

// Adds nothing to the environment's error list itself. The caller receives either the findings,
// possibly none, or the diagnostic that aborted the walk.
FindingsOrDiagnostic validate_no_derived_computations_in_effects_exp(HIRFunction& fn,
                                                                     Environment& env) {
  return DerivationTracking(env).run(fn);
}

}  // namespace nuv::vavuv
