#include "vuz_ovozi_vivevozu/reactive_scopes/prune_non_escaping_scopes.h"

#include <optional>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "nuv_allocator/check/internal_error.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/visitors.h"

namespace nuv::vavuv {
namespace {

inline constexpr std::string_view kMissingIdentifierNode = "Expected identifier to be initialized";

// A set that remembers the order of first insertion, which decides the
// order of the mark phase's visits.
struct OrderedIds {
  std::vector<uint32_t> order{};
  absl::flat_hash_set<uint32_t> members{};

  void insert(uint32_t id) {
    if (members.insert(id).second) order.push_back(id);
  }
};

struct IdentifierNode {
  OrderedIds dependencies{};  // declarations
  OrderedIds scopes{};        // scope indices
  MemoizationLevel level = MemoizationLevel::Never;
  bool memoized = false;
  bool seen = false;
};

struct ScopeNode {
  std::vector<uint32_t> dependencies{};  // declarations, in the scope's order
  bool seen = false;
};

using MemoizationLvalues = absl::InlinedVector<std::pair<Place, MemoizationLevel>, 4>;
struct MemoizationInputs {
  MemoizationLvalues lvalues{};
  PlaceList rvalues{};
};

bool is_mutable_effect(Effect effect) { return uint8_t(effect) >= uint8_t(Effect::Capture); }

struct Graph {
  Environment* env = nullptr;
  // Dense by declaration, sized once: the pass creates no identifiers.
  std::vector<std::optional<IdentifierNode>> identifiers{};
  absl::flat_hash_map<uint32_t, ScopeNode> scopes{};
  OrderedIds escaping{};
  absl::flat_hash_map<uint32_t, uint32_t> definitions{};
  bool memoize_jsx_elements = true;
  bool force_memoize_primitives = false;
  bool keep_manual_memoization = false;

  uint32_t declaration(const Place& place) const {
    return env->tables.identifiers[place.identifier].declaration_id.index();
  }
  uint32_t resolve(uint32_t declaration) const {
    auto it = definitions.find(declaration);
    return it == definitions.end() ? declaration : it->second;
  }
  std::optional<IdentifierNode>& slot(uint32_t declaration) {
    if (declaration >= identifiers.size()) identifiers.resize(size_t{declaration} + 1);
    return identifiers[declaration];
  }
  IdentifierNode& existing(uint32_t declaration) {
    std::optional<IdentifierNode>& node = slot(declaration);
    NUV_CHECK(node.has_value(), kMissingIdentifierNode);
    return *node;
  }
  void declare(uint32_t declaration) { slot(declaration) = IdentifierNode{}; }
};

// Phase 1: the graph of declarations and scopes, and the escaping values.
struct Collect : ReactiveFunctionVisitor<Collect> {
  Collect(Graph& g) : ReactiveFunctionVisitor(*g.env), graph(&g) {}
  Graph* graph;
  std::vector<uint32_t> scope_stack{};

  ReactiveStatus visit_instruction(ReactiveInstruction& instruction) {
    visit_value_for_memoization(instruction.id, instruction.value, instruction.lvalue);
    return std::nullopt;
  }

  ReactiveStatus visit_scope(ReactiveScopeBlock& block) {
    const ReactiveScope& scope = env().tables.scopes[block.scope];
    for (IdentifierId id : scope.reassignments) {
      IdentifierNode& node = graph->existing(env().tables.identifiers[id].declaration_id.index());
      for (uint32_t outer : scope_stack) node.scopes.insert(outer);
      node.scopes.insert(block.scope.index());
    }
    scope_stack.push_back(block.scope.index());
    ReactiveStatus status = visit_block(block.instructions);
    scope_stack.pop_back();
    return status;
  }

  ReactiveStatus visit_terminal(ReactiveTerminalStatement& statement) {
    VAVUV_REACTIVE_TRY(traverse_terminal(statement));
    if (const auto* ret = std::get_if<ReactiveReturnTerminal>(&statement.terminal)) {
      const uint32_t declaration = graph->declaration(ret->value);
      graph->escaping.insert(declaration);
      IdentifierNode& node = graph->existing(declaration);
      for (uint32_t scope : scope_stack) node.scopes.insert(scope);
    }
    return std::nullopt;
  }

