// The TypeScript type grammar: from function, constructor and conditional
// types through unions, intersections, type operators and postfix forms
// down to the primary types (keywords, references, literals, type literals,
// parenthesized types, predicates).
//
// Each level is its own function so that the frames on a deep nesting stay
// small; every production a nested type recurses through holds a
// `NestingGuard`. Lookaheads that need a checkpoint live in out-of-line
// functions, so that the checkpoint never sits in a recursive frame.
#include "nuv_parser/cursor/parser_impl.h"

namespace nuv::parser {

using namespace ast;  // NOLINT: the grammar speaks in node types

namespace {

// `Ident` or any keyword, the literal words included.
bool is_identifier_or_keyword(TokenKind kind) {
  return kind == TokenKind::Ident || is_keyword_kind(kind);
}

// The contextual words `async` through `static`.
bool is_contextual_word_before_yield(TokenKind kind) {
  // Leaves out `yield`, so that is_start_of_type does not take it for the beginning of a type.
  return is_contextual_keyword(kind) && kind != TokenKind::Yield;
}

}  // namespace

// ---- Annotations and the top level -----------------------------------------

TSTypeAnnotation* ParserImpl::parse_ts_type_annotation() {
  // The span starts at the colon, so it is wider than the type inside it.
  const uint32_t start = token.start;
  expect(TokenKind::Colon);
  TSTypeAnnotation* annotation = make<TSTypeAnnotation>();
  annotation->type_annotation = parse_ts_type();
  annotation->span = span_from(start);
  return annotation;
}

TSTypeAnnotation* ParserImpl::parse_ts_return_type_annotation() {
  const uint32_t start = token.start;
  expect(TokenKind::Colon);
  // A return type starts afresh: even inside the `extends` part of a conditional type it may hold
  // a conditional type of its own. The caller's flags are put back afterwards, or the outer
  // `extends` clause would begin to accept conditionals too.
  const ParserContext saved = ctx;
  ctx &= ~ParserContext::DisallowConditionalTypes;
  TSTypeAnnotation* annotation = make<TSTypeAnnotation>();
  annotation->type_annotation = parse_return_type_or_predicate();
  ctx = saved;
  annotation->span = span_from(start);
  return annotation;
}

TSType ParserImpl::parse_ts_type() {
  // Past the nesting budget a placeholder type is returned, which ends the recursion while callers
  // still get a value they can store. When the stack runs low the same call is repeated through
  // the guard.
  NestingGuard nesting(*this);
  if (nesting.exceeded()) return dummy<TSType>(allocator);
  if (stack_low()) return nesting.again([&] { return parse_ts_type(); });
  // Function and constructor types are recognized before the union level, because their return
  // type takes in everything to the right: `() => A | B` is a function returning a union.
  switch (token.kind) {
    case TokenKind::New:
    case TokenKind::LAngle:
      return parse_function_or_constructor_type();
    case TokenKind::Abstract:
      // `abstract` is an ordinary type name unless `new` follows it.
      if (peek_token().kind == TokenKind::New) return parse_function_or_constructor_type();
      break;
    case TokenKind::LParen:
      if (at_parenthesized_function_type()) return parse_function_or_constructor_type();
      break;
    default:
      break;
  }
  const uint32_t start = token.start;
  const TSType type = parse_union_type();
  // The flag is set while an enclosing conditional reads its `extends` type, whose `extends` must
  // not be taken twice. A line break before the word also ends the type here.
  if (!has(ctx, ParserContext::DisallowConditionalTypes) && token.kind == TokenKind::Extends &&
      !token.is_on_new_line) {
    return parse_conditional_type_rest(start, type);
  }
  return type;
}

bool ParserImpl::at_parenthesized_function_type() {
  // Nested parentheses ask the same question again whenever an outer part is parsed anew.
  // Remembering both answers by offset and context keeps the pattern lookahead from being
  // repeated.
  const uint64_t key = speculation_key(token.start, ctx);
  if (const auto found = function_type_ahead_memo.find(key); found != function_type_ahead_memo.end()) {
    return found->second;
  }
  ParserCheckpoint cp = checkpoint();
  bump();  // (
  bool yes = false;
  // `()` and `(...` can only open a parameter list, so no further token is needed.
  if (token.kind == TokenKind::RParen || token.kind == TokenKind::Dot3) {
    yes = true;
  } else {
    if (is_modifier_keyword(token.kind)) {
      parse_modifiers(/*allow_const=*/false, /*static_block_position=*/false);
    }
    // A parameter's name or pattern, then what may follow it.
    bool parameter = true;
    if (token.kind == TokenKind::This || is_identifier_like_token(token.kind)) {
      bump();
    } else if (token.kind == TokenKind::LBrack || token.kind == TokenKind::LCurly) {
      // A pattern counts as a parameter only if it was read without a new error. Literal and tuple
      // types start with the same brackets: in `(["x"])` the string is no binding, so the text is
      // taken as a parenthesized type.
      const uint32_t errors_before = error_count();
      parse_binding_pattern();
      parameter = fatal.is_empty() && token.kind != TokenKind::Eof &&
                  token.kind != TokenKind::Undetermined && error_count() == errors_before;
    } else {
      parameter = false;
    }
    if (parameter) {
      // One name followed by `:`, `,`, `=` or `?` is enough for a parameter. After `)` the arrow
      // decides: `(a) => b` is a function type, `(a)` is a parenthesized type. Any other token,
      // such as the `|` in `(a | b)`, means no.
      switch (token.kind) {
        case TokenKind::Colon:
        case TokenKind::Comma:
        case TokenKind::Eq:
        case TokenKind::Question:
          yes = true;
          break;
        case TokenKind::RParen:
          bump();
          yes = token.kind == TokenKind::Arrow;
          break;
        default:
          break;
      }
    }
  }
  // The nesting error has to survive the lookahead, so the state is not rewound. Nothing is
  // remembered either, because the question was not answered.
  if (nesting_error_pending()) {
    discard(std::move(cp));
    return false;
  }
  rewind(std::move(cp));
  function_type_ahead_memo.emplace(key, yes);
  return yes;
}

TSType ParserImpl::parse_function_or_constructor_type() {
  const uint32_t start = token.start;
  bool is_abstract = false;
  bool is_constructor = false;
  if (token.kind == TokenKind::Abstract) {
    is_abstract = true;
    bump();
  }
  if (token.kind == TokenKind::New) {
    is_constructor = true;
    bump();
  }
  // Type parameters are read before the flag is lifted, so their constraints still follow the
  // caller's rule, while parameters and return type may use conditional types freely.
  TSTypeParameterDeclaration* type_parameters = parse_type_parameter_list();
  const ParserContext saved = ctx;
  ctx &= ~ParserContext::DisallowConditionalTypes;
  const ParsedParameters params =
      parse_formal_parameters(FunctionContext::Expression, FormalParameterKind::Signature);
  const uint32_t arrow_start = token.start;
  expect(TokenKind::Arrow);
  TSTypeAnnotation* return_type = make<TSTypeAnnotation>();
  return_type->type_annotation = parse_return_type_or_predicate();
  // The annotation's span begins at the arrow, so it covers `=>` as well as the type.
  return_type->span = span_from(arrow_start);
  ctx = saved;
  if (is_constructor) {
    // `new (this: T) => U` is reported, and its `this` parameter does not reach the node; a
    // function type stores it.
    if (params.this_param) {
      error_at(DeferredErrorKind::ConstructorThisParameter, params.this_param->span);
    }
    TSConstructorType* node = make<TSConstructorType>();
    node->abstract = is_abstract;
    node->type_parameters = type_parameters;
    node->params = params.params;
    node->return_type = return_type;
    node->span = span_from(start);
    return TSType::from_ts_constructor_type(node);
  }
  TSFunctionType* node = make<TSFunctionType>();
  node->type_parameters = type_parameters;
  node->this_param = params.this_param;
  node->params = params.params;
  node->return_type = return_type;
  node->span = span_from(start);
  return TSType::from_ts_function_type(node);
}

namespace {

// `A | B | C` and `A & B & C`, each with an optional leading operator; a
// single type without one is returned as it is.
template <typename Node>
TSType parse_operator_list(ParserImpl& p, TokenKind op, TSType (ParserImpl::*element)(),
                           TSType (*wrap)(Node*)) {
  // The leading operator is remembered because it forces a list: `A` returns A itself, `| A` gives
  // a union with one member, and `A | B` one with two. In the plain case no node is allocated.
  const uint32_t start = p.token.start;
  const bool leading = p.eat(op);
  const TSType first = (p.*element)();
  if (!leading && p.token.kind != op) return first;
  Node* node = p.make<Node>();
  node->types = p.new_vec<TSType>();
  node->types.push(first);
  while (p.token.kind == op) {
    p.bump();
    node->types.push((p.*element)());
  }
  node->span = p.span_from(start);
  return wrap(node);
}

}  // namespace

// Its elements are intersections, so `&` binds tighter than `|`: `A | B & C` is a union of A and
// the intersection of B and C.
TSType ParserImpl::parse_union_type() {
  return parse_operator_list(*this, TokenKind::Pipe, &ParserImpl::parse_intersection_type,
                             &TSType::from_ts_union_type);
}

TSType ParserImpl::parse_conditional_type_rest(uint32_t start, TSType check) {
  // The checked type has been parsed by the caller, whose start offset is passed in so that the
  // span covers it.
  bump();  // extends
  const ParserContext saved = ctx;
  TSConditionalType* node = make<TSConditionalType>();
  node->check_type = check;
  // While the flag is set, nested types leave `extends` and the following `?` alone. In `A extends
  // B ? C : D` that keeps `?` for this conditional.
  ctx |= ParserContext::DisallowConditionalTypes;
  node->extends_type = parse_ts_type();
  // Both branches may be conditional again. `A extends B ? C : D extends E ? F : G` therefore
  // nests the second conditional in the false branch of the first.
  ctx = saved & ~ParserContext::DisallowConditionalTypes;
  // Kept so that the error for a missing `:` can refer back to the `?` it belongs to.
  const Span question = token.span();
  expect(TokenKind::Question);
  node->true_type = parse_ts_type();
  if (token.kind != TokenKind::Colon) report_expected_conditional_colon(question);
  bump();
  node->false_type = parse_ts_type();
  ctx = saved;
  node->span = span_from(start);
  return TSType::from_ts_conditional_type(node);
}

TSType ParserImpl::parse_intersection_type() {
  return parse_operator_list(*this, TokenKind::Amp, &ParserImpl::parse_type_operator_or_higher,
                             &TSType::from_ts_intersection_type);
}

// ---- Type operators and postfix forms --------------------------------------

TSType ParserImpl::parse_type_operator_or_higher() {
  NestingGuard nesting(*this);
  if (nesting.exceeded()) return dummy<TSType>(allocator);
  if (stack_low()) return nesting.again([&] { return parse_type_operator_or_higher(); });
  // The prefix operators return before the context is changed below. parse_infer_type depends on
  // this: it reads the flag to tell whether it stands directly in an `extends` clause.
  switch (token.kind) {
    case TokenKind::KeyOf:
    case TokenKind::Unique:
    case TokenKind::Readonly:
      return parse_type_operator();
    case TokenKind::Infer:
      return parse_infer_type();
    default:
      break;
  }
  const uint32_t start = token.start;
  const ParserContext saved = ctx;
  // Brackets and braces inside the primary type delimit their contents, so conditional types are
  // allowed there again, as in `A extends [B extends C ? D : E] ? F : G`. The flag must be back
  // before control returns to the union level.
  ctx &= ~ParserContext::DisallowConditionalTypes;
  TSType type = parse_non_array_type();
  // Tested here: most types have no postfix, and the loop's call would set
  // up its frame first.
  if (!token.is_on_new_line && (token.kind == TokenKind::LBrack || token.kind == TokenKind::Bang ||
                                token.kind == TokenKind::Question)) {
    type = parse_postfix_types(start, type);
  }
  ctx = saved;
  return type;
}

TSType ParserImpl::parse_type_operator() {
  const uint32_t start = token.start;
  const Span keyword = token.span();
  TSTypeOperator* node = make<TSTypeOperator>();
  switch (token.kind) {
    case TokenKind::KeyOf:
      node->operator_ = TSTypeOperatorOperator::Keyof;
      break;
    case TokenKind::Unique:
      node->operator_ = TSTypeOperatorOperator::Unique;
      break;
    // The caller sends only three keywords here, so the default case is `readonly`.
    default:
      node->operator_ = TSTypeOperatorOperator::Readonly;
      break;
  }
  bump();
  // The operand comes from the same level, so operators stack, as in `keyof readonly T[]`, and
  // each takes in the postfix forms: `keyof T[]` applies to the array, not to T.
  node->type_annotation = parse_type_operator_or_higher();
  if (node->operator_ == TSTypeOperatorOperator::Readonly) {
    const TSTypeKind operand = node->type_annotation.kind();
    // `readonly string[]` and `readonly [A, B]` pass; `readonly string` is reported. The operand's
    // kind is known only after parsing, so the keyword's span was saved for the error.
    if (operand != TSTypeKind::TSArrayType && operand != TSTypeKind::TSTupleType) {
      error_at(DeferredErrorKind::ReadonlyTypeModifier, keyword);
    }
  }
  node->span = span_from(start);
  return TSType::from_ts_type_operator(node);
}

TSType ParserImpl::parse_infer_type() {
  const uint32_t start = token.start;
  bump();  // infer
  TSTypeParameter* parameter = make<TSTypeParameter>();
  // The type parameter's span begins at its name, while the surrounding infer type begins at the
  // keyword.
  const uint32_t name_start = token.start;
  parameter->name = parse_binding_identifier();
  check_reserved_type_name(parameter->name, "Type parameter");
  if (token.kind == TokenKind::Extends) {
    // Directly inside an `extends` clause no nested conditional may start, so `extends` can only
    // introduce a constraint: `T extends infer U extends string ? X : Y` limits U to `string`.
    // Anywhere else the word is ambiguous and has to be tried.
    if (has(ctx, ParserContext::DisallowConditionalTypes)) {
      bump();
      parameter->constraint = parse_ts_type();
    } else {
      parameter->constraint = try_parse_infer_constraint();
    }
  }
  parameter->span = span_from(name_start);
  TSInferType* node = make<TSInferType>();
  node->type_parameter = parameter;
  node->span = span_from(start);
  return TSType::from_ts_infer_type(node);
}

TSType ParserImpl::try_parse_infer_constraint() {
  // Only refusals are remembered. An accepted constraint keeps the parser's progress, so this
  // position isn't normally read again.
  const uint64_t key = speculation_key(token.start, ctx);
  if (not_infer_constraint_memo.contains(key)) return TSType::none();
  ParserCheckpoint cp = checkpoint();
  bump();  // extends
  const ParserContext saved = ctx;
  // Without this flag the trial would take `V ? X : Y` style continuations into the constraint,
  // and the `?` tested below could no longer be seen.
  ctx |= ParserContext::DisallowConditionalTypes;
  const TSType constraint = parse_ts_type();
  ctx = saved;
  // In `[infer U extends V]` the token after V is `]` and the constraint is kept. In `(infer U
  // extends V ? X : Y)` it is `?`, so the parser returns to `extends` and leaves it to the
  // conditional type. A nesting error is kept, not rewound.
  if (token.kind == TokenKind::Question && !nesting_error_pending()) {
    // The `extends` starts the enclosing conditional type.
    rewind(std::move(cp));
    not_infer_constraint_memo.insert(key);
    return TSType::none();
  }
  discard(std::move(cp));
  return constraint;
}

TSType ParserImpl::parse_postfix_types(uint32_t start, TSType type) {
  // Each round wraps the type read so far, from left to right: `T[][K]` becomes the array of T,
  // then an indexed access into that array, both starting at T. A line break ends the chain, so a
  // `[` on the next line can begin a new member.
  while (!token.is_on_new_line) {
    switch (token.kind) {
      case TokenKind::LBrack: {
        bump();
        // The token after `[` tells the two forms apart: `T[K]` is an indexed access, `T[]` an
        // array. Something that cannot start a type is left for the expected `]` to report.
        if (is_start_of_type(/*in_start_of_parameter=*/false)) {
          TSIndexedAccessType* node = make<TSIndexedAccessType>();
          node->object_type = type;
          node->index_type = parse_ts_type();
          expect(TokenKind::RBrack);
          node->span = span_from(start);
          type = TSType::from_ts_indexed_access_type(node);
        } else {
          expect(TokenKind::RBrack);
          TSArrayType* node = make<TSArrayType>();
          node->element_type = type;
          node->span = span_from(start);
          type = TSType::from_ts_array_type(node);
        }
        continue;
      }
      case TokenKind::Bang: {
        bump();
        JSDocNonNullableType* node = make<JSDocNonNullableType>();
        node->type_annotation = type;
        node->postfix = true;
        node->span = span_from(start);
        type = TSType::from_jsdoc_non_nullable_type(node);
        continue;
      }
      case TokenKind::Question: {
        // A type after the `?` means a conditional type or an optional
        // element owns it.
        if (question_starts_type()) return type;
        // Reached when no type follows, for example in `T?` before a comma or a closing bracket.
        bump();
        JSDocNullableType* node = make<JSDocNullableType>();
        node->type_annotation = type;
        node->postfix = true;
        node->span = span_from(start);
        type = TSType::from_jsdoc_nullable_type(node);
        continue;
      }
      default:
        return type;
    }
  }
  return type;
}

bool ParserImpl::question_starts_type() {
  // A peek at one token would not do, because is_start_of_type examines the current token and may
  // look further ahead itself.
  ParserCheckpoint cp = checkpoint();
  bump();
  const bool yes = is_start_of_type(/*in_start_of_parameter=*/false);
  rewind(std::move(cp));
  return yes;
}

// ---- Primary types ---------------------------------------------------------

TSType ParserImpl::parse_non_array_type() {
  NestingGuard nesting(*this);
  if (nesting.exceeded()) return dummy<TSType>(allocator);
  if (stack_low()) return nesting.again([&] { return parse_non_array_type(); });
  // Cases that break out, such as `asserts` without a name after it or `-` without a number, end
  // in the type reference at the bottom.
  switch (token.kind) {
    case TokenKind::Any:
    case TokenKind::Boolean:
    case TokenKind::Never:
    case TokenKind::Number:
    case TokenKind::Object:
    case TokenKind::String:
    case TokenKind::Symbol:
    case TokenKind::Undefined:
    case TokenKind::Unknown:
    case TokenKind::BigInt:
    case TokenKind::Null:
      return parse_keyword_or_reference_type();
    // Handled apart from the other keyword types because `void` is not tried as the first part of
    // a dotted name.
    case TokenKind::Void: {
      const Span span = token.span();
      bump();
      TSVoidKeyword* node = make<TSVoidKeyword>();
      node->span = span;
      return TSType::from_ts_void_keyword(node);
    }
    case TokenKind::This: {
      const uint32_t start = token.start;
      TSThisType* this_type = make<TSThisType>();
      this_type->span = token.span();
      bump();
      // `this` is consumed before the test, so its node is built first and handed on to become the
      // predicate's subject.
      if (token.kind == TokenKind::Is && !token.is_on_new_line) {
        return parse_this_type_predicate(start, this_type);
      }
      return TSType::from_ts_this_type(this_type);
    }
    case TokenKind::Asserts: {
      // `asserts` names a type unless a name follows on the same line.
      const Token next = peek_token();
      if (next.is_on_new_line || !is_identifier_or_keyword(next.kind)) break;
      const uint32_t start = token.start;
      bump();
      return parse_asserts_type_predicate(start);
    }
    case TokenKind::Typeof:
      return parse_type_query();
    case TokenKind::Import:
      return TSType::from_ts_import_type(parse_import_type());
    case TokenKind::True:
    case TokenKind::False:
    case TokenKind::Str:
      return parse_literal_type_node();
    case TokenKind::Minus: {
      // Peeks before consuming `-`, so that a minus without a number is still the current token
      // when the reference is read.
      if (!is_number_kind(peek_token().kind)) break;
      const uint32_t start = token.start;
      bump();
      return parse_negative_number_literal_type(start);
    }
    case TokenKind::NoSubstitutionTemplate:
      return parse_template_literal_as_type();
    case TokenKind::TemplateHead:
      return parse_template_literal_type();
    case TokenKind::LBrack:
      return parse_tuple_type();
    case TokenKind::LCurly:
      // Both forms open with `{`, and only the tokens up to `in` separate them, so the lookahead
      // runs before anything is consumed.
      return at_mapped_type_start() ? parse_mapped_type() : parse_type_literal();
    case TokenKind::LParen:
      return parse_parenthesized_type();
    case TokenKind::Bang:
    case TokenKind::Question:
      return parse_jsdoc_prefix_type();
    default:
      if (is_number_kind(token.kind)) return parse_literal_type_node();
      break;
  }
  return parse_type_reference();
}

TSType ParserImpl::parse_keyword_or_reference_type() {
  // `string.x` names a type in a namespace called `string`.
  if (peek_token().kind == TokenKind::Dot) return parse_type_reference();
  // Span and kind are copied because the bump replaces the current token.
  const Span span = token.span();
  const TokenKind kind = token.kind;
  bump();
  // The node type is deduced from the wrapping function, so each case below names just that
  // function and cannot pair it with the wrong node.
  auto keyword = [&]<typename Node>(TSType (*wrap)(Node*)) {
    Node* node = make<Node>();
    node->span = span;
    return wrap(node);
  };
  switch (kind) {
    case TokenKind::Any:
      return keyword(&TSType::from_ts_any_keyword);
    case TokenKind::Boolean:
      return keyword(&TSType::from_ts_boolean_keyword);
    case TokenKind::Never:
      return keyword(&TSType::from_ts_never_keyword);
    case TokenKind::Number:
      return keyword(&TSType::from_ts_number_keyword);
    case TokenKind::Object:
      return keyword(&TSType::from_ts_object_keyword);
    case TokenKind::String:
      return keyword(&TSType::from_ts_string_keyword);
    case TokenKind::Symbol:
      return keyword(&TSType::from_ts_symbol_keyword);
    case TokenKind::Undefined:
      return keyword(&TSType::from_ts_undefined_keyword);
    case TokenKind::Unknown:
      return keyword(&TSType::from_ts_unknown_keyword);
    case TokenKind::BigInt:
      return keyword(&TSType::from_ts_bigint_keyword);
    // Of the eleven kinds the caller sends here, the ten cases above leave only `null`.
    default:
      return keyword(&TSType::from_ts_null_keyword);
  }
}

TSType ParserImpl::parse_jsdoc_prefix_type() {
  const uint32_t start = token.start;
  if (token.kind == TokenKind::Bang) {
    bump();
    JSDocNonNullableType* node = make<JSDocNonNullableType>();
    // `!` binds tightly: it takes just a primary type, and postfix forms are applied by the
    // caller, so `!T[]` is an array of `!T`.
    node->type_annotation = parse_non_array_type();
    node->postfix = false;
    node->span = span_from(start);
    return TSType::from_jsdoc_non_nullable_type(node);
  }
  bump();  // ?
  // A `?` followed by one of these tokens has no operand and stands alone as the unknown type, as
  // in `Foo<?>`.
  switch (token.kind) {
    case TokenKind::Comma:
    case TokenKind::Eq:
    case TokenKind::Pipe:
    case TokenKind::RAngle:
    case TokenKind::RCurly:
    case TokenKind::RParen: {
      JSDocUnknownType* node = make<JSDocUnknownType>();
      node->span = span_from(start);
      return TSType::from_jsdoc_unknown_type(node);
    }
    default: {
      JSDocNullableType* node = make<JSDocNullableType>();
      // Unlike `!`, the prefix `?` takes a whole type: `?A | B` makes the union nullable, and
      // `?T[]` the array.
      node->type_annotation = parse_ts_type();
      node->postfix = false;
      node->span = span_from(start);
      return TSType::from_jsdoc_nullable_type(node);
    }
  }
}

// Tests the current token and leaves the position unchanged. When the flag is true, `function`,
// `(` and `-` are refused, which also avoids the lookaheads behind the last two.
bool ParserImpl::is_start_of_type(bool in_start_of_parameter) {
  switch (token.kind) {
    case TokenKind::Ident:
    case TokenKind::Import:
    case TokenKind::New:
    case TokenKind::This:
    case TokenKind::Typeof:
    case TokenKind::Void:
    case TokenKind::True:
    case TokenKind::False:
    case TokenKind::Null:
    case TokenKind::Amp:
    case TokenKind::Bang:
    case TokenKind::Dot3:
    case TokenKind::LAngle:
    case TokenKind::LBrack:
    case TokenKind::LCurly:
    case TokenKind::Pipe:
    case TokenKind::Question:
    case TokenKind::Star:
    case TokenKind::Str:
    case TokenKind::NoSubstitutionTemplate:
    case TokenKind::TemplateHead:
      return true;
    case TokenKind::Function:
      return !in_start_of_parameter;
    case TokenKind::LParen:
      // This lookahead may call back into is_start_of_type for the next token, so the two recurse
      // into each other on nested parentheses.
      return !in_start_of_parameter && at_function_type_parameters();
    case TokenKind::Minus:
      return !in_start_of_parameter && is_number_kind(peek_token().kind);
    default:
      // Contextual words can name types, so they pass, as do all number tokens.
      return is_contextual_word_before_yield(token.kind) || is_number_kind(token.kind);
  }
}

bool ParserImpl::at_function_type_parameters() {
  // `((((` nests this lookahead once per parenthesis; past the budget the
  // real parse of the same parentheses reports the depth.
  NestingGuard nesting(*this);
  // Answering yes lets the caller go on to the real parse, where the depth is met again.
  if (nesting.exceeded()) return true;
  if (stack_low()) return nesting.again([&] { return at_function_type_parameters(); });
  ParserCheckpoint cp = checkpoint();
  bump();  // (
  bool yes;
  // These tokens settle the answer by themselves. For `((a` the second `(` takes the default case,
  // which looks one level deeper, finds the identifier and passes yes back out.
  switch (token.kind) {
    case TokenKind::RParen:
    case TokenKind::Dot3:
    case TokenKind::LBrack:
    case TokenKind::LCurly:
    case TokenKind::PrivateIdentifier:
    case TokenKind::At:
    case TokenKind::Ident:
    case TokenKind::Await:
    case TokenKind::Const:
    case TokenKind::Default:
    case TokenKind::Export:
    case TokenKind::In:
      yes = true;
      break;
    default:
      // A parameter's own start test, then any type: the second includes
      // the first.
      yes = is_contextual_keyword(token.kind) || is_start_of_type(/*in_start_of_parameter=*/false);
      break;
  }
  rewind(std::move(cp));
  return yes;
}

bool ParserImpl::at_mapped_type_start() {
  // Accepts `{ [K in`, the same with `readonly` before the bracket, and with `+readonly` or
  // `-readonly`. In `{ [k: string]: T }` the colon stands where `in` is needed, so it is read as a
  // type literal.
  ParserCheckpoint cp = checkpoint();
  bump();  // {
  bool yes = false;
  bool readonly_ok = true;
  if (token.kind == TokenKind::Plus || token.kind == TokenKind::Minus) {
    bump();
    // A sign must be followed by `readonly`; otherwise the bracket is not even looked at and the
    // answer is no.
    readonly_ok = token.kind == TokenKind::Readonly;
    if (readonly_ok) bump();
  } else if (token.kind == TokenKind::Readonly) {
    bump();
  }
  if (readonly_ok && token.kind == TokenKind::LBrack) {
    bump();
    // Keywords are accepted as the key's name, so the decision rests on the `in` after it.
    if (is_identifier_or_keyword(token.kind)) {
      bump();
      yes = token.kind == TokenKind::In;
    }
  }
  rewind(std::move(cp));
  return yes;
}

// ---- Names and references --------------------------------------------------

TSType ParserImpl::parse_type_reference() {
  const uint32_t start = token.start;
  TSTypeReference* node = make<TSTypeReference>();
  node->type_name = parse_type_name();
  node->type_arguments = parse_type_reference_arguments();
  node->span = span_from(start);
  return TSType::from_ts_type_reference(node);
}

TSTypeName ParserImpl::parse_type_name() {
  const uint32_t start = token.start;
  TSTypeName name;
  // A name may begin with `this`, which is stored as an expression node; every other first part
  // becomes an identifier reference.
  if (token.kind == TokenKind::This) {
    ThisExpression* node = make<ThisExpression>();
    node->span = token.span();
    bump();
    name = TSTypeName::from_this_expression(node);
  } else {
    const IdentifierName identifier = parse_identifier_name();
    IdentifierReference* node = make<IdentifierReference>();
    node->span = identifier.span;
    node->name = identifier.name;
    name = TSTypeName::from_identifier_reference(node);
  }
  if (token.kind == TokenKind::Dot) name = parse_qualified_name_rest(name, start);
  return name;
}

TSTypeName ParserImpl::parse_qualified_name_rest(TSTypeName left, uint32_t start) {
  // Builds the name to the left: `A.B.C` becomes the pair of `A.B` and `C`. Each node's span
  // starts at the first part, so the caller's start is used throughout.
  while (token.kind == TokenKind::Dot) {
    bump();
    TSQualifiedName* node = make<TSQualifiedName>();
    node->left = left;
    node->right = parse_identifier_name();
    node->span = span_from(start);
    left = TSTypeName::from_qualified_name(node);
  }
  return left;
}

TSTypeParameterInstantiation* ParserImpl::parse_type_reference_arguments() {
  // A `<` on a new line does not belong to the type before it; in a type literal it can open the
  // next member, a generic call signature.
  if (token.is_on_new_line || has_fatal()) return nullptr;
  // After a type, `<=` and `<<=` are operators: `a as b <= c` compares.
  if (token.kind == TokenKind::LtEq || token.kind == TokenKind::ShiftLeftEq) return nullptr;
  // The rescan also lets `F<<T>(x: T) => T>` work, where the lexer has joined the first two
  // brackets into one shift operator.
  if (!lexer.rescan_left_angle(token)) return nullptr;
  return parse_type_argument_list();
}

TSType ParserImpl::parse_type_literal() {
  const uint32_t start = token.start;
  TSTypeLiteral* node = make<TSTypeLiteral>();
  node->members = parse_type_member_list();
  node->span = span_from(start);
  return TSType::from_ts_type_literal(node);
}

// ---- Literal types ---------------------------------------------------------

TSType ParserImpl::parse_literal_type_node() {
  const Expression literal = parse_literal_expression();
  TSLiteralType* node = make<TSLiteralType>();
  // The literal arrives as an expression and is wrapped again by kind, without copying its text.
  // Any other kind is an error and gives a placeholder type.
  switch (literal.kind()) {
    case ExpressionKind::BooleanLiteral:
      node->literal = TSLiteral::from_boolean_literal(literal.as_boolean_literal());
      break;
    case ExpressionKind::NumericLiteral:
      node->literal = TSLiteral::from_numeric_literal(literal.as_numeric_literal());
      break;
    case ExpressionKind::BigIntLiteral:
      node->literal = TSLiteral::from_bigint_literal(literal.as_bigint_literal());
      break;
    case ExpressionKind::StringLiteral:
      node->literal = TSLiteral::from_string_literal(literal.as_string_literal());
      break;
    default:
      unexpected_token();
      return dummy<TSType>(allocator);
  }
  node->span = literal.span();
  return TSType::from_ts_literal_type(node);
}

TSType ParserImpl::parse_negative_number_literal_type(uint32_t start) {
  // The minus is already consumed, so its offset is passed in. `-1` is stored as a negation of the
  // literal 1, not as a negative number, and both nodes share the same span.
  UnaryExpression* negation = make<UnaryExpression>();
  negation->operator_ = UnaryOperator::UnaryNegation;
  negation->argument = parse_literal_expression();
  negation->span = span_from(start);
  TSLiteralType* node = make<TSLiteralType>();
  node->literal = TSLiteral::from_unary_expression(negation);
  node->span = negation->span;
  return TSType::from_ts_literal_type(node);
}

TSType ParserImpl::parse_template_literal_as_type() {
  // The template comes back by value, while the literal type refers to it by pointer, so it is
  // given a place of its own first. Templates with substitutions take the other branch in
  // parse_non_array_type.
  TemplateLiteral* literal = alloc(parse_template_literal(/*tagged=*/false));
  TSLiteralType* node = make<TSLiteralType>();
  node->literal = TSLiteral::from_template_literal(literal);
  node->span = literal->span;
  return TSType::from_ts_literal_type(node);
}

// ---- Parenthesized types ---------------------------------------------------

TSType ParserImpl::parse_parenthesized_type() {
  const uint32_t start = token.start;
  bump();  // (
  const TSType inner = parse_ts_type();
  expect(TokenKind::RParen);
  // Without this option the inner type is returned unchanged, with its own span, and the tree
  // shows no trace of the parentheses.
  if (!options.preserve_parens) return inner;
  TSParenthesizedType* node = make<TSParenthesizedType>();
  node->type_annotation = inner;
  node->span = span_from(start);
  return TSType::from_ts_parenthesized_type(node);
}

// ---- Predicates ------------------------------------------------------------

TSType ParserImpl::parse_return_type_or_predicate() {
  // Any word may be a parameter's name, so the next token decides: `x is T` is a predicate.
  // `asserts x is T` has `x` in second place, so it goes on to parse_ts_type and is recognized at
  // the primary level. An `is` on a new line does not count.
  if (is_identifier_or_keyword(token.kind)) {
    const Token next = peek_token();
    if (next.kind == TokenKind::Is && !next.is_on_new_line) {
      return parse_predicate_with_name(token.start);
    }
  }
  return parse_ts_type();
}

TSType ParserImpl::parse_predicate_with_name(uint32_t start) {
  TSTypePredicate* node = make<TSTypePredicate>();
  if (token.kind == TokenKind::This) {
    TSThisType* this_type = make<TSThisType>();
    this_type->span = token.span();
    bump();
    node->parameter_name = TSTypePredicateName::from_this(this_type);
  } else {
    node->parameter_name = TSTypePredicateName::from_identifier(alloc(parse_identifier_name()));
  }
  // The peek in the caller has established that `is` follows the name.
  advance(TokenKind::Is);
  node->type_annotation = parse_predicate_type_annotation();
  node->span = span_from(start);
  return TSType::from_ts_type_predicate(node);
}

TSTypeAnnotation* ParserImpl::parse_predicate_type_annotation() {
  TSTypeAnnotation* annotation = make<TSTypeAnnotation>();
  annotation->type_annotation = parse_ts_type();
  // There is no colon in front of this type, so the annotation's span equals the type's, unlike in
  // parse_ts_type_annotation.
  annotation->span = annotation->type_annotation.span();
  return annotation;
}

TSType ParserImpl::parse_this_type_predicate(uint32_t start, TSThisType* this_type) {
  // `this` has been consumed and its node made by parse_non_array_type, which has also checked for
  // `is`, so only the rest is read here.
  advance(TokenKind::Is);
  TSTypePredicate* node = make<TSTypePredicate>();
  node->parameter_name = TSTypePredicateName::from_this(this_type);
  node->type_annotation = parse_predicate_type_annotation();
  node->span = span_from(start);
  return TSType::from_ts_type_predicate(node);
}

TSType ParserImpl::parse_asserts_type_predicate(uint32_t start) {
  TSTypePredicate* node = make<TSTypePredicate>();
  // The word `asserts` is already consumed and survives only as this flag and in the span's start.
  node->asserts = true;
  if (token.kind == TokenKind::This) {
    TSThisType* this_type = make<TSThisType>();
    this_type->span = token.span();
    bump();
    node->parameter_name = TSTypePredicateName::from_this(this_type);
  } else {
    node->parameter_name = TSTypePredicateName::from_identifier(alloc(parse_identifier_name()));
  }
  // The type is optional: `asserts x` leaves the annotation unset, `asserts x is T` fills it in.
  if (token.kind == TokenKind::Is) {
    bump();
    node->type_annotation = parse_predicate_type_annotation();
  }
  node->span = span_from(start);
  return TSType::from_ts_type_predicate(node);
}

}  // namespace nuv::parser
