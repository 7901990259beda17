#include "vuz_ovozi_vivevozu/reactive_scopes/promote_used_temporaries.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/kept_storage.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/visitors.h"

namespace nuv::vavuv {
namespace {

inline constexpr std::string_view kNamedPromotion =
    "promoteTemporary: Expected to be called only for temporary variables";

using IdSet = DenseIdSet;

constexpr uint32_t kNoScope = UINT32_MAX;

// The scopes open at a point of the walk, as a node of one shared tree:
// each node names a scope and the node of the scopes around it, so that
// remembering the open scopes costs one index, not a copy of the stack.
struct OpenScope {
  ReactiveScopeId scope;
  uint32_t outer;  // kNoScope at the outermost
};

struct PrunedDeclaration {
  uint32_t active_scopes = kNoScope;  // the open scopes where it was declared
  bool used_outside_scope = false;
};

struct State {
  Environment* env = nullptr;
  DenseTable<std::optional<PrunedDeclaration>> pruned{};  // by declaration
  KeptVector<OpenScope> open_scopes{};
  IdSet tags{};       // declarations used as JSX tags
  IdSet promoted{};   // declarations promoted
  // The same, listed, when the function's reads of unnamed identifiers are
  // counted: a promoted declaration has none left.
  KeptVector<uint32_t>* promoted_list = nullptr;

  Identifier& ident(IdentifierId id) { return env->tables.identifiers[id]; }
  // The pruned declaration's entry, or null when it has none.
  PrunedDeclaration* pruned_entry(DeclarationId d) {
    std::optional<PrunedDeclaration>* entry = pruned.find(d.index());
    return entry != nullptr && *entry ? &**entry : nullptr;
  }

  void promote_temporary(IdentifierId id) {
    Identifier& identifier = ident(id);
    NUV_CHECK(!identifier.name, kNamedPromotion);
    const uint32_t declaration = identifier.declaration_id.index();
    char text[2 + 10] = {'#', tags.contains(declaration) ? 'T' : 't'};
    const std::to_chars_result written = std::to_chars(text + 2, text + sizeof text, declaration);
    const std::string_view name(text, size_t(written.ptr - text));
    const std::string_view stored = env->arena != nullptr
                                        ? env->arena->alloc_str(name)
                                        : std::string_view(env->owned_names.emplace_back(name));
    identifier.name = IdentifierName{IdentifierNameKind::Promoted, stored};
    if (promoted.insert(declaration) && promoted_list != nullptr) {
      promoted_list->push_back(declaration);
    }
  }
  void promote(IdentifierId id) {
    if (!ident(id).name) promote_temporary(id);
  }
};

std::optional<FunctionId> nested_function(const InstructionValue& value) {
  if (const auto* f = std::get_if<FunctionExpression>(&value)) return f->lowered_func;
  if (const auto* m = std::get_if<ObjectMethod>(&value)) return m->lowered_func;
  return std::nullopt;
}

Place& param_place(Param& param) {
  return std::holds_alternative<Place>(param) ? std::get<Place>(param)
                                              : std::get<SpreadPattern>(param).place;
}

// What the boundary phase acts on, in the order of the walk: a scope (its
// dependencies and declarations), a pruned scope (its declarations read
// outside) or a nested function (its parameters, at any depth).
struct Boundary {
  enum class Kind : uint8_t { Scope, PrunedScope, Function };
  Kind kind;
  uint32_t id;  // the scope's or the function's index
};

// Phase 1: which pruned declarations are read outside the scopes that
// enclosed them, and which declarations are JSX tags; and, in the same
// walk, the boundaries phase 3 acts on. Phase 3 needs the whole of phase
// 1's answer (a read outside may come after the pruned scope) and names
// temporaries only once every JSX tag is known, so it goes through the
// list afterwards instead of walking the tree again.
struct Collect : ReactiveFunctionVisitor<Collect> {
  Collect(State& s) : ReactiveFunctionVisitor(*s.env), state(&s) {}
  State* state;
  uint32_t open = kNoScope;  // the innermost open scope's node
  bool any_pruned = false;   // a pruned scope's declarations were noted
  KeptVector<Boundary> boundaries{};