  void visit_value_for_memoization(InstructionId id, ReactiveValue& value,
                                   const std::optional<Place>& lvalue) {
    MemoizationInputs inputs = memoization_inputs(value, lvalue);
    for (const Place& rvalue : inputs.rvalues) {
      visit_operand(id, rvalue, graph->resolve(graph->declaration(rvalue)));
    }
    for (const auto& [place, level] : inputs.lvalues) {
      const uint32_t lvalue_id = graph->resolve(graph->declaration(place));
      std::optional<IdentifierNode>& slot = graph->slot(lvalue_id);
      if (!slot) slot = IdentifierNode{};
      slot->level = join_memoization_levels(slot->level, level);
      for (const Place& rvalue : inputs.rvalues) {
        const uint32_t dependency = graph->resolve(graph->declaration(rvalue));
        if (dependency != lvalue_id) graph->slot(lvalue_id)->dependencies.insert(dependency);
      }
      visit_operand(id, place, lvalue_id);
    }
    const InstructionValue* hir = value.instruction();
    if (hir == nullptr) return;
    if (const auto* finish = std::get_if<FinishMemoize>(hir)) {
      if (graph->keep_manual_memoization) keep_memoized(finish->decl);
      return;
    }
    if (const auto* load = std::get_if<LoadLocal>(hir)) {
      if (lvalue) graph->definitions[graph->declaration(*lvalue)] = graph->declaration(load->place);
      return;
    }
    const Place* callee = nullptr;
    const ArenaVec<CallArgument>* args = nullptr;
    if (const auto* call = std::get_if<CallExpression>(hir)) {
      callee = &call->callee;
      args = &call->args;
    } else if (const auto* call = std::get_if<MethodCall>(hir)) {
      callee = &call->property;
      args = &call->args;
    }
    if (callee != nullptr && is_aliasing_hook(*callee)) {
      for (const CallArgument& arg : *args) {
        const Place& place = std::holds_alternative<Place>(arg)
                                 ? std::get<Place>(arg)
                                 : std::get<SpreadPattern>(arg).place;
        graph->escaping.insert(graph->declaration(place));
      }
    }
  }

  // A value the source memoized by hand stays memoized whether or not it
  // escapes: dissolving its scope would run the computation on every
  // render, where the source ran it only when its dependencies changed.
  void keep_memoized(const Place& decl) {
    const uint32_t declaration = graph->declaration(decl);
    std::optional<IdentifierNode>& slot = graph->slot(declaration);
    if (!slot) slot = IdentifierNode{};
    slot->level = MemoizationLevel::Memoized;
    graph->escaping.insert(declaration);
  }

  // A hook call whose signature does not rule out aliasing its arguments.
  bool is_aliasing_hook(const Place& callee) {
    const Environment& e = env();
    const Type& type = e.tables.types[e.tables.identifiers[callee.identifier].type];
    if (type.form != TypeForm::Function || !type.shape_id) return false;
    const ObjectShape* shape = e.shapes.get(*type.shape_id);
    if (shape == nullptr || !shape->function_signature) return false;
    return shape->function_signature->hook_kind.has_value() && !shape->function_signature->no_alias;
  }

  void visit_operand(InstructionId id, const Place& place, uint32_t declaration) {
    const std::optional<ReactiveScopeId> scope_id =
        env().tables.identifiers[place.identifier].scope;
    if (!scope_id) return;
    const ReactiveScope& scope = env().tables.scopes[*scope_id];
    if (!(scope.range.start <= id && id < scope.range.end)) return;
    auto [it, inserted] = graph->scopes.try_emplace(scope_id->index());
    if (inserted) {
      for (const ReactiveScopeDependency& dependency : scope.dependencies) {
        it->second.dependencies.push_back(
            env().tables.identifiers[dependency.identifier].declaration_id.index());
      }
    }
    graph->existing(declaration).scopes.insert(scope_id->index());
  }

  bool no_alias_callee(const Place& callee) {
    return env().has_no_alias_signature(callee.identifier);
  }

  MemoizationInputs memoization_inputs(ReactiveValue& value, const std::optional<Place>& lvalue) {
    MemoizationInputs inputs;
    add_memoization_inputs(value, lvalue, inputs.lvalues, inputs.rvalues);
    return inputs;
  }

