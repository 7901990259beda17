// Left-hand-side expressions: a primary expression and its tails (member
// access, calls, tagged templates, optional chains, TypeScript non-null and
// instantiation), wrapped in one `ChainExpression` once a `?.` occurred.
#include "nuv_parser/cursor/parser_impl.h"

namespace nuv::parser {

using namespace ast;  // NOLINT: the grammar speaks in node types

namespace {

// A template without substitutions is a single token, whereas one with `${` starts with a head, so
// both kinds must be tested.
bool is_template_start(TokenKind kind) {
  return kind == TokenKind::NoSubstitutionTemplate || kind == TokenKind::TemplateHead;
}

// What may follow `?.` as a member access (a call or type arguments are
// handled by the call loop).
bool can_follow_optional_chain(TokenKind kind) {
  // `(` and `<` are left out on purpose, so that `a?.()` stays for the call loop. Numbers and
  // strings are let in although they are no names: the member parser then reports the offending
  // token itself, not the `?.` before it.
  return kind == TokenKind::LBrack || kind == TokenKind::Ident || is_keyword_kind(kind) ||
         is_number_kind(kind) || kind == TokenKind::Str || kind == TokenKind::PrivateIdentifier ||
         is_template_start(kind);
}

}  // namespace

// Primary, member tails and calls are read in that order, with `optional_seen` passed by reference
// through the last two. The wrapping waits until the end, so `a?.b.c()` gets one chain around the
// whole and not one per `?.`.
Expression ParserImpl::parse_lhs_expression(uint32_t start) {
  bool optional_seen = false;
  Expression expression = parse_primary_expression();
  expression = parse_member_expression_rest(start, expression, optional_seen,
                                            /*allow_optional_chain=*/true);
  if (token.kind == TokenKind::QuestionDot || token.kind == TokenKind::LParen) {
    expression = parse_call_chain(start, expression, optional_seen);
  }
  if (optional_seen) expression = finish_optional_chain(start, expression);
  return expression;
}

// Each round reads one call and then the member tails after it, which is how `a()()` and `a().b()`
// nest. `optional_seen` is set but not cleared here, as the caller needs to know of a `?.`
// anywhere in the expression.
Expression ParserImpl::parse_call_chain(uint32_t start, Expression expression,
                                        bool& optional_seen) {
  while (!has_fatal() &&
         (token.kind == TokenKind::QuestionDot || token.kind == TokenKind::LParen)) {
    bool optional_call = false;
    TSTypeParameterInstantiation* type_arguments = nullptr;
    if (token.kind == TokenKind::QuestionDot) {
      const Span question_dot = token.span();
      bump();
      optional_seen = true;
      optional_call = true;
      if (is_ts) type_arguments = try_parse_ts_type_arguments_in_expression();
      if (is_template_start(token.kind)) {
        expression = parse_tagged_template(start, expression, type_arguments,
                                           /*in_optional_chain=*/true);
        expression = parse_member_expression_rest(start, expression, optional_seen,
                                                  /*allow_optional_chain=*/true);
        // The template has taken the place of a call, so the loop starts over and builds no
        // `CallExpression`.
        continue;
      }
      // The `(` stays for the call below; only its absence is reported.
      if (type_arguments) {
        if (token.kind != TokenKind::LParen) {
          expect(TokenKind::LParen);
          return dummy_expression();
        }
      } else if (token.kind != TokenKind::LParen) {
        // Points at the `?.` itself, because whatever follows it is neither a member nor a call.
        fatal_at(DeferredErrorKind::IdentifierExpectedAfterOptionalChain, question_dot);
        return dummy_expression();
      }
    }
    if (token.kind != TokenKind::LParen) break;

    CallExpression* call = make<CallExpression>();
    call->callee = expression;
    call->type_arguments = type_arguments;
    // `f<T>()` is one call with type arguments; `(f<T>)()`, which without
    // parenthesized nodes shows only in the span, calls the instantiation.
    if (TSInstantiationExpression* instantiation = expression.as_ts_instantiation_expression();
        instantiation && instantiation->span.start == start) {
      // With `start` at 0, the instantiation in `f<T>()` begins at 0 too and is dissolved into the
      // call. In `(f<T>)()` it begins at 1, so it remains the callee.
      call->type_arguments = instantiation->type_arguments;
      call->callee = instantiation->expression;
    }
    const Span opening = token.span();
    bump();
    const ParserContext saved = ctx;
    // The parentheses open a fresh context: `in` is an operator again, and `[` is allowed in the
    // arguments of a decorator such as `@a(b[0])`.
    ctx = (ctx | ParserContext::In) & ~ParserContext::DecoratorContext;
    call->arguments = parse_call_arguments(opening);
    ctx = saved;
    expect(TokenKind::RParen);
    // Describes this call alone: in `a?.()()` the first call is optional, the second is not.
    call->optional = optional_call;
    call->span = span_from(start);
    expression = Expression::from_call_expression(call);
    // After a call, member access, templates and `?.x` may follow.
    expression = parse_member_expression_rest(start, expression, optional_seen,
                                              /*allow_optional_chain=*/true);
  }
  return expression;
}

// Called once per expression, after all tails are read. Within a decorator the chain is reported
// here, so the decorator parser skips its own form check when a `?.` was seen.
Expression ParserImpl::finish_optional_chain(uint32_t start, Expression expression) {
  if (has(ctx, ParserContext::DecoratorContext)) {
    error_at(DeferredErrorKind::DecoratorNeedsParentheses, span_from(start));
  }
  // An instantiation stays outermost; the chain goes inside it.
  if (TSInstantiationExpression* instantiation = expression.as_ts_instantiation_expression()) {
    // For `a?.b<T>` the result is an instantiation around the chain `a?.b`. The chain takes the
    // inner expression's span, which stops before the type arguments.
    instantiation->expression =
        wrap_in_chain_expression(instantiation->expression.span(), instantiation->expression);
    return expression;
  }
  return wrap_in_chain_expression(span_from(start), expression);
}

// Type arguments come either from the caller, after `?.<T>`, or from an instantiation in `tag`.
// The latter is dissolved under the same span rule as for calls, so a parenthesized one stays the
// tag.
Expression ParserImpl::parse_tagged_template(uint32_t start, Expression tag,
                                             TSTypeParameterInstantiation* type_arguments,
                                             bool in_optional_chain) {
  TaggedTemplateExpression* tagged = make<TaggedTemplateExpression>();
  tagged->tag = tag;
  tagged->type_arguments = type_arguments;
  if (TSInstantiationExpression* instantiation = tag.as_ts_instantiation_expression();
      instantiation && instantiation->span.start == start) {
    tagged->type_arguments = instantiation->type_arguments;
    tagged->tag = instantiation->expression;
  }
  tagged->quasi = parse_template_literal(/*tagged=*/true);
  if (in_optional_chain) {
    // Issued after the template is parsed, since it covers the template's span. The node is still
    // built and parsing goes on.
    error_at(DeferredErrorKind::TaggedTemplateInOptionalChain, tagged->quasi.span);
  }
  tagged->span = span_from(start);
  return Expression::from_tagged_template_expression(tagged);
}

// Wraps `object` in one tail after another until a token fits none, so each node contains the
// earlier ones and all begin at `start`. A `(` ends the loop and is left to the call loop.
Expression ParserImpl::parse_member_expression_rest(uint32_t start, Expression object,
                                                    bool& optional_seen,
                                                    bool allow_optional_chain) {
  // `f<T>.x`: an unparenthesized instantiation that a member access follows.
  auto check_instantiation = [&](uint32_t end) {
    // `object` is captured by reference, so the check sees the current expression. In `(f<T>).x`
    // the instantiation starts after `start` and is not reported.
    if (const TSInstantiationExpression* instantiation = object.as_ts_instantiation_expression();
        instantiation && instantiation->span.start == start) {
      error_at(DeferredErrorKind::InstantiationPropertyAccess, Span(start, end));
    }
  };
  while (!has_fatal()) {
    switch (token.kind) {
      case TokenKind::Dot:
        check_instantiation(token.end);
        bump();
        object = parse_static_member_expression(start, object, /*optional=*/false);
        continue;
      case TokenKind::LBrack: {
        // Within a decorator `[` may begin the next class member, so `@a[0]` ends after `a`.
        if (has(ctx, ParserContext::DecoratorContext)) return object;
        check_instantiation(object.span().end);
        bump();
        const ParserContext saved = ctx;
        // A bracketed index may contain `in` even in the head of a `for` loop; the old context
        // returns before the `]` is consumed.
        ctx |= ParserContext::In;
        ComputedMemberExpression* member = make<ComputedMemberExpression>();
        member->object = object;
        member->expression = parse_expression();
        ctx = saved;
        expect(TokenKind::RBrack);
        member->span = span_from(start);
        object = Expression::from_computed_member_expression(member);
        continue;
      }
      case TokenKind::QuestionDot: {
        // Looks one token ahead before consuming `?.`, because on refusal the token must still be
        // there for the call loop, as in `a?.()`.
        if (!allow_optional_chain || !can_follow_optional_chain(peek_token().kind)) return object;
        check_instantiation(token.end);
        bump();
        optional_seen = true;
        if (token.kind == TokenKind::LBrack) {
          bump();
          const ParserContext saved = ctx;
          ctx |= ParserContext::In;
          ComputedMemberExpression* member = make<ComputedMemberExpression>();
          member->object = object;
          member->expression = parse_expression();
          // Marks the link directly after the `?.`; in `a?.[0].b` the access to `b` is not
          // optional itself.
          member->optional = true;
          ctx = saved;
          expect(TokenKind::RBrack);
          member->span = span_from(start);
          object = Expression::from_computed_member_expression(member);
        } else if (is_template_start(token.kind)) {
          object = parse_tagged_template(start, object, nullptr, /*in_optional_chain=*/true);
        } else {
          object = parse_static_member_expression(start, object, /*optional=*/true);
        }
        continue;
      }
      case TokenKind::NoSubstitutionTemplate:
      case TokenKind::TemplateHead:
        // Passes on whether a `?.` came earlier, so a template after `a?.b` is reported although
        // it does not follow the `?.` directly.
        object = parse_tagged_template(start, object, nullptr, optional_seen);
        continue;
      case TokenKind::Bang: {
        // A `!` on a new line starts the next statement, as in `a` followed by `!b`, and so must
        // not attach to the expression before it.
        if (!is_ts || token.is_on_new_line) return object;
        bump();
        TSNonNullExpression* non_null = make<TSNonNullExpression>();
        non_null->expression = object;
        non_null->span = span_from(start);
        object = Expression::from_ts_non_null_expression(non_null);
        continue;
      }
      case TokenKind::LAngle:
      case TokenKind::ShiftLeft: {
        if (!is_ts) return object;
        TSTypeParameterInstantiation* type_arguments = try_parse_ts_type_arguments_in_expression();
        // Null means that the `<` was no type argument list, so it is left for the caller to treat
        // as an operator. `<<` is tried as well because `f<<T>(x: T) => T>()` starts with two
        // brackets read as one token.
        if (!type_arguments) return object;
        TSInstantiationExpression* instantiation = make<TSInstantiationExpression>();
        instantiation->expression = object;
        instantiation->type_arguments = type_arguments;
        instantiation->span = span_from(start);
        object = Expression::from_ts_instantiation_expression(instantiation);
        continue;
      }
      default:
        return object;
    }
  }
  return object;
}

// The `.` or `?.` must be consumed already. A private name gives its own node type; every other
// name goes through `parse_identifier_name`, which admits keywords.
Expression ParserImpl::parse_static_member_expression(uint32_t start, Expression object,
                                                      bool optional) {
  if (token.kind == TokenKind::PrivateIdentifier) {
    PrivateFieldExpression* member = make<PrivateFieldExpression>();
    member->object = object;
    member->field = parse_private_identifier();
    member->optional = optional;
    member->span = span_from(start);
    // `super.#x` is reported after its node is complete, so the error covers the whole access, and
    // the node is returned all the same.
    if (object.kind() == ExpressionKind::Super) {
      error_at(DeferredErrorKind::PrivateFieldOnSuper, member->span);
    }
    return Expression::from_private_field_expression(member);
  }
  StaticMemberExpression* member = make<StaticMemberExpression>();
  member->object = object;
  member->property = parse_identifier_name();
  member->optional = optional;
  member->span = span_from(start);
  return Expression::from_static_member_expression(member);
}

}  // namespace nuv::parser
