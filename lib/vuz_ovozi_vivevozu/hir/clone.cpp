/*
 * Copies HIR records in two styles: small ones are copied whole and then have their lists and
 * arena pointers replaced by new ones from the given allocator, while functions and blocks are
 * rebuilt member by member. A function's copy runs down through its blocks to their terminals,
 * predecessors and phis, and through its instructions to their values and effects. Lists whose
 * elements hold further lists are walked element by element, and the others go through
 * `clone_in_list`. The new lists live in the target arena, so a copy must not outlive it.
 */
#include "vuz_ovozi_vivevozu/hir/clone.h"

#include <type_traits>

namespace nuv::vavuv {

namespace {

// Inside the visitor `decltype(v)` is a const reference, so it is decayed before the comparison;
// without that no branch would match and the lists would not be remade.
template <typename T, typename V>
constexpr bool is = std::is_same_v<std::decay_t<V>, T>;

// Absent effects stay absent, and a present but empty list stays present with length zero.
AliasingEffects clone_effects(const AliasingEffects& effects, Allocator& allocator) {
  if (!effects) return std::nullopt;
  ArenaVec<AliasingEffect> copy =
      ArenaVec<AliasingEffect>::with_capacity_in(effects->len(), allocator);
  // An effect holds its own captures and perhaps a call record, so copying the elements as they
  // are would not reach those.
  for (const AliasingEffect& effect : *effects) copy.push(clone_in(effect, allocator));
  return copy;
}

// Handles exactly two alternatives: `std::get` throws if the pattern is neither an array nor an
// object.
Pattern clone_pattern(const Pattern& pattern, Allocator& allocator) {
  if (const auto* array = std::get_if<ArrayPattern>(&pattern)) {
    return ArrayPattern{clone_in_list(array->items, allocator), array->loc};
  }
  const auto& object = std::get<ObjectPattern>(pattern);
  return ObjectPattern{clone_in_list(object.properties, allocator), object.loc};
}

}  // namespace

AliasingEffect clone_in(const AliasingEffect& effect, Allocator& allocator) {
  AliasingEffect copy = effect;
  if (effect.call != nullptr) {
    // The call is completed on the stack with its new argument list, then moved into the arena, so
    // the copied effect points at a record of its own. A null call needs no step, since the plain
    // copy already carries the null.
    ApplyCall call = *effect.call;
    call.args = clone_in_list(effect.call->args, allocator);
    copy.call = allocator.alloc<ApplyCall>(std::move(call));
  }
  copy.captures = clone_in_list(effect.captures, allocator);
  return copy;
}

ReactiveScopeDependency clone_in(const ReactiveScopeDependency& dependency, Allocator& allocator) {
  ReactiveScopeDependency copy = dependency;
  copy.path = clone_in_list(dependency.path, allocator);
  return copy;
}

ArenaVec<ReactiveScopeDependency> clone_in_scope_dependencies(
    const ArenaVec<ReactiveScopeDependency>& dependencies, Allocator& allocator) {
  // `clone_in_list` is not enough for these lists, because a dependency carries a path list that
  // needs its own duplicate.
  auto copy = ArenaVec<ReactiveScopeDependency>::with_capacity_in(dependencies.len(), allocator);
  for (const ReactiveScopeDependency& d : dependencies) copy.push(clone_in(d, allocator));
  return copy;
}

ArenaVec<ManualMemoDependency> clone_in_manual_memo_dependencies(
    const ArenaVec<ManualMemoDependency>& dependencies, Allocator& allocator) {
  auto copy = ArenaVec<ManualMemoDependency>::with_capacity_in(dependencies.len(), allocator);
  for (const ManualMemoDependency& d : dependencies) {
    ManualMemoDependency item = d;
    item.path = clone_in_list(d.path, allocator);
    copy.push(item);
  }
  return copy;
}

InstructionValue clone_in(const InstructionValue& value, Allocator& allocator) {
  // The lambda is instantiated for each alternative and names its return type because `std::visit`
  // needs the same one from all of them. An alternative without a branch is returned as the plain
  // copy, so a new one that holds a list needs a branch here; the compiler will not ask for it.
  return std::visit(
      [&](const auto& v) -> InstructionValue {
        using V = decltype(v);
        auto copy = v;  // fixed-size fields by value
        if constexpr (is<Destructure, V>) {
          copy.lvalue.pattern = clone_pattern(v.lvalue.pattern, allocator);
        } else if constexpr (is<NewExpression, V> || is<CallExpression, V> || is<MethodCall, V>) {
          copy.args = clone_in_list(v.args, allocator);
        } else if constexpr (is<JsxExpression, V>) {
          copy.props = clone_in_list(v.props, allocator);
          // Missing children differ from an empty list, and the copy keeps that difference.
          if (v.children) copy.children = clone_in_list(*v.children, allocator);
          // The plain copy took over the source's pointer, so the record is allocated again in the
          // target.
          if (v.locs != nullptr) copy.locs = allocator.alloc<JsxElementLocs>(*v.locs);
        } else if constexpr (is<ObjectExpression, V>) {
          copy.properties = clone_in_list(v.properties, allocator);
        } else if constexpr (is<ArrayExpression, V>) {
          copy.elements = clone_in_list(v.elements, allocator);
        } else if constexpr (is<JsxFragment, V>) {
          copy.children = clone_in_list(v.children, allocator);
        } else if constexpr (is<TaggedTemplateExpression, V> || is<TemplateLiteral, V>) {
          copy.quasis = clone_in_list(v.quasis, allocator);
          copy.subexprs = clone_in_list(v.subexprs, allocator);
        } else if constexpr (is<StartMemoize, V>) {
          if (v.deps) copy.deps = clone_in_manual_memo_dependencies(*v.deps, allocator);
        } else if constexpr (is<std::monostate, V>) {
          // An instruction must hold a real value before it is copied.
          NUV_UNREACHABLE();
        }
        return copy;
      },
      value);
}

std::vector<Instruction> clone_in_instructions(const std::vector<Instruction>& instructions,
                                               Allocator& allocator) {
  std::vector<Instruction> copy;
  // The instructions themselves sit in a standard vector; the allocator serves the lists inside
  // their values and effects.
  copy.reserve(instructions.size());
  for (const Instruction& instruction : instructions) {
    copy.push_back(Instruction{instruction.id, instruction.lvalue,
                               clone_in(instruction.value, allocator),
                               clone_effects(instruction.effects, allocator), instruction.loc});
  }
  return copy;
}

Terminal clone_in(const Terminal& terminal, Allocator& allocator) {
  Terminal copy = terminal;
  // The lookup is made on the copy, so the matched list is read and then replaced in place.
  // Terminals outside these three kinds stay as the plain copy made them.
  if (auto* s = std::get_if<SwitchTerminal>(&copy.data)) {
    s->cases = clone_in_list(s->cases, allocator);
  } else if (auto* r = std::get_if<ReturnTerminal>(&copy.data)) {
    r->effects = clone_effects(r->effects, allocator);
  } else if (auto* m = std::get_if<MaybeThrowTerminal>(&copy.data)) {
    m->effects = clone_effects(m->effects, allocator);
  }
  return copy;
}

Phi clone_in(const Phi& phi, Allocator& allocator) {
  Phi copy{phi.place, ArenaOrderedMap<BlockId, Place>(allocator)};
  // Inserting in iteration order keeps the operand order: keys 9, 2 come out as 9, 2.
  for (const auto& [block, place] : phi.operands) copy.operands.insert(block, place);
  return copy;
}

OrderedSet<BlockId> clone_in_id_list(const OrderedSet<BlockId>& ids, Allocator& allocator) {
  OrderedSet<BlockId> copy(allocator);
  for (BlockId id : ids) copy.insert(id);
  return copy;
}

BasicBlock clone_in(const BasicBlock& block, Allocator& allocator) {
  // The block is constructed with the target allocator before any member is filled in.
  BasicBlock copy(allocator);
  copy.kind = block.kind;
  copy.id = block.id;
  copy.instructions = clone_in_list(block.instructions, allocator);
  copy.terminal = clone_in(block.terminal, allocator);
  copy.preds = clone_in_id_list(block.preds, allocator);
  copy.phis.reserve(block.phis.size());
  for (const Phi& phi : block.phis) copy.phis.push_back(clone_in(phi, allocator));
  return copy;
}

HIRFunction clone_in(const HIRFunction& function, Allocator& allocator) {
  // Unlike the records above, the function starts out empty, so a member added to it reaches the
  // copy only if it is also assigned here.
  HIRFunction copy;
  copy.loc = function.loc;
  copy.id = function.id;
  copy.name_hint = function.name_hint;
  copy.params = clone_in_list(function.params, allocator);
  copy.self_binding = function.self_binding;
  copy.returns = function.returns;
  copy.context = clone_in_list(function.context, allocator);
  copy.body.entry = function.body.entry;
  for (const auto& [id, block] : function.body.blocks) {
    copy.body.blocks.insert(id, clone_in(block, allocator));
  }
  copy.instructions = clone_in_instructions(function.instructions, allocator);
  copy.directives = ArenaVec<Directive>::with_capacity_in(function.directives.len(), allocator);
  for (const Directive& d : function.directives) {
    // The text is allocated again in the target, so a copied directive does not depend on the
    // storage its source text views.
    copy.directives.push(Directive{allocator.alloc_str(d.text), d.loc});
  }
  copy.aliasing_effects = clone_effects(function.aliasing_effects, allocator);
  copy.generator = function.generator;
  copy.async = function.async;
  copy.body_loc = function.body_loc;
  copy.fn_type = function.fn_type;
  return copy;
}

}  // namespace nuv::vavuv