  // Adds the value's inputs to `lvalues` and `rvalues`. The parts of a
  // logical, conditional, sequence or optional value add only their
  // rvalues, straight to the same list: copying each part's list into the
  // one around it made a long `&&` chain quadratic.
  void add_memoization_inputs(ReactiveValue& value, const std::optional<Place>& lvalue,
                              MemoizationLvalues& lvalues, PlaceList& rvalues) {
    if (budget_.stack_low()) [[unlikely]] {
      budget_.on_fresh_segment([&] { add_memoization_inputs(value, lvalue, lvalues, rvalues); });
      return;
    }
    struct Inputs {
      MemoizationLvalues& lvalues;
      PlaceList& rvalues;
    } inputs{lvalues, rvalues};
    auto add_lvalue = [&](MemoizationLevel level) {
      if (lvalue) inputs.lvalues.emplace_back(*lvalue, level);
    };
    auto add_rvalues_of = [&](ReactiveValue& part) {
      MemoizationLvalues dropped;
      add_memoization_inputs(part, std::nullopt, dropped, inputs.rvalues);
    };
    switch (value.kind()) {
      case ReactiveValue::Kind::Logical: {
        LogicalValue& v = std::get<LogicalValue>(value.data);
        add_lvalue(MemoizationLevel::Conditional);
        add_rvalues_of(*v.left);
        add_rvalues_of(*v.right);
        return;
      }
      case ReactiveValue::Kind::Ternary: {
        TernaryValue& v = std::get<TernaryValue>(value.data);
        add_lvalue(MemoizationLevel::Conditional);
        add_rvalues_of(*v.consequent);
        add_rvalues_of(*v.alternate);
        return;
      }
      case ReactiveValue::Kind::Sequence: {
        SequenceValue& v = std::get<SequenceValue>(value.data);
        for (ReactiveInstruction& instruction : v.instructions) {
          visit_value_for_memoization(instruction.id, instruction.value, instruction.lvalue);
        }
        add_lvalue(MemoizationLevel::Conditional);
        add_rvalues_of(*v.value);
        return;
      }
      case ReactiveValue::Kind::Optional:
        add_lvalue(MemoizationLevel::Conditional);
        add_rvalues_of(*std::get<OptionalValue>(value.data).value);
        return;
      case ReactiveValue::Kind::Instruction:
        break;
    }
    InstructionValue& hir = *value.instruction();
    auto operands = [&] { return each_instruction_value_operand(hir, env().tables.functions); };
    auto add_mutable_operands = [&](const PlaceList& all) {
      for (const Place& p : all) {
        if (is_mutable_effect(p.effect)) inputs.lvalues.emplace_back(p, MemoizationLevel::Memoized);
      }
    };
    const MemoizationLevel jsx_level =
        memoize_jsx_elements() ? MemoizationLevel::Memoized : MemoizationLevel::Unmemoized;
    std::visit(
        [&](auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, LoadLocal> || std::is_same_v<T, LoadContext>) {
            add_lvalue(MemoizationLevel::Conditional);
            inputs.rvalues.push_back(v.place);
          } else if constexpr (std::is_same_v<T, GetIterator>) {
            add_lvalue(MemoizationLevel::Conditional);
            inputs.rvalues.push_back(v.collection);
          } else if constexpr (std::is_same_v<T, TypeCastExpression> || std::is_same_v<T, Await>) {
            add_lvalue(MemoizationLevel::Conditional);
            inputs.rvalues.push_back(v.value);
          } else if constexpr (std::is_same_v<T, PropertyLoad> || std::is_same_v<T, ComputedLoad>) {
            add_lvalue(MemoizationLevel::Conditional);
            inputs.rvalues.push_back(v.object);
          } else if constexpr (std::is_same_v<T, IteratorNext>) {
            add_lvalue(MemoizationLevel::Conditional);
            inputs.rvalues.push_back(v.iterator);
            inputs.rvalues.push_back(v.collection);
          } else if constexpr (std::is_same_v<T, DeclareLocal>) {
            inputs.lvalues.emplace_back(v.lvalue.place, MemoizationLevel::Unmemoized);
            add_lvalue(MemoizationLevel::Unmemoized);
          } else if constexpr (std::is_same_v<T, DeclareContext>) {
            inputs.lvalues.emplace_back(v.lvalue.place, MemoizationLevel::Memoized);
            add_lvalue(MemoizationLevel::Unmemoized);
          } else if constexpr (std::is_same_v<T, StoreLocal>) {
            inputs.lvalues.emplace_back(v.lvalue.place, MemoizationLevel::Conditional);
            add_lvalue(MemoizationLevel::Conditional);
            inputs.rvalues.push_back(v.value);
          } else if constexpr (std::is_same_v<T, StoreContext>) {
            inputs.lvalues.emplace_back(v.lvalue.place, MemoizationLevel::Memoized);
            add_lvalue(MemoizationLevel::Conditional);
            inputs.rvalues.push_back(v.value);
          } else if constexpr (std::is_same_v<T, StoreGlobal>) {
            add_lvalue(MemoizationLevel::Unmemoized);
            inputs.rvalues.push_back(v.value);
          } else if constexpr (std::is_same_v<T, ComputedStore>) {
            inputs.lvalues.emplace_back(v.object, MemoizationLevel::Conditional);
            add_lvalue(MemoizationLevel::Conditional);
            inputs.rvalues.push_back(v.value);
          } else if constexpr (std::is_same_v<T, PrefixUpdate> ||
                               std::is_same_v<T, PostfixUpdate>) {
            inputs.lvalues.emplace_back(v.lvalue, MemoizationLevel::Conditional);
            add_lvalue(MemoizationLevel::Conditional);
            inputs.rvalues.push_back(v.value);
          } else if constexpr (std::is_same_v<T, Destructure>) {
            add_lvalue(MemoizationLevel::Conditional);
            add_pattern_lvalues(v.lvalue.pattern, inputs.lvalues);
            inputs.rvalues.push_back(v.value);
          } else if constexpr (std::is_same_v<T, NewExpression> ||
                               std::is_same_v<T, ObjectExpression> ||
                               std::is_same_v<T, ObjectMethod> ||
                               std::is_same_v<T, ArrayExpression> ||
                               std::is_same_v<T, RegExpLiteral> ||
                               std::is_same_v<T, PropertyStore> ||
                               std::is_same_v<T, FunctionExpression>) {
            const PlaceList all = operands();
            add_mutable_operands(all);
            add_lvalue(MemoizationLevel::Memoized);
            inputs.rvalues.insert(inputs.rvalues.end(), all.begin(), all.end());
          } else if constexpr (std::is_same_v<T, CallExpression> || std::is_same_v<T, MethodCall> ||
                               std::is_same_v<T, TaggedTemplateExpression>) {
            const Place* callee;
            if constexpr (std::is_same_v<T, CallExpression>) {
              callee = &v.callee;
            } else if constexpr (std::is_same_v<T, MethodCall>) {
              callee = &v.property;
            } else {
              callee = &v.tag;
            }
            add_lvalue(MemoizationLevel::Memoized);
            if (!no_alias_callee(*callee)) {
              const PlaceList all = operands();
              add_mutable_operands(all);
              inputs.rvalues.insert(inputs.rvalues.end(), all.begin(), all.end());
            }
          } else if constexpr (std::is_same_v<T, JsxExpression>) {
            add_lvalue(jsx_level);
            if (const Place* tag = std::get_if<Place>(&v.tag)) inputs.rvalues.push_back(*tag);
            for (const JsxAttribute& attribute : v.props) {
              if (const auto* plain = std::get_if<JsxPlainAttribute>(&attribute)) {
                inputs.rvalues.push_back(plain->place);
              } else {
                inputs.rvalues.push_back(std::get<JsxSpreadAttribute>(attribute).argument);
              }
            }
            if (v.children) {
              for (const Place& child : *v.children) inputs.rvalues.push_back(child);
            }
          } else if constexpr (std::is_same_v<T, JsxFragment>) {
            add_lvalue(jsx_level);
            for (const Place& child : v.children) inputs.rvalues.push_back(child);
          } else if constexpr (std::is_same_v<T, UnsupportedNode>) {
            add_lvalue(MemoizationLevel::Never);
          } else if constexpr (std::is_same_v<T, std::monostate>) {
          } else {
            // Values that yield primitives, and the memoization markers.
            if (graph->force_memoize_primitives) {
              add_lvalue(MemoizationLevel::Conditional);
              const PlaceList all = operands();
              inputs.rvalues.insert(inputs.rvalues.end(), all.begin(), all.end());
            } else {
              add_lvalue(MemoizationLevel::Never);
            }
          }
        },
        hir);
  }