  ReactiveStatus visit_scope(ReactiveScopeBlock& scope) {
    boundaries.push_back({Boundary::Kind::Scope, scope.scope.index()});
    const uint32_t outer = open;
    open = uint32_t(state->open_scopes.size());
    state->open_scopes.push_back(OpenScope{scope.scope, outer});
    ReactiveStatus status = visit_block(scope.instructions);
    open = outer;
    return status;
  }
  ReactiveStatus visit_pruned_scope(PrunedReactiveScopeBlock& scope) {
    boundaries.push_back({Boundary::Kind::PrunedScope, scope.scope.index()});
    for (IdentifierId id : env().tables.scopes[scope.scope].declarations) {
      state->pruned.at(state->ident(id).declaration_id.index()) = PrunedDeclaration{open, false};
      any_pruned = true;
    }
    return visit_block(scope.instructions);
  }
  ReactiveStatus visit_instruction(ReactiveInstruction& instruction) {
    return visit_value(instruction.id, instruction.value);
  }
  ReactiveStatus visit_value(InstructionId id, ReactiveValue& value) {
    // A read matters only inside a scope and once a pruned declaration was
    // met: until then an instruction's places are not looked at.
    if (value.kind() != ReactiveValue::Kind::Instruction || (open != kNoScope && any_pruned)) {
      VAVUV_REACTIVE_TRY(ReactiveFunctionVisitor::visit_value(id, value));
    }
    if (const InstructionValue* hir = value.instruction()) {
      if (const auto* jsx = std::get_if<JsxExpression>(hir)) {
        if (const Place* tag = std::get_if<Place>(&jsx->tag)) {
          state->tags.insert(state->ident(tag->identifier).declaration_id.index());
        }
      } else if (std::optional<FunctionId> nested = nested_function(*hir)) {
        boundaries.push_back({Boundary::Kind::Function, nested->index()});
      }
    }
    return std::nullopt;
  }
  ReactiveStatus visit_place(InstructionId, Place& place) {
    if (open == kNoScope) return std::nullopt;
    PrunedDeclaration* entry = state->pruned_entry(state->ident(place.identifier).declaration_id);
    if (entry != nullptr && !was_open(entry->active_scopes, state->open_scopes[open].scope)) {
      entry->used_outside_scope = true;
    }
    return std::nullopt;
  }
  // Whether `scope` is among the open scopes of `node`.
  bool was_open(uint32_t node, ReactiveScopeId scope) const {
    for (; node != kNoScope; node = state->open_scopes[node].outer) {
      if (state->open_scopes[node].scope == scope) return true;
    }
    return false;
  }
};

// Phase 3: scope dependencies and declarations, pruned declarations read
// outside, and the parameters of nested functions at any depth, for the
// boundaries phase 1 listed, in their order.
struct Boundaries {
  explicit Boundaries(State& s) : state(&s) {}
  State* state;
  IdSet walked{};
  KeptVector<FunctionId> pending{};

  void run(const KeptVector<Boundary>& boundaries) {
    const HirTables& tables = state->env->tables;
    for (const Boundary& boundary : boundaries) {
      switch (boundary.kind) {
        case Boundary::Kind::Scope: {
          const ReactiveScope& record = tables.scopes[ReactiveScopeId::from_usize(boundary.id)];
          for (const ReactiveScopeDependency& d : record.dependencies) state->promote(d.identifier);
          for (IdentifierId id : record.declarations) state->promote(id);
          break;
        }
        case Boundary::Kind::PrunedScope:
          for (IdentifierId id :
               tables.scopes[ReactiveScopeId::from_usize(boundary.id)].declarations) {
            if (state->ident(id).name) continue;
            const PrunedDeclaration* entry = state->pruned_entry(state->ident(id).declaration_id);
            if (entry != nullptr && entry->used_outside_scope) state->promote(id);
          }
          break;
        case Boundary::Kind::Function:
          promote_nested(FunctionId::from_usize(boundary.id));
          break;
      }
    }
  }
  void promote_nested(FunctionId root) {
    pending.push_back(root);
    while (!pending.empty()) {
      const FunctionId id = pending.back();
      pending.pop_back();
      if (!walked.insert(id.index())) continue;
      HIRFunction& function = state->env->tables.functions[id];
      for (Param& param : function.params) state->promote(param_place(param).identifier);
      for (BasicBlock& block : function.body.blocks.values_mut()) {
        for (InstructionIndex index : block.instructions) {
          if (std::optional<FunctionId> inner = nested_function(function.instruction(index).value)) {
            pending.push_back(*inner);
          }
        }
      }
    }
  }
};

// Phase 4: a temporary read after a statement that may change it must be a
// variable. Every such statement starts a new epoch; a pending temporary
// set in an earlier epoch needs promotion.
//
// The same walk lists the identifiers phase 5 names (see there), which it
// meets in full only once this phase's promotions are known.
struct Interposition : ReactivePlaceSteps {
  Interposition(State& s) : env(*s.env), state(&s) {}
  Environment& env;
  State* state;
  IdSet consts{};
  IdSet globals{};
  DenseTable<uint32_t> pending{};  // by identifier: the epoch it was set in + 1, 0 for none
  uint32_t epoch = 0;
  KeptVector<IdentifierId> instances{};  // for phase 5, repeats included
  // The renaming's notes of the values (see `ReactiveFunction::value_notes`).
  KeptVector<ValueNote> notes{};
  // What the end of the instruction being walked does, decided at its
  // start: an HIR value holds no instruction, so no other instruction's
  // steps come between.
  struct After {
    const ReactiveInstruction* instruction = nullptr;
    bool const_store = false;
  } after{};

