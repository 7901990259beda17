// Expression lowering. Each form creates its blocks, instructions and
// temporaries in one fixed order, which is the numbering of the output.
#include <charconv>
#include <cmath>
#include <string>

#include "absl/container/inlined_vector.h"

#include "nuv_allocator/check/internal_error.h"
#include "vuz_ovozi_vivevozu/build_hir/build_hir.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"

namespace nuv::vavuv {

namespace {

using Kind = ast::ExpressionKind;

// Messages for syntax tree shapes that lowering takes to be impossible. Meeting one ends in an
// internal error, not in a diagnostic recorded against the user's source.
constexpr std::string_view kV8Intrinsic =
    "internal error: entered unreachable code: V8IntrinsicExpression: nuv does not emit this "
    "without ParseOptions::allow_v8_intrinsics";
constexpr std::string_view kMethodValue =
    "internal error: entered unreachable code: object method value is always a "
    "FunctionExpression in nuv";
constexpr std::string_view kMethodBody = "object method always has a body";

// Records a Todo (or other non-fatal) diagnostic and stands `undefined` in
// for the expression.
Lowered<InstructionValue> fallback(HIRBuilder& builder, NuvDiagnostic diagnostic, Span span) {
  // An engaged result is the error to fail with. An empty one means that the diagnostic was
  // recorded and lowering goes on, so one run can report several problems in the same function.
  if (auto error = record_error(builder.env().errors, std::move(diagnostic))) {
    return std::move(*error);
  }
  return Primitive{PrimitiveUndefined{}, span};
}

// Parentheses, non-null assertions and instantiation expressions lower as
// the expression inside them.
ast::Expression skip_transparent(ast::Expression expression) {
  // Loops because wrappers nest: `((a!))` takes three steps to reach `a`. `as`, `satisfies` and
  // angle-bracket assertions are not skipped here, since they lower to a `TypeCastExpression` that
  // keeps the type.
  for (;;) {
    if (const auto* p = expression.as_parenthesized_expression()) {
      expression = p->expression;
    } else if (const auto* n = expression.as_ts_non_null_expression()) {
      expression = n->expression;
    } else if (const auto* i = expression.as_ts_instantiation_expression()) {
      expression = i->expression;
    } else {
      return expression;
    }
  }
}

std::string_view regexp_flags_text(ast::RegExpFlags flags, Allocator& arena) {
  using F = ast::RegExpFlags;
  // The table fixes the order of the letters whatever the source order was, so `/x/yg` yields
  // `gy`.
  static constexpr std::pair<uint8_t, char> kOrder[] = {{F::kD, 'd'}, {F::kG, 'g'}, {F::kI, 'i'},
                                                        {F::kM, 'm'}, {F::kS, 's'}, {F::kU, 'u'},
                                                        {F::kV, 'v'}, {F::kY, 'y'}};
  std::string text;
  for (const auto& [bit, letter] : kOrder) {
    if (flags.contains(bit)) text += letter;
  }
  // The text has to live in the arena, because the instruction holds a view of it and the local
  // string ends with this call.
  return arena.alloc_str(text);
}

// The shortest decimal text that reads back as the number, never with an
// exponent.
std::string_view number_key_text(double value, Allocator& arena) {
  // Infinity and NaN are answered first because `to_chars` would spell them `inf` and `nan`, which
  // are not the JavaScript property names.
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  if (std::isnan(value)) return "NaN";
  // Fixed notation can be long: the largest double takes 309 digits, and the tiniest ones need
  // over 320 characters of zeros and digits after the point. 400 holds them all, which is why the
  // error code is not looked at.
  char buffer[400];
  // With no precision given, this is the shortest form that round-trips: `1.50` becomes `1.5`, and
  // `1e21` becomes a 1 followed by 21 zeros.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return arena.alloc_str(std::string_view(buffer, size_t(result.ptr - buffer)));
}

UnaryOperator unary_operator(ast::UnaryOperator op) {
  switch (op) {
    case ast::UnaryOperator::UnaryNegation:
      return UnaryOperator::Minus;
    case ast::UnaryOperator::UnaryPlus:
      return UnaryOperator::Plus;
    case ast::UnaryOperator::LogicalNot:
      return UnaryOperator::Not;
    case ast::UnaryOperator::BitwiseNot:
      return UnaryOperator::BitNot;
    case ast::UnaryOperator::Typeof:
      return UnaryOperator::Typeof;
    case ast::UnaryOperator::Void:
      return UnaryOperator::Void;
    case ast::UnaryOperator::Delete:
      // `delete` goes to `lower_delete` before this function is called, so arriving here with it
      // is a broken precondition and ends in the unreachable check below.
      break;
  }
  NUV_UNREACHABLE();
}

Lowered<InstructionValue> lower_expression_impl(HIRBuilder& builder, ast::Expression expression);

Lowered<ArenaVec<TemplateQuasi>> lower_quasis(HIRBuilder& builder,
                                              const ast::TemplateLiteral& literal) {
  ArenaVec<TemplateQuasi> quasis = ArenaVec<TemplateQuasi>::new_in(builder.arena());
  for (const ast::TemplateElement& element : literal.quasis) {
    // The cooked text is absent when a quasi holds an invalid escape, which JavaScript permits in
    // tagged templates. The absence is passed on as it is, because the tag function sees
    // `undefined` there and not an empty string.
    std::optional<std::string_view> cooked;
    if (element.cooked) cooked = element.cooked->as_str();
    quasis.push(TemplateQuasi{element.raw.as_str(), cooked, element.span});
  }
  return quasis;
}

// Operands are lowered from left to right, the order in which JavaScript evaluates them.
// `VAVUV_TRY` leaves at the first failure, so later operands are then not lowered at all. The
// quasis emit no instructions, so their position after the loop does not affect the numbering.
Lowered<InstructionValue> lower_template(HIRBuilder& builder, const ast::TemplateLiteral& node) {
  ArenaVec<Place> subexprs = ArenaVec<Place>::new_in(builder.arena());
  for (const ast::Expression& expression : node.expressions) {
    VAVUV_TRY(Place place, lower_expression_to_temporary(builder, expression));
    subexprs.push(place);
  }
  VAVUV_TRY(ArenaVec<TemplateQuasi> quasis, lower_quasis(builder, node));
  return TemplateLiteral{subexprs, quasis, node.span};
}

Lowered<InstructionValue> lower_tagged_template(HIRBuilder& builder,
                                                const ast::TaggedTemplateExpression& node) {
  // The tag is evaluated before the substitutions, so its instructions have to come first.
  VAVUV_TRY(Place tag, lower_expression_to_temporary(builder, node.tag));
  ArenaVec<Place> subexprs = ArenaVec<Place>::new_in(builder.arena());
  for (const ast::Expression& expression : node.quasi.expressions) {
    VAVUV_TRY(Place place, lower_expression_to_temporary(builder, expression));
    subexprs.push(place);
  }
  VAVUV_TRY(ArenaVec<TemplateQuasi> quasis, lower_quasis(builder, node.quasi));
  return TaggedTemplateExpression{tag, quasis, subexprs, node.quasi.span, node.span};
}

Lowered<InstructionValue> lower_array(HIRBuilder& builder, const ast::ArrayExpression& node) {
  ArenaVec<ArrayElement> elements = ArenaVec<ArrayElement>::new_in(builder.arena());
  for (const ast::ArrayExpressionElement& element : node.elements) {
    if (const auto* spread = element.as_spread_element()) {
      VAVUV_TRY(Place place, lower_expression_to_temporary(builder, spread->argument));
      elements.push(SpreadPattern{place});
    } else if (element.as_elision() != nullptr) {
      // A hole stays distinct from `undefined`: `[a, , b]` has length 3 but no element at index 1.
      // It emits no instruction.
      elements.push(Hole{});
    } else {
      VAVUV_TRY(Place place, lower_expression_to_temporary(builder, element.to_expression()));
      elements.push(place);
    }
  }
  return ArrayExpression{elements, node.span};
}

// Handles spreads, accessors, methods and plain properties in source order, since that is also
// their evaluation order. A property that cannot be represented records a diagnostic and is
// dropped or kept under a substitute key, so that the rest of the literal is still lowered and
// checked.
Lowered<InstructionValue> lower_object(HIRBuilder& builder, const ast::ObjectExpression& node) {
  ArenaVec<ObjectExpressionProperty> properties =
      ArenaVec<ObjectExpressionProperty>::new_in(builder.arena());
  for (const ast::ObjectPropertyKind& item : node.properties) {
    if (const auto* spread = item.as_spread_property()) {
      VAVUV_TRY(Place place, lower_expression_to_temporary(builder, spread->argument));
      properties.push(SpreadPattern{place});
      continue;
    }
    const ast::ObjectProperty& property = *item.as_object_property();
    if (property.kind != ast::PropertyKind::Init) {
      const std::string_view accessor = property.kind == ast::PropertyKind::Get ? "get" : "set";
      // Both accessor keywords have three letters, so the label covers just `get` or `set`. A
      // property at 10 to 30 is labelled 10 to 13; the minimum keeps the label within a shorter
      // span.
      const Span label{property.span.start, std::min(property.span.start + 3, property.span.end)};
      if (auto error =
              record_error(builder.env().errors, todo_lower_object_accessor(accessor, label))) {
        return std::move(*error);
      }
      continue;
    }
    if (property.method) {
      // The key comes before the function because a computed key is evaluated first.
      VAVUV_TRY(std::optional<ObjectPropertyKey> key,
                lower_object_property_key(builder, property.key, property.computed));
      // No key means that its diagnostic is already recorded. Giving the method some key lets its
      // body be lowered as well, so that problems inside it are reported in the same run.
      if (!key) key = StringKey{"", std::nullopt};
      const ast::Function* function = property.value.as_function_expression();
      // The checks guard the dereferences in the call that follows.
      NUV_CHECK(function != nullptr, kMethodValue);
      NUV_CHECK(function->body != nullptr, kMethodBody);
      VAVUV_TRY(FunctionId lowered,
                lower_object_method(builder, *function->params, *function->body,
                                    function->scope_id, function->generator, function->async,
                                    function->span));
      VAVUV_TRY(Place place, lower_value_to_temporary(builder, ObjectMethod{lowered, property.span}));
      // The last field tells methods, 1, from plain properties, which are pushed with 0 below.
      properties.push(ObjectProperty{*key, place, 1});
      continue;
    }
    VAVUV_TRY(std::optional<ObjectPropertyKey> key,
              lower_object_property_key(builder, property.key, property.computed));
    // The value is lowered even when the key is missing, so that its own diagnostics are recorded;
    // the property is then left out of the object.
    VAVUV_TRY(Place place, lower_expression_to_temporary(builder, property.value));
    if (key) properties.push(ObjectProperty{*key, place, 0});
  }
  return ObjectExpression{properties, node.span};
}

// Expects an arrow function or a function expression: whatever is not an arrow is dereferenced as
// a function. The number passed to `lower_function_expression` goes with the type of the node
// pointer, 1 for an arrow and 0 for a function, so the two have to be changed together.
Lowered<InstructionValue> lower_function_value(HIRBuilder& builder, ast::Expression expression) {
  if (const auto* arrow = expression.as_arrow_function_expression()) {
    VAVUV_TRY(FunctionId lowered, lower_function_expression(builder, 1, arrow));
    return FunctionExpression{std::nullopt, std::nullopt, std::nullopt, lowered,
                              FunctionExpressionKind::Arrow, arrow->span};
  }
  const ast::Function* function = expression.as_function_expression();
  VAVUV_TRY(FunctionId lowered, lower_function_expression(builder, 0, function));
  FunctionExpression value{std::nullopt, std::nullopt, std::nullopt, lowered,
                           FunctionExpressionKind::Expression, function->span};
  // Just the name written in the source is recorded. An arrow has none, and an anonymous function
  // leaves both name fields empty.
  if (function->id) {
    value.name = function->id->name.as_str();
    value.name_loc = function->id->span;
  }
  return value;
}

// A left-deep chain `a + b + c` is lowered link by link, innermost first, so
// that a long chain costs no recursion.
Lowered<InstructionValue> lower_binary(HIRBuilder& builder, const ast::BinaryExpression& node) {
  // Most chains are short: their links stay off the heap.
  absl::InlinedVector<const ast::BinaryExpression*, 4> chain{&node};
  while (const auto* inner = chain.back()->left.as_binary_expression()) chain.push_back(inner);
  // For `a + b + c` the chain holds the whole expression at index 0 and `a + b` at index 1, so the
  // innermost left operand is `a`. The loop then runs from the back: it puts `a + b` in a
  // temporary, makes that the new left side and combines it with `c`. A parenthesized left side
  // ends the chain and is lowered by recursion.
  VAVUV_TRY(Place left, lower_expression_to_temporary(builder, chain.back()->left));
  for (size_t i = chain.size(); i-- > 0;) {
    const ast::BinaryExpression& link = *chain[i];
    VAVUV_TRY(Place right, lower_expression_to_temporary(builder, link.right));
    BinaryExpression value{left, right, uint8_t(link.operator_), link.span};
    // The outermost link is returned as a value and not pushed, as the caller decides whether it
    // needs a temporary.
    if (i == 0) return value;
    VAVUV_TRY(left, lower_value_to_temporary(builder, value));
  }
  // The chain starts with `node`, so the loop runs at least once and returns at index 0.
  NUV_UNREACHABLE();
}

// Both arms store into one shared temporary and jump to the continuation, which is where the
// result is read. The current block ends in a `TernaryTerminal` that leads to the test block, and
// the test block ends in the branch that picks an arm.
Lowered<InstructionValue> lower_conditional(HIRBuilder& builder,
                                            const ast::ConditionalExpression& node) {
  const Span span = node.span;
  // Both ids are reserved before anything else is lowered: the arms need the continuation as their
  // jump target, and the order of the reservations is part of the output numbering.
  const BlockId continuation = builder.reserve_block();
  const BlockId test_block = builder.reserve_block();
  // Saved now because the builder moves on to a `Value` block for the test. The continuation has
  // to resume with the kind of the block in which the expression started.
  const BlockKind kind = builder.current_kind;
  const IdentifierId result = builder.make_temporary(span);
  // Builds one arm in a block of its own and yields the block's id. The result is written by a
  // `Const` store in each arm, of which one runs.
  auto arm = [&](const ast::Expression& expression) {
    return builder.enter_block(BlockKind::Value, [&]() -> Lowered<Terminal> {
      VAVUV_TRY(Place value, lower_expression_to_temporary(builder, expression));
      VAVUV_TRY(Place ignored,
                lower_value_to_temporary(
                    builder, StoreLocal{LValue{temporary_place(result, span), InstructionKind::Const},
                                        value, span}));
      (void)ignored;
      return make_terminal(GotoTerminal{continuation, GotoVariant::Break}, span);
    });
  };
  // The arms are built ahead of the test although they run after it; swapping these steps would
  // renumber the blocks and temporaries. A failure is held back here and looked at after the test
  // has been lowered.
  Lowered<BlockId> consequent = arm(node.consequent);
  Lowered<BlockId> alternate = arm(node.alternate);
  // This ends the current block and makes the test block current, so the instructions of the test
  // land there.
  builder.terminate_with_continuation(
      make_terminal(TernaryTerminal{test_block, continuation}, span), test_block, BlockKind::Value);
  Lowered<Place> test = lower_expression_to_temporary(builder, node.test);
  // With several failures the test's is the one returned, then the consequent's, then the
  // alternate's. These checks also guard the `std::get` calls below, which need the success
  // alternative.
  if (failed(test)) return take_failure(test);
  if (failed(consequent)) return take_failure(consequent);
  if (failed(alternate)) return take_failure(alternate);
  builder.terminate_with_continuation(
      make_terminal(BranchTerminal{std::get<0>(test), std::get<0>(consequent),
                                   std::get<0>(alternate), continuation},
                    span),
      continuation, kind);
  // The result has no name, so `lower_value_to_temporary` hands out its place directly and this
  // load adds no instruction.
  return LoadLocal{temporary_place(result, span), span};
}

// A left-deep chain `a || b || c` is lowered without recursion: first the
// steps each link takes before its left operand, outermost first, then the
// innermost left operand, then the steps after it, innermost first. That is
// the order the nested lowering has.
Lowered<InstructionValue> lower_logical(HIRBuilder& builder, const ast::LogicalExpression& node) {
  // What one operator of the chain has to remember between the two loops. `left` is a temporary
  // that the first loop already reads in `left_block` and the second loop fills. The two block
  // results may hold failures, which stay here until the second loop meets them.
  struct Link {
    const ast::LogicalExpression* node;
    BlockId continuation, test;
    BlockKind kind;
    IdentifierId result, left;
    Lowered<BlockId> left_block = BlockId{};
    Lowered<BlockId> right_block = BlockId{};
  };
  // Most chains are a single link, which stays off the heap.
  absl::InlinedVector<Link, 1> links;
  for (const ast::LogicalExpression* at = &node; at != nullptr;
       at = at->left.as_logical_expression()) {
    const Span span = at->span;
    const Span left_span = at->left.span();
    // Braced initializers are evaluated from left to right, so the continuation gets its id before
    // the test block. `current_kind` is read afresh for each link: an inner link starts inside the
    // test block of the outer one and therefore sees `Value`.
    Link link{at, builder.reserve_block(), builder.reserve_block(), builder.current_kind, {}, {}};
    link.result = builder.make_temporary(span);
    link.left = builder.make_temporary(left_span);
    // The short-circuit path: it copies the left operand's value into the result without
    // evaluating the right operand. `link.left` has no value yet when this block is built; its
    // load is pushed into the test block later, which runs first.
    link.left_block = builder.enter_block(BlockKind::Value, [&]() -> Lowered<Terminal> {
      VAVUV_TRY(Place ignored,
                lower_value_to_temporary(
                    builder,
                    StoreLocal{LValue{temporary_place(link.result, span), InstructionKind::Const},
                               temporary_place(link.left, left_span), left_span}));
      (void)ignored;
      return make_terminal(GotoTerminal{link.continuation, GotoVariant::Break}, span);
    });
    // The other path evaluates the right operand and stores that as the result. A chain in the
    // right operand is lowered through the ordinary recursion; just the left side is unrolled.
    link.right_block = builder.enter_block(BlockKind::Value, [&]() -> Lowered<Terminal> {
      VAVUV_TRY(Place right, lower_expression_to_temporary(builder, at->right));
      VAVUV_TRY(Place ignored,
                lower_value_to_temporary(
                    builder,
                    StoreLocal{LValue{temporary_place(link.result, span), InstructionKind::Const},
                               right, right.loc}));
      (void)ignored;
      return make_terminal(GotoTerminal{link.continuation, GotoVariant::Break}, span);
    });
    // The test block becomes current, so the next link inward opens inside it. The operator is
    // kept on this terminal, while the branch built later has the same shape for every operator.
    builder.terminate_with_continuation(
        make_terminal(LogicalTerminal{uint8_t(at->operator_), link.test, link.continuation}, span),
        link.test, BlockKind::Value);
    links.push_back(std::move(link));
  }
  // By now the current block is the innermost link's test block, which is where the first operand
  // belongs.
  Lowered<Place> left = lower_expression_to_temporary(builder, links.back().node->left);
  // For `a || b || c`, index 1 is `a || b` and index 0 the whole expression. The first round tests
  // `a`, with `b` on the right path, and leaves its result in `left`; the second round tests that
  // result, with `c` on the right path.
  for (size_t i = links.size(); i-- > 0;) {
    Link& link = links[i];
    const Span span = link.node->span;
    const Span left_span = link.node->left.span();
    if (failed(left)) continue;  // reported once every link is lowered
    if (failed(link.left_block)) {
      // The first failure found is kept while the remaining rounds are skipped: the innermost
      // operand's comes first, then those of the links from the inside out, the left block before
      // the right.
      left = take_failure(link.left_block);
      continue;
    }
    if (failed(link.right_block)) {
      left = take_failure(link.right_block);
      continue;
    }
    // Fills the temporary that both the branch and the left block read. It is pushed directly,
    // since `lower_value_to_temporary` would return the place of an unnamed operand and leave
    // `link.left` without a value.
    builder.push_instruction(temporary_place(link.left, left_span),
                             LoadLocal{std::get<0>(left), span}, span);
    // Ends the link's test block and continues in its continuation. For an inner link that is
    // still part of the next outer link's test, so the saved kind is restored.
    builder.terminate_with_continuation(
        make_terminal(BranchTerminal{temporary_place(link.left, left_span),
                                     std::get<0>(link.left_block), std::get<0>(link.right_block),
                                     link.continuation},
                      span),
        link.continuation, link.kind);
    // The link's value, `LoadLocal` of its unnamed result, is that place.
    left = temporary_place(link.result, span);
  }
  if (failed(left)) return take_failure(left);
  return LoadLocal{std::get<0>(left), node.span};
}

// All the expressions go into one `Sequence` block, which the current block enters through a
// `SequenceTerminal`. The value of the last expression is stored in a temporary that the
// continuation reads.
Lowered<InstructionValue> lower_sequence(HIRBuilder& builder, const ast::SequenceExpression& node) {
  const Span span = node.span;
  // Besides reporting the problem, this guarantees that the loop below assigns `last` at least
  // once before it is stored.
  if (node.expressions.empty()) return fallback(builder, err_lower_empty_sequence(span), span);
  const BlockId continuation = builder.reserve_block();
  const BlockKind kind = builder.current_kind;
  const IdentifierId result = builder.make_temporary(span);
  Lowered<BlockId> body = builder.enter_block(BlockKind::Sequence, [&]() -> Lowered<Terminal> {
    Place last;
    for (const ast::Expression& expression : node.expressions) {
      // Each round overwrites `last`. The earlier values are dropped, but their instructions stay
      // in the block for their side effects.
      VAVUV_TRY(last, lower_expression_to_temporary(builder, expression));
    }
    VAVUV_TRY(Place ignored,
              lower_value_to_temporary(
                  builder, StoreLocal{LValue{temporary_place(result, span), InstructionKind::Const},
                                      last, span}));
    (void)ignored;
    return make_terminal(GotoTerminal{continuation, GotoVariant::Break}, span);
  });
  // The id of the body is needed for the terminal, so a failure has to leave here, before the
  // current block is closed.
  if (failed(body)) return take_failure(body);
  builder.terminate_with_continuation(
      make_terminal(SequenceTerminal{std::get<0>(body), continuation}, span), continuation, kind);
  return LoadLocal{temporary_place(result, span), span};
}

// The identifier or member an update writes, looking through parentheses and
// TypeScript wrappers; none for anything else.
ast::Expression update_target(ast::Expression expression) {
  // Looks through more than `skip_transparent` does: `(x as any)++` still writes `x`, and a cast
  // has no meaning for the place being written. The target check comes first in each round, so
  // unwrapping stops at the outermost member and does not enter its object.
  for (;;) {
    if (expression.as_identifier_reference() != nullptr ||
        expression.as_static_member_expression() != nullptr ||
        expression.as_computed_member_expression() != nullptr ||
        expression.as_private_field_expression() != nullptr) {
      return expression;
    }
    if (const auto* p = expression.as_parenthesized_expression()) {
      expression = p->expression;
    } else if (const auto* as = expression.as_ts_as_expression()) {
      expression = as->expression;
    } else if (const auto* s = expression.as_ts_satisfies_expression()) {
      expression = s->expression;
    } else if (const auto* t = expression.as_ts_type_assertion()) {
      expression = t->expression;
    } else if (const auto* n = expression.as_ts_non_null_expression()) {
      expression = n->expression;
    } else if (const auto* i = expression.as_ts_instantiation_expression()) {
      expression = i->expression;
    } else {
      return ast::Expression::none();
    }
  }
}

Lowered<InstructionValue> lower_update(HIRBuilder& builder, const ast::UpdateExpression& node) {
  const Span span = node.span;
  const ast::Expression target = update_target(node.argument.to_expression());
  if (target.is_none()) return fallback(builder, todo_lower_update_argument_type(span), span);
  const ast::IdentifierReference* id = target.as_identifier_reference();
  if (id == nullptr) return lower_update_member(builder, node, target);
  const SymbolId symbol = reference_symbol_id(builder.cx.scoping, id->reference_id);
  // Captured variables are turned away before the lookup, since the update instructions built
  // below address a local identifier and not a context slot.
  if (builder.is_context_identifier(symbol)) {
    return fallback(builder, todo_lower_update_captured(span), span);
  }
  BindingLookup lookup = builder.lookup_binding(id->name.as_str(), id->span, symbol);
  switch (lookup.kind) {
    case BindingLookupKind::Failure:
      return std::move(*lookup.failure);
    case BindingLookupKind::Global:
      return fallback(builder, todo_lower_update_of_global(span), span);
    case BindingLookupKind::LocalBinding:
      break;
    // Imports and module-level bindings end up here; their message differs from the one for true
    // globals.
    default:
      return fallback(builder, todo_lower_update_global_argument(span), span);
  }
  // For a local binding this yields a place without emitting a load, so `value` and `lvalue` name
  // the same identifier: the update instruction both reads and writes it.
  VAVUV_TRY(Place value, lower_identifier(builder, id->name.as_str(), id->span, symbol));
  const Place lvalue = temporary_place(lookup.identifier, id->span);
  const UpdateOperator op = node.operator_ == ast::UpdateOperator::Increment
                                ? UpdateOperator::Increment
                                : UpdateOperator::Decrement;
  // The two instructions differ in their result: `++x` gives the new value and `x++` the old one.
  if (node.prefix) return PrefixUpdate{lvalue, value, op, span};
  return PostfixUpdate{lvalue, value, op, span};
}

Lowered<InstructionValue> lower_private_in(HIRBuilder& builder,
                                           const ast::PrivateInExpression& node) {
  if (auto error = record_error(builder.env().errors, todo_lower_private_name(node.left.span))) {
    return std::move(*error);
  }
  VAVUV_TRY(Place name, lower_value_to_temporary(
                            builder, Primitive{PrimitiveUndefined{}, node.left.span}));
  VAVUV_TRY(Place object, lower_expression_to_temporary(builder, node.right));
  return BinaryExpression{name, object, uint8_t(ast::BinaryOperator::In), node.span};
}

// The cast kind is 1 for `satisfies` and 0 for both `as` and the angle-bracket form. The type node
// is copied into the arena, and the instruction points to that copy.
Lowered<InstructionValue> lower_cast(HIRBuilder& builder, const ast::Expression& inner,
                                     const ast::TSType& type, uint8_t cast_kind, Span span) {
  VAVUV_TRY(Place value, lower_expression_to_temporary(builder, inner));
  const ast::TSType* copy = builder.arena().alloc<ast::TSType>(type);
  return TypeCastExpression{value, cast_kind, copy, span};
}

Lowered<InstructionValue> lower_expression_impl(HIRBuilder& builder, ast::Expression expression) {
  // The wrappers go first, so the span read next is that of the inner expression: for `(a)` it
  // covers `a` without the parentheses.
  expression = skip_transparent(expression);
  const Span span = expression.span();
  switch (expression.kind()) {
    case Kind::BooleanLiteral:
      return Primitive{expression.as_boolean_literal()->value, span};
    case Kind::NullLiteral:
      return Primitive{PrimitiveNull{}, span};
    case Kind::NumericLiteral:
      return Primitive{expression.as_numeric_literal()->value, span};
    case Kind::StringLiteral:
      return Primitive{expression.as_string_literal()->value.as_str(), span};
    case Kind::BigIntLiteral: {
      // No primitive holds a BigInt: the literal is kept as written, so that
      // it is re-emitted unchanged and never folded.
      auto* literal = builder.arena().alloc<ast::BigIntLiteral>(*expression.as_bigint_literal());
      // `UnsupportedNode` takes an expression, so the copied literal is wrapped in one; both live
      // in the arena because the instruction keeps the pointer.
      auto* copy = builder.arena().alloc<ast::Expression>(ast::Expression::from_bigint_literal(literal));
      return UnsupportedNode{copy, span};
    }
    case Kind::RegExpLiteral: {
      const ast::RegExpLiteral& literal = *expression.as_regexp_literal();
      return RegExpLiteral{literal.regex.pattern.text.as_str(),
                           regexp_flags_text(literal.regex.flags, builder.arena()), span};
    }
    case Kind::TemplateLiteral:
      return lower_template(builder, *expression.as_template_literal());
    case Kind::IdentifierReference: {
      const ast::IdentifierReference& id = *expression.as_identifier_reference();
      const SymbolId symbol = reference_symbol_id(builder.cx.scoping, id.reference_id);
      // The place is either the variable's own identifier or, for globals, imports and
      // module-level names, a temporary that already holds a `LoadGlobal`. In the second case the
      // `LoadLocal` returned below reads an unnamed temporary and folds away in
      // `lower_value_to_temporary`.
      VAVUV_TRY(Place place, lower_identifier(builder, id.name.as_str(), id.span, symbol));
      if (builder.is_context_identifier(symbol)) return LoadContext{place, 0, span};
      return LoadLocal{place, span};
    }
    case Kind::ArrayExpression:
      return lower_array(builder, *expression.as_array_expression());
    case Kind::ObjectExpression:
      return lower_object(builder, *expression.as_object_expression());
    case Kind::ArrowFunctionExpression:
    case Kind::FunctionExpression:
      return lower_function_value(builder, expression);
    case Kind::AssignmentExpression:
      return lower_assignment_expression(builder, *expression.as_assignment_expression());
    case Kind::AwaitExpression: {
      VAVUV_TRY(Place value,
                lower_expression_to_temporary(builder, expression.as_await_expression()->argument));
      return Await{value, span};
    }
    case Kind::BinaryExpression:
      return lower_binary(builder, *expression.as_binary_expression());
    case Kind::CallExpression:
    case Kind::NewExpression:
    case Kind::ImportExpression:
      return lower_call_like(builder, expression);
    case Kind::ChainExpression:
      return lower_optional_chain(builder, *expression.as_chain_expression());
    case Kind::ConditionalExpression:
      return lower_conditional(builder, *expression.as_conditional_expression());
    case Kind::LogicalExpression:
      return lower_logical(builder, *expression.as_logical_expression());
    case Kind::SequenceExpression:
      return lower_sequence(builder, *expression.as_sequence_expression());
    case Kind::TaggedTemplateExpression:
      return lower_tagged_template(builder, *expression.as_tagged_template_expression());
    case Kind::UnaryExpression: {
      const ast::UnaryExpression& node = *expression.as_unary_expression();
      // Split off before the argument is lowered: `delete` acts on the property itself, whereas
      // the other unary operators need the value.
      if (node.operator_ == ast::UnaryOperator::Delete) return lower_delete(builder, node);
      VAVUV_TRY(Place value, lower_expression_to_temporary(builder, node.argument));
      return UnaryExpression{value, unary_operator(node.operator_), span};
    }
    case Kind::UpdateExpression:
      return lower_update(builder, *expression.as_update_expression());
    case Kind::PrivateInExpression:
      return lower_private_in(builder, *expression.as_private_in_expression());
    case Kind::ImportMeta:
      return MetaProperty{"import", "meta", span};
    case Kind::NewTarget:
      return fallback(builder, todo_lower_meta_property(span), span);
    case Kind::ThisExpression:
      return fallback(builder, todo_lower_this(span), span);
    case Kind::Super:
      return fallback(builder, todo_lower_super(span), span);
    case Kind::YieldExpression:
      return fallback(builder, todo_lower_yield(span), span);
    case Kind::ClassExpression: {
      const ast::Class& node = *expression.as_class_expression();
      // The label runs to the end of the class name if there is one. Otherwise it covers the five
      // letters of `class`, so an anonymous class starting at 10 is labelled 10 to 15.
      const uint32_t end = node.id ? node.id->span.end : std::min(span.start + 5, span.end);
      return fallback(builder, todo_lower_class_expression(Span{span.start, end}), span);
    }
    case Kind::JSXElement:
      return lower_jsx_element(builder, *expression.as_jsx_element());
    case Kind::JSXFragment:
      return lower_jsx_fragment(builder, *expression.as_jsx_fragment());
    case Kind::TSAsExpression: {
      const ast::TSAsExpression& node = *expression.as_ts_as_expression();
      return lower_cast(builder, node.expression, node.type_annotation, 0, span);
    }
    case Kind::TSTypeAssertion: {
      const ast::TSTypeAssertion& node = *expression.as_ts_type_assertion();
      return lower_cast(builder, node.expression, node.type_annotation, 0, span);
    }
    case Kind::TSSatisfiesExpression: {
      const ast::TSSatisfiesExpression& node = *expression.as_ts_satisfies_expression();
      return lower_cast(builder, node.expression, node.type_annotation, 1, span);
    }
    case Kind::V8IntrinsicExpression:
      internal_error(kV8Intrinsic);
    case Kind::ComputedMemberExpression:
    case Kind::StaticMemberExpression:
    case Kind::PrivateFieldExpression:
      return lower_member_expression(builder, expression);
    case Kind::ParenthesizedExpression:
    case Kind::TSNonNullExpression:
    case Kind::TSInstantiationExpression:
      break;  // skipped above
  }
  NUV_UNREACHABLE();
}

}  // namespace

// The guarded way into expression lowering. Operands come back through here by way of
// `lower_expression_to_temporary`, so each nested expression takes a level of the shared budget,
// which is what bounds the recursion. Too deep a nesting is returned as a failure and not replaced
// by `undefined`, so callers stop as well.
Lowered<InstructionValue> lower_expression(HIRBuilder& builder, const ast::Expression& expression) {
  NestingBudget& budget = builder.cx.budget;
  NestingLevel level(budget);
  if (level.refused()) return todo_nesting_too_deep(expression.span());
  if (budget.stack_low()) {
    // The same call again on a fresh segment, where it takes its level anew.
    return level.again([&] { return lower_expression(builder, expression); });
  }
  return lower_expression_impl(builder, expression);
}

Lowered<Place> lower_expression_to_temporary(HIRBuilder& builder,
                                             const ast::Expression& expression) {
  Lowered<InstructionValue> value = lower_expression(builder, expression);
  if (failed(value)) return take_failure(value);
  return lower_value_to_temporary(builder, std::move(std::get<0>(value)));
}

// Gives the value a place, avoiding a copy where it can. A `LoadLocal` of an unnamed temporary
// returns that temporary. A load of a named variable does become an instruction, as it fixes the
// value at this point: in `x + (x = 2)` the left operand has to keep the old `x`.
Lowered<Place> lower_value_to_temporary(HIRBuilder& builder, InstructionValue&& value) {
  if (const auto* load = std::get_if<LoadLocal>(&value)) {
    if (!builder.env().tables.identifiers[load->place.identifier].name) return load->place;
  }
  return push_value_to_temporary(builder, std::move(value));
}

Place push_value_to_temporary(HIRBuilder& builder, InstructionValue&& value) {
  // Has to be read before the value is moved into the instruction.
  const OptSpan loc = value_loc(value);
  const IdentifierId id = builder.make_temporary(loc);
  const Place place = temporary_place(id, loc);
  builder.push_instruction(place, std::move(value), loc);
  return place;
}

// Resolves a name to the place from which it is read. A local binding yields its own identifier
// with no instruction, and the caller then adds `LoadLocal` or `LoadContext`. The other bindings
// are loaded into a temporary by `LoadGlobal`, which records where the name comes from.
Lowered<Place> lower_identifier(HIRBuilder& builder, std::string_view name, Span span,
                                SymbolId symbol) {
  BindingLookup lookup = builder.lookup_binding(name, span, symbol);
  NonLocalBinding binding;
  binding.name = name;
  switch (lookup.kind) {
    case BindingLookupKind::Failure:
      return std::move(*lookup.failure);
    case BindingLookupKind::LocalBinding:
      return temporary_place(lookup.identifier, span);
    case BindingLookupKind::Global: {
      std::optional<NuvDiagnostic> diagnostic;
      // Checked just for names that resolve to no binding, so a parameter called `arguments` is
      // accepted. After the error is recorded the name is still lowered as a global load.
      if (name == "eval") diagnostic = err_lower_eval(span);
      if (name == "arguments") diagnostic = err_lower_implicit_arguments(span);
      if (diagnostic) {
        if (auto error = record_error(builder.env().errors, std::move(*diagnostic))) {
          return std::move(*error);
        }
      }
      binding.kind = NonLocalBindingKind::Global;
      break;
    }
    case BindingLookupKind::ImportDefault:
      binding.kind = NonLocalBindingKind::ImportDefault;
      binding.module = lookup.module;
      break;
    case BindingLookupKind::ImportSpecifier:
      binding.kind = NonLocalBindingKind::ImportSpecifier;
      binding.module = lookup.module;
      // The exported name, which can differ from the local one: in `import {a as b}`, `name` is
      // `b` and `imported` is `a`.
      binding.imported = lookup.imported.as_str();
      break;
    case BindingLookupKind::ImportNamespace:
      binding.kind = NonLocalBindingKind::ImportNamespace;
      binding.module = lookup.module;
      break;
    case BindingLookupKind::ModuleLocal:
      binding.kind = NonLocalBindingKind::ModuleLocal;
      break;
  }
  return lower_value_to_temporary(builder, LoadGlobal{binding, span});
}

// Reads a variable into a temporary in one step. `loc` becomes the location of the load, while the
// place keeps the span of the reference, so a caller can attribute the load to a larger
// expression.
Lowered<Place> load_identifier(HIRBuilder& builder, const ast::IdentifierReference& reference,
                               Span loc) {
  const SymbolId symbol = reference_symbol_id(builder.cx.scoping, reference.reference_id);
  VAVUV_TRY(Place place, lower_identifier(builder, reference.name.as_str(), reference.span, symbol));
  if (builder.is_context_identifier(symbol)) {
    return lower_value_to_temporary(builder, LoadContext{place, 0, loc});
  }
  return lower_value_to_temporary(builder, LoadLocal{place, loc});
}

// Tells whether the target is a plain local variable, so that a `StoreLocal`-like write fits it.
// Captured variables, globals and imports give false, and so does `skip`, which answers before any
// lookup. A failed lookup is passed on as a failure and must not be taken for false.
Lowered<bool> is_local_store_target(HIRBuilder& builder, bool skip,
                                    const ast::IdentifierReference& target) {
  if (skip) return false;
  const SymbolId symbol = reference_symbol_id(builder.cx.scoping, target.reference_id);
  if (builder.is_context_identifier(symbol)) return false;
  BindingLookup lookup = builder.lookup_binding(target.name.as_str(), target.span, symbol);
  if (lookup.kind == BindingLookupKind::Failure) return std::move(*lookup.failure);
  return lookup.kind == BindingLookupKind::LocalBinding;
}

std::string_view expression_kind_name(uint8_t tag) {
  // Indexed by the numeric tag of the expression kind, so the order has to follow the tags. The
  // names are the ones shown in messages and can differ from the kind: an identifier reference
  // reads `Identifier`, and the last three entries share `MemberExpression`. Tags 41 to 47 have no
  // name.
  static constexpr std::string_view kNames[51] = {
      "BooleanLiteral",        "NullLiteral",
      "NumericLiteral",        "BigIntLiteral",
      "RegExpLiteral",         "StringLiteral",
      "TemplateLiteral",       "Identifier",
      "Super",                 "ArrayExpression",
      "ArrowFunctionExpression", "AssignmentExpression",
      "AwaitExpression",       "BinaryExpression",
      "CallExpression",        "OptionalMemberExpression",
      "ClassExpression",       "ConditionalExpression",
      "FunctionExpression",    "Import",
      "LogicalExpression",     "NewExpression",
      "ObjectExpression",      "ParenthesizedExpression",
      "SequenceExpression",    "TaggedTemplateExpression",
      "ThisExpression",        "UnaryExpression",
      "UpdateExpression",      "YieldExpression",
      "BinaryExpression",      "MetaProperty",
      "MetaProperty",          "JSXElement",
      "JSXFragment",           "TSAsExpression",
      "TSSatisfiesExpression", "TSTypeAssertion",
      "TSNonNullExpression",   "TSInstantiationExpression",
      "V8IntrinsicExpression", "",
      "",                      "",
      "",                      "",
      "",                      "",
      "MemberExpression",      "MemberExpression",
      "MemberExpression"};
  // A tag past the end gives an empty view instead of reading outside the table.
  return tag < std::size(kNames) ? kNames[tag] : std::string_view();
}

// Yields a string, identifier or computed key. An empty optional is not a failure: it means that a
// diagnostic was recorded and the caller has to go on without a key.
Lowered<std::optional<ObjectPropertyKey>> lower_object_property_key(HIRBuilder& builder,
                                                                    const ast::PropertyKey& key,
                                                                    bool computed) {
  // Reads the span straight from the start of the node, whichever kind of key it is. This holds as
  // long as every key node begins with its span.
  const Span span = *static_cast<const Span*>(key.address());
  // Tested before `computed`, so that `{'s': 1}` and `{['s']: 1}` give the same key and the second
  // needs no instruction.
  if (const auto* string = key.as_string_literal()) {
    return std::optional<ObjectPropertyKey>(StringKey{string->value.as_str(), span});
  }
  if (!computed) {
    if (const auto* name = key.as_static_identifier()) {
      return std::optional<ObjectPropertyKey>(IdentifierKey{name->name.as_str(), span});
    }
    if (const auto* number = key.as_numeric_literal()) {
      // JavaScript names a numeric property by the number's value, not its spelling, so `1e3` and
      // `1000` both become the key `1000`.
      return std::optional<ObjectPropertyKey>(
          IdentifierKey{number_key_text(number->value, builder.arena()), span});
    }
    if (const auto* bigint = key.as_bigint_literal()) {
      return std::optional<ObjectPropertyKey>(StringKey{bigint->value.as_str(), span});
    }
    const OptSpan at = key.as_identifier_reference() != nullptr ? OptSpan(span) : std::nullopt;
    if (auto error = record_error(builder.env().errors, todo_lower_object_key_type(at))) {
      return std::move(*error);
    }
    return std::optional<ObjectPropertyKey>();
  }
  // Any other bracketed key is evaluated into a temporary, including a number such as `[1]`, as
  // just string literals are recognised above.
  VAVUV_TRY(Place place, lower_expression_to_temporary(builder, key.to_expression()));
  return std::optional<ObjectPropertyKey>(ComputedKey{place, span});
}

bool is_reorderable_expression(const HIRBuilder& builder, const ast::Expression& root,
                               bool allow_local) {
  const Scoping& scoping = builder.cx.scoping;
  const AstNodes& nodes = builder.cx.nodes;
  // A missing symbol means that the name resolves to no declaration, that is, to a global.
  // Together with names bound in the root scope these do not depend on the function's own state.
  auto program_level = [&](SymbolId symbol) {
    return symbol.is_none() || builder.cx.facts.binding_scope(symbol) == Scoping::root_scope_id();
  };
  // Every part must be reorderable: a work list instead of recursion, off
  // the heap while the expression is small.
  absl::InlinedVector<std::pair<ast::Expression, bool>, 8> pending{{root, allow_local}};
  while (!pending.empty()) {
    // The entry is copied out before `pop_back`, because the pushes further down may reuse or
    // reallocate its storage.
    const auto [expression, local] = pending.back();
    pending.pop_back();
    switch (expression.kind()) {
      case Kind::BooleanLiteral:
      case Kind::NullLiteral:
      case Kind::NumericLiteral:
      case Kind::BigIntLiteral:
      case Kind::RegExpLiteral:
      case Kind::StringLiteral:
        break;
      case Kind::IdentifierReference: {
        // With locals allowed any variable is accepted, without looking up its scope.
        if (local) break;
        const SymbolId symbol =
            reference_symbol_id(scoping, expression.as_identifier_reference()->reference_id);
        if (!program_level(symbol)) return false;
        break;
      }
      case Kind::ArrayExpression:
        for (const auto& element : expression.as_array_expression()->elements) {
          if (!element.is_expression()) return false;  // a spread or a hole
          pending.emplace_back(element.to_expression(), local);
        }
        break;
      case Kind::ArrowFunctionExpression: {
        const auto& arrow = *expression.as_arrow_function_expression();
        // An empty block body does nothing and is accepted; one with statements is refused without
        // being examined. An expression body is checked with locals disallowed, even if the root
        // allows them: `() => x` passes for a module-level `x` but fails for a local one, and `y
        // => y` fails because its parameter is not at program level.
        if (const auto* block = arrow.body.as_function_body()) {
          if (!block->statements.empty()) return false;
        } else {
          pending.emplace_back(arrow.body.to_expression(), false);
        }
        break;
      }
      case Kind::CallExpression:
      case Kind::NewExpression: {
        const ast::Expression callee = expression.as_call_expression() != nullptr
                                           ? expression.as_call_expression()->callee
                                           : expression.as_new_expression()->callee;
        const auto& arguments = expression.as_call_expression() != nullptr
                                    ? expression.as_call_expression()->arguments
                                    : expression.as_new_expression()->arguments;
        // A call counts as reorderable when its callee and all its arguments do; the call itself
        // is no obstacle. A spread argument is refused.
        pending.emplace_back(callee, local);
        for (const auto& argument : arguments) {
          if (!argument.is_expression()) return false;
          pending.emplace_back(argument.to_expression(), local);
        }
        break;
      }
      case Kind::ConditionalExpression: {
        const auto& node = *expression.as_conditional_expression();
        pending.emplace_back(node.test, local);
        pending.emplace_back(node.consequent, local);
        pending.emplace_back(node.alternate, local);
        break;
      }
      case Kind::LogicalExpression: {
        const auto& node = *expression.as_logical_expression();
        pending.emplace_back(node.left, local);
        pending.emplace_back(node.right, local);
        break;
      }
      case Kind::ObjectExpression:
        for (const auto& item : expression.as_object_expression()->properties) {
          const ast::ObjectProperty* property = item.as_object_property();
          // A null property is a spread. Methods, accessors and computed keys are refused as well,
          // so just the values of plain properties are left to check.
          if (property == nullptr || property->method || property->computed ||
              property->kind != ast::PropertyKind::Init) {
            return false;
          }
          pending.emplace_back(property->value, local);
        }
        break;
      case Kind::ParenthesizedExpression:
        pending.emplace_back(expression.as_parenthesized_expression()->expression, local);
        break;
      case Kind::TSAsExpression:
        pending.emplace_back(expression.as_ts_as_expression()->expression, local);
        break;
      case Kind::TSSatisfiesExpression:
        pending.emplace_back(expression.as_ts_satisfies_expression()->expression, local);
        break;
      case Kind::TSTypeAssertion:
        pending.emplace_back(expression.as_ts_type_assertion()->expression, local);
        break;
      case Kind::TSNonNullExpression:
        pending.emplace_back(expression.as_ts_non_null_expression()->expression, local);
        break;
      case Kind::TSInstantiationExpression:
        pending.emplace_back(expression.as_ts_instantiation_expression()->expression, local);
        break;
      case Kind::UnaryExpression: {
        const auto& node = *expression.as_unary_expression();
        // Accepts `+a`, `-a` and `!a`. The others, among them `typeof`, `void` and `~`, are
        // refused whatever their operand is.
        if (node.operator_ != ast::UnaryOperator::UnaryPlus &&
            node.operator_ != ast::UnaryOperator::UnaryNegation &&
            node.operator_ != ast::UnaryOperator::LogicalNot) {
          return false;
        }
        pending.emplace_back(node.argument, local);
        break;
      }
      case Kind::ComputedMemberExpression:
      case Kind::StaticMemberExpression:
      case Kind::PrivateFieldExpression: {
        // Follows the objects down to the root of the access, so `A.b.c` is judged by `A`. The
        // root has to be a bare identifier: a call or a parenthesized object ends the walk and is
        // refused.
        ast::Expression base = expression;
        for (;;) {
          if (const auto* c = base.as_computed_member_expression()) {
            base = c->object;
          } else if (const auto* s = base.as_static_member_expression()) {
            base = s->object;
          } else if (const auto* p = base.as_private_field_expression()) {
            base = p->object;
          } else {
            break;
          }
        }
        const auto* id = base.as_identifier_reference();
        if (id == nullptr) return false;
        const SymbolId symbol = reference_symbol_id(scoping, id->reference_id);
        // `local` is not consulted here, so a member of an ordinary local variable is refused even
        // when plain locals are allowed. Members of an enum are the exception and pass wherever
        // the enum is declared.
        if (!program_level(symbol) &&
            symbol_declaration_kind(scoping, nodes, symbol) != DeclarationKind::TSEnumDeclaration) {
          return false;
        }
        break;
      }
      // Kinds not listed are refused, function expressions, templates and assignments among them,
      // so a newly added kind counts as not reorderable until it gets a case.
      default:
        return false;
    }
  }
  return true;
}

// The check here just reports. Unless recording the diagnostic fails, an expression that is not
// reorderable is lowered all the same, so its instructions and any further diagnostics are
// produced as usual.
Lowered<Place> lower_reorderable_expression(HIRBuilder& builder,
                                            const ast::Expression& expression) {
  if (!is_reorderable_expression(builder, expression, true)) {
    Span label = expression.span();
    // Over a function's head rather than all of it.
    if (const auto* f = expression.as_function_expression()) {
      if (f->id) {
        label = f->id->span;
      } else if (f->body != nullptr) {
        // One past the start of the body takes in the opening brace, so the label shows the head
        // up to and including `{`.
        label = Span{f->span.start, std::min(f->body->span.start + 1, f->span.end)};
      }
    } else if (const auto* a = expression.as_arrow_function_expression()) {
      if (const auto* block = a->body.as_function_body()) {
        label = Span{a->span.start, std::min(block->span.start + 1, a->span.end)};
      } else {
        // There is no brace to include, so the label stops where the body starts: for `(a) => a.b`
        // at offset 0 it covers 0 to 7.
        label = Span{a->span.start, a->body.to_expression().span().start};
      }
    }
    NuvDiagnostic diagnostic =
        todo_lower_reorderable_expression(expression_kind_name(expression.tag()), label);
    if (auto error = record_error(builder.env().errors, std::move(diagnostic))) {
      return std::move(*error);
    }
  }
  return lower_expression_to_temporary(builder, expression);
}

Lowered<InstructionValue> lower_jsx_fragment(HIRBuilder& builder,
                                             const ast::JSXFragment& fragment) {
  ArenaVec<Place> children = ArenaVec<Place>::new_in(builder.arena());
  for (const ast::JSXChild& child : fragment.children) {
    // A child can succeed without yielding a place, and it is then left out of the list. The order
    // of the others is kept.
    VAVUV_TRY(std::optional<Place> place, lower_jsx_child(builder, child));
    if (place) children.push(*place);
  }
  // The spans of the opening and closing tags are stored apart from that of the whole fragment.
  return JsxFragment{children, fragment.opening_fragment.span, fragment.closing_fragment.span,
                     fragment.span};
}

}  // namespace nuv::vavuv
