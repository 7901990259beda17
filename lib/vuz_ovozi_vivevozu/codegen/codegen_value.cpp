// Instruction values, places, dependencies and the generic instruction
// statement.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "vuz_ovozi_vivevozu/codegen/codegen_context.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/validation/validation_support.h"

namespace nuv::vavuv {
namespace {

using ast::Expression;

// Copies the text into the arena first, so the node stays valid once the caller's buffer is gone.
Expression string_literal(CodegenContext& cx, std::string_view text, Span span) {
  auto* node = make<ast::StringLiteral>(cx, span);
  node->value = Atom(cx.allocator.alloc_str(text));
  return Expression::from_string_literal(node);
}

ArenaVec<ast::Argument> empty_arguments(CodegenContext& cx) {
  return ArenaVec<ast::Argument>::new_in(cx.allocator);
}

const Identifier& identifier_of(CodegenContext& cx, IdentifierId id) {
  return cx.env.tables.identifiers[id];
}

// A delete has no entry here: the property and computed delete cases in codegen_base_value pass
// ast::UnaryOperator::Delete to unary() themselves.
ast::UnaryOperator map_unary_operator(UnaryOperator op) {
  switch (op) {
    case UnaryOperator::Minus:
      return ast::UnaryOperator::UnaryNegation;
    case UnaryOperator::Plus:
      return ast::UnaryOperator::UnaryPlus;
    case UnaryOperator::Not:
      return ast::UnaryOperator::LogicalNot;
    case UnaryOperator::BitNot:
      return ast::UnaryOperator::BitwiseNot;
    case UnaryOperator::Typeof:
      return ast::UnaryOperator::Typeof;
    case UnaryOperator::Void:
      return ast::UnaryOperator::Void;
  }
  // Reached when op holds a number that matches none of the enumerators, since each case above
  // returns.
  return ast::UnaryOperator::UnaryPlus;
}

Expression unary(CodegenContext& cx, ast::UnaryOperator op, Expression argument, Span span) {
  auto* node = make<ast::UnaryExpression>(cx, span);
  node->operator_ = op;
  node->argument = argument;
  return Expression::from_unary_expression(node);
}

Expression binary(CodegenContext& cx, Expression left, ast::BinaryOperator op, Expression right,
                  Span span) {
  auto* node = make<ast::BinaryExpression>(cx, span);
  node->left = left;
  node->operator_ = op;
  node->right = right;
  return Expression::from_binary_expression(node);
}

// Turns a compile-time constant back into source form. Several constants have no literal token in
// JavaScript and need an expression instead: undefined is an identifier, and NaN, the infinities
// and negative numbers are built from operators. The result can therefore be a unary or binary
// node, not just a literal.
Expression codegen_literal(CodegenContext& cx, const PrimitiveValue& literal, Span span) {
  if (std::holds_alternative<PrimitiveNull>(literal)) {
    return Expression::from_null_literal(make<ast::NullLiteral>(cx, span));
  }
  if (std::holds_alternative<PrimitiveUndefined>(literal)) {
    return Expression::from_identifier_reference(
        identifier_reference(cx.allocator, "undefined", span));
  }
  if (const bool* b = std::get_if<bool>(&literal)) {
    auto* node = make<ast::BooleanLiteral>(cx, span);
    node->value = *b;
    return Expression::from_boolean_literal(node);
  }
  if (const auto* text = std::get_if<std::string_view>(&literal)) {
    return string_literal(cx, *text, span);
  }
  // The variant's other alternatives have returned by now, so std::get cannot throw here.
  const double x = std::get<double>(literal);
  // NaN is written as 0 / 0, which needs no global name and so cannot be shadowed. This test has
  // to be made by isnan, because NaN compares false with everything and would slip past the sign
  // check below.
  if (std::isnan(x)) {
    return binary(cx, build_numeric_literal(cx.allocator, 0, span), ast::BinaryOperator::Division,
                  build_numeric_literal(cx.allocator, 0, span), span);
  }
  // Infinity is a plain global reference, negated for the lower end: minus infinity becomes
  // -Infinity as a unary node.
  if (std::isinf(x)) {
    Expression infinity =
        Expression::from_identifier_reference(identifier_reference(cx.allocator, "Infinity", span));
    return x > 0 ? infinity : unary(cx, ast::UnaryOperator::UnaryNegation, infinity, span);
  }
  // Numeric literals carry no sign in JavaScript, so -5 becomes a unary negation around the
  // literal 5. Both nodes share the same span.
  if (x < 0) {
    return unary(cx, ast::UnaryOperator::UnaryNegation,
                 build_numeric_literal(cx.allocator, -x, span), span);
  }
  return build_numeric_literal(cx.allocator, x, span);
}

// Generates call arguments in source order and replaces whatever out held. A failure part way
// returns at once and leaves the arguments built so far in out, so a caller must not use out
// unless the status is empty.
CodegenStatus codegen_arguments(CodegenContext& cx, const ArenaVec<CallArgument>& args,
                                ArenaVec<ast::Argument>& out) {
  out = ArenaVec<ast::Argument>::with_capacity_in(args.size(), cx.allocator);
  for (const CallArgument& arg : args) {
    if (const Place* place = std::get_if<Place>(&arg)) {
      Expression e;
      CG_TRY(codegen_place_expression(cx, *place, e));
      out.push(ast::Argument::from_expression(e));
    } else {
      // An argument that is not a plain Place has to be a SpreadPattern. The spread node takes the
      // location of the place being spread, as no separate location is read for the dots.
      const Place& spread_place = std::get<SpreadPattern>(arg).place;
      Expression e;
      CG_TRY(codegen_place_expression(cx, spread_place, e));
      auto* spread = make<ast::SpreadElement>(cx, span_of(spread_place.loc));
      spread->argument = e;
      out.push(ast::Argument::from_spread_element(spread));
    }
  }
  return std::nullopt;
}

// Builds the call and, for hooks in guarded client output, wraps it in an immediately invoked
// function. The wrapper is an expression, so a guarded hook call can stand wherever the bare call
// could. callee_id is used just to ask whether the callee is a hook; the callee's code comes in
// ready made.
Expression build_call_expression(CodegenContext& cx, Expression callee,
                                 ArenaVec<ast::Argument> args, IdentifierId callee_id, Span span) {
  auto* call = make<ast::CallExpression>(cx, span);
  call->callee = callee;
  call->arguments = args;
  Expression plain = Expression::from_call_expression(call);
  // Guards need both a configured guard function name and client output. If either is absent the
  // call goes out bare, and the hook lookup is skipped.
  if (!cx.env.hook_guard_name || cx.env.output_mode != OutputMode::Client) return plain;
  if (!identifier_hook_kind(cx.env, callee_id)) return plain;
  // (function () { try { guard(2); return C; } finally { guard(3); } })()
  auto* ret = make<ast::ReturnStatement>(cx, Span());
  // The call sits in a return inside the try block, so its value leaves the wrapper while the
  // finally part still runs afterwards, also when the hook throws.
  ret->argument = plain;
  auto statements = ArenaVec<ast::Statement>::new_in(cx.allocator);
  statements.push(ast::Statement::from_return_statement(ret));
  auto* body = make<ast::FunctionBody>(cx, Span());
  body->directives = ArenaVec<ast::Directive>::new_in(cx.allocator);
  body->statements = ArenaVec<ast::Statement>::new_in(cx.allocator);
  // With a guard named g and a call useX(), the body becomes try { g(2); return useX(); } finally
  // { g(3); }.
  body->statements.push(build_guarded_try(cx.allocator, *cx.env.hook_guard_name, statements, 2, 3));
  auto* params = make<ast::FormalParameters>(cx, Span());
  params->items = ArenaVec<ast::FormalParameter>::new_in(cx.allocator);
  auto* fn = make<ast::Function>(cx, Span());
  fn->type = ast::FunctionType::FunctionExpression;
  fn->params = params;
  fn->body = body;
  auto* outer = make<ast::CallExpression>(cx, Span());
  outer->callee = Expression::from_function_expression(fn);
  outer->arguments = empty_arguments(cx);
  return Expression::from_call_expression(outer);
}

// Picks among three member forms. A numeric property gives a[0] whatever computed says, a string
// with computed set gives a["x"], and any other string gives a.x. The result is thus a computed or
// a static member node, which the PropertyStore case depends on when it reinterprets it as an
// assignment target.
Expression codegen_named_member(CodegenContext& cx, Expression object,
                                const PropertyLiteral& property, bool computed, Span span,
                                OptSpan property_loc) {
  // Without its own location the property borrows the span of the whole member expression.
  const Span property_span = property_loc ? *property_loc : span;
  if (const double* number = std::get_if<double>(&property)) {
    auto* node = make<ast::ComputedMemberExpression>(cx, span);
    node->object = object;
    node->expression = build_numeric_literal(cx.allocator, *number, property_span);
    return Expression::from_computed_member_expression(node);
  }
  const std::string_view name = std::get<std::string_view>(property);
  if (computed) {
    auto* node = make<ast::ComputedMemberExpression>(cx, span);
    node->object = object;
    node->expression = string_literal(cx, name, property_span);
    return Expression::from_computed_member_expression(node);
  }
  auto* node = make<ast::StaticMemberExpression>(cx, span);
  node->object = object;
  node->property.span = property_span;
  node->property.name = Ident::from_in(name, cx.allocator);
  return Expression::from_static_member_expression(node);
}

// Returns the literal by value, because a tagged template embeds it as a field while a plain
// template copies it into an arena node. The quasis and expressions are not checked against each
// other here; a well formed template has one more quasi than expressions.
ast::TemplateLiteral codegen_template_literal(CodegenContext& cx,
                                              const ArenaVec<TemplateQuasi>& quasis,
                                              ArenaVec<Expression> expressions, Span span) {
  ast::TemplateLiteral literal;
  literal.span = span;
  literal.quasis = ArenaVec<ast::TemplateElement>::with_capacity_in(quasis.size(), cx.allocator);
  for (size_t i = 0; i < quasis.size(); ++i) {
    ast::TemplateElement element;
    element.span = quasis[i].span;
    element.raw = Atom(cx.allocator.alloc_str(quasis[i].raw));
    // A quasi can lack a cooked value: JavaScript allows invalid escapes in tagged templates,
    // where just the raw text is defined. The field is then left unset.
    if (quasis[i].cooked) element.cooked = Atom(cx.allocator.alloc_str(*quasis[i].cooked));
    // The tail flag marks the closing piece. In a template with quasis "a" and "b", index 0 gets
    // false and index 1 gets true.
    element.tail = i + 1 == quasis.size();
    literal.quasis.push(element);
  }
  literal.expressions = expressions;
  return literal;
}

// Generates the places in order into a fresh list and stops at the first failure. Template
// literals use it for their substitutions.
CodegenStatus place_list(CodegenContext& cx, const ArenaVec<Place>& places,
                         ArenaVec<Expression>& out) {
  out = ArenaVec<Expression>::with_capacity_in(places.size(), cx.allocator);
  for (const Place& place : places) {
    Expression e;
    CG_TRY(codegen_place_expression(cx, place, e));
    out.push(e);
  }
  return std::nullopt;
}

// Collects the flags as bits, so their order and repeats do not matter: "gi" and "ig" both give kG
// | kI. A letter outside the known set is dropped without an error.
ast::RegExpFlags parse_regexp_flags(std::string_view text) {
  ast::RegExpFlags flags;
  for (char c : text) {
    switch (c) {
      case 'g':
        flags.bits |= ast::RegExpFlags::kG;
        break;
      case 'i':
        flags.bits |= ast::RegExpFlags::kI;
        break;
      case 'm':
        flags.bits |= ast::RegExpFlags::kM;
        break;
      case 's':
        flags.bits |= ast::RegExpFlags::kS;
        break;
      case 'u':
        flags.bits |= ast::RegExpFlags::kU;
        break;
      case 'y':
        flags.bits |= ast::RegExpFlags::kY;
        break;
      case 'd':
        flags.bits |= ast::RegExpFlags::kD;
        break;
      case 'v':
        flags.bits |= ast::RegExpFlags::kV;
        break;
      default:
        break;
    }
  }
  return flags;
}

// Narrows an expression to something that ++ or -- may be applied to: an identifier, a computed
// member or a static member. Anything else, an optional chain included, ends as an invariant
// error, since JavaScript does not accept it as an update target.
CodegenStatus codegen_update_target(Expression expression, ast::SimpleAssignmentTarget& out,
                                    CodegenContext& cx) {
  // An identifier gets a new reference node with the same name and span, while the member cases
  // below reuse the node they were given.
  if (const auto* id = expression.as_identifier_reference()) {
    out = ast::SimpleAssignmentTarget::from_assignment_target_identifier(
        identifier_reference(cx.allocator, id->name.as_str(), id->span));
    return std::nullopt;
  }
  if (auto* m = expression.as_computed_member_expression()) {
    out = ast::SimpleAssignmentTarget::from_computed_member_expression(m);
    return std::nullopt;
  }
  if (auto* m = expression.as_static_member_expression()) {
    out = ast::SimpleAssignmentTarget::from_static_member_expression(m);
    return std::nullopt;
  }
  return invariant_codegen_update_target(std::nullopt);
}

// A chain element back into plain expression position, so that a nested
// optional link extends the enclosing chain. The element's tags are not
// the expression's (a call element is 0, the tag of a boolean literal).
Expression unwrap_chain(Expression e) {
  if (const auto* chain = e.as_chain_expression()) return chain->expression.to_expression();
  return e;
}

// Wraps one link of an optional chain. The inner value must come out as a call, a member access or
// an existing chain. For a?.b.c the inner link gives a chain holding a?.b; the outer link finds
// that chain as its object, unwraps it and ends with a single chain around a?.b.c. Leaving the
// inner chain in place would mean (a?.b).c, which no longer short-circuits past .c.
[[gnu::noinline]] CodegenStatus codegen_optional(CodegenContext& cx, OptionalValue& value,
                                                 GeneratedValue& out) {
  GeneratedValue inner;
  CG_TRY(codegen_instruction_value(cx, *value.value, inner));
  // JSX text can be neither called nor read from, so it cannot be a chain link.
  if (inner.text != nullptr) return invariant_codegen_optional_value(std::nullopt);
  Expression e = inner.expression;
  ast::ChainElement element;
  if (auto* call = e.as_call_expression()) {
    // The optional flag and the unwrapped callee go on a shallow copy, so the generated node
    // itself stays unchanged. The arguments are shared with it. The two member branches work in
    // the same way.
    auto* copy = make<ast::CallExpression>(cx, call->span);
    *copy = *call;
    copy->callee = unwrap_chain(call->callee);
    copy->optional = value.optional;
    element = ast::ChainElement::from_call_expression(copy);
  } else if (auto* m = e.as_computed_member_expression()) {
    auto* copy = make<ast::ComputedMemberExpression>(cx, m->span);
    *copy = *m;
    copy->object = unwrap_chain(m->object);
    copy->optional = value.optional;
    element = ast::ChainElement::from_computed_member_expression(copy);
  } else if (auto* m = e.as_static_member_expression()) {
    auto* copy = make<ast::StaticMemberExpression>(cx, m->span);
    *copy = *m;
    copy->object = unwrap_chain(m->object);
    copy->optional = value.optional;
    element = ast::ChainElement::from_static_member_expression(copy);
  } else if (auto* chain = e.as_chain_expression()) {
    // The value is already a chain, so its element is taken over and the flag is set on the
    // element's own node, without a copy. At most one of the three casts matches.
    element = chain->expression;
    if (auto* c = element.as_call_expression()) c->optional = value.optional;
    if (auto* c = element.as_computed_member_expression()) c->optional = value.optional;
    if (auto* c = element.as_static_member_expression()) c->optional = value.optional;
  } else {
    return invariant_codegen_optional_value(std::nullopt);
  }
  // The chain wrapper is built even when this link is not optional itself, because a link below it
  // may be.
  auto* chain = make<ast::ChainExpression>(cx, e.span());
  chain->expression = element;
  out = GeneratedValue{Expression::from_chain_expression(chain), nullptr};
  return std::nullopt;
}

Span cover(Span a, Span b) {
  if (a.start == 0 && a.end == 0) return b;
  if (b.start == 0 && b.end == 0) return a;
  return Span(std::min(a.start, b.start), std::max(a.end, b.end));
}

constexpr uint32_t kNoDeclaration = UINT32_MAX;

// `stored_into`: the temporary the sequence's code is stored into, or
// `kNoDeclaration`.
[[gnu::noinline]] CodegenStatus codegen_sequence(CodegenContext& cx, SequenceValue& value,
                                                 GeneratedValue& out,
                                                 uint32_t stored_into = kNoDeclaration) {
  // A value block has to become one expression. Its instructions are generated as statements
  // first, then the expression statements are unpacked into a comma expression that ends with the
  // block's final value.
  auto statements = ArenaVec<ast::Statement>::new_in(cx.allocator);
  // The mark has to be taken before the instructions run, so that the last_write_is check below
  // can tell their writes from earlier ones.
  const size_t mark = cx.temporaries.mark();
  CG_TRY(codegen_instructions(cx, value.instructions, statements));
  auto expressions = ArenaVec<Expression>::new_in(cx.allocator);
  for (const ast::Statement& statement : statements) {
    if (const auto* es = statement.as_expression_statement()) {
      expressions.push(es->expression);
      continue;
    }
    const bool declaration = statement.as_variable_declaration() != nullptr;
    const Span span = statement.span();
    NuvDiagnostic d = declaration ? todo_codegen_value_block_declaration(std::nullopt)
                                  : todo_codegen_value_block_statement(std::nullopt);
    // record_error gives back a status when the error must end generation; otherwise the error has
    // been recorded and the loop continues.
    if (CodegenStatus fatal = record_error(cx.env.errors, std::move(d))) return fatal;
    expressions.push(string_literal(
        cx, declaration ? "TODO handle declaration" : "TODO handle statement", span));
  }
  GeneratedValue last;
  // An optional chain link reads the link below it as `t = (..., t = below;
  // t)`: the read of `t` is the last of the code just written to it, since
  // `t` is written again right after. Taking that code instead of a copy
  // keeps a long chain from being copied once per link.
  const InstructionValue* final_value = value.value->instruction();
  const auto* load = final_value != nullptr ? std::get_if<LoadLocal>(final_value) : nullptr;
  if (load != nullptr && stored_into != kNoDeclaration &&
      identifier_of(cx, load->place.identifier).declaration_id.index() == stored_into &&
      cx.temporaries.last_write_is(stored_into, mark)) {
    // The final true is last_read: the stored code is handed over uncopied. This holds just
    // because the caller overwrites the temporary with the result of this sequence.
    CG_TRY(codegen_place(cx, load->place, last, true));
  } else {
    CG_TRY(codegen_instruction_value(cx, *value.value, last));
  }
  // The final value is pushed last, since a comma expression evaluates to its last operand. JSX
  // text is turned into a string literal on the way.
  expressions.push(expression_form(cx, last));
  // With no instruction left as an expression there is nothing to sequence, so the value is
  // returned bare instead of as a one-item comma expression.
  if (expressions.size() == 1) {
    out = GeneratedValue{expressions[0], nullptr};
    return std::nullopt;
  }
  auto* sequence = make<ast::SequenceExpression>(
      cx, cover(expressions[0].span(), expressions[expressions.size() - 1].span()));
  sequence->expressions = expressions;
  out = GeneratedValue{Expression::from_sequence_expression(sequence), nullptr};
  return std::nullopt;
}

// Whether the load the step came from was written in brackets, once the
// dependency pass records it.
template <typename Step>
bool written_computed(const Step& step) {
  // The check has to depend on the template parameter: for a step type without load_flag the
  // requires test is then false and the other branch is compiled, where in an ordinary function
  // naming a missing member would be an error.
  if constexpr (requires { step.load_flag; }) {
    return step.load_flag != 0;
  } else {
    return false;
  }
}

// Tells whether a property name may follow a dot. "a1" and "$x" pass; "1a", "a-b" and the empty
// string do not. Reserved words pass too, which is fine for property names, as a.class is valid
// JavaScript.
bool is_plain_identifier(std::string_view text) {
  if (text.empty()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    // Plain char may be signed, and then the bytes of non-ASCII characters would be negative and
    // fail the 0x80 test. Such UTF-8 bytes are all taken as letters, without a check of the
    // character they encode.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool letter =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c >= 0x80;
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

// Reports a kind that has no expression form, passing the kind on as its number.
CodegenStatus unexpected(InstructionValueKind kind) {
  return invariant_codegen_unexpected_value(uint32_t(kind));
}

// Out of line, as the value-block forms below: the value walk recurses
// through its dispatcher, whose frame should stay small.
[[gnu::noinline]] CodegenStatus codegen_base_value(CodegenContext& cx, InstructionValue& value,
                                                   GeneratedValue& out) {
  // One span serves for the whole value; nodes made for operands get theirs from the operand's
  // place.
  const Span loc = span_of(value_loc(value));
  // Stores an expression result with no JSX text and returns the empty status that means success,
  // so that most cases can end in a single return.
  auto expr = [&](Expression e) {
    out = GeneratedValue{e, nullptr};
    return CodegenStatus();
  };
  auto place = [&](const Place& p, Expression& e) { return codegen_place_expression(cx, p, e); };
  switch (value_kind(value)) {
    // Loads go through codegen_place, not the place lambda, because that keeps JSX text as text.
    // The lambda would turn it into a string literal.
    case InstructionValueKind::LoadLocal:
      return codegen_place(cx, std::get<LoadLocal>(value).place, out);
    case InstructionValueKind::LoadContext:
      return codegen_place(cx, std::get<LoadContext>(value).place, out);
    case InstructionValueKind::StoreLocal: {
      const StoreLocal& v = std::get<StoreLocal>(value);
      // A plain reassignment has an expression form, x = y. A store that declares its variable
      // needs a statement and is refused here.
      if (v.lvalue.kind != InstructionKind::Reassign) {
        return invariant_codegen_unexpected_store_local(std::nullopt);
      }
      ast::BindingPatternKind binding;
      CG_TRY(codegen_lvalue_place(cx, v.lvalue.place, true, v.loc, binding));
      ast::AssignmentTarget target;
      CG_TRY(codegen_assignment_target(cx, binding, target));
      Expression right;
      CG_TRY(place(v.value, right));
      return expr(assignment(cx.allocator, target, right, loc));
    }
    case InstructionValueKind::Primitive:
      return expr(codegen_literal(cx, std::get<Primitive>(value).value, loc));
    // The one case that builds a JSX text result: the expression is left empty and the text
    // pointer set. Consumers that need an expression go through expression_form.
    case InstructionValueKind::JsxText: {
      auto* text = make<ast::JSXText>(cx, loc);
      text->value = Atom(cx.allocator.alloc_str(std::get<JsxText>(value).value));
      out = GeneratedValue{Expression(), text};
      return std::nullopt;
    }
    case InstructionValueKind::BinaryExpression: {
      const BinaryExpression& v = std::get<BinaryExpression>(value);
      Expression left, right;
      CG_TRY(place(v.left, left));
      CG_TRY(place(v.right, right));
      return expr(binary(cx, left, ast::BinaryOperator(v.op), right, loc));
    }
    case InstructionValueKind::NewExpression: {
      const NewExpression& v = std::get<NewExpression>(value);
      Expression callee;
      CG_TRY(place(v.callee, callee));
      auto* node = make<ast::NewExpression>(cx, loc);
      node->callee = callee;
      CG_TRY(codegen_arguments(cx, v.args, node->arguments));
      return expr(Expression::from_new_expression(node));
    }
    case InstructionValueKind::CallExpression: {
      const CallExpression& v = std::get<CallExpression>(value);
      Expression callee;
      CG_TRY(place(v.callee, callee));
      ArenaVec<ast::Argument> args;
      CG_TRY(codegen_arguments(cx, v.args, args));
      return expr(build_call_expression(cx, callee, args, v.callee.identifier, loc));
    }
    case InstructionValueKind::MethodCall: {
      const MethodCall& v = std::get<MethodCall>(value);
      Expression callee;
      // The property place is expected to carry the whole member expression, such as a.b, so the
      // receiver is already part of the callee and v.receiver is not consulted. Keeping the member
      // form matters, because JavaScript takes the call's this value from it.
      CG_TRY(place(v.property, callee));
      const bool member = callee.as_computed_member_expression() != nullptr ||
                          callee.as_static_member_expression() != nullptr ||
                          callee.as_private_field_expression() != nullptr ||
                          callee.as_chain_expression() != nullptr;
      // A bare identifier as callee would lose the receiver, so this is an invariant error instead
      // of a call with a changed meaning.
      if (!member) {
        return invariant_codegen_method_call_property(
            callee.as_identifier_reference() != nullptr ? "Identifier" : "unknown", v.property.loc);
      }
      ArenaVec<ast::Argument> args;
      CG_TRY(codegen_arguments(cx, v.args, args));
      return expr(build_call_expression(cx, callee, args, v.property.identifier, loc));
    }
    case InstructionValueKind::UnaryExpression: {
      const UnaryExpression& v = std::get<UnaryExpression>(value);
      Expression operand;
      CG_TRY(place(v.value, operand));
      return expr(unary(cx, map_unary_operator(v.op), operand, loc));
    }
    case InstructionValueKind::TypeCastExpression: {
      const TypeCastExpression& v = std::get<TypeCastExpression>(value);
      Expression operand;
      CG_TRY(place(v.value, operand));
      // The annotation pointer is cast without a check, so whoever fills it must store an
      // ast::TSType. The type is cloned with its ids kept, and rename_copied_type then works on
      // the clone, which leaves the source tree untouched.
      ast::TSType type = ast::clone_in_with_mask(
          *static_cast<const ast::TSType*>(v.type_annotation), ast::kCloneKeepIds, cx.allocator);
      rename_copied_type(cx, type);
      // A cast_kind of 1 gives a satisfies expression; any other value gives an as expression.
      if (v.cast_kind == 1) {
        auto* node = make<ast::TSSatisfiesExpression>(cx, loc);
        node->expression = operand;
        node->type_annotation = type;
        return expr(Expression::from_ts_satisfies_expression(node));
      }
      auto* node = make<ast::TSAsExpression>(cx, loc);
      node->expression = operand;
      node->type_annotation = type;
      return expr(Expression::from_ts_as_expression(node));
    }
    case InstructionValueKind::JsxExpression: {
      Expression e;
      CG_TRY(codegen_jsx_element(cx, std::get<JsxExpression>(value), e));
      return expr(e);
    }
    case InstructionValueKind::ObjectExpression: {
      Expression e;
      CG_TRY(codegen_object_expression(cx, std::get<ObjectExpression>(value), e));
      return expr(e);
    }
    case InstructionValueKind::ArrayExpression: {
      const ArrayExpression& v = std::get<ArrayExpression>(value);
      auto* node = make<ast::ArrayExpression>(cx, loc);
      node->elements =
          ArenaVec<ast::ArrayExpressionElement>::with_capacity_in(v.elements.size(), cx.allocator);
      // Each element is a place, a spread or, failing both, a hole. Holes must be pushed as
      // elisions to keep later elements at their index: [a, , b] has b at index 2.
      for (const ArrayElement& element : v.elements) {
        if (const Place* p = std::get_if<Place>(&element)) {
          Expression e;
          CG_TRY(place(*p, e));
          node->elements.push(ast::ArrayExpressionElement::from_expression(e));
        } else if (const auto* s = std::get_if<SpreadPattern>(&element)) {
          Expression e;
          CG_TRY(place(s->place, e));
          auto* spread = make<ast::SpreadElement>(cx, span_of(s->place.loc));
          spread->argument = e;
          node->elements.push(ast::ArrayExpressionElement::from_spread_element(spread));
        } else {
          node->elements.push(
              ast::ArrayExpressionElement::from_elision(make<ast::Elision>(cx, loc)));
        }
      }
      return expr(Expression::from_array_expression(node));
    }
    case InstructionValueKind::JsxFragment: {
      Expression e;
      CG_TRY(codegen_jsx_fragment(cx, std::get<JsxFragment>(value), e));
      return expr(e);
    }
    case InstructionValueKind::RegExpLiteral: {
      const RegExpLiteral& v = std::get<RegExpLiteral>(value);
      auto* node = make<ast::RegExpLiteral>(cx, loc);
      node->regex.pattern.text = Atom(cx.allocator.alloc_str(v.pattern));
      node->regex.flags = parse_regexp_flags(v.flags);
      return expr(Expression::from_regexp_literal(node));
    }
    case InstructionValueKind::MetaProperty:
      return expr(Expression::from_import_meta(make<ast::ImportMeta>(cx, loc)));
    case InstructionValueKind::PropertyStore: {
      const PropertyStore& v = std::get<PropertyStore>(value);
      Expression object, right;
      CG_TRY(place(v.object, object));
      CG_TRY(place(v.value, right));
      // codegen_named_member returns a computed or static member, so its tag and address can be
      // read as a MemberExpression. This relies on both unions using the same tags for those
      // kinds; a new node kind returned there would break this conversion.
      Expression member =
          codegen_named_member(cx, object, v.property, v.computed, loc, v.property_loc);
      return expr(
          assignment(cx.allocator,
                     ast::AssignmentTarget::from_member_expression(
                         ast::MemberExpression::from_raw_parts(member.tag(), member.address())),
                     right, loc));
    }
    case InstructionValueKind::PropertyLoad: {
      const PropertyLoad& v = std::get<PropertyLoad>(value);
      Expression object;
      CG_TRY(place(v.object, object));
      return expr(codegen_named_member(cx, object, v.property, v.computed, loc, v.property_loc));
    }
    case InstructionValueKind::PropertyDelete: {
      const PropertyDelete& v = std::get<PropertyDelete>(value);
      Expression object;
      CG_TRY(place(v.object, object));
      return expr(unary(cx, ast::UnaryOperator::Delete,
                        codegen_named_member(cx, object, v.property, false, loc, v.property_loc),
                        loc));
    }
    case InstructionValueKind::ComputedStore:
    case InstructionValueKind::ComputedLoad:
    case InstructionValueKind::ComputedDelete: {
      // The three computed forms share their object[property] node. A value place is set for a
      // store alone, so a null value_place below means load or delete.
      const Place* object_place;
      const Place* property_place;
      const Place* value_place = nullptr;
      if (const auto* s = std::get_if<ComputedStore>(&value)) {
        object_place = &s->object, property_place = &s->property, value_place = &s->value;
      } else if (const auto* l = std::get_if<ComputedLoad>(&value)) {
        object_place = &l->object, property_place = &l->property;
      } else {
        const auto& d = std::get<ComputedDelete>(value);
        object_place = &d.object, property_place = &d.property;
      }
      Expression object, property;
      CG_TRY(place(*object_place, object));
      CG_TRY(place(*property_place, property));
      auto* member = make<ast::ComputedMemberExpression>(cx, loc);
      member->object = object;
      member->expression = property;
      // The store generates its right side after the object and the property, then places the
      // member on the left of the assignment.
      if (value_place != nullptr) {
        Expression right;
        CG_TRY(place(*value_place, right));
        return expr(assignment(cx.allocator,
                               ast::AssignmentTarget::from_computed_member_expression(member),
                               right, loc));
      }
      Expression e = Expression::from_computed_member_expression(member);
      // A load returns the member as it is, and a delete puts the operator around it: delete a[b].
      if (value_kind(value) == InstructionValueKind::ComputedDelete) {
        e = unary(cx, ast::UnaryOperator::Delete, e, loc);
      }
      return expr(e);
    }
    case InstructionValueKind::LoadGlobal:
      return expr(Expression::from_identifier_reference(
          identifier_reference(cx.allocator, std::get<LoadGlobal>(value).binding.name, loc)));
    case InstructionValueKind::StoreGlobal: {
      const StoreGlobal& v = std::get<StoreGlobal>(value);
      Expression right;
      CG_TRY(place(v.value, right));
      return expr(assignment(cx.allocator,
                             ast::AssignmentTarget::from_assignment_target_identifier(
                                 identifier_reference(cx.allocator, v.name, loc)),
                             right, loc));
    }
    case InstructionValueKind::FunctionExpression: {
      Expression e;
      CG_TRY(codegen_function_value(cx, std::get<FunctionExpression>(value), e));
      return expr(e);
    }
    case InstructionValueKind::TaggedTemplateExpression: {
      const TaggedTemplateExpression& v = std::get<TaggedTemplateExpression>(value);
      Expression tag;
      CG_TRY(place(v.tag, tag));
      ArenaVec<Expression> parts;
      CG_TRY(place_list(cx, v.subexprs, parts));
      auto* node = make<ast::TaggedTemplateExpression>(cx, loc);
      node->tag = tag;
      // The quasi has a location of its own, template_loc, narrower than the span of the whole
      // tagged expression. A plain template below uses the value's span for both.
      node->quasi = codegen_template_literal(cx, v.quasis, parts, span_of(v.template_loc));
      return expr(Expression::from_tagged_template_expression(node));
    }
    case InstructionValueKind::TemplateLiteral: {
      const TemplateLiteral& v = std::get<TemplateLiteral>(value);
      ArenaVec<Expression> parts;
      CG_TRY(place_list(cx, v.subexprs, parts));
      auto* node = make<ast::TemplateLiteral>(cx, loc);
      *node = codegen_template_literal(cx, v.quasis, parts, loc);
      return expr(Expression::from_template_literal(node));
    }
    case InstructionValueKind::Await: {
      Expression argument;
      CG_TRY(place(std::get<Await>(value).value, argument));
      auto* node = make<ast::AwaitExpression>(cx, loc);
      node->argument = argument;
      return expr(Expression::from_await_expression(node));
    }
    // The iterator steps add no code of their own here. Each one yields the code of its operand,
    // so for GetIterator on xs the result is simply xs.
    case InstructionValueKind::GetIterator:
      return codegen_place(cx, std::get<GetIterator>(value).collection, out);
    case InstructionValueKind::IteratorNext:
      return codegen_place(cx, std::get<IteratorNext>(value).iterator, out);
    case InstructionValueKind::NextPropertyOf:
      return codegen_place(cx, std::get<NextPropertyOf>(value).value, out);
    case InstructionValueKind::PrefixUpdate:
    case InstructionValueKind::PostfixUpdate: {
      const bool prefix = value_kind(value) == InstructionValueKind::PrefixUpdate;
      const Place& lvalue =
          prefix ? std::get<PrefixUpdate>(value).lvalue : std::get<PostfixUpdate>(value).lvalue;
      const UpdateOperator op =
          prefix ? std::get<PrefixUpdate>(value).op : std::get<PostfixUpdate>(value).op;
      Expression target_expression;
      CG_TRY(place(lvalue, target_expression));
      auto* node = make<ast::UpdateExpression>(cx, loc);
      // The operator passes across by number, so both enums have to number their members alike.
      node->operator_ = ast::UpdateOperator(uint8_t(op));
      node->prefix = prefix;
      // The target was generated as an ordinary read and is now narrowed to an assignable form,
      // which fails for anything that is not an identifier or a member access.
      CG_TRY(codegen_update_target(target_expression, node->argument, cx));
      return expr(Expression::from_update_expression(node));
    }
    case InstructionValueKind::UnsupportedNode: {
      // A literal the HIR has no primitive for, kept as written.
      const UnsupportedNode& v = std::get<UnsupportedNode>(value);
      const auto* kept = static_cast<const ast::Expression*>(v.node);
      // The null test comes first because the node may be absent. The kept literal is cloned with
      // fresh ids, so the output does not share a node with the source tree.
      if (kept != nullptr && kept->tag() == uint8_t(ast::ExpressionKind::BigIntLiteral)) {
        return expr(ast::clone_in_with_mask(*kept, ast::kCloneFreshIds, cx.allocator));
      }
      return unexpected(value_kind(value));
    }
    // These kinds have no expression form in this walk. They are listed by name and there is no
    // default label, so a compiler that checks switch coverage can point out a newly added kind.
    case InstructionValueKind::DeclareLocal:
    case InstructionValueKind::DeclareContext:
    case InstructionValueKind::StoreContext:
    case InstructionValueKind::Destructure:
    case InstructionValueKind::ObjectMethod:
    case InstructionValueKind::Debugger:
    case InstructionValueKind::StartMemoize:
    case InstructionValueKind::FinishMemoize:
      return unexpected(value_kind(value));
  }
  return unexpected(value_kind(value));
}

// Both operands are generated left first, and the node's span is computed from theirs, as the
// value's own location is not read. A JSX text operand becomes a string literal through
// expression_form.
[[gnu::noinline]] CodegenStatus codegen_logical(CodegenContext& cx, LogicalValue& v,
                                                GeneratedValue& out) {
  GeneratedValue left, right;
  CG_TRY(codegen_instruction_value(cx, *v.left, left));
  CG_TRY(codegen_instruction_value(cx, *v.right, right));
  ast::Expression l = expression_form(cx, left), r = expression_form(cx, right);
  auto* node = make<ast::LogicalExpression>(cx, cover(l.span(), r.span()));
  node->left = l;
  node->operator_ = ast::LogicalOperator(v.op);
  node->right = r;
  out = GeneratedValue{ast::Expression::from_logical_expression(node), nullptr};
  return std::nullopt;
}

[[gnu::noinline]] CodegenStatus codegen_ternary(CodegenContext& cx, TernaryValue& v,
                                                GeneratedValue& out) {
  GeneratedValue test, consequent, alternate;
  CG_TRY(codegen_instruction_value(cx, *v.test, test));
  CG_TRY(codegen_instruction_value(cx, *v.consequent, consequent));
  CG_TRY(codegen_instruction_value(cx, *v.alternate, alternate));
  ast::Expression t = expression_form(cx, test), a = expression_form(cx, alternate);
  // The span runs from the test to the alternate, the outer two parts in source order, so the
  // consequent adds nothing to it.
  auto* node = make<ast::ConditionalExpression>(cx, cover(t.span(), a.span()));
  node->test = t;
  node->consequent = expression_form(cx, consequent);
  node->alternate = a;
  out = GeneratedValue{ast::Expression::from_conditional_expression(node), nullptr};
  return std::nullopt;
}

}  // namespace

// Builds a plain = assignment as an expression; callers that need a statement wrap it themselves.
ast::Expression assignment(Allocator& allocator, ast::AssignmentTarget target,
                           ast::Expression value, Span span) {
  auto* node = allocator.alloc<ast::AssignmentExpression>();
  node->span = span;
  node->operator_ = ast::AssignmentOperator::Assign;
  node->left = target;
  node->right = value;
  return ast::Expression::from_assignment_expression(node);
}

// Declares a single variable. The declaration and its one declarator share the given span.
ast::Statement variable_declaration(Allocator& allocator, ast::VariableDeclarationKind kind,
                                    ast::BindingPatternKind id, ast::Expression init, Span span) {
  auto* node = allocator.alloc<ast::VariableDeclaration>();
  node->span = span;
  node->kind = kind;
  node->declarations = ArenaVec<ast::VariableDeclarator>::with_capacity_in(1, allocator);
  ast::VariableDeclarator declarator;
  declarator.span = span;
  declarator.id = id;
  declarator.init = init;
  node->declarations.push(declarator);
  return ast::Statement::from_variable_declaration(node);
}

// Builds the statement name(number); with empty spans, since it matches no source text.
ast::Statement build_guard_call(Allocator& allocator, std::string_view name, double number) {
  auto* call = allocator.alloc<ast::CallExpression>();
  call->callee =
      ast::Expression::from_identifier_reference(identifier_reference(allocator, name, Span()));
  call->arguments = ArenaVec<ast::Argument>::with_capacity_in(1, allocator);
  call->arguments.push(
      ast::Argument::from_expression(build_numeric_literal(allocator, number, Span())));
  return expression_statement(allocator, ast::Expression::from_call_expression(call), Span());
}

// Puts the first guard call and the statements in a try block and the second guard call in the
// finally block. There is no catch, so an exception still reaches the caller after the closing
// guard has run. The first call stands inside the try, so the closing one also runs if the opening
// one throws.
ast::Statement build_guarded_try(Allocator& allocator, std::string_view name,
                                 ArenaVec<ast::Statement> statements, double before, double after) {
  auto* block = allocator.alloc<ast::BlockStatement>();
  block->body = ArenaVec<ast::Statement>::with_capacity_in(statements.size() + 1, allocator);
  block->body.push(build_guard_call(allocator, name, before));
  for (const ast::Statement& s : statements) block->body.push(s);
  auto* finalizer = allocator.alloc<ast::BlockStatement>();
  finalizer->body = ArenaVec<ast::Statement>::with_capacity_in(1, allocator);
  finalizer->body.push(build_guard_call(allocator, name, after));
  auto* node = allocator.alloc<ast::TryStatement>();
  node->block = block;
  node->finalizer = finalizer;
  return ast::Statement::from_try_statement(node);
}

// For places where a real name is a must. An identifier without a name is still a temporary, which
// is an invariant error here, and out is then left untouched.
CodegenStatus identifier_name_required(CodegenContext& cx, IdentifierId id, std::string_view& out) {
  const Identifier& identifier = identifier_of(cx, id);
  if (!identifier.name) return invariant_codegen_unpromoted_temporary(std::nullopt);
  out = identifier.name->value;
  return std::nullopt;
}

// JSX text is meaningful just between JSX tags. Anywhere else it has to be a string literal with
// the same characters and span, which this makes anew on each call; other values pass through
// unchanged.
ast::Expression expression_form(CodegenContext& cx, const GeneratedValue& value) {
  if (value.text == nullptr) return value.expression;
  return string_literal(cx, value.text->value.as_str(), value.text->span);
}

// Turns the read of a place into code. A temporary with stored code yields that code, which is how
// nested expressions are put back together. A place without stored code yields a reference to its
// name, and with no name either it is an invariant error.
CodegenStatus codegen_place(CodegenContext& cx, const Place& place, GeneratedValue& out,
                            bool last_read) {
  const Identifier& identifier = identifier_of(cx, place.identifier);
  const uint32_t declaration = identifier.declaration_id.index();
  // The lookup goes by declaration, not by identifier, so identifiers that share a declaration
  // also share the stored code.
  const TemporaryMap::Entry* entry = cx.temporaries.find(declaration);
  if (entry != nullptr && entry->has_value) {
    const GeneratedValue& stored = entry->value;
    // The last read takes the stored code itself: copying it at every read
    // would be quadratic on long operator chains. Earlier reads copy.
    bool hand_over = last_read;
    // The pending count says how many reads are still to come. With a count of 3, the first two
    // reads copy and leave 2 and then 1; the third finds 1, takes the stored node itself and
    // leaves 0. At 0 the count stays put, so it cannot wrap, and a further read copies again.
    if (uint32_t* pending = cx.pending_reads.find(declaration)) {
      if (*pending == 1) hand_over = true;
      if (*pending > 0) --*pending;
    }
    if (!hand_over) ++cx.copied_reads;
    if (stored.text != nullptr) {
      ast::JSXText* text = stored.text;
      if (!hand_over) {
        text = cx.allocator.alloc<ast::JSXText>();
        *text = *stored.text;
      }
      // The code takes the location of this read when there is one. On a handed-over value this
      // changes the stored node itself, which is why a handover must be the last use.
      if (place.loc) text->span = *place.loc;
      out = GeneratedValue{ast::Expression(), text};
      return std::nullopt;
    }
    // A copy gets fresh ids, so that two occurrences of the same code in the output do not share
    // node identities.
    ast::Expression e =
        hand_over ? stored.expression
                  : ast::clone_in_with_mask(stored.expression, ast::kCloneFreshIds, cx.allocator);
    if (place.loc) set_span(e, *place.loc);
    out = GeneratedValue{e, nullptr};
    return std::nullopt;
  }
  if (!identifier.name) {
    // Tells two failures apart: an entry without a value means the temporary is known but has no
    // code to inline, while no entry at all means nothing was registered for it.
    if (entry != nullptr) return invariant_codegen_unpromoted_temporary(std::nullopt);
    return invariant_codegen_no_value_for_temporary(place.identifier.index(), place.loc);
  }
  out = GeneratedValue{ast::Expression::from_identifier_reference(identifier_reference(
                           cx.allocator, identifier.name->value, span_of(place.loc))),
                       nullptr};
  return std::nullopt;
}

// The form most callers use: reads a place and insists on an expression, so JSX text arrives as a
// string literal.
CodegenStatus codegen_place_expression(CodegenContext& cx, const Place& place,
                                       ast::Expression& out) {
  GeneratedValue value;
  CG_TRY(codegen_place(cx, place, value));
  out = expression_form(cx, value);
  return std::nullopt;
}

// Dispatcher of the recursive value walk. The block forms call back into it for their parts, so
// depth follows the nesting of the input and is limited here. The level object counts for as long
// as this frame lives.
CodegenStatus codegen_instruction_value(CodegenContext& cx, ReactiveValue& value,
                                        GeneratedValue& out) {
  NestingLevel level(*cx.budget);
  if (level.refused())
    return CompilerDiagnostic::new_(ErrorCategory::Invariant, CowStr(kNestingTooDeep));
  // The call is started over through level.again. That is harmless at this point, because nothing
  // has been generated or written to out yet; moving the check below the switch would repeat side
  // effects such as pending read counts.
  if (cx.budget->stack_low()) {
    return level.again([&] { return codegen_instruction_value(cx, value, out); });
  }
  switch (value.kind()) {
    case ReactiveValue::Kind::Instruction:
      return codegen_base_value(cx, *value.instruction(), out);
    case ReactiveValue::Kind::Logical:
      return codegen_logical(cx, std::get<LogicalValue>(value.data), out);
    case ReactiveValue::Kind::Ternary:
      return codegen_ternary(cx, std::get<TernaryValue>(value.data), out);
    case ReactiveValue::Kind::Sequence:
      return codegen_sequence(cx, std::get<SequenceValue>(value.data), out);
    case ReactiveValue::Kind::Optional:
      return codegen_optional(cx, std::get<OptionalValue>(value.data), out);
  }
  return std::nullopt;
}

// Generates a value that the caller will store in the temporary named by declaration. Just a
// sequence can profit from knowing that target, since its final read may take the temporary's old
// code uncopied; other kinds go the ordinary way.
CodegenStatus codegen_stored_value(CodegenContext& cx, ReactiveValue& value, uint32_t declaration,
                                   GeneratedValue& out) {
  if (value.kind() != ReactiveValue::Kind::Sequence) {
    return codegen_instruction_value(cx, value, out);
  }
  // The sequence is entered directly, bypassing codegen_instruction_value, so the nesting and
  // stack checks have to be made here as well. Long optional chains recurse along this path.
  NestingLevel level(*cx.budget);
  if (level.refused())
    return CompilerDiagnostic::new_(ErrorCategory::Invariant, CowStr(kNestingTooDeep));
  if (cx.budget->stack_low()) {
    return level.again([&] { return codegen_stored_value(cx, value, declaration, out); });
  }
  return codegen_sequence(cx, std::get<SequenceValue>(value.data), out, declaration);
}

// Decides what becomes of a finished instruction. Without an lvalue it is an expression statement;
// an unnamed lvalue stores the code for later reads; a name already declared gives x = value; and
// a new name gives const x = value.
void codegen_instruction_statement(CodegenContext& cx, const std::optional<Place>& lvalue,
                                   const GeneratedValue& value, std::optional<ast::Statement>& out) {
  const Span span = lvalue ? span_of(lvalue->loc) : Span();
  if (!lvalue) {
    out = expression_statement(cx.allocator, expression_form(cx, value), span);
    return;
  }
  const Identifier& identifier = identifier_of(cx, lvalue->identifier);
  if (!identifier.name) {
    // No statement is emitted for a temporary: its code reappears where codegen_place reads it. A
    // second write replaces the first. The value is stored unconverted, so JSX text can still be
    // used as text later.
    cx.temporaries.insert_or_assign(identifier.declaration_id.index(), value);
    out = std::nullopt;
    return;
  }
  const std::string_view name = identifier.name->value;
  if (is_declared(cx, identifier.declaration_id.index())) {
    out = expression_statement(cx.allocator,
                               assignment(cx.allocator,
                                          ast::AssignmentTarget::from_assignment_target_identifier(
                                              identifier_reference(cx.allocator, name, span)),
                                          expression_form(cx, value), span),
                               span);
    return;
  }
  auto* binding = cx.allocator.alloc<ast::BindingIdentifier>();
  binding->span = span;
  binding->name = Ident(name);
  out = variable_declaration(cx.allocator, ast::VariableDeclarationKind::Const,
                             ast::BindingPatternKind::from_binding_identifier(binding),
                             expression_form(cx, value), span);
}

// Builds a dependency's access path twice, as two separate trees with equal content, because the
// caller places one in the test and the other in the store. A single shared tree would put the
// same nodes in two spots of the output. The root must have a name.
CodegenStatus codegen_dependency(CodegenContext& cx, const ReactiveScopeDependency& dependency,
                                 ast::Expression& tested, ast::Expression& stored) {
  std::string_view name;
  CG_TRY(identifier_name_required(cx, dependency.identifier, name));
  const Span span = span_of(dependency.loc);
  // Both trees are built step by step together: each step's decisions,
  // and its text copied and hashed, serve both.
  const Ident root(name);
  ast::Expression e[2];
  for (ast::Expression& x : e) {
    x = ast::Expression::from_identifier_reference(identifier_reference(cx.allocator, root, span));
  }
  // Remembers whether any step was optional, since the chain wrapper goes around the finished path
  // and not around single steps.
  bool any_optional = false;
  for (const DependencyPathEntry& step : dependency.path) {
    // A numeric step reads by index; the path keeps property names as text.
    const bool numeric = !step.property.empty() &&
                         std::all_of(step.property.begin(), step.property.end(),
                                     [](char c) { return c >= '0' && c <= '9'; }) &&
                         step.property.size() < 16 &&
                         (step.property.size() == 1 || step.property[0] != '0');
    const Span property_span = step.loc ? *step.loc : span;
    // A step counts as an index if it is all digits, under 16 characters and without a leading
    // zero, except "0" itself. So "10" reads x[10], but "01" stays the string key x["01"], a
    // different property. Up to 15 digits a double holds the integer exactly, and std::stod can
    // neither fail to parse nor overflow.
    if (numeric) {
      const double number = std::stod(std::string(step.property));
      for (ast::Expression& x : e) {
        auto* node = make<ast::ComputedMemberExpression>(cx, span);
        node->object = x;
        node->expression = build_numeric_literal(cx.allocator, number, property_span);
        node->optional = step.optional;
        x = ast::Expression::from_computed_member_expression(node);
      }
    } else if (!is_plain_identifier(step.property) || written_computed(step)) {
      // A name that is no identifier is read in brackets, so that the test
      // stays valid code.
      const Atom text(cx.allocator.alloc_str(step.property));
      // The text is copied into the arena once and both literals refer to it, though each tree
      // gets its own literal node.
      for (ast::Expression& x : e) {
        auto* literal = make<ast::StringLiteral>(cx, property_span);
        literal->value = text;
        auto* node = make<ast::ComputedMemberExpression>(cx, span);
        node->object = x;
        node->expression = ast::Expression::from_string_literal(literal);
        node->optional = step.optional;
        x = ast::Expression::from_computed_member_expression(node);
      }
    } else {
      const Ident property = Ident::from_in(step.property, cx.allocator);
      for (ast::Expression& x : e) {
        auto* node = make<ast::StaticMemberExpression>(cx, span);
        node->object = x;
        node->property.span = property_span;
        node->property.name = property;
        node->optional = step.optional;
        x = ast::Expression::from_static_member_expression(node);
      }
    }
    any_optional = any_optional || step.optional;
  }
  // One wrapper covers the whole path: for a?.b.c the member nodes are nested first, with the
  // optional flag on the .b step, and a single chain then encloses them. A path without optional
  // steps stays a plain member expression, and an empty path is just the identifier.
  if (any_optional && !dependency.path.empty()) {
    for (ast::Expression& x : e) {
      auto* chain = make<ast::ChainExpression>(cx, span);
      chain->expression = ast::ChainElement::from_expression(x);
      x = ast::Expression::from_chain_expression(chain);
    }
  }
  tested = e[0];
  stored = e[1];
  return std::nullopt;
}

}  // namespace nuv::vavuv
