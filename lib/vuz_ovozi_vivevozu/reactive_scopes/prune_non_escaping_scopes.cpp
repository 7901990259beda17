#include "vuz_ovozi_vivevozu/reactive_scopes/prune_non_escaping_scopes.h"

#include <algorithm>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "absl/container/inlined_vector.h"
#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/kept_storage.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/visitors.h"

namespace nuv::vavuv {
namespace {

inline constexpr std::string_view kMissingIdentifierNode = "Expected identifier to be initialized";

constexpr uint32_t kNone = UINT32_MAX;

// A list of ids without repeats, in the order of first insertion, which
// decides the order of the mark phase's visits. The entries of every list
// of a function live in one pool (`Links`); a list past a few entries gets
// a set to find repeats in, the rest are searched in place.
struct Link {
  uint32_t value;
  uint32_t next;
};
struct Links {
  std::vector<Link> pool{};
  // The first `sets_used` are this function's; the rest are empty, kept
  // from earlier functions with their storage.
  std::vector<absl::flat_hash_set<uint32_t>> sets{};
  uint32_t sets_used = 0;

  absl::flat_hash_set<uint32_t>& take_set() {
    if (sets_used == sets.size()) sets.emplace_back();
    return sets[sets_used++];
  }
  // Empties the sets in use (a large one frees its storage).
  void release_sets() {
    for (uint32_t i = 0; i < sets_used; ++i) sets[i].clear();
    sets_used = 0;
  }
};

struct IdList {
  static constexpr uint32_t kSearched = 8;
  uint32_t head = kNone;
  uint32_t tail = kNone;
  uint32_t size = 0;
  uint32_t set = kNone;  // index in `Links::sets` once the list outgrows a search

  bool contains(const Links& links, uint32_t id) const {
    if (set != kNone) return links.sets[set].contains(id);
    for (uint32_t at = head; at != kNone; at = links.pool[at].next) {
      if (links.pool[at].value == id) return true;
    }
    return false;
  }
  // A short list is searched and grown here, inline: most lists stay short,
  // and the set's work would otherwise cost every insertion a heavy call.
  void insert(Links& links, uint32_t id) {
    if (set != kNone || size >= kSearched) [[unlikely]] {
      insert_long(links, id);
      return;
    }
    for (uint32_t at = head; at != kNone; at = links.pool[at].next) {
      if (links.pool[at].value == id) return;
    }
    append(links, id);
  }

 private:
  void append(Links& links, uint32_t id) {
    const uint32_t at = uint32_t(links.pool.size());
    links.pool.push_back(Link{id, kNone});
    if (tail == kNone) {
      head = at;
    } else {
      links.pool[tail].next = at;
    }
    tail = at;
    ++size;
  }
  // A list with a set, or one that gets its set with this insertion.
  [[gnu::noinline]] void insert_long(Links& links, uint32_t id) {
    if (contains(links, id)) return;
    append(links, id);
    if (set != kNone) {
      links.sets[set].insert(id);
    } else if (size > kSearched) {
      set = links.sets_used;
      absl::flat_hash_set<uint32_t>& members = links.take_set();
      for (uint32_t i = head; i != kNone; i = links.pool[i].next)
        members.insert(links.pool[i].value);
    }
  }
};

// Everything the pass knows of one declaration.
struct Declaration {
  // The identifier node: present once the declaration is declared or
  // assigned.
  IdList dependencies{};  // declarations
  IdList scopes{};        // scope indices
  MemoizationLevel level = MemoizationLevel::Never;
  bool present = false;
  bool memoized = false;
  bool seen = false;
  bool escaping = false;
  // The use of the tables the entry was written in: an entry of an earlier
  // use reads as a fresh `Declaration`.
  uint32_t stamp = 0;
  // The declaration a load of this one stands for, or kNone.
  uint32_t definition = kNone;
  // The pruning phase: identifiers whose values were stored into this
  // declaration (order does not matter, repeats do no harm).
  IdList reassigned_from{};
};

// Per scope index.
enum class ScopeState : uint8_t { Absent, Present, Seen };

struct Frame {
  uint32_t declaration;
  bool force;
  bool any_dependency_memoized = false;
  bool dependencies_done = false;
  bool in_scope = false;
  uint32_t next_dependency = 0;  // link in the pool
  uint32_t next_scope = 0;       // link in the pool
  uint32_t next_scope_dependency = 0;
};

// The pass's tables, kept by the thread between functions.
struct Tables {
  // Kept at the largest identifier table seen; an entry counts only when
  // stamped with this use, so a function costs what it declares, not the
  // size of the identifier table, and nothing is reset between functions.
  std::vector<Declaration> declarations{};
  uint32_t stamp = 0;
  std::vector<ScopeState> scopes{};
  std::vector<uint8_t> pruned_scopes{};
  std::vector<uint32_t> escaping{};  // in the order of first insertion
  Links links{};
  std::vector<Frame> stack{};

