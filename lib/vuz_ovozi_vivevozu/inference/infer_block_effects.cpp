/*
 * Computes the aliasing effects of each instruction in a basic block while updating an abstract
 * state of the values each variable may hold. A block's phis are joined into that state first,
 * then each instruction yields candidate effects from its kind and operand types, which are
 * applied in order and stored on the instruction as its final list. The terminal is handled last,
 * because its effects depend on what the instructions left in the state. The context is shared
 * across blocks: a catch binding recorded at a try is looked up at later terminals that may throw,
 * and candidates can be kept there for a repeat visit.
 */
#include "vuz_ovozi_vivevozu/inference/infer_block_effects.h"

#include <algorithm>
#include <span>
#include <type_traits>
#include <utility>

#include "nuv_allocator/check/internal_error.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/inference/apply_aliasing_effect.h"

namespace nuv::vavuv {

namespace {

using K = AliasingEffectKind;
using M = MutabilityKind;

// The visitors below pass decltype of a `const auto&` parameter, so V is a const reference;
// without the decay no test would match and each kind would land in the final else.
template <typename T, typename V>
constexpr bool is = std::is_same_v<std::decay_t<V>, T>;

// Tells the hoisted introduction of a binding from its later declaration in place; DeclareContext
// creates a value for the first and mutates that value for the second.
bool is_hoisted_kind(InstructionKind kind) {
  return kind == InstructionKind::HoistedConst || kind == InstructionKind::HoistedLet ||
         kind == InstructionKind::HoistedFunction;
}

// Keyed by declaration id, not identifier id, so identifiers that share one declaration get the
// same answer.
bool hoisted_declaration(const EffectsContext& context, const Environment& env,
                         const Place& place) {
  return context.hoisted_context_declarations.contains(
      uint32_t(env.tables.identifiers[place.identifier].declaration_id.index()));
}

// Yields Plain or Spread; the third kind used here, Hole, is made just for the strings array of a
// tagged template.
ApplyArgument apply_argument(const CallArgument& arg) {
  if (const Place* p = std::get_if<Place>(&arg)) return {ApplyArgumentKind::Plain, *p};
  return {ApplyArgumentKind::Spread, std::get<SpreadPattern>(arg).place};
}

// Receiver and function are the same place for plain calls, `new` and tags, and differ for method
// calls. The call's details sit in the arena, with the callee's type read at this moment, and the
// effect refers to them.
AliasingEffect apply_effect(Environment& env, const Place& receiver, const Place& function,
                            const Place& into, OptSpan loc, bool mutates_function,
                            ArenaVec<ApplyArgument> args) {
  NUV_CHECK(env.arena != nullptr, kUnreachable);
  AliasingEffect e;
  e.kind = K::Apply;
  e.into = into;
  e.call = env.arena->alloc<ApplyCall>(ApplyCall{receiver, function, args,
                                                 env.tables.identifiers[function.identifier].type,
                                                 loc, mutates_function});
  return e;
}

// Keeps source order, so argument i of the call stays at position i of the result.
ArenaVec<ApplyArgument> call_arguments(Environment& env, const ArenaVec<CallArgument>& args) {
  NUV_CHECK(env.arena != nullptr, kUnreachable);
  auto out = ArenaVec<ApplyArgument>::with_capacity_in(args.len(), *env.arena);
  for (const CallArgument& arg : args) out.push(apply_argument(arg));
  return out;
}

}  // namespace

std::vector<AliasingEffect> instruction_effects(const EffectsContext& context, Environment& env,
                                                const Instruction& instruction) {
  std::vector<AliasingEffect> out;
  append_instruction_effects(context, env, instruction, out);
  return out;
}

namespace {

// Hands each candidate effect of the instruction to `emit`, in order.
// Making them reads no abstract state, so a caller may apply each one as it
// comes.
template <typename Emit>
void emit_instruction_effects(const EffectsContext& context, Environment& env,
                              const Instruction& instruction, Emit&& emit) {
  // This is the temporary that receives the instruction's result. It is distinct from `v.lvalue`
  // below, the variable or pattern that a declaration or store writes.
  const Place& lvalue = instruction.lvalue;
  // Decided from the type table and not from the abstract state, which is what lets candidates be
  // made once and reused.
  auto primitive = [&](const Place& p) { return is_primitive_type(place_type(env, p)); };
  auto create = [&](const Place& p, M kind, FreezeReason reason = FreezeReason::Other) {
    emit(create_effect(p, kind, reason));
  };
  auto pair = [&](K kind, const Place& from, const Place& into) {
    emit(effect_between(kind, from, into));
  };
  auto on = [&](K kind, const Place& p) { emit(effect_on(kind, p)); };

  std::visit(
      [&](const auto& v) {
        using V = decltype(v);
        if constexpr (is<LoadLocal, V>) {
          pair(K::Assign, v.place, lvalue);
        } else if constexpr (is<TypeCastExpression, V>) {
          pair(K::Assign, v.value, lvalue);
        } else if constexpr (is<LoadContext, V>) {
          // A context variable acts as a container: stores capture into it, so a load derives from
          // its contents instead of taking on the variable's own value as LoadLocal does.
          pair(K::CreateDerived, v.place, lvalue);
        } else if constexpr (is<DeclareLocal, V>) {
          create(v.lvalue.place, M::Primitive);
          create(lvalue, M::Primitive);
        } else if constexpr (is<DeclareContext, V>) {
          // For a hoisted const, the HoistedConst declaration comes here and creates the value;
          // the later ordinary declaration has the same declaration id but another kind, so it
          // mutates that value. Closures that captured the variable in between thus still refer to
          // the same value.
          if (!hoisted_declaration(context, env, v.lvalue.place) || is_hoisted_kind(v.lvalue.kind)) {
            create(v.lvalue.place, M::Mutable);
          } else {
            emit(mutate_effect(v.lvalue.place));
          }
          create(lvalue, M::Primitive);
        } else if constexpr (is<StoreLocal, V>) {
          // Both the variable and the result take the stored value, as the expression `x = y`
          // itself evaluates to y.
          pair(K::Assign, v.value, v.lvalue.place);
          pair(K::Assign, v.value, lvalue);
        } else if constexpr (is<StoreContext, V>) {
          // A reassigned or hoisted variable already has its container, which is mutated;
          // otherwise this store is the one that creates it.
          if (v.lvalue.kind == InstructionKind::Reassign ||
              hoisted_declaration(context, env, v.lvalue.place)) {
            emit(mutate_effect(v.lvalue.place));
          } else {
            create(v.lvalue.place, M::Mutable);
          }
          // Comes after the create or mutate above, so that the container being captured into
          // exists.
          pair(K::Capture, v.value, v.lvalue.place);
          pair(K::Assign, v.value, lvalue);
        } else if constexpr (is<Destructure, V>) {
          auto item = [&](const Place& place, bool rest) {
            // A primitive element has no tie to the source. Another named element derives from it,
            // while a rest element is a fresh object or array that holds parts of the source,
            // hence a create followed by a capture.
            if (primitive(place)) {
              create(place, M::Primitive);
            } else if (!rest) {
              pair(K::CreateDerived, v.value, place);
            } else {
              // A rest value listed in the context starts out frozen; the lookup is by identifier
              // id, not declaration id.
              const bool frozen = context.non_mutated_destructure_spreads.contains(
                  uint32_t(place.identifier.index()));
              create(place, frozen ? M::Frozen : M::Mutable);
              pair(K::Capture, v.value, place);
            }
          };
          if (const auto* array = std::get_if<ArrayPattern>(&v.lvalue.pattern)) {
            for (const ArrayPatternItem& it : array->items) {
              // An item that is neither a place nor a spread, such as a skipped position, emits
              // nothing.
              if (const Place* p = std::get_if<Place>(&it)) item(*p, false);
              if (const auto* s = std::get_if<SpreadPattern>(&it)) item(s->place, true);
            }
          } else {
            for (const ObjectPatternProperty& it :
                 std::get<ObjectPattern>(v.lvalue.pattern).properties) {
              if (const auto* p = std::get_if<PatternProperty>(&it)) item(p->place, false);
              if (const auto* s = std::get_if<SpreadPattern>(&it)) item(s->place, true);
            }
          }
          // A destructuring assignment evaluates to its whole right-hand side, not to the
          // extracted parts.
          pair(K::Assign, v.value, lvalue);
        } else if constexpr (is<StoreGlobal, V>) {
          const std::string name = backquoted(v.name);
          // The diagnostic is interned while the candidate is being made; the effect carries just
          // its id.
          const ErrorId error = intern_record(env, v.value.identifier,
                                              err_global_reassignment(name, instruction.loc));
          emit(error_effect(K::MutateGlobalError, v.value, error));
          pair(K::Assign, v.value, lvalue);
        } else if constexpr (is<LoadGlobal, V>) {
          create(lvalue, M::Global, FreezeReason::GlobalValue);
        } else if constexpr (is<ObjectExpression, V>) {
          // The create comes first because the captures that follow need a value to capture into.
          create(lvalue, M::Mutable);
          for (const ObjectExpressionProperty& p : v.properties) {
            if (const auto* s = std::get_if<SpreadPattern>(&p)) pair(K::Capture, s->place, lvalue);
            if (const auto* o = std::get_if<ObjectProperty>(&p)) pair(K::Capture, o->place, lvalue);
          }
        } else if constexpr (is<ArrayExpression, V>) {
          create(lvalue, M::Mutable);
          for (const ArrayElement& element : v.elements) {
            if (const Place* p = std::get_if<Place>(&element)) {
              pair(K::Capture, *p, lvalue);
            } else if (const auto* s = std::get_if<SpreadPattern>(&element)) {
              // Spreading runs the operand's iterator, which can change an operand not known to be
              // a collection. `[...xs]` gives Create, Capture for a known collection and Create,
              // MutateDeepIfMutable, Capture otherwise.
              if (!is_collection_type(place_type(env, s->place))) {
                on(K::MutateDeepIfMutable, s->place);
              }
              pair(K::Capture, s->place, lvalue);
            }
          }
        } else if constexpr (is<JsxExpression, V>) {
          // Order matters: each operand is frozen and then captured, and Render effects follow
          // once the operands are done. For `<T a={x}>{c}</T>` the list is Create, Freeze T,
          // Capture T, Freeze x, Capture x, Freeze c, Capture c, Render T, Render c, then Render x
          // if x's type returns JSX.
          create(lvalue, M::Frozen, FreezeReason::JsxOperand);
          // Every operand, tag first, then the props and the children.
          auto operand = [&](const Place& place) {
            emit(freeze_effect(place, FreezeReason::JsxOperand));
            pair(K::Capture, place, lvalue);
          };
          // A tag that is not held in a place has nothing to freeze, capture or render.
          const Place* tag = std::get_if<Place>(&v.tag);
          if (tag != nullptr) operand(*tag);
          for (const JsxAttribute& a : v.props) {
            if (const auto* plain = std::get_if<JsxPlainAttribute>(&a)) {
              operand(plain->place);
            } else {
              operand(std::get<JsxSpreadAttribute>(a).argument);
            }
          }
          if (v.children) {
            for (const Place& c : *v.children) operand(c);
          }
          if (tag != nullptr) on(K::Render, *tag);
          if (v.children) {
            for (const Place& c : *v.children) on(K::Render, c);
          }
          // Plain props get a Render only when their type is known to return JSX; spread props get
          // none.
          for (const JsxAttribute& a : v.props) {
            const auto* plain = std::get_if<JsxPlainAttribute>(&a);
            if (plain != nullptr && returns_jsx(place_type(env, plain->place))) {
              on(K::Render, plain->place);
            }
          }
        } else if constexpr (is<JsxFragment, V>) {
          // Same freeze and capture per child as above, but with no Render effects.
          create(lvalue, M::Frozen, FreezeReason::JsxOperand);
          for (const Place& c : v.children) {
            emit(freeze_effect(c, FreezeReason::JsxOperand));
            pair(K::Capture, c, lvalue);
          }
        } else if constexpr (is<FunctionExpression, V> || is<ObjectMethod, V>) {
          NUV_CHECK(env.arena != nullptr, kUnreachable);
          AliasingEffect closure;
          closure.kind = K::CreateClosure;
          closure.into = lvalue;
          closure.lowered_func = v.lowered_func;
          closure.captures = ArenaVec<Place>::new_in(*env.arena);
          // Relies on the nested function's context places already carrying their effects. A place
          // whose effect is not Capture is left out of the closure's captures.
          for (const Place& c : env.tables.functions[v.lowered_func].context) {
            if (c.effect == Effect::Capture) closure.captures.push(c);
          }
          emit(closure);
        } else if constexpr (is<PropertyLoad, V> || is<ComputedLoad, V>) {
          // A load typed as primitive is cut off from the object, so later mutation of the
          // result's source does not concern it.
          if (primitive(lvalue)) {
            create(lvalue, M::Primitive);
          } else {
            pair(K::CreateDerived, v.object, lvalue);
          }
        } else if constexpr (is<PropertyStore, V>) {
          const auto* name = std::get_if<std::string_view>(&v.property);
          // The flag is set for `x.current = v` while x's type is still a type variable; with a
          // resolved type or another property name it is false.
          const bool current = name != nullptr && *name == "current" &&
                               place_type(env, v.object).form == TypeForm::TypeVar;
          // The object is mutated before it captures the new value, and the result is treated as a
          // primitive rather than as the stored value.
          emit(mutate_effect(v.object, current));
          pair(K::Capture, v.value, v.object);
          create(lvalue, M::Primitive);
        } else if constexpr (is<ComputedStore, V>) {
          emit(mutate_effect(v.object));
          pair(K::Capture, v.value, v.object);
          create(lvalue, M::Primitive);
        } else if constexpr (is<PropertyDelete, V> || is<ComputedDelete, V>) {
          // A delete stores nothing into the object, so unlike the stores above there is no
          // capture.
          create(lvalue, M::Primitive);
          emit(mutate_effect(v.object));
        } else if constexpr (is<CallExpression, V>) {
          // `f(a)` passes f as both receiver and function, with mutates_function true.
          emit(
              apply_effect(env, v.callee, v.callee, lvalue, v.loc, true, call_arguments(env, v.args)));
        } else if constexpr (is<NewExpression, V>) {
          // Shaped like a plain call, except that constructing does not count as mutating the
          // callee.
          emit(apply_effect(env, v.callee, v.callee, lvalue, v.loc, false,
                                     call_arguments(env, v.args)));
        } else if constexpr (is<MethodCall, V>) {
          // For `o.m(a)` the receiver is o and the function is the place holding the loaded
          // property.
          emit(apply_effect(env, v.receiver, v.property, lvalue, v.loc, false,
                                     call_arguments(env, v.args)));
        } else if constexpr (is<TaggedTemplateExpression, V>) {
          NUV_CHECK(env.arena != nullptr, kUnreachable);
          // One slot for the strings array plus one per interpolation: a tag with x and y
          // interpolated gets Hole, x, y, so interpolation i sits at argument i + 1, where the tag
          // function receives it.
          auto args = ArenaVec<ApplyArgument>::with_capacity_in(v.subexprs.len() + 1, *env.arena);
          args.push(ApplyArgument{ApplyArgumentKind::Hole, {}});  // the strings array
          for (const Place& p : v.subexprs) args.push(ApplyArgument{ApplyArgumentKind::Plain, p});
          emit(apply_effect(env, v.tag, v.tag, lvalue, v.loc, true, args));
        } else if constexpr (is<Await, V>) {
          // The awaited operand may be changed by awaiting it, and the result may hold parts of
          // it, so it is both conditionally mutated and captured.
          create(lvalue, M::Mutable);
          on(K::MutateDeepIfMutable, v.value);
          pair(K::Capture, v.value, lvalue);
        } else if constexpr (is<GetIterator, V>) {
          create(lvalue, M::Mutable);
          // A collection hands out a new iterator that merely refers to it. Another iterable may
          // return itself as its iterator, so the result must alias it, and asking for the
          // iterator may change it.
          if (is_collection_type(place_type(env, v.collection))) {
            pair(K::Capture, v.collection, lvalue);
          } else {
            pair(K::Alias, v.collection, lvalue);
            on(K::MutateDeepIfMutable, v.collection);
          }
        } else if constexpr (is<IteratorNext, V>) {
          // Advancing changes the iterator, but the item produced derives from the collection.
          on(K::MutateIfMutable, v.iterator);
          pair(K::CreateDerived, v.collection, lvalue);
        } else if constexpr (is<PrefixUpdate, V> || is<PostfixUpdate, V>) {
          // An update such as `x++` leaves a primitive in both the result and the variable.
          create(lvalue, M::Primitive);
          create(v.lvalue, M::Primitive);
        } else if constexpr (is<StartMemoize, V>) {
          // With the setting on, manual dependencies are frozen when memoization starts; those
          // without a root place are skipped.
          if (env.config.enable_preserve_existing_memoization_guarantees && v.deps) {
            for (const ManualMemoDependency& d : *v.deps) {
              if (d.root_place) emit(freeze_effect(*d.root_place, FreezeReason::HookArgument));
            }
          }
          create(lvalue, M::Primitive);
        } else if constexpr (is<FinishMemoize, V>) {
          // The counterpart of the freeze above: here the memoized value itself is frozen.
          if (env.config.enable_preserve_existing_memoization_guarantees) {
            emit(freeze_effect(v.decl, FreezeReason::HookArgument));
          }
          create(lvalue, M::Primitive);
        } else if constexpr (is<std::monostate, V>) {
          NUV_UNREACHABLE();
        } else {
          // Primitive, JsxText, BinaryExpression, UnaryExpression, RegExpLiteral,
          // MetaProperty, TemplateLiteral, NextPropertyOf, Debugger, UnsupportedNode.
          create(lvalue, M::Primitive);
        }
      },
      instruction.value);
}

}  // namespace

// Adds to `out` without clearing it; the candidate cache depends on this, since it keeps many
// instructions' lists in one vector.
void append_instruction_effects(const EffectsContext& context, Environment& env,
                                const Instruction& instruction, std::vector<AliasingEffect>& out) {
  emit_instruction_effects(context, env, instruction,
                           [&](const AliasingEffect& effect) { out.push_back(effect); });
}

// Lists the blocks control enters directly. A structured terminal reports its entry and not its
// fallthrough: a while gives its test, a for its init, a try its body but not its handler.
// Terminals that end the function give an empty list, and a switch is the one kind that can
// outgrow the two inline slots.
absl::InlinedVector<BlockId, 2> block_successor_ids(const Terminal& terminal) {
  absl::InlinedVector<BlockId, 2> out;
  std::visit(
      [&](const auto& t) {
        using T = decltype(t);
        if constexpr (is<UnreachableTerminal, T> || is<ThrowTerminal, T> ||
                      is<ReturnTerminal, T> || is<std::monostate, T>) {
        } else if constexpr (is<IfTerminal, T> || is<BranchTerminal, T>) {
          out.push_back(t.consequent);
          out.push_back(t.alternate);
        } else if constexpr (is<SwitchTerminal, T>) {
          for (const SwitchCase& c : t.cases) out.push_back(c.block);
        } else if constexpr (is<MaybeThrowTerminal, T>) {
          out.push_back(t.continuation);
          if (t.handler) out.push_back(*t.handler);
        } else if constexpr (is<GotoTerminal, T> || is<LabelTerminal, T> ||
                             is<SequenceTerminal, T> || is<TryTerminal, T> ||
                             is<ScopeTerminal, T> || is<PrunedScopeTerminal, T>) {
          out.push_back(t.block);
        } else if constexpr (is<DoWhileTerminal, T>) {
          out.push_back(t.loop);
        } else if constexpr (is<ForTerminal, T> || is<ForOfTerminal, T> || is<ForInTerminal, T>) {
          out.push_back(t.init);
        } else {
          // While, Logical, Ternary, Optional.
          out.push_back(t.test);
        }
      },
      terminal.data);
  return out;
}

namespace {

// The nested function mutates a captured variable that is frozen here.
void function_precheck(EffectsState& state, Environment& env, const Instruction& instruction,
                       std::vector<AliasingEffect>& output) {
  // Other instruction kinds have no nested function and return with `output` untouched.
  FunctionId id;
  if (const auto* f = std::get_if<FunctionExpression>(&instruction.value)) {
    id = f->lowered_func;
  } else if (const auto* m = std::get_if<ObjectMethod>(&instruction.value)) {
    id = m->lowered_func;
  } else {
    return;
  }
  const HIRFunction& nested = env.tables.functions[id];
  if (!nested.aliasing_effects) return;
  // The recorded list lives in the arena; registering diagnostics touches
  // neither it nor the function table.
  const ArenaVec<AliasingEffect>& recorded = *nested.aliasing_effects;
  // A quick scan first, so the captured set is not built for a function that records no definite
  // mutation; the conditional kinds do not count here.
  if (std::none_of(recorded.begin(), recorded.end(), [](const AliasingEffect& e) {
        return e.kind == K::Mutate || e.kind == K::MutateDeep;
      })) {
    return;
  }
  // A mutation matters here only if its target is a captured place; one on the nested function's
  // own locals is skipped.
  absl::flat_hash_set<uint32_t> captured;
  for (const Place& c : nested.context) captured.insert(uint32_t(c.identifier.index()));
  for (const AliasingEffect& e : recorded) {
    if (e.kind != K::Mutate && e.kind != K::MutateDeep) continue;
    const Place& place = e.value;
    if (!captured.contains(uint32_t(place.identifier.index())) ||
        !state.has_variable(place.identifier)) {
      continue;
    }
    // The membership test above comes first so that the state is asked for the kind of a variable
    // it knows.
    const TrackedValue tracked = state.kind_of(place);
    if (tracked.kind != M::Frozen) continue;
    // A variable with no name of its own appears in the message as "value".
    const std::optional<std::string> name = backquoted_name(env, place.identifier);
    const ErrorId error = intern_record(
        env, place.identifier,
        err_value_cannot_be_modified(CowStr(mutation_reason_message(tracked.reasons)),
                                     name ? *name : std::string("value"), place.loc,
                                     env.tables.identifiers[place.identifier].loc));
    // The error is attached to the instruction that creates the function, whether or not the
    // function is called, and precedes the instruction's other effects because this check runs
    // first.
    output.push_back(error_effect(K::MutateFrozenError, place, error));
  }
}

// Builds the list in its slot: an optional list handed back by value is
// written in pieces and read whole, which stalls the load on the stores.
void store(Environment& env, const std::vector<AliasingEffect>& effects, AliasingEffects& slot) {
  // An empty list is stored as no list, which also drops effects left from an earlier visit to the
  // same block.
  if (effects.empty()) {
    slot.reset();
    return;
  }
  NUV_CHECK(env.arena != nullptr, kUnreachable);
  slot.emplace(ArenaVec<AliasingEffect>::with_capacity_in(effects.size(), *env.arena))
      .extend(effects);
}

}  // namespace

std::optional<NuvDiagnostic> infer_block_effects(EffectsContext& context, EffectsState& state,
                                                 BlockId block_id, HIRFunction& fn,
                                                 Environment& env) {
  // The id must name a block of `fn`; a missing one is an internal error, not a diagnostic.
  BasicBlock* found = fn.body.blocks.get(block_id);
  NUV_CHECK(found != nullptr, "OrderedMap: no entry found for key");
  return infer_effects_of_block(context, state, *found, fn, env);
}

std::optional<NuvDiagnostic> infer_effects_of_block(EffectsContext& context, EffectsState& state,
                                                    BasicBlock& block, HIRFunction& fn,
                                                    Environment& env) {
  for (const Phi& phi : block.phis) {
    ValueSet joined;
    for (const auto& [pred, operand] : phi.operands) {
      (void)pred;
      // Operands the state does not know yet, such as those from a loop's back edge on the first
      // visit, are skipped. With sets {a} and {a, b} the join gives {a, b} and join_work grows by
      // 1 + 2 = 3.
      if (const ValueSet* set = state.variable(operand.identifier)) {
        // The first set is shared, not copied; each later one is gone through.
        context.join_work += joined.empty() ? 1 : set->size();
        joined.insert_all(*set, state.lists());
      }
    }
    // When no operand is known, the phi's place gets no definition here.
    if (!joined.empty()) state.define_set(phi.place.identifier, std::move(joined));
  }

  // Both buffers are reused across instructions and so must be cleared for each one; `store`
  // copies the output out before the next clear.
  std::vector<AliasingEffect>& output = context.output;
  InitializedSet& initialized = context.initialized;
  for (InstructionIndex index : block.instructions) {
    // Applying effects adds identifiers and arena records, never
    // instructions, so the reference holds until the effects are stored.
    Instruction& instruction = fn.instruction(index);
    output.clear();
    initialized.clear();
    // Neither step reads what the other writes: the check looks at the
    // nested function's recorded effects, the candidates at the types.
    function_precheck(state, env, instruction, output);
    // Both branches apply the same candidates in the same order. Keeping them means that a repeat
    // visit does not allocate call records or intern diagnostics again.
    if (!context.keep_candidates) {
      // Visited once: each candidate is applied as it is made, never kept.
      // The ones after an error are still made, as a full list would be.
      std::optional<NuvDiagnostic> error;
      emit_instruction_effects(context, env, instruction, [&](const AliasingEffect& effect) {
        if (!error) error = apply_aliasing_effect(context, state, effect, initialized, output, env);
      });
      if (error) return error;
    } else {
      // Indexed by instruction id, so a later visit finds the same entry; the table grows when a
      // larger id turns up.
      const size_t key = instruction.id.index();
      if (key >= context.candidate_ranges.size()) context.candidate_ranges.resize(key + 1);
      CandidateRange& cached = context.candidate_ranges[key];
      // Absence has its own marker because an empty range is a valid cached result.
      if (cached.begin == CandidateRange::kAbsent) {
        const size_t begin = context.candidates.size();
        append_instruction_effects(context, env, instruction, context.candidates);
        // Offsets are kept rather than pointers, as the vector may move when it grows. If 5
        // candidates exist and this instruction adds 2, the range is 5 to 7, end excluded.
        cached = CandidateRange{uint32_t(begin), uint32_t(context.candidates.size())};
      }
      // Nothing adds candidates while these are applied, so the view holds.
      const std::span<const AliasingEffect> candidates(context.candidates.data() + cached.begin,
                                                       cached.end - cached.begin);
      for (const AliasingEffect& effect : candidates) {
        if (auto error = apply_aliasing_effect(context, state, effect, initialized, output, env)) {
          return error;
        }
      }
    }
    // Gives the result an unknown value when no effect defined it. The may-throw handling below
    // reads call results from the state without checking, so each result must be defined by then.
    if (!state.has_variable(instruction.lvalue.identifier)) {
      const ValueId placeholder = placeholder_value_id(instruction.lvalue.identifier);
      state.initialize(placeholder, kUnknownTrackedValue);
      state.define(instruction.lvalue.identifier, placeholder);
    }
    // Reached only when no effect failed; after an error this instruction keeps its previous
    // effects, while earlier ones in the block already have their new lists.
    store(env, output, instruction.effects);
  }

  Terminal& terminal = block.terminal;
  // Recorded under the handler's block id, the key that may-throw terminals use to find the
  // binding. Visiting the try again simply overwrites the entry.
  if (auto* t = std::get_if<TryTerminal>(&terminal.data)) {
    if (t->handler_binding) {
      context.catch_handler_bindings.insert_or_assign(uint32_t(t->handler.index()),
                                                      *t->handler_binding);
    }
  } else if (auto* m = std::get_if<MaybeThrowTerminal>(&terminal.data)) {
    if (!m->handler) return std::nullopt;
    auto binding = context.catch_handler_bindings.find(uint32_t(m->handler->index()));
    // Nothing to connect when no binding was recorded for this handler or the state does not hold
    // it yet; the terminal's effects then stay as they were.
    if (binding == context.catch_handler_bindings.end() ||
        !state.has_variable(binding->second.identifier)) {
      return std::nullopt;
    }
    const Place binding_place = binding->second;
    std::vector<AliasingEffect> aliases;
    // The whole block is scanned, as the caught value may come from any of its calls. Each call's
    // possible result values are added to what the binding may hold.
    for (InstructionIndex index : block.instructions) {
      const Instruction& instruction = fn.instruction(index);
      if (!std::holds_alternative<CallExpression>(instruction.value) &&
          !std::holds_alternative<MethodCall>(instruction.value)) {
        continue;
      }
      for (ValueId id : state.values_of(instruction.lvalue.identifier)) {
        state.add_to_variable(binding_place.identifier, id);
      }
      // Results of other kinds still join the binding's values above but get no Alias effect. With
      // a mutable result a and a primitive result b, the binding gains the values of both and the
      // list holds one Alias, from a.
      const M kind = state.kind_of(instruction.lvalue).kind;
      if (kind == M::Mutable || kind == M::Context) {
        aliases.push_back(effect_between(K::Alias, instruction.lvalue, binding_place));
      }
    }
    store(env, aliases, m->effects);
  } else if (auto* r = std::get_if<ReturnTerminal>(&terminal.data)) {
    // The returned value is marked frozen on the terminal, without changing the state; a function
    // expression's return keeps its effects as they are, since its result goes back to the
    // surrounding code.
    if (!state.is_function_expression()) {
      NUV_CHECK(env.arena != nullptr, kUnreachable);
      r->effects = ArenaVec<AliasingEffect>::from_list_in(
          {freeze_effect(r->value, FreezeReason::JsxOperand)}, *env.arena);
    }
  }
  return std::nullopt;
}

}  // namespace nuv::vavuv