  bool memoize_jsx_elements() const { return graph->memoize_jsx_elements; }

  static void add_pattern_lvalues(const Pattern& pattern, MemoizationLvalues& lvalues) {
    if (const auto* array = std::get_if<ArrayPattern>(&pattern)) {
      for (const ArrayPatternItem& item : array->items) {
        if (const Place* place = std::get_if<Place>(&item)) {
          lvalues.emplace_back(*place, MemoizationLevel::Conditional);
        } else if (const auto* spread = std::get_if<SpreadPattern>(&item)) {
          lvalues.emplace_back(spread->place, MemoizationLevel::Memoized);
        }
      }
      return;
    }
    for (const ObjectPatternProperty& property : std::get<ObjectPattern>(pattern).properties) {
      if (const auto* p = std::get_if<PatternProperty>(&property)) {
        lvalues.emplace_back(p->place, MemoizationLevel::Conditional);
      } else {
        lvalues.emplace_back(std::get<SpreadPattern>(property).place,
                                    MemoizationLevel::Memoized);
      }
    }
  }
};

// Phase 2: the declarations that must be memoized. The walk keeps its own
// stack, so a long chain of dependencies cannot exhaust the native one; a
// node met again while it is being visited counts as not memoized.
std::variant<absl::flat_hash_set<uint32_t>, NuvDiagnostic> compute_memoized_identifiers(
    Graph& graph) {
  absl::flat_hash_set<uint32_t> memoized;
  struct Frame {
    uint32_t declaration;
    bool force;
    bool any_dependency_memoized = false;
    bool dependencies_done = false;
    bool in_scope = false;
    uint32_t next_dependency = 0;
    uint32_t next_scope = 0;
    uint32_t next_scope_dependency = 0;
  };
  std::vector<Frame> stack;

  // Starts a visit: the result when it is known at once, else a new frame.
  auto enter = [&](uint32_t declaration, bool force,
                   std::optional<bool>& result) -> std::optional<NuvDiagnostic> {
    if (declaration >= graph.identifiers.size() || !graph.identifiers[declaration]) {
      return invariant_prune_scopes_missing_identifier_node(declaration);
    }
    IdentifierNode& node = *graph.identifiers[declaration];
    if (node.seen) {
      result = node.memoized;
      return std::nullopt;
    }
    node.seen = true;
    node.memoized = false;
    stack.push_back(Frame{declaration, force});
    return std::nullopt;
  };
  // Hands a finished visit's result to the frame that asked for it.
  auto deliver = [&](bool result) {
    if (stack.empty()) return;
    Frame& parent = stack.back();
    if (!parent.dependencies_done) parent.any_dependency_memoized |= result;
  };

  for (uint32_t escaping : graph.escaping.order) {
    std::optional<bool> immediate;
    if (auto error = enter(escaping, false, immediate)) return std::move(*error);
    while (!stack.empty()) {
      Frame& frame = stack.back();
      IdentifierNode& node = *graph.identifiers[frame.declaration];
      if (!frame.dependencies_done) {
        if (frame.next_dependency < node.dependencies.order.size()) {
          const uint32_t dependency = node.dependencies.order[frame.next_dependency++];
          std::optional<bool> result;
          if (auto error = enter(dependency, false, result)) return std::move(*error);
          if (result) frame.any_dependency_memoized |= *result;
          continue;
        }
        frame.dependencies_done = true;
        bool is_memoized = false;
        switch (node.level) {
          case MemoizationLevel::Memoized:
            is_memoized = true;
            break;
          case MemoizationLevel::Conditional:
            is_memoized = frame.any_dependency_memoized || frame.force;
            break;
          case MemoizationLevel::Unmemoized:
            is_memoized = frame.force;
            break;
          case MemoizationLevel::Never:
            break;
        }
        if (!is_memoized) {
          stack.pop_back();
          deliver(false);
          continue;
        }
        node.memoized = true;
        memoized.insert(frame.declaration);
        continue;
      }
      // Memoized: force the scopes that produce this value.
      if (frame.in_scope) {
        const ScopeNode& scope = graph.scopes.at(node.scopes.order[frame.next_scope]);
        if (frame.next_scope_dependency < scope.dependencies.size()) {
          const uint32_t dependency = scope.dependencies[frame.next_scope_dependency++];
          std::optional<bool> ignored;
          if (auto error = enter(dependency, true, ignored)) return std::move(*error);
          continue;
        }
        frame.in_scope = false;
        ++frame.next_scope;
        continue;
      }
      if (frame.next_scope < node.scopes.order.size()) {
        auto it = graph.scopes.find(node.scopes.order[frame.next_scope]);
        if (it == graph.scopes.end()) return invariant_prune_scopes_missing_scope_node();
        if (!it->second.seen) {
          it->second.seen = true;
          frame.in_scope = true;
          frame.next_scope_dependency = 0;
        } else {
          ++frame.next_scope;
        }
        continue;
      }
      stack.pop_back();
      deliver(true);
    }
  }
  return memoized;
}

// Phase 3: dissolve the scopes none of whose outputs is memoized.
struct Prune : ReactiveFunctionTransform<Prune> {
  Prune(Environment& env, const absl::flat_hash_set<uint32_t>& memoized)
      : ReactiveFunctionTransform(env), memoized(&memoized) {}
  const absl::flat_hash_set<uint32_t>* memoized;
  absl::flat_hash_set<uint32_t> pruned_scopes{};
  absl::flat_hash_map<uint32_t, absl::flat_hash_set<uint32_t>> reassignments{};

