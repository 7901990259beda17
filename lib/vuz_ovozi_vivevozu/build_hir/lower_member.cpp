// Member loads, calls, `new`, dynamic import, `delete` and optional chains.
#include "absl/functional/function_ref.h"

#include "nuv_allocator/check/internal_error.h"
#include "vuz_ovozi_vivevozu/build_hir/build_hir.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"

namespace nuv::vavuv {

namespace {

// Looks at the outermost node only: a member inside parentheses or an assertion does not count, so
// callers strip those first where they matter.
bool is_member(const ast::Expression& e) {
  return e.as_static_member_expression() != nullptr ||
         e.as_computed_member_expression() != nullptr ||
         e.as_private_field_expression() != nullptr;
}

// A non-null assertion inside a chain (`a?.b!.c`) asserts a type only:
// the links on both sides of it form one chain.
ast::Expression without_non_null(ast::Expression e) {
  while (const auto* n = e.as_ts_non_null_expression()) e = n->expression;
  return e;
}

// The object of a member, or the callee of a call; none for anything else.
ast::Expression chain_below(const ast::Expression& e) {
  // Goes down one link. Parentheses are kept, so in `(a?.b).c` the step from `.c` yields the
  // parenthesized node, which is neither member nor call, and a walk along the chain ends there.
  if (const auto* s = e.as_static_member_expression()) return without_non_null(s->object);
  if (const auto* c = e.as_computed_member_expression()) return without_non_null(c->object);
  if (const auto* p = e.as_private_field_expression()) return without_non_null(p->object);
  if (const auto* call = e.as_call_expression()) return without_non_null(call->callee);
  return ast::Expression::none();
}

bool link_optional(const ast::Expression& e) {
  // The flag belongs to this link alone: for `a?.b.c` it is false at `.c` and true at `a?.b`.
  if (const auto* s = e.as_static_member_expression()) return s->optional;
  if (const auto* c = e.as_computed_member_expression()) return c->optional;
  if (const auto* p = e.as_private_field_expression()) return p->optional;
  if (const auto* call = e.as_call_expression()) return call->optional;
  return false;
}

// Some link of the chain below `e` is optional.
bool optional_below(const ast::Expression& e) {
  // The walk starts one link down, so the flag of `e` itself does not count: the answer is false
  // for `a?.b` and true for `a?.b.c`.
  for (ast::Expression at = chain_below(e); at.is_some() && (is_member(at) || at.as_call_expression());
       at = chain_below(at)) {
    if (link_optional(at)) return true;
  }
  return false;
}

// A callee without its parentheses and non-null assertions: `(o.m)()`,
// `o.m!()` and `(o?.m)()` still call the member with its object as `this`.
ast::Expression callee_itself(ast::Expression e) {
  // The wrappers may be nested in any order, so both are tried on each round. A chain expression
  // is not opened: `(o?.m)` comes out as the chain node, which chain_member then examines.
  for (;;) {
    if (const auto* p = e.as_parenthesized_expression()) {
      e = p->expression;
    } else if (const auto* n = e.as_ts_non_null_expression()) {
      e = n->expression;
    } else {
      return e;
    }
  }
}

// The member of a callee that is an optional member chain of its own,
// `(o?.m)`; none otherwise.
ast::Expression chain_member(const ast::Expression& callee) {
  // A chain that ends in a call, such as `(o?.m())`, gives none: its result is an ordinary value
  // and carries no receiver.
  if (const auto* chain = callee.as_chain_expression()) {
    const ast::Expression element = chain->expression.to_expression();
    if (is_member(element)) return element;
  }
  return ast::Expression::none();
}

// Declared ahead because members and calls alternate in a chain such as `a?.b().c`, so the two
// functions call each other. `object_out` receives the place of the member's object, which a call
// needs as its receiver.
Lowered<Place> lower_optional_member(HIRBuilder& builder, const ast::Expression& member,
                                     std::optional<BlockId> alternate, Place& object_out);
Lowered<InstructionValue> lower_optional_call(HIRBuilder& builder, const ast::CallExpression& call,
                                              std::optional<BlockId> alternate);

// The shared start of both optional links: result, continuation, consequent
// and (unless given) the alternate that stores `undefined`.
struct OptionalBlocks {
  // Written on both paths, with the link's value in the consequent or with `undefined` in the
  // alternate, and read once the continuation is reached.
  IdentifierId result;
  BlockId continuation, consequent, alternate;
};
// Continuation and consequent are only reserved here. The caller must still fill the consequent
// through store_consequent and resume building in the continuation.
Lowered<OptionalBlocks> optional_blocks(HIRBuilder& builder, Span span,
                                        std::optional<BlockId> alternate) {
  OptionalBlocks blocks;
  blocks.result = builder.make_temporary(span);
  blocks.continuation = builder.reserve_block();
  blocks.consequent = builder.reserve_block();
  // An inner link shares the alternate of the outermost one. In `a?.b.c` a nullish `a` therefore
  // jumps to the block that stores `undefined` into the result of the whole chain, and the load of
  // `.c` is skipped.
  if (alternate) {
    blocks.alternate = *alternate;
    return blocks;
  }
  // Only the outermost link gets here. Its alternate is built before the test block, because the
  // links lowered inside that test need its id.
  VAVUV_TRY(blocks.alternate, builder.enter_block(BlockKind::Value, [&]() -> Lowered<Terminal> {
    VAVUV_TRY(Place undefined,
              lower_value_to_temporary(builder, Primitive{PrimitiveUndefined{}, span}));
    VAVUV_TRY(Place ignored,
              lower_value_to_temporary(
                  builder, StoreLocal{LValue{temporary_place(blocks.result, span),
                                             InstructionKind::Const},
                                      undefined, span}));
    (void)ignored;
    return make_terminal(GotoTerminal{blocks.continuation, GotoVariant::Break}, span);
  }));
  return blocks;
}

// Fills the consequent with the store of `value` into the result.
LoweringStatus store_consequent(HIRBuilder& builder, const OptionalBlocks& blocks, Span span,
                                absl::FunctionRef<Lowered<Place>()> value) {
  // `value` runs while the consequent is the current block, so whatever it emits is executed only
  // when the chain was not cut short. Calling it earlier would place those instructions before the
  // test.
  Lowered<BlockId> filled = builder.enter_reserved_block(
      blocks.consequent, BlockKind::Value, [&]() -> Lowered<Terminal> {
        VAVUV_TRY(Place v, value());
        VAVUV_TRY(Place ignored,
                  lower_value_to_temporary(
                      builder, StoreLocal{LValue{temporary_place(blocks.result, span),
                                                 InstructionKind::Const},
                                          v, span}));
        (void)ignored;
        return make_terminal(GotoTerminal{blocks.continuation, GotoVariant::Break}, span);
      });
  if (failed(filled)) return take_failure(filled);
  return std::nullopt;
}

// Lowers one member link and, through the test block, the links below it. For `a?.b.c` the outer
// call handles `.c`: its test lowers `a?.b` with the same alternate and its consequent loads `c`
// from that result. The returned place holds the link's value and is valid from the continuation
// on.
Lowered<Place> lower_optional_member(HIRBuilder& builder, const ast::Expression& member,
                                     std::optional<BlockId> alternate, Place& object_out) {
  // The links of a chain are no nesting levels, but each recurses here: a
  // long chain continues on a fresh stack segment.
  if (NestingBudget& budget = builder.cx.budget; budget.stack_low()) {
    // The check comes before anything is reserved or emitted, so starting the function again on
    // the new segment repeats no work.
    return budget.on_fresh_segment(
        [&] { return lower_optional_member(builder, member, alternate, object_out); });
  }
  const Span span = member.span();
  // Read before the value blocks are entered, so that the continuation takes the kind of the
  // surrounding block.
  const BlockKind kind = builder.current_kind;
  VAVUV_TRY(OptionalBlocks blocks, optional_blocks(builder, span, alternate));
  const BlockId test = builder.reserve_block();
  const ast::Expression object = chain_below(member);
  // Assigned inside the test block and used by the consequent, so the test must be lowered first.
  Place object_place;
  VAVUV_TRY(BlockId ignored,
            builder.enter_reserved_block(test, BlockKind::Value, [&]() -> Lowered<Terminal> {
              // Recursion goes on only while an optional link remains below. In `a.b?.c` the
              // object `a.b` has none and is lowered as a plain expression; in `a?.b.c` the object
              // `a?.b` is a link of the same chain.
              if ((is_member(object) || object.as_call_expression()) && optional_below(member)) {
                if (const auto* call = object.as_call_expression()) {
                  VAVUV_TRY(InstructionValue v, lower_optional_call(builder, *call, blocks.alternate));
                  VAVUV_TRY(object_place, lower_value_to_temporary(builder, std::move(v)));
                } else {
                  Place inner_object;
                  VAVUV_TRY(object_place, lower_optional_member(builder, object, blocks.alternate,
                                                                inner_object));
                }
              } else {
                VAVUV_TRY(object_place, lower_expression_to_temporary(builder, object));
              }
              // The branch is emitted for a link without `?.` too; the OptionalTerminal below
              // records whether this link was optional.
              return make_terminal(BranchTerminal{object_place, blocks.consequent,
                                                  blocks.alternate, blocks.continuation},
                                   span);
            }));
  (void)ignored;
  VAVUV_TRY_STATUS(store_consequent(builder, blocks, span, [&]() -> Lowered<Place> {
    // Handing over the place already computed keeps the object from being evaluated a second time.
    VAVUV_TRY(MemberLowering lowered, lower_member(builder, member, object_place));
    return lower_value_to_temporary(builder, std::move(lowered.value));
  }));
  // Ends the block that was current on entry, pointing it at the test, and continues building in
  // the continuation.
  builder.terminate_with_continuation(
      make_terminal(OptionalTerminal{link_optional(member), test, blocks.continuation}, span),
      blocks.continuation, kind);
  object_out = object_place;
  return temporary_place(blocks.result, span);
}

// Lowers one call link in the same shape as lower_optional_member. The callee is evaluated in the
// test block, and `receiver` is set whenever the callee is a member, so that the consequent can
// pass the right `this`.
Lowered<InstructionValue> lower_optional_call(HIRBuilder& builder, const ast::CallExpression& call,
                                              std::optional<BlockId> alternate) {
  if (NestingBudget& budget = builder.cx.budget; budget.stack_low()) {
    return budget.on_fresh_segment([&] { return lower_optional_call(builder, call, alternate); });
  }
  const Span span = call.span;
  const BlockKind kind = builder.current_kind;
  VAVUV_TRY(OptionalBlocks blocks, optional_blocks(builder, span, alternate));
  const BlockId test = builder.reserve_block();
  const ast::Expression callee = callee_itself(call.callee);
  std::optional<Place> receiver;
  Place callee_place;
  // The factory takes a pointer to non-const; the node is only read, by optional_below.
  const ast::Expression self = ast::Expression::from_call_expression(const_cast<ast::CallExpression*>(&call));
  VAVUV_TRY(BlockId ignored,
            builder.enter_reserved_block(test, BlockKind::Value, [&]() -> Lowered<Terminal> {
              // The chain is examined through `self`, whose callee still has its parentheses,
              // while the shape is taken from the stripped `callee`. Parentheses thus end the
              // chain even though the member inside them is still found.
              if (optional_below(self) && (is_member(callee) || callee.as_call_expression())) {
                if (const auto* inner = callee.as_call_expression()) {
                  // The callee is the result of another call, as in `a?.()()`, so there is no
                  // receiver.
                  VAVUV_TRY(InstructionValue v, lower_optional_call(builder, *inner, blocks.alternate));
                  VAVUV_TRY(callee_place, lower_value_to_temporary(builder, std::move(v)));
                } else {
                  Place object;
                  VAVUV_TRY(callee_place,
                            lower_optional_member(builder, callee, blocks.alternate, object));
                  receiver = object;
                }
              } else if (is_member(callee)) {
                // In `o.m?.()` nothing below the call is optional: `o.m` is loaded in the test
                // block and `o` is kept as the receiver.
                VAVUV_TRY(MemberLowering lowered, lower_member(builder, callee));
                receiver = lowered.object;
                VAVUV_TRY(callee_place, lower_value_to_temporary(builder, std::move(lowered.value)));
              } else if (const ast::Expression member = chain_member(callee); member.is_some()) {
                // `(o?.m)?.()` is `o?.m?.()`: one chain, sharing the alternate.
                Place object;
                VAVUV_TRY(callee_place,
                          lower_optional_member(builder, member, blocks.alternate, object));
                receiver = object;
              } else {
                VAVUV_TRY(callee_place, lower_expression_to_temporary(builder, callee));
              }
              return make_terminal(BranchTerminal{callee_place, blocks.consequent,
                                                  blocks.alternate, blocks.continuation},
                                   span);
            }));
  (void)ignored;
  VAVUV_TRY_STATUS(store_consequent(builder, blocks, span, [&]() -> Lowered<Place> {
    // Arguments belong to the consequent: in `o.m?.(f())` a nullish `o.m` must leave `f` uncalled.
    VAVUV_TRY(ArenaVec<CallArgument> args, lower_call_arguments(builder, call.arguments));
    InstructionValue value;
    // Without a receiver the call would lose `this`, so a member callee becomes a MethodCall and
    // any other a CallExpression.
    if (receiver) {
      value = MethodCall{*receiver, callee_place, args, span};
    } else {
      value = CallExpression{callee_place, args, span};
    }
    const Place lvalue = temporary_place(builder.make_temporary(span), span);
    builder.push_instruction(lvalue, std::move(value), span);
    return lvalue;
  }));
  // For `a?.b()` the flag is false here, since only the link below is optional; the call still
  // needs this terminal because it is skipped along with that link.
  builder.terminate_with_continuation(
      make_terminal(OptionalTerminal{call.optional, test, blocks.continuation}, span),
      blocks.continuation, kind);
  return LoadLocal{temporary_place(blocks.result, span), span};
}

// An optional chain under non-null assertions: the whole expression as a
// chain when some link is optional, else as a plain expression.
Lowered<InstructionValue> lower_non_null_chain(HIRBuilder& builder, ast::Expression expression) {
  while (const auto* n = expression.as_ts_non_null_expression()) expression = n->expression;
  // Unlike optional_below, this walk starts at the expression itself, so `a?.b` under an assertion
  // is found at the first step.
  for (ast::Expression at = expression; at.is_some() && (is_member(at) || at.as_call_expression());
       at = chain_below(at)) {
    if (!link_optional(at)) continue;
    if (const auto* call = expression.as_call_expression()) {
      return lower_optional_call(builder, *call, std::nullopt);
    }
    Place object;
    // This is the outermost link, so it passes no alternate and gets one of its own.
    VAVUV_TRY(Place result, lower_optional_member(builder, expression, std::nullopt, object));
    return LoadLocal{result, result.loc};
  }
  return lower_expression(builder, expression);
}

}  // namespace

// Emits the object and, for a computed key, the key, but hands the load back in `value` without
// emitting it. The caller decides: calls and updates push it, while `delete` drops it. Exactly one
// of `property` and `property_place` describes the key.
Lowered<MemberLowering> lower_member(HIRBuilder& builder, const ast::Expression& member,
                                     std::optional<Place> object) {
  const Span span = member.span();
  MemberLowering out;
  // Optional links pass an object they have already evaluated; all other callers leave it to be
  // lowered here, ahead of the key.
  if (!object) {
    VAVUV_TRY(object, lower_expression_to_temporary(builder, chain_below(member)));
  }
  out.object = *object;
  if (const auto* s = member.as_static_member_expression()) {
    out.property = PropertyLiteral(s->property.name.as_str());
    out.property_loc = s->property.span;
    out.value = PropertyLoad{*object, *out.property, out.property_loc, false, span};
    return out;
  }
  if (const auto* c = member.as_computed_member_expression()) {
    // `o[0]` becomes a property load with a literal key, and `computed` remembers the brackets.
    // Only a bare numeric literal qualifies: `o[-1]` and `o["a"]` take the computed path below.
    if (const auto* number = c->expression.as_numeric_literal()) {
      out.property = PropertyLiteral(number->value);
      out.property_loc = number->span;
      out.computed = true;
      out.value = PropertyLoad{*object, *out.property, out.property_loc, true, span};
      return out;
    }
    // `property` stays empty on this path, which is how lower_delete and lower_update_member know
    // to use the computed instruction.
    VAVUV_TRY(out.property_place, lower_expression_to_temporary(builder, c->expression));
    out.computed = true;
    out.value = ComputedLoad{*object, out.property_place, span};
    return out;
  }
  VAVUV_TRY_STATUS(record(builder, todo_lower_private_field_member(span)));
  out.property = PropertyLiteral(std::string_view());
  out.value = Primitive{PrimitiveUndefined{}, span};
  return out;
}

Lowered<InstructionValue> lower_member_expression(HIRBuilder& builder,
                                                  const ast::Expression& member) {
  VAVUV_TRY(MemberLowering lowered, lower_member(builder, member));
  return std::move(lowered.value);
}

Lowered<ArenaVec<CallArgument>> lower_call_arguments(HIRBuilder& builder,
                                                     const ArenaVec<ast::Argument>& arguments) {
  ArenaVec<CallArgument> out = ArenaVec<CallArgument>::new_in(builder.arena());
  // Arguments are lowered from left to right so that their side effects keep source order. A
  // spread is evaluated in its turn and stays marked: `f(a, ...b)` gives a place followed by a
  // SpreadPattern.
  for (const ast::Argument& argument : arguments) {
    if (const auto* spread = argument.as_spread_element()) {
      VAVUV_TRY(Place place, lower_expression_to_temporary(builder, spread->argument));
      out.push(SpreadPattern{place});
    } else {
      VAVUV_TRY(Place place, lower_expression_to_temporary(builder, argument.to_expression()));
      out.push(place);
    }
  }
  return out;
}

// Accepts a call, a `new` or a dynamic import and nothing else: once the first two are ruled out,
// the import node is dereferenced without a test.
Lowered<InstructionValue> lower_call_like(HIRBuilder& builder, const ast::Expression& expression) {
  const Span span = expression.span();
  if (const auto* call = expression.as_call_expression()) {
    const ast::Expression callee = callee_itself(call->callee);
    if (is_member(callee)) {
      VAVUV_TRY(MemberLowering member, lower_member(builder, callee));
      // The method is read before the arguments are evaluated, as JavaScript requires: an argument
      // that reassigns `o.m` does not change which function is called.
      VAVUV_TRY(Place property, lower_value_to_temporary(builder, std::move(member.value)));
      VAVUV_TRY(ArenaVec<CallArgument> args, lower_call_arguments(builder, call->arguments));
      return MethodCall{member.object, property, args, span};
    }
    // `(o?.m)()` calls `o.m` with `o` as `this` and throws when `o` is
    // nullish; the method call it needs cannot take a chain's result as its
    // property, and a plain call of the result would lose `this`.
    if (chain_member(callee).is_some()) {
      VAVUV_TRY_STATUS(record(builder, todo_lower_call_of_optional_chain(call->callee.span())));
    }
    VAVUV_TRY(Place callee_place, lower_expression_to_temporary(builder, call->callee));
    VAVUV_TRY(ArenaVec<CallArgument> args, lower_call_arguments(builder, call->arguments));
    return CallExpression{callee_place, args, span};
  }
  if (const auto* node = expression.as_new_expression()) {
    VAVUV_TRY(Place callee, lower_expression_to_temporary(builder, node->callee));
    VAVUV_TRY(ArenaVec<CallArgument> args, lower_call_arguments(builder, node->arguments));
    return NewExpression{callee, args, span};
  }
  const ast::ImportExpression& node = *expression.as_import_expression();
  // The label covers just the six letters of `import`: an expression spanning 10 to 30 gives 10 to
  // 16. The minimum keeps the label inside the expression.
  const Span keyword{span.start, std::min(span.start + 6, span.end)};
  VAVUV_TRY_STATUS(record(builder, todo_lower_import_expression(keyword)));
  // `undefined` stands in as the callee, so that the source and the options are still lowered and
  // their own diagnostics are recorded.
  VAVUV_TRY(Place callee,
            lower_value_to_temporary(builder, Primitive{PrimitiveUndefined{}, keyword}));
  ArenaVec<CallArgument> args = ArenaVec<CallArgument>::new_in(builder.arena());
  VAVUV_TRY(Place source, lower_expression_to_temporary(builder, node.source));
  args.push(source);
  if (node.options.is_some()) {
    VAVUV_TRY(Place options, lower_expression_to_temporary(builder, node.options));
    args.push(options);
  }
  return CallExpression{callee, args, span};
}

// The entry point for a whole chain. No alternate is passed, so the outermost link creates the one
// that every link below it shares.
Lowered<InstructionValue> lower_optional_chain(HIRBuilder& builder,
                                               const ast::ChainExpression& chain) {
  const ast::ChainElement& element = chain.expression;
  if (const auto* call = element.as_call_expression()) {
    return lower_optional_call(builder, *call, std::nullopt);
  }
  // An assertion at the end, as in `a?.b!`, hides the outermost link, which has to be uncovered
  // before it can be lowered.
  if (const auto* n = element.as_ts_non_null_expression()) {
    return lower_non_null_chain(builder, n->expression);
  }
  Place object;
  VAVUV_TRY(Place result,
            lower_optional_member(builder, element.to_expression(), std::nullopt, object));
  return LoadLocal{result, result.loc};
}

Lowered<InstructionValue> lower_delete(HIRBuilder& builder, const ast::UnaryExpression& node) {
  ast::Expression argument = node.argument;
  while (const auto* p = argument.as_parenthesized_expression()) argument = p->expression;
  // The operand is not lowered on this path, so it emits no instructions; the expression simply
  // yields `undefined`.
  if (!is_member(argument)) {
    VAVUV_TRY_STATUS(record(builder, err_lower_delete_non_property(node.span)));
    return Primitive{PrimitiveUndefined{}, node.span};
  }
  // Only the object and the key are used. The load in `member.value` is never pushed, so deleting
  // a property does not first read it.
  VAVUV_TRY(MemberLowering member, lower_member(builder, argument));
  if (member.property) {
    return PropertyDelete{member.object, *member.property, member.property_loc, node.span};
  }
  return ComputedDelete{member.object, member.property_place, node.span};
}

// Returns 0 for an identifier, 1 for a member and 2 for anything else, with `inner` set to the
// target freed of parentheses and type syntax. For `(x as any)++` the result is 0 and `inner` is
// `x`.
uint8_t classify_update_target(const ast::Expression& target, ast::Expression& inner) {
  inner = target;
  if (target.as_identifier_reference() != nullptr) return 0;
  if (is_member(target)) return 1;
  for (;;) {
    if (const auto* p = inner.as_parenthesized_expression()) {
      inner = p->expression;
    } else if (const auto* as = inner.as_ts_as_expression()) {
      inner = as->expression;
    } else if (const auto* s = inner.as_ts_satisfies_expression()) {
      inner = s->expression;
    } else if (const auto* t = inner.as_ts_type_assertion()) {
      inner = t->expression;
    } else if (const auto* n = inner.as_ts_non_null_expression()) {
      inner = n->expression;
    } else if (const auto* i = inner.as_ts_instantiation_expression()) {
      inner = i->expression;
    } else {
      break;
    }
  }
  // Tested again because unwrapping may have uncovered a member or an identifier; with 2, `inner`
  // is the first node that is no wrapper.
  if (is_member(inner)) return 1;
  if (inner.as_identifier_reference() != nullptr) return 0;
  return 2;
}

Lowered<InstructionValue> lower_update_member(HIRBuilder& builder,
                                              const ast::UpdateExpression& node,
                                              const ast::Expression& member) {
  // The read, the operation and the store of `o.p++`.
  VAVUV_TRY(MemberLowering lowered, lower_member(builder, member));
  // Pushed before the operation so that the old value survives the store. The object and key
  // places are reused below, so `f().p++` calls `f` once.
  VAVUV_TRY(Place previous, lower_value_to_temporary(builder, std::move(lowered.value)));
  // The operand 1 does not occur in the source and therefore has no location.
  VAVUV_TRY(Place one, lower_value_to_temporary(builder, Primitive{1.0, std::nullopt}));
  const bool increment = node.operator_ == ast::UpdateOperator::Increment;
  const uint8_t op = uint8_t(increment ? ast::BinaryOperator::Addition
                                       : ast::BinaryOperator::Subtraction);
  VAVUV_TRY(Place updated,
            lower_value_to_temporary(builder, BinaryExpression{previous, one, op, node.span}));
  InstructionValue store;
  // `computed` is passed on so that a store to `o[0]` stays distinct from one to a named property.
  if (lowered.property) {
    store = PropertyStore{lowered.object, *lowered.property, lowered.property_loc, updated,
                          lowered.computed, node.span};
  } else {
    store = ComputedStore{lowered.object, lowered.property_place, updated, node.span};
  }
  VAVUV_TRY(Place stored, lower_value_to_temporary(builder, std::move(store)));
  // With `o.p` at 5, the postfix form yields `previous`, 5, and the prefix form yields the result
  // of the store, 6.
  return LoadLocal{node.prefix ? stored : previous, node.span};
}

}  // namespace nuv::vavuv