  size_t kept_size() const {
    return std::max({declarations.capacity(), scopes.capacity(), links.pool.capacity(),
                     links.sets.size()});
  }
  // Whether the entry was written in this use.
  bool live(uint32_t declaration) const {
    return declaration < declarations.size() && declarations[declaration].stamp == stamp;
  }
  void reset(size_t declaration_count, size_t scope_count) {
    if (++stamp == 0) {
      for (Declaration& entry : declarations) entry.stamp = 0;
      stamp = 1;
    }
    if (declarations.size() < declaration_count) declarations.resize(declaration_count);
    scopes.assign(scope_count, ScopeState::Absent);
    pruned_scopes.assign(scope_count, 0);
    escaping.clear();
    links.pool.clear();
    links.release_sets();
    stack.clear();
  }
};

// The inputs of a value hold only the identifiers of its places: the graph
// reads nothing else of a place, and a whole place is five times the size.
struct MemoizationLvalues {
  absl::InlinedVector<std::pair<IdentifierId, MemoizationLevel>, 4> items{};
  void emplace_back(const Place& place, MemoizationLevel level) {
    items.emplace_back(place.identifier, level);
  }
};
struct MemoizationRvalues {
  absl::InlinedVector<IdentifierId, 8> ids{};
  void push_back(const Place& place) { ids.push_back(place.identifier); }
};
struct MemoizationInputs {
  MemoizationLvalues lvalues{};
  MemoizationRvalues rvalues{};
};

bool is_mutable_effect(Effect effect) { return uint8_t(effect) >= uint8_t(Effect::Capture); }

struct Graph {
  Environment* env = nullptr;
  Tables* t = nullptr;
  bool memoize_jsx_elements = true;
  bool force_memoize_primitives = false;
  bool keep_manual_memoization = false;

  uint32_t declaration(const Place& place) const {
    return env->tables.identifiers[place.identifier].declaration_id.index();
  }
  uint32_t resolve(uint32_t declaration) const {
    if (!t->live(declaration)) return declaration;
    const uint32_t definition = t->declarations[declaration].definition;
    return definition == kNone ? declaration : definition;
  }
  // The entry, to write; one not yet written reads as a fresh `Declaration`.
  // The pass creates no identifiers, so the table sized at the start holds
  // every declaration; the growth is a guard.
  Declaration& slot(uint32_t declaration) {
    if (declaration >= t->declarations.size()) [[unlikely]] grow(declaration);
    Declaration& node = t->declarations[declaration];
    if (node.stamp != t->stamp) [[unlikely]] refresh(node);
    return node;
  }
  [[gnu::noinline]] void grow(uint32_t declaration) {
    t->declarations.resize(size_t{declaration} + 1);
  }
  // An entry of an earlier use starts afresh, stamped with this one. Out of
  // line: `slot`, called for every read, stays small.
  [[gnu::noinline]] void refresh(Declaration& node) {
    node = Declaration{};
    node.stamp = t->stamp;
  }
  Declaration& existing(uint32_t declaration) {
    Declaration& node = slot(declaration);
    NUV_CHECK(node.present, kMissingIdentifierNode);
    return node;
  }
  // Starts the node afresh, as declaring it again does.
  void declare(uint32_t declaration) {
    Declaration& node = slot(declaration);
    node.dependencies = IdList{};
    node.scopes = IdList{};
    node.level = MemoizationLevel::Never;
    node.present = true;
    node.memoized = false;
    node.seen = false;
  }
  Declaration& present(uint32_t declaration) {
    Declaration& node = slot(declaration);
    if (!node.present) declare(declaration);
    return node;
  }
  void escape(uint32_t declaration) {
    Declaration& node = slot(declaration);
    if (!node.escaping) {
      node.escaping = true;
      t->escaping.push_back(declaration);
    }
  }
  void insert_scope(Declaration& node, uint32_t scope) { node.scopes.insert(t->links, scope); }
};

// Phase 1: the graph of declarations and scopes, and the escaping values.
struct Collect : ReactiveFunctionVisitor<Collect> {
  Collect(Graph& g) : ReactiveFunctionVisitor(*g.env), graph(&g) {}
  Graph* graph;
  KeptVector<uint32_t> scope_stack{};