  const Identifier& ident(IdentifierId id) { return env().tables.identifiers[id]; }
  bool is_memoized(IdentifierId id) { return memoized->contains(ident(id).declaration_id.index()); }

  TransformResult transform_scope(ReactiveScopeBlock& block) {
    if (ReactiveStatus error = transform_block(block.instructions)) return std::move(*error);
    const ReactiveScope& scope = env().tables.scopes[block.scope];
    if (scope.early_return_value || (scope.declarations.empty() && scope.reassignments.empty())) {
      return Transformed::keep();
    }
    for (IdentifierId id : scope.declarations) {
      if (is_memoized(id)) return Transformed::keep();
    }
    for (IdentifierId id : scope.reassignments) {
      if (is_memoized(id)) return Transformed::keep();
    }
    pruned_scopes.insert(block.scope.index());
    return Transformed::replace_many(block.instructions);
  }

  TransformResult transform_instruction(ReactiveInstruction& instruction) {
    if (ReactiveStatus error = visit_instruction(instruction)) return std::move(*error);
    InstructionValue* value = instruction.value.instruction();
    if (value == nullptr) return Transformed::keep();
    if (const auto* store = std::get_if<StoreLocal>(value)) {
      if (store->lvalue.kind == InstructionKind::Reassign) {
        reassignments[ident(store->lvalue.place.identifier).declaration_id.index()].insert(
            store->value.identifier.index());
      }
    } else if (const auto* load = std::get_if<LoadLocal>(value)) {
      if (instruction.lvalue && ident(load->place.identifier).scope &&
          !ident(instruction.lvalue->identifier).scope) {
        reassignments[ident(instruction.lvalue->identifier).declaration_id.index()].insert(
            load->place.identifier.index());
      }
    } else if (auto* finish = std::get_if<FinishMemoize>(value)) {
      const Identifier& decl = ident(finish->decl.identifier);
      if (decl.scope) {
        if (pruned_scopes.contains(decl.scope->index())) finish->pruned = true;
      } else {
        auto it = reassignments.find(decl.declaration_id.index());
        bool all_pruned = true;
        auto check = [&](IdentifierId id) {
          const std::optional<ReactiveScopeId>& scope = ident(id).scope;
          if (scope && !pruned_scopes.contains(scope->index())) all_pruned = false;
        };
        if (it != reassignments.end()) {
          for (uint32_t id : it->second) check(IdentifierId::from_usize(id));
        } else {
          check(finish->decl.identifier);
        }
        if (all_pruned) finish->pruned = true;
      }
    }
    return Transformed::keep();
  }
};

}  // namespace