  bool unnamed(const Place& p) { return !state->ident(p.identifier).name; }
  void set_pending(const Place& p) { pending.at(p.identifier.index()) = epoch + 1; }

  void scope_done(ReactiveScopeBlock& scope) { note_scope(scope.scope); }
  void pruned_scope_done(PrunedReactiveScopeBlock& scope) { note_scope(scope.scope); }
  void note_scope(ReactiveScopeId id) {
    const ReactiveScope& record = env.tables.scopes[id];
    for (IdentifierId d : record.declarations) instances.push_back(d);
    for (const ReactiveScopeDependency& d : record.dependencies) instances.push_back(d.identifier);
  }
  void value(InstructionId, InstructionValue& hir) {
    if (std::optional<FunctionId> nested = nested_function(hir)) {
      for (Param& param : env.tables.functions[*nested].params) {
        instances.push_back(param_place(param).identifier);
      }
      notes.push_back(ValueNote{{}, nested});
    } else if (const auto* global = std::get_if<LoadGlobal>(&hir)) {
      notes.push_back(ValueNote{global->binding.name, std::nullopt});
    }
  }

  static constexpr bool kPlaces = true;
  void place(InstructionId, Place& place) {
    instances.push_back(place.identifier);
    const uint32_t* set = pending.find(place.identifier.index());
    if (set != nullptr && *set != 0 && *set - 1 < epoch && unnamed(place) &&
        !consts.contains(place.identifier.index())) {
      state->promote(place.identifier);
    }
  }

  static bool is_const(InstructionKind kind) {
    return kind == InstructionKind::Const || kind == InstructionKind::HoistedConst;
  }

