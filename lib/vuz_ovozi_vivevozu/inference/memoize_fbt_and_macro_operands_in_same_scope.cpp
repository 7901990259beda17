/*
 * Finds macro uses in a function and pulls their operands into the scope of the use. A forward
 * pass binds identifiers whose value names a macro: a string constant, a global or a property of a
 * bound object. A backward walk then visits the uses and either moves their operands or just
 * records them. A moved operand is bound in turn, so the instruction that made it, reached later
 * in the walk, can move its own operands.
 */
#include "vuz_ovozi_vivevozu/inference/memoize_fbt_and_macro_operands_in_same_scope.h"

#include <string>
#include <string_view>
#include <variant>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "absl/strings/string_view.h"
#include "nuv_str/hash/fast_hash.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/inference/range_sharers.h"

namespace nuv::vavuv {

namespace {

enum class MacroLevel : uint8_t {
  Transitive,  // operands join the use's scope and become macro values
  Shallow,     // operands are only recorded
};

struct MacroProperty;

struct MacroDefinition {
  MacroLevel level;
  // Property name -> definition; "*" stands for any other name.
  const MacroProperty* properties = nullptr;
  // With no properties, a load of any property keeps the definition unchanged.
  uint32_t property_count = 0;
};

struct MacroProperty {
  std::string_view name;
  const MacroDefinition* definition;
};

constexpr MacroDefinition kShallow{MacroLevel::Shallow};
constexpr MacroDefinition kTransitive{MacroLevel::Transitive};
constexpr MacroProperty kEnumProperties[] = {{"*", &kShallow}, {"enum", &kTransitive}};
constexpr MacroDefinition kEnum{MacroLevel::Transitive, kEnumProperties, 2};
constexpr MacroProperty kFbtProperties[] = {{"*", &kShallow}, {"enum", &kEnum}};
constexpr MacroDefinition kFbt{MacroLevel::Transitive, kFbtProperties, 2};

// The definition a property load from a value bound to `definition` gives.
const MacroDefinition* property_definition(const MacroDefinition* definition,
                                           std::string_view name) {
  if (definition->property_count == 0) return definition;
  const MacroDefinition* wildcard = nullptr;
  for (uint32_t i = 0; i < definition->property_count; ++i) {
    const MacroProperty& p = definition->properties[i];
    // An exact name wins wherever it stands in the table, so the wildcard is just remembered until
    // the loop ends: "enum" gives kEnum although "*" comes first.
    if (p.name == name) return p.definition;
    if (p.name == "*") wildcard = p.definition;
  }
  return wildcard != nullptr ? wildcard : definition;
}

class MacroOperands {
 public:
  MacroOperands(HIRFunction& fn, Environment& env) : fn_(fn), env_(env), sharers_(env.tables) {
    if (env.config.custom_macros) {
      for (const std::string& name : *env.config.custom_macros) custom_.insert(name);
    }
  }

  absl::flat_hash_set<uint32_t> run() {
    discover();
    // With no value bound to a macro and no tag naming one, no instruction
    // is a macro use: the backward walk would change nothing.
    if (bindings_.empty() && !macro_tag_) return {};
    // Needed besides merge(), which skips instructions whose result has no scope: a macro global
    // is reported even then.
    for (const auto& [id, definition] : bindings_) result_.insert(uint32_t(id.index()));
    merge();
    return std::move(result_);
  }

