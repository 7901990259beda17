/*
 * Rewrites a function for server output in four walks over its blocks. The first collects state
 * hooks that can give way to their initial value and drops those whose result is read other than
 * by destructuring. The second turns closures that set state into undefined, and the third drops
 * states whose setter is still read. The last rewrites hooks, destructurings and host elements.
 * The walks share a map keyed by the identifier that a hook call defines, and its entries stay
 * through the last walk, where call and destructuring each look them up.
 */
#include "vuz_ovozi_vivevozu/optimization/optimize_for_ssr.h"

#include <optional>
#include <variant>

#include "nuv_str/hash/fast_hash.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"

namespace nuv::vavuv {

namespace {

// The hook call becomes a read of `place`, which holds the initial state.
struct LoadForm {
  Place place;
  OptSpan loc;
};
// For a reducer with an initializer: `useReducer(r, arg, init)` becomes `init(arg)`, with init as
// the callee and arg as the argument.
struct CallForm {
  Place callee;
  Place argument;
  OptSpan loc;
};
using Replacement = std::variant<LoadForm, CallForm>;

const Type& type_of(const Environment& env, const Place& place) {
  return env.tables.types[env.tables.identifiers[place.identifier].type];
}

// Goes by the callee's type and not by its name: a function type leads to a shape, and the shape
// to a signature. If a step is missing the result is nullopt, which equals none of the hook kinds
// compared below.
std::optional<HookKind> hook_kind_of(const Environment& env, const Place& callee) {
  const Type& type = type_of(env, callee);
  if (type.form != TypeForm::Function || !type.shape_id) return std::nullopt;
  const ObjectShape* shape = env.shapes.get(*type.shape_id);
  if (!shape || !shape->function_signature) return std::nullopt;
  return shape->function_signature->hook_kind;
}

// The callee and arguments of a call or method call.
const Place* callee_of(const InstructionValue& value) {
  if (const auto* c = std::get_if<CallExpression>(&value)) return &c->callee;
  // In `React.useState(0)` the function being called is the loaded property, so its type is the
  // one that tells the hook.
  if (const auto* m = std::get_if<MethodCall>(&value)) return &m->property;
  return nullptr;
}
// Needs a value for which callee_of gave a callee; std::get throws on other kinds.
const ArenaVec<CallArgument>& args_of(const InstructionValue& value) {
  if (const auto* c = std::get_if<CallExpression>(&value)) return c->args;
  return std::get<MethodCall>(value).args;
}
OptSpan call_loc(const InstructionValue& value) {
  if (const auto* c = std::get_if<CallExpression>(&value)) return c->loc;
  return std::get<MethodCall>(value).loc;
}

// Every argument a plain place, and exactly `count` of them.
bool plain_args(const ArenaVec<CallArgument>& args, uint32_t count) {
  if (args.len() != count) return false;
  for (const CallArgument& arg : args) {
    if (!std::holds_alternative<Place>(arg)) return false;
  }
  return true;
}

// Gives s for `[s, setS]`. Null means an object pattern, an empty array pattern, or a first item
// that is not a plain place.
const Place* first_item(const Destructure& d) {
  const auto* array = std::get_if<ArrayPattern>(&d.lvalue.pattern);
  if (!array || array->items.is_empty()) return nullptr;
  return std::get_if<Place>(&array->items[0]);
}

// `onClick` and `onX` match; `on` is too short, and `once` has a lowercase third letter.
bool is_event_or_ref(std::string_view name) {
  if (name == "ref") return true;
  return name.size() >= 3 && name.starts_with("on") && name[2] >= 'A' && name[2] <= 'Z';
}

}  // namespace

void optimize_for_ssr(HIRFunction& fn, Environment& env) {
  FastHashMap<IdentifierId, Replacement> inlined_state;
  // Item -> the hook result whose destructuring binds it, for the items
  // after the first of the destructurings let through.
  FastHashMap<IdentifierId, IdentifierId> other_items;

  for (const BasicBlock& block : fn.body.blocks.values()) {
    for (InstructionIndex index : block.instructions) {
      const Instruction& instruction = fn.instruction(index);
      const InstructionValue& value = instruction.value;
      bool skip_operands = false;
      if (const auto* d = std::get_if<Destructure>(&value)) {
        // Destructuring is the one read of a hook result that keeps its entry, because the last
        // walk can rewrite it.
        if (!inlined_state.empty() && inlined_state.contains(d->value.identifier) &&
            first_item(*d)) {
          const PlaceList places = each_pattern_operand(d->lvalue.pattern);
          // With `[s, setS] = r` the places are s and setS. The loop starts at 1, so setS maps to
          // r and s gets no entry.
          for (size_t i = 1; i < places.size(); ++i) {
            other_items[places[i].identifier] = d->value.identifier;
          }
          skip_operands = true;
        }
      } else if (const Place* callee = callee_of(value)) {
        const std::optional<HookKind> kind = hook_kind_of(env, *callee);
        const ArenaVec<CallArgument>& args = args_of(value);
        if (kind == HookKind::UseState && plain_args(args, 1)) {
          const Place& initial = std::get<Place>(args[0]);
          const Type& t = type_of(env, initial);
          // React calls a function passed to useState to get the state, so the value may be loaded
          // directly only when its type shows it is not a function.
          if (t.form == TypeForm::Primitive ||
              (t.form == TypeForm::Object && t.shape_id &&
               (*t.shape_id == "BuiltInObject" || *t.shape_id == "BuiltInArray"))) {
            inlined_state[instruction.lvalue.identifier] = LoadForm{initial, initial.loc};
          }
        } else if (kind == HookKind::UseReducer && plain_args(args, 2)) {
          // No type check is needed: with two arguments React takes the second as the state
          // without calling it.
          const Place& initial = std::get<Place>(args[1]);
          inlined_state[instruction.lvalue.identifier] = LoadForm{initial, initial.loc};
        } else if (kind == HookKind::UseReducer && plain_args(args, 3)) {
          inlined_state[instruction.lvalue.identifier] =
              CallForm{std::get<Place>(args[2]), std::get<Place>(args[1]), call_loc(value)};
        }
      }
      if (skip_operands || inlined_state.empty()) continue;
      // Another read, such as passing the hook result to a call, needs the real pair, so the entry
      // goes. A hook call's own arguments are checked as well, as they may be the result of an
      // earlier hook.
      for (const Place& operand : each_instruction_value_operand(value, env.tables.functions)) {
        inlined_state.erase(operand.identifier);
      }
    }
    if (!inlined_state.empty()) {
      // Returning or branching on a hook result counts as a read too.
      for (const Place& operand : each_terminal_operand(block.terminal)) {
        inlined_state.erase(operand.identifier);
      }
    }
  }

  // Closures that set state are replaced first, so reads of a setter inside
  // them no longer count below.
  for (const BasicBlock& block : fn.body.blocks.values()) {
    for (InstructionIndex index : block.instructions) {
      Instruction& instruction = fn.instruction(index);
      const auto* f = std::get_if<FunctionExpression>(&instruction.value);
      if (!f) continue;
      const HIRFunction& inner = env.tables.functions[f->lowered_func];
      bool sets_state = false;
      // Looks at the closure's own calls and does not enter functions nested inside it.
      for (const BasicBlock& b : inner.body.blocks.values()) {
        for (InstructionIndex i : b.instructions) {
          const auto* call = std::get_if<CallExpression>(&inner.instruction(i).value);
          if (!call) continue;
          const Type& t = type_of(env, call->callee);
          if (t.form == TypeForm::Function && t.shape_id &&
              (*t.shape_id == "BuiltInSetState" || *t.shape_id == "BuiltInStartTransition")) {
            sets_state = true;
          }
        }
      }
      if (sets_state) instruction.value = Primitive{PrimitiveUndefined{}, f->loc};
    }
  }

  // A state whose other items (the setter) are still read after the closure
  // removal keeps its hook call and destructuring: keeping only the state
  // would leave those reads without a definition.
  if (!inlined_state.empty()) {
    for (const BasicBlock& block : fn.body.blocks.values()) {
      for (InstructionIndex index : block.instructions) {
        const Instruction& instruction = fn.instruction(index);
        for (const Place& operand :
             each_instruction_value_operand(instruction.value, env.tables.functions)) {
          // One read of setS is enough. It leads back to the hook result r, and erasing r keeps
          // both the call and its destructuring.
          if (auto it = other_items.find(operand.identifier); it != other_items.end()) {
            inlined_state.erase(it->second);
          }
        }
      }
      for (const Place& operand : each_terminal_operand(block.terminal)) {
        if (auto it = other_items.find(operand.identifier); it != other_items.end()) {
          inlined_state.erase(it->second);
        }
      }
    }
  }

  for (const BasicBlock& block : fn.body.blocks.values()) {
    for (InstructionIndex index : block.instructions) {
      Instruction& instruction = fn.instruction(index);
      InstructionValue& value = instruction.value;
      if (auto* jsx = std::get_if<JsxExpression>(&value)) {
        const auto* tag = std::get_if<BuiltinTag>(&jsx->tag);
        // A tag that is a place is a component, and a name with a hyphen is a custom element. Both
        // keep their attributes.
        if (!tag || tag->name.find('-') != std::string_view::npos) continue;
        ArenaVec<JsxAttribute> kept(*env.arena);
        for (const JsxAttribute& attribute : jsx->props) {
          const auto* plain = std::get_if<JsxPlainAttribute>(&attribute);
          // Spread attributes are kept, as `plain` is null for them.
          if (plain && is_event_or_ref(plain->name)) continue;
          kept.push(attribute);
        }
        jsx->props = kept;
      } else if (auto* d = std::get_if<Destructure>(&value)) {
        const Place* first = first_item(*d);
        if (!first || !inlined_state.contains(d->value.identifier)) continue;
        // Binds s alone. The source is still the hook's result place, which the rewritten call now
        // fills with the initial state instead of a pair.
        value = StoreLocal{LValue{*first, d->lvalue.kind}, d->value, d->loc};
      } else if (const Place* callee = callee_of(value)) {
        const std::optional<HookKind> kind = hook_kind_of(env, *callee);
        if (!kind) continue;
        const OptSpan loc = call_loc(value);
        switch (*kind) {
          case HookKind::UseEffect:
          case HookKind::UseLayoutEffect:
          case HookKind::UseInsertionEffect:
            value = Primitive{PrimitiveUndefined{}, loc};
            break;
          case HookKind::UseEffectEvent:
            if (plain_args(args_of(value), 1)) {
              // `useEffectEvent(f)` becomes a read of f. With a spread or another number of
              // arguments the call stays.
              value = LoadLocal{std::get<Place>(args_of(value)[0]), loc};
            }
            break;
          case HookKind::UseState:
          case HookKind::UseReducer: {
            // The entry is read but not erased, because the destructuring of this result looks up
            // the same key.
            auto it = inlined_state.find(instruction.lvalue.identifier);
            if (it == inlined_state.end()) break;
            if (const auto* load = std::get_if<LoadForm>(&it->second)) {
              value = LoadLocal{load->place, load->loc};
            } else {
              const auto& call = std::get<CallForm>(it->second);
              ArenaVec<CallArgument> args(*env.arena);
              args.push(CallArgument{call.argument});
              value = CallExpression{call.callee, args, call.loc};
            }
            break;
          }
          default:
            break;
        }
      }
    }
  }
}

}  // namespace nuv::vavuv
