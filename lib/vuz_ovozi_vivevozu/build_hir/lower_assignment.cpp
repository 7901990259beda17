// Stores of a lowered value into identifiers, members and destructuring
// patterns, default values, and assignment expressions.
#include "absl/container/inlined_vector.h"
#include "nuv_allocator/check/internal_error.h"
#include "vuz_ovozi_vivevozu/build_hir/build_hir.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"

namespace nuv::vavuv {

namespace {

// Turns writes into instructions: a target is resolved to a local place or a global name, the
// matching store is emitted, and the place holding the store's result is handed back. A pattern
// becomes one Destructure instruction whose items are bindings written directly or named
// temporaries. The temporaries are stored afterwards, recursing through lower_binding_pattern for
// declarations and lower_assignment for assignment targets, which both check the shared nesting
// budget. Defaults become a small branch in the control flow, built by lower_default_value. An
// empty optional result means that a diagnostic was recorded and nothing was stored.
constexpr std::string_view kWrapperTarget =
    "internal error: entered unreachable code: TypeScript wrapper contains a non-assignable "
    "expression";

// A temporary that stands in a pattern: named, since the generated pattern
// must name every place in it.
Place make_temporary_place(HIRBuilder& builder, OptSpan loc) {
  const IdentifierId id = builder.make_temporary(loc);
  promote_temporary(builder.env().tables, builder.arena(), id);
  return temporary_place(id, loc);
}

// Finds where a symbol was declared, for the const reassignment errors. Gives nothing for an
// absent symbol or one without a recorded span, so the error must cope without a second location.
OptSpan declaration_span(HIRBuilder& builder, SymbolId symbol) {
  if (symbol.is_none()) return std::nullopt;
  const auto& spans = builder.cx.references.binding_spans;
  auto it = spans.find(symbol);
  if (it == spans.end()) return std::nullopt;
  return it->second;
}

// A member target as an expression.
ast::Expression member_expression(const ast::AssignmentTarget& target) {
  if (auto* s = target.as_static_member_expression()) {
    return ast::Expression::from_static_member_expression(s);
  }
  if (auto* c = target.as_computed_member_expression()) {
    return ast::Expression::from_computed_member_expression(c);
  }
  if (auto* p = target.as_private_field_expression()) {
    return ast::Expression::from_private_field_expression(p);
  }
  // None is the signal callers test for before they try the wrapped forms and then the patterns.
  return ast::Expression::none();
}

// A TypeScript-wrapped target as an expression.
ast::Expression wrapped_expression(const ast::AssignmentTarget& target) {
  if (auto* e = target.as_ts_as_expression()) return ast::Expression::from_ts_as_expression(e);
  if (auto* e = target.as_ts_satisfies_expression()) {
    return ast::Expression::from_ts_satisfies_expression(e);
  }
  if (auto* e = target.as_ts_type_assertion()) return ast::Expression::from_ts_type_assertion(e);
  if (auto* e = target.as_ts_non_null_expression()) {
    return ast::Expression::from_ts_non_null_expression(e);
  }
  return ast::Expression::none();
}

}  // namespace

// Stores into an existing variable, so the kind is Reassign throughout. `span` marks the store
// instruction, while the identifier's own span is used for the lookup and its diagnostics.
Lowered<std::optional<Place>> lower_identifier_store(HIRBuilder& builder, Span span,
                                               const ast::IdentifierReference& id, Place value) {
  const SymbolId symbol = reference_symbol_id(builder.cx.scoping, id.reference_id);
  VAVUV_TRY(StoreTarget target, resolve_store_target(builder, span, id.span,
                                                     InstructionKind::Reassign,
                                                     id.name.as_str(), symbol));
  InstructionValue store;
  if (target.global) {
    store = StoreGlobal{*target.global, value, span};
  } else if (target.place) {
    const LValue lvalue{*target.place, InstructionKind::Reassign};
    // Context identifiers need StoreContext; the same test picks LoadContext when a compound
    // assignment reads the variable, and the two have to agree.
    if (builder.is_context_identifier(symbol)) {
      store = StoreContext{lvalue, value, span};
    } else {
      store = StoreLocal{lvalue, value, span};
    }
  } else {
    // Neither a global nor a place: resolve_store_target has already recorded the error, for
    // instance an assignment to a `const`, so no store is emitted.
    return std::optional<Place>();
  }
  VAVUV_TRY(Place stored, lower_value_to_temporary(builder, std::move(store)));
  return std::optional<Place>(stored);
}

namespace {

// The member must be a static, computed or private access; the last line dereferences without a
// check, so any other expression breaks it.
ast::Expression member_object(const ast::Expression& member) {
  if (const auto* s = member.as_static_member_expression()) return s->object;
  if (const auto* c = member.as_computed_member_expression()) return c->object;
  return member.as_private_field_expression()->object;
}

// Object, key, then the value `value_of` lowers, then the store.
template <typename ValueOf>
Lowered<std::optional<Place>> store_member(HIRBuilder& builder, Span span,
                                           const ast::Expression& member, ValueOf value_of) {
  // The order of lowering is the order of evaluation. In `a[i()] = f()` the object comes first,
  // then `i()`, then `f()`, which is why the value arrives as a callback and not as a finished
  // place.
  VAVUV_TRY(Place object, lower_expression_to_temporary(builder, member_object(member)));
  InstructionValue store;
  if (const auto* s = member.as_static_member_expression()) {
    VAVUV_TRY(Place value, value_of());
    store = PropertyStore{object, PropertyLiteral(s->property.name.as_str()), s->property.span,
                          value, false, span};
  } else if (const auto* c = member.as_computed_member_expression()) {
    // A numeric literal key needs no instruction of its own: `a[0] = v` becomes a PropertyStore on
    // the literal 0 with the computed flag true, where `a.b = v` has it false. Other keys are
    // lowered to a place and use ComputedStore.
    if (const auto* number = c->expression.as_numeric_literal()) {
      VAVUV_TRY(Place value, value_of());
      store = PropertyStore{object, PropertyLiteral(number->value), number->span, value, true, span};
    } else {
      VAVUV_TRY(Place key, lower_expression_to_temporary(builder, c->expression));
      VAVUV_TRY(Place value, value_of());
      store = ComputedStore{object, key, value, span};
    }
  } else {
    VAVUV_TRY_STATUS(record(builder, todo_lower_private_member_assignment(span)));
    // The value is still lowered although the store is not supported, so its instructions and
    // diagnostics are kept.
    VAVUV_TRY(Place value, value_of());
    (void)value;
    // An undefined stands in for the store, so this case yields a place too. A successful
    // store_member therefore never returns an empty optional, and lower_assignment_expression
    // dereferences the result on that ground.
    store = Primitive{PrimitiveUndefined{}, span};
  }
  VAVUV_TRY(Place stored, lower_value_to_temporary(builder, std::move(store)));
  return std::optional<Place>(stored);
}

// A binding identifier of a pattern or declaration.
Lowered<std::optional<Place>> store_binding(HIRBuilder& builder, Span span,
                                            const ast::BindingIdentifier& id, Place value,
                                            InstructionKind kind) {
  SymbolId symbol = id.symbol_id;
  // The symbol is used only if the facts table maps it back to this very node. For another node
  // that carries the same symbol it is cleared, and the lookup goes without one.
  const bool own =
      symbol.is_some() && builder.cx.facts.binding_identifier(symbol) == &id;
  if (!own) symbol = SymbolId::none();
  VAVUV_TRY(StoreTarget target,
            resolve_store_target(builder, span, id.span, kind, id.name.as_str(), symbol));
  InstructionValue store;
  if (target.global) {
    store = StoreGlobal{*target.global, value, span};
  } else if (target.place) {
    const LValue lvalue{*target.place, kind};
    if (own && builder.is_context_identifier(symbol)) {
      // A `const` that is a context variable is reported unless it is among the hoisted bindings.
      // The StoreContext below is emitted in both cases, so lowering goes on after the report.
      if (kind == InstructionKind::Const &&
          !builder.env().hoisted_bindings.contains(symbol.raw())) {
        VAVUV_TRY_STATUS(record(builder, err_lower_const_pattern_reassigned(span)));
      }
      store = StoreContext{lvalue, value, span};
    } else {
      store = StoreLocal{lvalue, value, span};
    }
  } else {
    return std::optional<Place>();
  }
  VAVUV_TRY(Place stored, lower_value_to_temporary(builder, std::move(store)));
  return std::optional<Place>(stored);
}

// Tells item_of which identifiers must go through a temporary when temporaries are forced.
bool is_context_binding(HIRBuilder& builder, const ast::BindingIdentifier& id) {
  return id.symbol_id.is_some() && builder.is_context_identifier(id.symbol_id);
}

// A pattern item written directly: its place, or none for a hole (skip) or
// a global (which goes through a temporary).
struct DirectItem {
  // Empty together with a false `global` means the target was refused and a diagnostic recorded.
  // An array pattern then puts a hole there, and an object pattern leaves the property out.
  std::optional<Place> place;
  bool global = false;
};
// Resolves the target without emitting a store, since the Destructure instruction itself will
// write the place.
Lowered<DirectItem> direct_item(HIRBuilder& builder, Span span, Span id_span, std::string_view name,
                                SymbolId symbol, InstructionKind kind) {
  VAVUV_TRY(StoreTarget target, resolve_store_target(builder, span, id_span, kind, name, symbol));
  DirectItem item;
  item.place = target.place;
  item.global = target.global.has_value();
  return item;
}

// Applies the same ownership test as store_binding, so an identifier resolves alike whether it is
// written directly or stored later from a temporary.
SymbolId own_symbol(HIRBuilder& builder, const ast::BindingIdentifier& id) {
  const SymbolId symbol = id.symbol_id;
  if (symbol.is_some() &&
      builder.cx.facts.binding_identifier(symbol) == &id) {
    return symbol;
  }
  return SymbolId::none();
}

// Names the pattern for the object rest diagnostic. Its caller has already ruled out identifiers,
// so what is neither object nor array is taken as an assignment pattern.
std::string_view binding_rest_kind(const ast::BindingPatternKind& pattern) {
  if (pattern.as_object_pattern() != nullptr) return "ObjectPattern";
  if (pattern.as_array_pattern() != nullptr) return "ArrayPattern";
  return "AssignmentPattern";
}

// Does the work of lower_binding_pattern, which is the entry to use: the recursive calls here go
// back through it so that each level of nesting is checked against the budget.
Lowered<std::optional<Place>> lower_binding_pattern_impl(HIRBuilder& builder,
                                                         const ast::BindingPatternKind& pattern,
                                                         Place value, InstructionKind kind,
                                                         bool force, Span span) {
  if (const auto* id = pattern.as_binding_identifier()) {
    return store_binding(builder, span, *id, value, kind);
  }
  if (const auto* assignment = pattern.as_assignment_pattern()) {
    // The default is settled before the left side is taken apart. For `{a} = d` the branch first
    // picks the value or `d`, and only then is `a` read from the result.
    VAVUV_TRY(Place defaulted, lower_default_value(builder, value, assignment->right, span));
    return lower_binding_pattern(builder, assignment->left, defaulted, kind, force, span);
  }
  // Most patterns defer a few elements: they stay off the heap.
  absl::InlinedVector<std::pair<Place, ast::BindingPatternKind>, 4> deferred;
  // The item of one element: direct for an identifier, else a temporary.
  auto item_of = [&](const ast::BindingPatternKind& element,
                     Span element_span) -> Lowered<std::optional<Place>> {
    const ast::BindingIdentifier* id = element.as_binding_identifier();
    // With `force` set, a context variable is not written by the pattern itself but gets a
    // temporary and a later store of its own.
    if (id != nullptr && !(force && is_context_binding(builder, *id))) {
      VAVUV_TRY(DirectItem item, direct_item(builder, span, id->span, id->name.as_str(),
                                             own_symbol(builder, *id), kind));
      // May be empty when the target was refused. A global falls through to the temporary instead,
      // as a pattern item has to be a place.
      if (!item.global) return item.place;
    }
    // The pattern fills this temporary, and the deferred entry pairs it with the element still to
    // be lowered. For `[a = 1]` the item is a temporary, and the default and the store to `a`
    // follow after the Destructure.
    const Place temporary = make_temporary_place(builder, element_span);
    deferred.emplace_back(temporary, element);
    return std::optional<Place>(temporary);
  };
  InstructionValue destructure;
  if (const auto* array = pattern.as_array_pattern()) {
    ArenaVec<ArrayPatternItem> items = ArenaVec<ArrayPatternItem>::new_in(builder.arena());
    for (const ast::BindingPatternKind& element : array->elements) {
      if (element.is_none()) {
        // Holes keep the later elements at their index: `[a, , b]` gives three items, so `b` still
        // takes element 2.
        items.push(Hole{});
        continue;
      }
      // Reads the start of the node as a Span, which relies on every node kind an element can hold
      // beginning with its span.
      VAVUV_TRY(std::optional<Place> place,
                item_of(element, *static_cast<const Span*>(element.address())));
      if (place) {
        items.push(*place);
      } else {
        // A refused target still takes up its slot; dropping it would shift each element after it
        // by one.
        items.push(Hole{});
      }
    }
    if (array->rest != nullptr) {
      VAVUV_TRY(std::optional<Place> place, item_of(array->rest->argument, array->rest->span));
      // The rest item is last, so leaving it out when its target was refused moves no other
      // element.
      if (place) items.push(SpreadPattern{*place});
    }
    destructure = Destructure{LValuePattern{ArrayPattern{items, array->span}, kind}, value, span};
  } else {
    const ast::ObjectPattern& object = *pattern.as_object_pattern();
    ArenaVec<ObjectPatternProperty> properties =
        ArenaVec<ObjectPatternProperty>::new_in(builder.arena());
    for (const ast::BindingProperty& property : object.properties) {
      // A computed key is accepted only as a string literal, such as `{["a"]: x}`. Others are
      // recorded and the property is skipped, while the remaining properties are still lowered.
      if (property.computed && property.key.as_string_literal() == nullptr) {
        VAVUV_TRY_STATUS(record(builder, todo_lower_computed_object_pattern(property.span)));
        continue;
      }
      VAVUV_TRY(std::optional<ObjectPropertyKey> key,
                lower_object_property_key(builder, property.key, property.computed));
      if (!key) continue;
      VAVUV_TRY(std::optional<Place> place, item_of(property.value, property.span));
      if (place) properties.push(PatternProperty{*key, *place});
    }
    if (object.rest != nullptr) {
      const ast::BindingPatternKind& argument = object.rest->argument;
      // Only an identifier is lowered as object rest. Other arguments are recorded, and the
      // pattern goes out without a rest item.
      if (argument.as_binding_identifier() == nullptr) {
        VAVUV_TRY_STATUS(record(builder, todo_lower_assignment_kind(binding_rest_kind(argument),
                                                                    object.rest->span)));
      } else {
        VAVUV_TRY(std::optional<Place> place, item_of(argument, object.rest->span));
        if (place) properties.push(SpreadPattern{*place});
      }
    }
    destructure =
        Destructure{LValuePattern{ObjectPattern{properties, object.span}, kind}, value, span};
  }
  // The Destructure has to come before the deferred loop, because it is what gives the temporaries
  // their values. The loop keeps source order, so a later default can see bindings stored by
  // earlier elements.
  VAVUV_TRY(Place result, lower_value_to_temporary(builder, std::move(destructure)));
  for (const auto& [place, target] : deferred) {
    VAVUV_TRY(std::optional<Place> ignored,
              lower_binding_pattern(builder, target, place, kind, force, span));
    (void)ignored;
  }
  // The result is the Destructure's own place; the places of the deferred stores are not passed
  // on.
  return std::optional<Place>(result);
}

// --- Assignment targets

// A deferred store of an assignment pattern.
struct DeferredTarget {
  // The temporary that the pattern fills and that the later store reads.
  Place place;
  ast::AssignmentTargetMaybeDefault target{};  // when `shorthand` is null
  // Points into the syntax tree and is not owned. When set, lower_deferred takes the binding and
  // default from it and ignores `target`.
  const ast::AssignmentTargetPropertyIdentifier* shorthand = nullptr;
};

Lowered<std::optional<Place>> lower_maybe_default(HIRBuilder& builder, Span span,
                                                  const ast::AssignmentTargetMaybeDefault& target,
                                                  Place value, bool force);

// Finishes one deferred item after the Destructure. For `({a = 1} = v)` the temporary holds `v.a`,
// the default replaces it if it is undefined, and the outcome is stored in `a`.
Lowered<std::optional<Place>> lower_deferred(HIRBuilder& builder, Span span,
                                             const DeferredTarget& deferred, bool force) {
  if (deferred.shorthand != nullptr) {
    Place value = deferred.place;
    if (deferred.shorthand->init.is_some()) {
      VAVUV_TRY(value, lower_default_value(builder, value, deferred.shorthand->init, span));
    }
    return lower_identifier_store(builder, span, deferred.shorthand->binding, value);
  }
  return lower_maybe_default(builder, span, deferred.target, deferred.place, force);
}

// Applies a default, if there is one, then hands the bare target to lower_assignment. In `[a.b =
// 1] = v` the defaulted value is picked before the object `a` is lowered.
Lowered<std::optional<Place>> lower_maybe_default(HIRBuilder& builder, Span span,
                                                  const ast::AssignmentTargetMaybeDefault& target,
                                                  Place value, bool force) {
  if (const auto* with_default = target.as_assignment_target_with_default()) {
    VAVUV_TRY(Place defaulted, lower_default_value(builder, value, with_default->init, span));
    return lower_assignment(builder, span, with_default->binding, defaulted, force);
  }
  return lower_assignment(builder, span, target.to_assignment_target(), value, force);
}

// A plain identifier naming a local binding that is not a context variable.
Lowered<bool> is_simple(HIRBuilder& builder, const ast::AssignmentTargetMaybeDefault& target) {
  // Targets with a default, members and nested patterns are not plain identifiers, so they answer
  // false and make the whole pattern use temporaries.
  const ast::IdentifierReference* id = target.as_assignment_target_identifier();
  if (id == nullptr) return false;
  return is_local_store_target(builder, false, *id);
}

// Gives the kind shown in the object rest diagnostic. Identifiers do not get here, as the caller
// handles them, and a target of another kind, such as a TypeScript-wrapped one, is "unknown".
std::string_view target_rest_kind(const ast::AssignmentTarget& target) {
  if (target.as_object_assignment_target() != nullptr) return "ObjectPattern";
  if (target.as_array_assignment_target() != nullptr) return "ArrayPattern";
  if (target.is_member_expression()) return "MemberExpression";
  return "unknown";
}

// Lowers an object or array assignment pattern in three steps: scan the elements, emit the
// Destructure, run the deferred stores. The scan decides for the pattern as a whole. In `[a, b.c]
// = v` the member is not simple, so `a` gets a temporary as well, and both stores then run in
// source order.
Lowered<std::optional<Place>> destructure_target(HIRBuilder& builder, Span span,
                                                 const ast::AssignmentTarget& target, Place value,
                                                 bool force) {
  const InstructionKind kind = InstructionKind::Reassign;
  absl::InlinedVector<DeferredTarget, 4> deferred;
  // An empty optional means "use a temporary". A returned item without a place is different: the
  // target was refused, and nothing must be stored for it.
  auto direct = [&](const ast::IdentifierReference& id,
                    bool temporaries) -> Lowered<std::optional<DirectItem>> {
    const SymbolId symbol = reference_symbol_id(builder.cx.scoping, id.reference_id);
    if (temporaries || (force && builder.is_context_identifier(symbol))) {
      return std::optional<DirectItem>();
    }
    VAVUV_TRY(DirectItem item,
              direct_item(builder, span, id.span, id.name.as_str(), symbol, kind));
    return std::optional<DirectItem>(item);
  };
  InstructionValue destructure;
  if (const auto* array = target.as_array_assignment_target()) {
    // A rest element alone is enough to send all the identifiers through temporaries. Holes have
    // no target, so the scan passes over them.
    bool temporaries = array->rest != nullptr;
    for (const auto& element : array->elements) {
      if (temporaries || element.is_none()) continue;
      VAVUV_TRY(bool simple, is_simple(builder, element));
      if (!simple) temporaries = true;
    }
    ArenaVec<ArrayPatternItem> items = ArenaVec<ArrayPatternItem>::new_in(builder.arena());
    auto item_of = [&](const ast::AssignmentTargetMaybeDefault& element,
                       Span element_span) -> Lowered<std::optional<Place>> {
      if (const auto* id = element.as_assignment_target_identifier()) {
        VAVUV_TRY(std::optional<DirectItem> item, direct(*id, temporaries));
        // A global cannot be a pattern item, so it drops to the temporary below and is stored by
        // the deferred step.
        if (item && !item->global) return item->place;
      }
      const Place temporary = make_temporary_place(builder, element_span);
      deferred.push_back({temporary, element, nullptr});
      return std::optional<Place>(temporary);
    };
    for (const auto& element : array->elements) {
      if (element.is_none()) {
        items.push(Hole{});
        continue;
      }
      VAVUV_TRY(std::optional<Place> place,
                item_of(element, *static_cast<const Span*>(element.address())));
      if (place) {
        items.push(*place);
      } else {
        items.push(Hole{});
      }
    }
    if (array->rest != nullptr) {
      const ast::AssignmentTarget& rest = array->rest->target;
      const Place temporary = make_temporary_place(builder, array->rest->span);
      // The rest target is rewrapped from its tag and address so it can share the deferred path.
      // This depends on both target types using the same tags; lower_maybe_default converts it
      // back.
      ast::AssignmentTargetMaybeDefault as_element = ast::AssignmentTargetMaybeDefault::from_raw_parts(
          rest.tag(), rest.address());
      deferred.push_back({temporary, as_element, nullptr});
      items.push(SpreadPattern{temporary});
    }
    destructure = Destructure{LValuePattern{ArrayPattern{items, array->span}, kind}, value, span};
  } else {
    const ast::ObjectAssignmentTarget& object = *target.as_object_assignment_target();
    // Same scheme as for arrays, but a shorthand property is judged by its own rule below, since
    // it is not an AssignmentTargetMaybeDefault.
    bool temporaries = object.rest != nullptr;
    for (const auto& property : object.properties) {
      if (temporaries) break;
      if (const auto* p = property.as_assignment_target_property_property()) {
        VAVUV_TRY(bool simple, is_simple(builder, p->binding));
        if (!simple) temporaries = true;
      } else {
        const auto* s = property.as_assignment_target_property_identifier();
        // A default needs a branch after the Destructure, so the shorthand cannot be written
        // directly, and the others must wait with it to keep the order.
        if (s->init.is_some()) {
          temporaries = true;
        } else {
          VAVUV_TRY(bool local, is_local_store_target(builder, false, s->binding));
          // A context variable is local too; only a binding outside counts.
          const SymbolId symbol = reference_symbol_id(builder.cx.scoping, s->binding.reference_id);
          // A context variable in shorthand form does not switch the pattern to temporaries. With
          // `force` set, `direct` still gives that one variable a temporary.
          if (!local && !builder.is_context_identifier(symbol)) temporaries = true;
        }
      }
    }
    ArenaVec<ObjectPatternProperty> properties =
        ArenaVec<ObjectPatternProperty>::new_in(builder.arena());
    for (const auto& property : object.properties) {
      if (const auto* s = property.as_assignment_target_property_identifier()) {
        const ObjectPropertyKey key = IdentifierKey{s->binding.name.as_str(), s->binding.span};
        if (s->init.is_none()) {
          // Without a default the shorthand may be written directly. If `direct` gives no item,
          // control falls to the temporary below, which also serves shorthands that have a
          // default.
          VAVUV_TRY(std::optional<DirectItem> item, direct(s->binding, temporaries));
          if (item) {
            if (item->global) {
              VAVUV_TRY_STATUS(record(builder, todo_lower_global_reassignment(s->binding.span)));
              continue;
            }
            if (item->place) properties.push(PatternProperty{key, *item->place});
            continue;
          }
        }
        const Place temporary = make_temporary_place(builder, s->span);
        // The target stays empty here; the shorthand node carries both the binding and its
        // default.
        deferred.push_back({temporary, {}, s});
        properties.push(PatternProperty{key, temporary});
        continue;
      }
      const auto& p = *property.as_assignment_target_property_property();
      if (p.computed && p.name.as_string_literal() == nullptr) {
        VAVUV_TRY_STATUS(record(builder, todo_lower_computed_object_pattern(p.span)));
        continue;
      }
      VAVUV_TRY(std::optional<ObjectPropertyKey> key,
                lower_object_property_key(builder, p.name, p.computed));
      if (!key) continue;
      if (const auto* id = p.binding.as_assignment_target_identifier()) {
        VAVUV_TRY(std::optional<DirectItem> item, direct(*id, temporaries));
        if (item) {
          if (item->global) {
            VAVUV_TRY_STATUS(record(builder, todo_lower_global_reassignment(id->span)));
            continue;
          }
          // A refused target is left out of the pattern. Object properties are matched by key, so
          // unlike in arrays no hole is needed.
          if (item->place) properties.push(PatternProperty{*key, *item->place});
          continue;
        }
      }
      // Reached by nested patterns, members, targets with a default, and identifiers that have to
      // go through a temporary.
      const Place temporary = make_temporary_place(builder, p.span);
      deferred.push_back({temporary, p.binding, nullptr});
      properties.push(PatternProperty{*key, temporary});
    }
    if (object.rest != nullptr) {
      const ast::AssignmentTarget& rest = object.rest->target;
      const ast::IdentifierReference* id = rest.as_assignment_target_identifier();
      if (id == nullptr) {
        VAVUV_TRY_STATUS(
            record(builder, todo_lower_assignment_kind(target_rest_kind(rest), object.rest->span)));
      } else {
        // An identifier used as object rest always gets a temporary, because the presence of a
        // rest has already set `temporaries`.
        const Place temporary = make_temporary_place(builder, object.rest->span);
        deferred.push_back(
            {temporary, ast::AssignmentTargetMaybeDefault::from_raw_parts(rest.tag(), rest.address()),
             nullptr});
        properties.push(SpreadPattern{temporary});
      }
    }
    destructure =
        Destructure{LValuePattern{ObjectPattern{properties, object.span}, kind}, value, span};
  }
  VAVUV_TRY(Place result, lower_value_to_temporary(builder, std::move(destructure)));
  // Runs only after the Destructure has filled the temporaries. The order of this list is the
  // order in which the stores, defaults and nested patterns are evaluated.
  for (const DeferredTarget& d : deferred) {
    VAVUV_TRY(std::optional<Place> ignored, lower_deferred(builder, span, d, force));
    (void)ignored;
  }
  return std::optional<Place>(result);
}

// Raw value 1, "+=", gives Addition itself, and raw value 3 gives Addition + 2. Plain and logical
// assignments lie outside this run, so they must be dealt with before the call.
uint8_t compound_operator(ast::AssignmentOperator op) {
  // "+=" .. "&=" map in order onto "+" .. "&".
  return uint8_t(uint8_t(ast::BinaryOperator::Addition) + (uint8_t(op) - 1));
}

}  // namespace

// Decides where a name is written and emits no store. Success has three outcomes: `global` set,
// `place` set, or neither when a diagnostic was recorded. Callers must handle the third, since it
// is not a failure.
Lowered<StoreTarget> resolve_store_target(HIRBuilder& builder, Span span, Span identifier_span,
                                          InstructionKind kind, std::string_view name,
                                          SymbolId symbol) {
  BindingLookup lookup = builder.lookup_binding(name, identifier_span, symbol);
  if (lookup.kind == BindingLookupKind::Failure) return std::move(*lookup.failure);
  StoreTarget out;
  IdentifierId identifier = lookup.identifier;
  if (lookup.kind != BindingLookupKind::LocalBinding) {
    // Assigning to a name with no local binding is a global store. The name the lookup gives is
    // preferred, and the source name is used when it gives none.
    if (kind == InstructionKind::Reassign) {
      out.global = lookup.name.empty() ? name : lookup.name;
      return out;
    }
    // A declaration cannot end up global, so the name is looked for in the scope tree from the
    // current function's scope. Finding nothing there is recorded as a broken invariant.
    const SymbolId found = find_binding_in_scope_tree(builder.cx.scope_info, name, builder.function_scope);
    if (found.is_none()) {
      VAVUV_TRY_STATUS(record(builder, invariant_lower_missing_declaration_binding(identifier_span)));
      return out;
    }
    VAVUV_TRY(identifier, builder.resolve_binding(name, found, identifier_span));
  } else if (kind == InstructionKind::Reassign && lookup.binding_kind == BindingKind::Const) {
    // Concerns reassignment alone; the store that initialises a `const` has a declaring kind and
    // passes on to the place below.
    VAVUV_TRY_STATUS(record(builder, err_lower_const_reassignment(
                                         name, identifier_span, declaration_span(builder, symbol))));
    return out;
  }
  if (kind != InstructionKind::Reassign) {
    // A declaration moves the identifier's location to the declaring name. Reassignments leave it
    // alone, or the identifier would point at a later use.
    builder.env().tables.identifiers[identifier].loc = identifier_span;
  }
  out.place = temporary_place(identifier, span);
  return out;
}

// Guards the recursion. Too deep a pattern returns a diagnostic as its failure, and on a low stack
// the same call is repeated through the nesting level. Both checks come before any instruction is
// emitted, so the repeat lowers nothing twice.
Lowered<std::optional<Place>> lower_binding_pattern(HIRBuilder& builder,
                                                    const ast::BindingPatternKind& pattern,
                                                    Place value, InstructionKind kind,
                                                    bool force_temporaries, Span span) {
  NestingBudget& budget = builder.cx.budget;
  NestingLevel level(budget);
  if (level.refused()) return todo_nesting_too_deep(span);
  if (budget.stack_low()) {
    return level.again([&] {
      return lower_binding_pattern(builder, pattern, value, kind, force_temporaries, span);
    });
  }
  return lower_binding_pattern_impl(builder, pattern, value, kind, force_temporaries, span);
}

// Dispatches on the target: identifier, member, TypeScript-wrapped, then pattern. The value is
// already lowered here, so a member's object and key are lowered after it. Where the right side
// must run last, lower_assignment_expression calls store_member itself.
Lowered<std::optional<Place>> lower_assignment(HIRBuilder& builder, Span span,
                                               const ast::AssignmentTarget& target, Place value,
                                               bool force_temporaries) {
  NestingBudget& budget = builder.cx.budget;
  NestingLevel level(budget);
  if (level.refused()) return todo_nesting_too_deep(span);
  if (budget.stack_low()) {
    return level.again(
        [&] { return lower_assignment(builder, span, target, value, force_temporaries); });
  }
  if (const auto* id = target.as_assignment_target_identifier()) {
    return lower_identifier_store(builder, span, *id, value);
  }
  const ast::Expression member = member_expression(target);
  if (member.is_some()) return store_member(builder, span, member, [&] { return Lowered<Place>(value); });
  const ast::Expression wrapped = wrapped_expression(target);
  if (wrapped.is_some()) {
    ast::Expression inner;
    // Looks through the wrapper: 0 means `inner` is an identifier and 1 a member. In `(x as T) =
    // v` the store goes to `x`. Any other result is treated as an internal error.
    const uint8_t kind = classify_update_target(wrapped, inner);
    if (kind == 0) return lower_identifier_store(builder, span, *inner.as_identifier_reference(), value);
    if (kind == 1) return store_member(builder, span, inner, [&] { return Lowered<Place>(value); });
    internal_error(kWrapperTarget);
  }
  return destructure_target(builder, span, target, value, force_temporaries);
}

// Binds the loop value on each iteration's left side. Declarations are bound as Let whatever their
// keyword, so `for (const x of xs)` does not reach the const check in store_binding.
Lowered<std::optional<Place>> lower_for_in_of_left(HIRBuilder& builder,
                                                   const ast::ForStatementLeft& left, Span span,
                                                   Place value) {
  if (const auto* declaration = left.as_variable_declaration()) {
    const uint32_t count = declaration->declarations.len();
    if (count != 1) {
      VAVUV_TRY_STATUS(record(builder, invariant_lower_for_in_of_single_declaration(count, span)));
      // With several declarations the count is recorded and the first is still lowered; with none
      // there is nothing to index.
      if (count == 0) return std::optional<Place>();
    }
    return lower_binding_pattern(builder, declaration->declarations[0].id, value,
                                 InstructionKind::Let, false, span);
  }
  return lower_assignment(builder, span, left.to_assignment_target(), value, false);
}

// Emits the equivalent of `value === undefined ? default : value` and returns the temporary both
// arms write. A null is not strictly equal to undefined, so it is kept and the default does not
// run.
Lowered<Place> lower_default_value(HIRBuilder& builder, Place value,
                                   const ast::Expression& default_value, Span span) {
  const IdentifierId result = builder.make_temporary(span);
  // These ids are reserved up front because terminators name the blocks before they exist: both
  // arms jump to `continuation`, which is started last.
  const BlockId test = builder.reserve_block();
  const BlockId continuation = builder.reserve_block();
  const BlockId defaulted = builder.reserve_block();
  // Saved before the current block is switched to the Value test block, so that the continuation
  // resumes with the kind the caller was in.
  const BlockKind kind = builder.current_kind;
  // Both arms store to the same temporary as Const. That works because only one of them runs.
  auto store = [&](Place v) {
    return lower_value_to_temporary(
        builder, StoreLocal{LValue{temporary_place(result, span), InstructionKind::Const}, v, span});
  };
  // The default is lowered inside its own block, so its instructions run only when the value is
  // undefined. A failure is held in `filled` and returned after the branch and continuation are in
  // place.
  Lowered<BlockId> filled =
      builder.enter_reserved_block(defaulted, BlockKind::Value, [&]() -> Lowered<Terminal> {
        VAVUV_TRY(Place v, lower_reorderable_expression(builder, default_value));
        VAVUV_TRY(Place ignored, store(v));
        (void)ignored;
        return make_terminal(GotoTerminal{continuation, GotoVariant::Break}, span);
      });
  VAVUV_TRY(BlockId given, builder.enter_block(BlockKind::Value, [&]() -> Lowered<Terminal> {
    VAVUV_TRY(Place ignored, store(value));
    (void)ignored;
    return make_terminal(GotoTerminal{continuation, GotoVariant::Break}, span);
  }));
  // Ends the caller's block and makes `test` current, so the comparison that follows lands in the
  // test block.
  builder.terminate_with_continuation(make_terminal(TernaryTerminal{test, continuation}, span),
                                      test, BlockKind::Value);
  VAVUV_TRY(Place undefined,
            lower_value_to_temporary(builder, Primitive{PrimitiveUndefined{}, span}));
  VAVUV_TRY(Place is_undefined,
            lower_value_to_temporary(
                builder, BinaryExpression{value, undefined,
                                          uint8_t(ast::BinaryOperator::StrictEquality), span}));
  builder.terminate_with_continuation(
      make_terminal(BranchTerminal{is_undefined, defaulted, given, continuation}, span),
      continuation, kind);
  if (failed(filled)) return take_failure(filled);
  return temporary_place(result, span);
}

// Returns the instruction value of the whole expression, not a place, and leaves its emission to
// the caller. Where a diagnostic replaces the store, an undefined primitive is returned so that
// lowering can go on.
Lowered<InstructionValue> lower_assignment_expression(HIRBuilder& builder,
                                                      const ast::AssignmentExpression& node) {
  using Op = ast::AssignmentOperator;
  const Span span = node.span;
  const Op op = node.operator_;
  if (op == Op::LogicalOr || op == Op::LogicalAnd || op == Op::LogicalNullish) {
    VAVUV_TRY_STATUS(record(builder, todo_lower_logical_assignment(span)));
    return Primitive{PrimitiveUndefined{}, span};
  }
  const ast::AssignmentTarget& target = node.left;
  ast::Expression left = member_expression(target);
  if (left.is_none()) left = wrapped_expression(target);
  if (left.is_none()) {
    if (const auto* id = target.as_assignment_target_identifier()) {
      left = ast::Expression::from_identifier_reference(const_cast<ast::IdentifierReference*>(id));
    }
  }
  ast::Expression inner;
  // 0 is an identifier and 1 a member, each also when wrapped; 2 covers patterns, which have no
  // expression form. `inner` is meaningful for 0 and 1.
  const uint8_t shape = left.is_some() ? classify_update_target(left, inner) : 2;
  const bool plain_identifier = target.as_assignment_target_identifier() != nullptr;

  if (op == Op::Assign) {
    if (plain_identifier) {
      const ast::IdentifierReference& id = *target.as_assignment_target_identifier();
      VAVUV_TRY(Place value, lower_expression_to_temporary(builder, node.right));
      // The store carries the identifier's span, not that of the whole assignment.
      VAVUV_TRY(std::optional<Place> stored, lower_identifier_store(builder, id.span, id, value));
      if (!stored) return Primitive{PrimitiveUndefined{}, id.span};
      return LoadLocal{*stored, stored->loc};
    }
    // Passes the right side as a callback so it is lowered after the object and key, as in `a[i()]
    // = f()`.
    if (shape == 1) {
      VAVUV_TRY(std::optional<Place> stored,
                store_member(builder, inner.span(), inner, [&] {
                  return lower_expression_to_temporary(builder, node.right);
                }));
      return LoadLocal{*stored, stored->loc};
    }
    // Patterns and wrapped identifiers get here. The right side is lowered first, and context
    // variables inside a pattern are forced through temporaries.
    VAVUV_TRY(Place value, lower_expression_to_temporary(builder, node.right));
    VAVUV_TRY(std::optional<Place> stored, lower_assignment(builder, target.span(), target, value, true));
    if (stored) return LoadLocal{*stored, stored->loc};
    // No store was made, so the expression still yields the right-hand value.
    return LoadLocal{value, span};
  }

  // Compound operators.
  const uint8_t binary = compound_operator(op);
  // A pattern has no single current value to combine with, so compound assignment to one is
  // recorded as unsupported.
  if (shape == 2) {
    VAVUV_TRY_STATUS(record(builder, todo_lower_compound_pattern_assignment(span)));
    return Primitive{PrimitiveUndefined{}, span};
  }
  if (shape == 1) {
    const Span member_span = inner.span();
    // The object and key are lowered once and their places serve both the read and the write, so
    // `a[i()] += 1` calls `i()` a single time. The old value is read before the right side is
    // lowered.
    VAVUV_TRY(MemberLowering member, lower_member(builder, inner));
    VAVUV_TRY(Place current, lower_value_to_temporary(builder, std::move(member.value)));
    VAVUV_TRY(Place right, lower_expression_to_temporary(builder, node.right));
    VAVUV_TRY(Place result, lower_value_to_temporary(
                                builder, BinaryExpression{current, right, binary, member_span}));
    if (member.property) {
      // The store itself is returned as the expression's value, so the caller's emission of it is
      // what performs the write.
      return PropertyStore{member.object, *member.property, member.property_loc, result,
                           member.computed, member_span};
    }
    return ComputedStore{member.object, member.property_place, result, member_span};
  }
  const ast::IdentifierReference& id = *inner.as_identifier_reference();
  const std::string_view name = id.name.as_str();
  const SymbolId symbol = reference_symbol_id(builder.cx.scoping, id.reference_id);
  const bool context = builder.is_context_identifier(symbol);
  // The variable is read before the right side is lowered: in `x += f()`, a change `f` makes to
  // `x` does not affect the sum.
  VAVUV_TRY(Place place, lower_identifier(builder, name, id.span, symbol));
  InstructionValue load;
  if (context) {
    load = LoadContext{place, 0, id.span};
  } else {
    load = LoadLocal{place, id.span};
  }
  VAVUV_TRY(Place current, lower_value_to_temporary(builder, std::move(load)));
  VAVUV_TRY(Place right, lower_expression_to_temporary(builder, node.right));
  VAVUV_TRY(Place result,
            lower_value_to_temporary(builder, BinaryExpression{current, right, binary, span}));
  // The target is looked up only after the operands, so the read and the right side are in the
  // output even when the store is then refused.
  BindingLookup lookup = builder.lookup_binding(name, id.span, symbol);
  if (lookup.kind == BindingLookupKind::Failure) return std::move(*lookup.failure);
  if (lookup.kind != BindingLookupKind::LocalBinding) {
    VAVUV_TRY(Place stored, lower_value_to_temporary(builder, StoreGlobal{name, result, span}));
    return LoadLocal{stored, stored.loc};
  }
  // A compound assignment to a `const` throws like `=` does.
  if (lookup.binding_kind == BindingKind::Const) {
    VAVUV_TRY_STATUS(record(builder, err_lower_const_reassignment(name, id.span,
                                                                  declaration_span(builder, symbol))));
    return Primitive{PrimitiveUndefined{}, id.span};
  }
  const Place binding = temporary_place(lookup.identifier, id.span);
  const LValue lvalue{binding, InstructionKind::Reassign};
  if (context) {
    VAVUV_TRY(Place ignored, lower_value_to_temporary(builder, StoreContext{lvalue, result, span}));
    (void)ignored;
    // The expression's value is a fresh read of the binding just stored, matching the kind of
    // store used.
    return LoadContext{binding, 1, span};
  }
  VAVUV_TRY(Place ignored, lower_value_to_temporary(builder, StoreLocal{lvalue, result, span}));
  (void)ignored;
  return LoadLocal{binding, span};
}

}  // namespace nuv::vavuv