 private:
  // Configured names replace a built-in of the same name.
  const MacroDefinition* definition(std::string_view name) const {
    // The match is on the whole name: with "fbt" configured, "fbt" becomes kTransitive without
    // properties, while "fbt:param" still gets the built-in shallow definition.
    if (!custom_.empty() && custom_.contains(absl::string_view(name.data(), name.size()))) {
      return &kTransitive;
    }
    return builtin_definition(name);
  }
  static const MacroDefinition* builtin_definition(std::string_view name) {
    // Every built-in name begins "fbt" or "fbs".
    if (name.size() < 3 || name[0] != 'f' || name[1] != 'b' || (name[2] != 't' && name[2] != 's')) {
      return nullptr;
    }
    // What follows the prefix decides: "fbs" leaves nothing and gives kFbt, "fbt:plural" leaves
    // ":plural" and gives kShallow, "fbtx" leaves "x" and is no macro.
    const std::string_view rest = name.substr(3);
    if (rest.empty() || rest == ":enum") return &kFbt;
    if (rest == ":param" || rest == ":plural") return &kShallow;
    return nullptr;
  }
  const MacroDefinition* binding(IdentifierId id) const {
    // Most functions bind no macro: no lookup then.
    if (bindings_.empty()) return nullptr;
    const auto it = bindings_.find(id);
    return it == bindings_.end() ? nullptr : it->second;
  }

  // One forward pass, so an object has to be bound before its property is loaded: for fbt.enum the
  // global comes first, then the load looks up its binding. Copies through locals bind nothing
  // here.
  void discover() {
    for (const BasicBlock& block : fn_.body.blocks.values()) {
      for (const InstructionIndex index : block.instructions) {
        const Instruction& instruction = fn_.instruction(index);
        const IdentifierId lvalue = instruction.lvalue.identifier;
        const MacroDefinition* found = nullptr;
        if (const auto* p = std::get_if<Primitive>(&instruction.value)) {
          // A tag can be a place holding its name, as for fbt:param, so string constants are bound
          // like globals.
          if (const auto* text = std::get_if<std::string_view>(&p->value))
            found = definition(*text);
        } else if (const auto* g = std::get_if<LoadGlobal>(&instruction.value)) {
          found = definition(g->binding.name);
        } else if (const auto* load = std::get_if<PropertyLoad>(&instruction.value)) {
          const auto* name = std::get_if<std::string_view>(&load->property);
          const MacroDefinition* object = binding(load->object.identifier);
          if (name != nullptr && object != nullptr) found = property_definition(object, *name);
        } else if (const auto* jsx = std::get_if<JsxExpression>(&instruction.value)) {
          // A built-in tag is a use by its name alone (see `use_definition`).
          if (const auto* builtin = std::get_if<BuiltinTag>(&jsx->tag)) {
            macro_tag_ = macro_tag_ || definition(builtin->name) != nullptr;
          }
        }
        if (found != nullptr) bindings_[lvalue] = found;
      }
    }
  }

  // Moves the scope's start down to the operand's, for a set operand start
  // and a set scope start.
  void widen_start(ReactiveScopeId scope_id, const Identifier& operand) {
    const InstructionId start = operand.mutable_range.start;
    // Index 0 means unset; without this check it would pass for the earliest start and drag the
    // scope down to 0.
    if (start.index() == 0) return;
    ReactiveScope& scope = env_.tables.scopes[scope_id];
    // A scope over [7, 12) joined by an operand starting at 4 becomes [4, 12); one starting at 9
    // leaves it alone.
    if (scope.range.start.index() > start.index()) {
      scope.range.start = start;
      sharers_.copy_scope_range(env_.tables, scope_id);
    }
  }

  // Giving the operand a scope and a binding is what carries the move on: merge() skips results
  // without a scope, and use_definition() falls back on the binding of the result.
  void join(IdentifierId operand, ReactiveScopeId scope, const MacroDefinition* d) {
    Identifier& identifier = env_.tables.identifiers[operand];
    identifier.scope = scope;
    widen_start(scope, identifier);
    bindings_[operand] = d;
    result_.insert(uint32_t(operand.index()));
  }

  void merge_operands(const MacroDefinition* d, ReactiveScopeId scope, IdentifierId lvalue,
                      const InstructionValue& value) {
    result_.insert(uint32_t(lvalue.index()));
    for (const Place& operand : each_instruction_value_operand(value, env_.tables.functions)) {
      if (d->level == MacroLevel::Shallow) {
        result_.insert(uint32_t(operand.identifier.index()));
      } else {
        join(operand.identifier, scope, d);
      }
    }
  }