  ReactiveStatus visit_instruction(ReactiveInstruction& instruction) {
    visit_value_for_memoization(instruction.id, instruction.value, instruction.lvalue);
    return std::nullopt;
  }

  ReactiveStatus visit_scope(ReactiveScopeBlock& block) {
    const ReactiveScope& scope = env().tables.scopes[block.scope];
    for (IdentifierId id : scope.reassignments) {
      Declaration& node = graph->existing(env().tables.identifiers[id].declaration_id.index());
      for (uint32_t outer : scope_stack) graph->insert_scope(node, outer);
      graph->insert_scope(node, block.scope.index());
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
      graph->escape(declaration);
      Declaration& node = graph->existing(declaration);
      for (uint32_t scope : scope_stack) graph->insert_scope(node, scope);
    }
    return std::nullopt;
  }

  void visit_value_for_memoization(InstructionId id, ReactiveValue& value,
                                   const std::optional<Place>& lvalue) {
    MemoizationInputs inputs = memoization_inputs(value, lvalue);
    // Each rvalue's declaration, resolved once: nothing below changes what
    // a declaration resolves to until the load is recorded at the end.
    // Each place's identifier is read once, for its declaration and scope.
    const IndexVec<IdentifierId, Identifier>& identifiers = env().tables.identifiers;
    absl::InlinedVector<uint32_t, 8> resolved;
    for (const IdentifierId rvalue : inputs.rvalues.ids) {
      const Identifier& identifier = identifiers[rvalue];
      resolved.push_back(graph->resolve(identifier.declaration_id.index()));
      visit_operand(id, identifier.scope, resolved.back());
    }
    for (const auto& [place, level] : inputs.lvalues.items) {
      const Identifier& identifier = identifiers[place];
      const uint32_t lvalue_id = graph->resolve(identifier.declaration_id.index());
      Declaration& node = graph->present(lvalue_id);
      node.level = join_memoization_levels(node.level, level);
      // Inserting links leaves the declaration table as it is.
      for (const uint32_t dependency : resolved) {
        if (dependency != lvalue_id) node.dependencies.insert(graph->t->links, dependency);
      }
      visit_operand(id, identifier.scope, lvalue_id);
    }
    const InstructionValue* hir = value.instruction();
    if (hir == nullptr) return;
    if (const auto* finish = std::get_if<FinishMemoize>(hir)) {
      if (graph->keep_manual_memoization) keep_memoized(finish->decl);
      return;
    }
    if (const auto* load = std::get_if<LoadLocal>(hir)) {
      if (lvalue)
        graph->slot(graph->declaration(*lvalue)).definition = graph->declaration(load->place);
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
        graph->escape(graph->declaration(place));
      }
    }
  }