  // What comes before the value's places.
  void instruction_start(ReactiveInstruction& instruction) {
    if (instruction.lvalue) instances.push_back(instruction.lvalue->identifier);
    InstructionValue* value = instruction.value.instruction();
    if (value == nullptr) return;
    const std::optional<Place>& lvalue = instruction.lvalue;
    if (auto* load = std::get_if<LoadLocal>(value)) {
      if (lvalue && unnamed(*lvalue)) {
        if (consts.contains(load->place.identifier.index()))
          consts.insert(lvalue->identifier.index());
        set_pending(*lvalue);
      }
      return;
    }
    if (auto* load = std::get_if<LoadContext>(value)) {
      if (lvalue && unnamed(*lvalue)) {
        if (consts.contains(load->place.identifier.index()))
          consts.insert(lvalue->identifier.index());
        set_pending(*lvalue);
      }
      return;
    }
    if (auto* d = std::get_if<DeclareLocal>(value)) {
      if (is_const(d->lvalue.kind)) consts.insert(d->lvalue.place.identifier.index());
      return;
    }
    if (auto* d = std::get_if<DeclareContext>(value)) {
      if (is_const(d->lvalue.kind)) consts.insert(d->lvalue.place.identifier.index());
      return;
    }
    if (std::holds_alternative<LoadGlobal>(*value)) {
      if (lvalue) globals.insert(lvalue->identifier.index());
      return;
    }
    const Place* object = nullptr;
    if (auto* p = std::get_if<PropertyLoad>(value)) object = &p->object;
    if (auto* p = std::get_if<ComputedLoad>(value)) object = &p->object;
    if (object != nullptr) {
      if (lvalue) {
        if (globals.contains(object->identifier.index())) {
          globals.insert(lvalue->identifier.index());
          consts.insert(lvalue->identifier.index());
        }
        if (unnamed(*lvalue)) set_pending(*lvalue);
      }
      return;
    }
    bool side_effect = true;
    bool const_store = false;
    if (auto* s = std::get_if<StoreLocal>(value)) {
      if (is_const(s->lvalue.kind)) {
        consts.insert(s->lvalue.place.identifier.index());
        const_store = true;
      }
    } else if (auto* s = std::get_if<StoreContext>(value)) {
      if (is_const(s->lvalue.kind)) {
        consts.insert(s->lvalue.place.identifier.index());
        const_store = true;
      }
    } else if (auto* s = std::get_if<Destructure>(value)) {
      if (is_const(s->lvalue.kind)) {
        for (const Place& p : each_pattern_operand(s->lvalue.pattern)) {
          consts.insert(p.identifier.index());
        }
        const_store = true;
      }
    } else if (auto* m = std::get_if<MethodCall>(value)) {
      consts.insert(m->property.identifier.index());
    } else {
      side_effect = std::holds_alternative<CallExpression>(*value) ||
                    std::holds_alternative<PropertyStore>(*value) ||
                    std::holds_alternative<PropertyDelete>(*value) ||
                    std::holds_alternative<ComputedStore>(*value) ||
                    std::holds_alternative<ComputedDelete>(*value) ||
                    std::holds_alternative<StoreGlobal>(*value) ||
                    std::holds_alternative<Await>(*value) ||
                    std::holds_alternative<PrefixUpdate>(*value) ||
                    std::holds_alternative<PostfixUpdate>(*value);
    }
    if (side_effect) after = After{&instruction, const_store};
  }

  // What a statement that may change a temporary does after its places.
  void instruction_done(ReactiveInstruction& instruction) {
    if (after.instruction != &instruction) return;
    const bool const_store = after.const_store;
    after = After{};
    const std::optional<Place>& lvalue = instruction.lvalue;
    if (!const_store && (!lvalue || !unnamed(*lvalue))) ++epoch;
    if (lvalue && unnamed(*lvalue)) set_pending(*lvalue);
  }
};

// Phase 5: every other identifier of a promoted declaration, among those
// phase 4 listed: each instruction's lvalue, each place a value or
// terminal reads, the parameters of the functions the values create, and
// each scope's declarations and dependencies. A name depends only on the
// declaration and the JSX tags, so the order of naming does not matter.
void name_all_instances(State& state, const KeptVector<IdentifierId>& instances) {
  for (IdentifierId id : instances) {
    const Identifier& identifier = state.ident(id);
    if (!identifier.name && state.promoted.contains(identifier.declaration_id.index())) {
      state.promote_temporary(id);
    }
  }
}

}  // namespace

void promote_used_temporaries(ReactiveFunction& fn, Environment& env) {
  State state;
  state.env = &env;
  KeptVector<uint32_t> promoted_list;
  if (fn.reads_counted) state.promoted_list = &promoted_list;
  Collect collect(state);
  (void)collect.visit_block(fn.body);
  for (Param& param : fn.params) state.promote(param_place(param).identifier);
  Boundaries(state).run(collect.boundaries);
  Interposition pass(state);
  for (Param& param : fn.params) pass.consts.insert(param_place(param).identifier.index());
  NestingBudget budget;
  ReactivePlaceWalk<Interposition>(env, pass, budget).block(fn.body);
  fn.value_notes = std::move(pass.notes);
  fn.value_notes_known = true;
  // With nothing promoted there is no other instance to name.
  if (state.promoted.empty()) return;
  name_all_instances(state, pass.instances);
  // Every identifier of a promoted declaration that the tree reads is named
  // now: no read of it is left to count.
  for (uint32_t declaration : promoted_list) {
    if (uint32_t* count = fn.unnamed_reads.find(declaration)) *count = 0;
  }
}

}  // namespace nuv::vavuv