  // The definition the instruction is a macro use under, if any.
  const MacroDefinition* use_definition(const Instruction& instruction) const {
    const IdentifierId lvalue = instruction.lvalue.identifier;
    const InstructionValue& value = instruction.value;
    const MacroDefinition* own = nullptr;
    // Accesses to variables stop the chain even when their result is bound. For fbt(x), the
    // temporary that reads x joins the call's scope, but x is not moved through it.
    switch (value_kind(value)) {
      case InstructionValueKind::LoadLocal:
      case InstructionValueKind::LoadContext:
      case InstructionValueKind::DeclareLocal:
      case InstructionValueKind::DeclareContext:
      case InstructionValueKind::StoreLocal:
      case InstructionValueKind::StoreContext:
      case InstructionValueKind::Destructure:
      case InstructionValueKind::PrefixUpdate:
      case InstructionValueKind::PostfixUpdate:
        return nullptr;
      case InstructionValueKind::CallExpression:
        own = binding(std::get<CallExpression>(value).callee.identifier);
        break;
      case InstructionValueKind::MethodCall:
        // The property is what is called: for fbt.param(...) it is bound to the shallow wildcard,
        // while the receiver is bound to the transitive fbt.
        own = binding(std::get<MethodCall>(value).property.identifier);
        break;
      case InstructionValueKind::JsxExpression: {
        const JsxTag& tag = std::get<JsxExpression>(value).tag;
        if (const auto* builtin = std::get_if<BuiltinTag>(&tag)) {
          own = definition(builtin->name);
        } else {
          own = binding(std::get<Place>(tag).identifier);
        }
        break;
      }
      default:
        break;
    }
    // The instruction's own macro goes before the binding its result got from an outer use: an
    // fbt:param inside an fbt element stays shallow although its temporary was bound to the
    // transitive kFbt.
    return own != nullptr ? own : binding(lvalue);
  }

  // Backwards, so that an operand bound at its use is itself a macro value
  // when its own instruction is reached.
  void merge() {
    const uint32_t count = fn_.body.blocks.len();
    for (uint32_t b = count; b-- > 0;) {
      const BasicBlock& block = (fn_.body.blocks.begin() + b)->value;
      for (uint32_t i = block.instructions.len(); i-- > 0;) {
        const Instruction& instruction = fn_.instruction(block.instructions[i]);
        const IdentifierId lvalue = instruction.lvalue.identifier;
        // Read at this point of the walk, since a later instruction may already have moved this
        // result into its own scope.
        const std::optional<ReactiveScopeId> scope = env_.tables.identifiers[lvalue].scope;
        if (!scope) continue;
        if (const MacroDefinition* d = use_definition(instruction)) {
          merge_operands(d, *scope, lvalue, instruction.value);
        }
      }
      // Phis take effect on entry to the block, so going backwards they come last, once uses
      // inside it have bound their results.
      for (const Phi& phi : block.phis) {
        const IdentifierId id = phi.place.identifier;
        const std::optional<ReactiveScopeId> scope = env_.tables.identifiers[id].scope;
        const MacroDefinition* d = binding(id);
        if (!scope || d == nullptr || d->level != MacroLevel::Transitive) continue;
        result_.insert(uint32_t(id.index()));
        for (const auto& [pred, operand] : phi.operands) join(operand.identifier, *scope, d);
      }
    }
  }

  HIRFunction& fn_;
  Environment& env_;
  RangeSharers sharers_;
  absl::flat_hash_set<std::string> custom_;  // the configured macro names
  FastHashMap<IdentifierId, const MacroDefinition*> bindings_;
  absl::flat_hash_set<uint32_t> result_;
  bool macro_tag_ = false;  // a built-in JSX tag names a macro
};

}  // namespace

absl::flat_hash_set<uint32_t> memoize_fbt_and_macro_operands_in_same_scope(HIRFunction& fn,
                                                                           Environment& env) {
  return MacroOperands(fn, env).run();
}

}  // namespace nuv::vavuv