  // A value the source memoized by hand stays memoized whether or not it
  // escapes: dissolving its scope would run the computation on every
  // render, where the source ran it only when its dependencies changed.
  void keep_memoized(const Place& decl) {
    const uint32_t declaration = graph->declaration(decl);
    graph->present(declaration).level = MemoizationLevel::Memoized;
    graph->escape(declaration);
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

  // An operand whose identifier has the scope `scope_id`.
  void visit_operand(InstructionId id, const std::optional<ReactiveScopeId>& scope_id,
                     uint32_t declaration) {
    if (!scope_id) return;
    const ReactiveScope& scope = env().tables.scopes[*scope_id];
    if (!(scope.range.start <= id && id < scope.range.end)) return;
    // The scope node's dependencies are the scope's own, read in the mark
    // phase: nothing changes them before it.
    std::vector<ScopeState>& scopes = graph->t->scopes;
    if (scope_id->index() >= scopes.size()) scopes.resize(size_t{scope_id->index()} + 1);
    if (scopes[scope_id->index()] == ScopeState::Absent) {
      scopes[scope_id->index()] = ScopeState::Present;
    }
    graph->insert_scope(graph->existing(declaration), scope_id->index());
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
                              MemoizationLvalues& lvalues, MemoizationRvalues& rvalues) {
    if (budget_.stack_low()) [[unlikely]] {
      budget_.on_fresh_segment([&] { add_memoization_inputs(value, lvalue, lvalues, rvalues); });
      return;
    }
    struct Inputs {
      MemoizationLvalues& lvalues;
      MemoizationRvalues& rvalues;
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
    // Every operand is an rvalue; with `mutable_lvalues`, one the value may
    // change is also an lvalue. One enumeration, straight into the lists.
    auto add_operands = [&](bool mutable_lvalues) {
      map_instruction_value_operands(hir, env().tables.functions, [&](Place& p) {
        if (mutable_lvalues && is_mutable_effect(p.effect)) {
          inputs.lvalues.emplace_back(p, MemoizationLevel::Memoized);
        }
        inputs.rvalues.push_back(p);
      });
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
            add_operands(true);
            add_lvalue(MemoizationLevel::Memoized);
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
            if (!no_alias_callee(*callee)) add_operands(true);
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
              add_operands(false);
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

// Phase 2: the declarations that must be memoized (their `memoized` flag).
// The walk keeps its own stack, so a long chain of dependencies cannot
// exhaust the native one; a node met again while it is being visited counts
// as not memoized.
std::optional<NuvDiagnostic> compute_memoized_identifiers(Graph& graph) {
  Tables& t = *graph.t;
  std::vector<Frame>& stack = t.stack;
  const std::vector<Link>& pool = t.links.pool;
  const HirTables& tables = graph.env->tables;

  // Starts a visit: the result when it is known at once, else a new frame.
  auto enter = [&](uint32_t declaration, bool force,
                   std::optional<bool>& result) -> std::optional<NuvDiagnostic> {
    if (!t.live(declaration) || !t.declarations[declaration].present) {
      return invariant_prune_scopes_missing_identifier_node(declaration);
    }
    Declaration& node = t.declarations[declaration];
    if (node.seen) {
      result = node.memoized;
      return std::nullopt;
    }
    node.seen = true;
    node.memoized = false;
    // Filled in its slot: a frame built aside and pushed is read back as
    // one wide load over its narrow field stores, which stalls.
    Frame& frame = stack.emplace_back();
    frame.declaration = declaration;
    frame.force = force;
    frame.next_dependency = node.dependencies.head;
    frame.next_scope = node.scopes.head;
    return std::nullopt;
  };
  // Hands a finished visit's result to the frame that asked for it.
  auto deliver = [&](bool result) {
    if (stack.empty()) return;
    Frame& parent = stack.back();
    if (!parent.dependencies_done) parent.any_dependency_memoized |= result;
  };

  // `enter` may add to the list while it is read: index, not iterator.
  for (size_t e = 0; e < t.escaping.size(); ++e) {
    std::optional<bool> immediate;
    if (auto error = enter(t.escaping[e], false, immediate)) return error;
    while (!stack.empty()) {
      Frame& frame = stack.back();
      Declaration& node = t.declarations[frame.declaration];
      if (!frame.dependencies_done) {
        if (frame.next_dependency != kNone) {
          const uint32_t dependency = pool[frame.next_dependency].value;
          frame.next_dependency = pool[frame.next_dependency].next;
          std::optional<bool> result;
          if (auto error = enter(dependency, false, result)) return error;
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
        continue;
      }
      // Memoized: force the scopes that produce this value.
      if (frame.in_scope) {
        const ReactiveScope& scope =
            tables.scopes[ReactiveScopeId::from_usize(pool[frame.next_scope].value)];
        if (frame.next_scope_dependency < scope.dependencies.len()) {
          const ReactiveScopeDependency& d = scope.dependencies[frame.next_scope_dependency++];
          const uint32_t dependency = tables.identifiers[d.identifier].declaration_id.index();
          std::optional<bool> ignored;
          if (auto error = enter(dependency, true, ignored)) return error;
          continue;
        }
        frame.in_scope = false;
        frame.next_scope = pool[frame.next_scope].next;
        continue;
      }
      if (frame.next_scope != kNone) {
        const uint32_t scope = pool[frame.next_scope].value;
        if (scope >= t.scopes.size() || t.scopes[scope] == ScopeState::Absent) {
          return invariant_prune_scopes_missing_scope_node();
        }
        if (t.scopes[scope] != ScopeState::Seen) {
          t.scopes[scope] = ScopeState::Seen;
          frame.in_scope = true;
          frame.next_scope_dependency = 0;
        } else {
          frame.next_scope = pool[frame.next_scope].next;
        }
        continue;
      }
      stack.pop_back();
      deliver(true);
    }
  }
  return std::nullopt;
}

// Phase 3: dissolve the scopes none of whose outputs is memoized. It
// rewrites nothing but scope statements, each dissolved into its block, so
// it walks the statements by hand, in the generic transform's order: a
// scope is judged after its block and before the statements after it (a
// later memoization end reads whether it was pruned); a block with a scope
// to dissolve is rebuilt once, at its end.
struct Prune {
  Prune(Environment& env, Graph& graph) : env_(&env), graph(&graph) {}
  Environment* env_;
  Graph* graph;
  NestingBudget budget_;
  Environment& env() { return *env_; }

  void block(ReactiveBlock& block) {
    rebuild_statements(
        block, budget_, [&](ReactiveStatement& statement) -> std::optional<ReactiveBlock> {
          switch (statement.kind()) {
            case ReactiveStatement::Kind::Instruction:
              instruction(*statement.instruction());
              break;
            case ReactiveStatement::Kind::Terminal:
              for_each_terminal_block(*statement.terminal(),
                                      [&](ReactiveBlock& child) { this->block(child); });
              break;
            case ReactiveStatement::Kind::Scope:
              if (dissolves(*statement.scope())) return statement.scope()->instructions;
              break;
            case ReactiveStatement::Kind::PrunedScope:
              this->block(statement.pruned_scope()->instructions);
              break;
          }
          return std::nullopt;
        });
  }

  const Identifier& ident(IdentifierId id) { return env().tables.identifiers[id]; }
  bool is_memoized(IdentifierId id) {
    const uint32_t declaration = ident(id).declaration_id.index();
    return graph->t->live(declaration) && graph->t->declarations[declaration].memoized;
  }
  bool is_pruned(uint32_t scope) const {
    const std::vector<uint8_t>& pruned = graph->t->pruned_scopes;
    return scope < pruned.size() && pruned[scope] != 0;
  }
  void note_reassignment(uint32_t declaration, IdentifierId from) {
    graph->slot(declaration).reassigned_from.insert(graph->t->links, from.index());
  }

  // Whether the scope, after its block, dissolves: none of its outputs is
  // memoized.
  bool dissolves(ReactiveScopeBlock& block) {
    this->block(block.instructions);
    const ReactiveScope& scope = env().tables.scopes[block.scope];
    if (scope.early_return_value || (scope.declarations.empty() && scope.reassignments.empty())) {
      return false;
    }
    for (IdentifierId id : scope.declarations) {
      if (is_memoized(id)) return false;
    }
    for (IdentifierId id : scope.reassignments) {
      if (is_memoized(id)) return false;
    }
    std::vector<uint8_t>& pruned = graph->t->pruned_scopes;
    if (block.scope.index() >= pruned.size()) pruned.resize(size_t{block.scope.index()} + 1);
    pruned[block.scope.index()] = 1;
    return true;
  }

  // Only a statement's own value counts: the instructions of a value block
  // note nothing.
  void instruction(ReactiveInstruction& instruction) {
    InstructionValue* value = instruction.value.instruction();
    if (value == nullptr) return;
    if (const auto* store = std::get_if<StoreLocal>(value)) {
      if (store->lvalue.kind == InstructionKind::Reassign) {
        note_reassignment(ident(store->lvalue.place.identifier).declaration_id.index(),
                          store->value.identifier);
      }
    } else if (const auto* load = std::get_if<LoadLocal>(value)) {
      if (instruction.lvalue && ident(load->place.identifier).scope &&
          !ident(instruction.lvalue->identifier).scope) {
        note_reassignment(ident(instruction.lvalue->identifier).declaration_id.index(),
                          load->place.identifier);
      }
    } else if (auto* finish = std::get_if<FinishMemoize>(value)) {
      const Identifier& decl = ident(finish->decl.identifier);
      if (decl.scope) {
        if (is_pruned(decl.scope->index())) finish->pruned = true;
      } else {
        bool all_pruned = true;
        auto check = [&](IdentifierId id) {
          const std::optional<ReactiveScopeId>& scope = ident(id).scope;
          if (scope && !is_pruned(scope->index())) all_pruned = false;
        };
        const IdList& from = graph->slot(decl.declaration_id.index()).reassigned_from;
        if (from.head != kNone) {
          const std::vector<Link>& pool = graph->t->links.pool;
          for (uint32_t at = from.head; at != kNone; at = pool[at].next) {
            check(IdentifierId::from_usize(pool[at].value));
          }
        } else {
          check(finish->decl.identifier);
        }
        if (all_pruned) finish->pruned = true;
      }
    }
  }
};

}  // namespace

std::optional<NuvDiagnostic> prune_non_escaping_scopes(ReactiveFunction& fn, Environment& env) {
  Kept<Tables> kept;
  // Declarations are numbered by the identifier that made them, so the
  // identifier table bounds them.
  kept->reset(env.tables.identifiers.size(), env.tables.scopes.size());
  Graph graph;
  graph.env = &env;
  graph.t = &*kept;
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

  if (std::optional<NuvDiagnostic> error = compute_memoized_identifiers(graph)) return error;
  Prune(env, graph).block(fn.body);
  return std::nullopt;
}

}  // namespace nuv::vavuv