std::optional<NuvDiagnostic> prune_non_escaping_scopes(ReactiveFunction& fn, Environment& env) {
  Graph graph;
  graph.env = &env;
  size_t declarations = 0;
  for (const Identifier& identifier : env.tables.identifiers.raw()) {
    declarations = std::max(declarations, size_t{identifier.declaration_id.index()} + 1);
  }
  graph.identifiers.resize(declarations);
  graph.memoize_jsx_elements = !env.config.enable_forest;
  graph.force_memoize_primitives =
      env.config.enable_forest || env.config.enable_preserve_existing_memoization_guarantees;
  graph.keep_manual_memoization = env.config.enable_preserve_existing_memoization_guarantees;

  if (fn.id) graph.declare(graph.declaration(*fn.id));
  for (Param& param : fn.params) {
    const Place& place = std::holds_alternative<Place>(param)
                             ? std::get<Place>(param)
                             : std::get<SpreadPattern>(param).place;
    graph.declare(graph.declaration(place));
  }
  Collect collect(graph);
  if (ReactiveStatus error = collect.visit_block(fn.body)) return error;

  auto marked = compute_memoized_identifiers(graph);
  if (NuvDiagnostic* error = std::get_if<NuvDiagnostic>(&marked)) return std::move(*error);
  Prune prune(env, std::get<absl::flat_hash_set<uint32_t>>(marked));
  return prune.transform_block(fn.body);
}

}  // namespace nuv::vavuv
