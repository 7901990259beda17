// Small productions several parts of the grammar share: the comma
// expression, parenthesized conditions, identifier names and labels, blocks
// and catch clauses, decorators, annotation marking, chains and call
// arguments.
#include "nuv_parser/cursor/parser_impl.h"

namespace nuv::parser {

using namespace ast;  // NOLINT: the grammar speaks in node types

// Takes one assignment expression, then hands over to the sequence parser if a comma follows.
// `DecoratorContext` is cleared meanwhile, because it makes the member loop stop at `[`: in
// `@(a[0])` the access inside the parentheses has to parse as usual. The bit is put back just when
// it was set on entry.
Expression ParserImpl::parse_expression() {
  const uint32_t start = token.start;
  const bool in_decorator = has(ctx, ParserContext::DecoratorContext);
  ctx &= ~ParserContext::DecoratorContext;
  Expression expression = parse_assignment_expression();
  // `start` was taken before the first operand, so in `a, b` the sequence begins at `a`.
  if (token.kind == TokenKind::Comma) expression = parse_sequence_expression(start, expression);
  if (in_decorator) ctx |= ParserContext::DecoratorContext;
  return expression;
}

// The result is the bare test, with no node for the parentheses. The span of `(` is saved before
// it is consumed so that a missing `)` can be reported together with the place it was opened.
Expression ParserImpl::parse_parenthesized_condition() {
  const Span opening = token.span();
  expect(TokenKind::LParen);
  const Expression test = parse_expression();
  expect_closing(TokenKind::RParen, opening);
  return test;
}

// Accepts keywords as well as identifiers, which is what lets `a.if` parse as a member access. On
// other tokens it reports an error and returns a dummy without consuming anything, so a caller's
// loop must watch `has_fatal()` instead of expecting progress.
IdentifierName ParserImpl::parse_identifier_name() {
  if (token.kind != TokenKind::Ident && !is_keyword_kind(token.kind)) {
    unexpected_token();
    return dummy<IdentifierName>(allocator);
  }
  IdentifierName name;
  name.span = token.span();
  // The text belongs to the current token, so it has to be read before the advance below.
  name.name = make_ident(token_text());
  // Any word is a name here, also one written with escapes.
  advance(TokenKind::Ident);
  return name;
}

// Whether `yield` and `await` may serve as labels depends on the `Yield` and `Await` bits of `ctx`
// at this point, so the caller must have set these for the enclosing function first.
LabelIdentifier ParserImpl::parse_label_identifier() {
  const TokenKind kind = token.kind;
  if (!is_identifier_reference_token(kind, has(ctx, ParserContext::Yield),
                                     has(ctx, ParserContext::Await))) {
    unexpected_token();
    return dummy<LabelIdentifier>(allocator);
  }
  // Runs while the label is still the current token, as `at_token` states; it must stay ahead of
  // the `advance`.
  check_identifier_reference(kind, ctx, token.span(), /*at_token=*/true);
  LabelIdentifier label;
  label.span = token.span();
  label.name = make_ident(token_text());
  advance(TokenKind::Ident);
  return label;
}

// Does not look at the current kind: the caller must already know that the token is a name. Span
// and text are captured first because `advance` replaces the token they come from.
std::pair<Span, Ident> ParserImpl::read_identifier_and_advance(TokenKind kind) {
  const Span span = token.span();
  const Ident name = make_ident(token_text());
  advance(kind);
  return {span, name};
}

// Reads `{`, the statements and `}`. When the block is broken off, the statements gathered so far
// are still returned, and the closing check reports the missing brace against `opening`.
ArenaVec<Statement> ParserImpl::parse_block_body() {
  const Span opening = token.span();
  expect(TokenKind::LCurly);
  ArenaVec<Statement> statements = new_vec<Statement>();
  // Besides `}`, the loop ends at the end of input, at an undetermined token and after a fatal
  // error. Without these exits an unclosed block would keep asking for statements where none can
  // be read.
  while (token.kind != TokenKind::Eof && token.kind != TokenKind::Undetermined &&
         token.kind != TokenKind::RCurly && !has_fatal()) {
    statements.push(parse_statement(StatementContext::StatementList));
  }
  expect_closing(TokenKind::RCurly, opening);
  return statements;
}

// `start` is read before the body consumes `{`, and the span is closed after `}`, so both braces
// lie inside it.
BlockStatement* ParserImpl::parse_block_statement() {
  const uint32_t start = token.start;
  BlockStatement* block = make<BlockStatement>();
  block->body = parse_block_body();
  block->span = span_from(start);
  return block;
}

// The current token must be `catch`, since `advance` does not check it. With no `(`, as in `catch
// {}`, `param` stays empty; that is how the tree tells a missing binding from a written one.
CatchClause* ParserImpl::parse_catch_clause() {
  const uint32_t start = token.start;
  advance(TokenKind::Catch);
  CatchClause* clause = make<CatchClause>();
  if (eat(TokenKind::LParen)) {
    CatchParameter param;
    param.pattern = parse_binding_pattern();
    const Span pattern_span = param.pattern.span();
    if (is_ts && token.kind == TokenKind::Colon) param.type_annotation = parse_ts_type_annotation();
    // Covers the pattern and its annotation, without the parentheses: in `catch (e: unknown)` it
    // runs from 7 to 17, and with no annotation it ends with the pattern at 8.
    param.span = Span(pattern_span.start,
                      param.type_annotation ? param.type_annotation->span.end : pattern_span.end);
    expect(TokenKind::RParen);
    clause->param = param;
  }
  clause->body = parse_block_statement();
  clause->span = span_from(start);
  return clause;
}

namespace {

// Unparenthesized, a decorator is a name with `.name` and `.#name` accesses,
// called at most once (in TypeScript, possibly with type arguments):
// `@a.b()` but not `@a().b`, `@a()()` or `@a[0]`.
bool is_decorator_call_or_member(Expression expression) {
  // Removes one outer call or instantiation and no more. `@a()()` still has a call left after this
  // step, so the loop below rejects it. For `@a<T>()` the type arguments already sit on the call,
  // which leaves the plain name as callee.
  if (const CallExpression* call = expression.as_call_expression()) {
    expression = call->callee;
  } else if (const TSInstantiationExpression* instantiation =
                 expression.as_ts_instantiation_expression()) {
    expression = instantiation->expression;
  }
  // Walks from the last access to the leftmost object, which must be an identifier. `a.b.c` goes
  // `c`, `b`, then reaches `a` and passes; `this.x` ends at `this` and fails, and so does `a().b`,
  // which ends at a call.
  for (;;) {
    if (const StaticMemberExpression* member = expression.as_static_member_expression()) {
      expression = member->object;
    } else if (const PrivateFieldExpression* field = expression.as_private_field_expression()) {
      expression = field->object;
    } else {
      return expression.kind() == ExpressionKind::IdentifierReference;
    }
  }
}

}  // namespace

// Collects decorators for as long as an `@` is current, leaving the token after the last one for
// the caller. A misplaced form is reported as a recoverable error and its node is kept, so the
// declaration after it can still be parsed.
ArenaVec<Decorator> ParserImpl::parse_decorators() {
  ArenaVec<Decorator> decorators = new_vec<Decorator>();
  while (token.kind == TokenKind::At) {
    // A decorator's expression may start with another decorated class.
    NestingGuard nesting(*this);
    if (nesting.exceeded()) break;
    if (stack_low()) {
      // The inner call runs this same loop over the decorators still to come, so its whole result
      // is appended and this loop ends.
      for (const Decorator& d : nesting.again([&] { return parse_decorators(); })) {
        decorators.push(d);
      }
      break;
    }
    const uint32_t start = token.start;
    bump();
    const ParserContext saved = ctx;
    ctx |= ParserContext::DecoratorContext;
    // Taken while the expression's first token is current, when `bump` has just read past a
    // comment standing between `@` and the expression. It is used further down, once it is known
    // whether there is a call to mark.
    const CommentRange pure = lexer.trivia().pure_range();
    const uint32_t expression_start = token.start;
    const bool parenthesized = token.kind == TokenKind::LParen;
    // As `parse_lhs_expression`, keeping the end of the primary expression.
    bool optional_seen = false;
    Expression expression = parse_primary_expression();
    // Remembers where the primary ended, to detect tails later. In `@(foo).bar` the primary ends
    // at 6 but the last consumed token at 10, so something followed the `)`; in `@(foo)` both are
    // 6.
    const uint32_t primary_end = prev_token_end;
    expression = parse_member_expression_rest(expression_start, expression, optional_seen,
                                              /*allow_optional_chain=*/true);
    if (token.kind == TokenKind::QuestionDot || token.kind == TokenKind::LParen) {
      expression = parse_call_chain(expression_start, expression, optional_seen);
    }
    // An optional chain reports its own error here.
    if (optional_seen) {
      expression = finish_optional_chain(expression_start, expression);
    } else if (!has_fatal() && !(parenthesized ? prev_token_end == primary_end
                                              : is_decorator_call_or_member(expression))) {
      error_at(DeferredErrorKind::DecoratorNeedsParentheses, span_from(expression_start));
    }
    // The comments are claimed only if a call or `new` took the flag; for a decorator like `@a`
    // they stay unclaimed.
    if (!pure.is_empty() && mark_call_pure(expression)) {
      lexer.trivia().claim_pure_comments(pure.first, pure.end);
    }
    // Restored before the next round, so that the caller's context comes back unchanged and one
    // decorator's bit does not leak into what follows.
    ctx = saved;
    Decorator decorator;
    decorator.span = span_from(start);
    decorator.expression = expression;
    decorators.push(decorator);
  }
  return decorators;
}

// Follows the leftmost operand through wrappers and member accesses and flags the first call or
// `new` it meets, changing that node in place. For `a().b` this is `a()`; for `a().b()` it is the
// outer call, and the inner one stays unmarked. False means nothing was flagged, so the caller
// must not claim the comment.
bool ParserImpl::mark_call_pure(Expression expression) {
  for (;;) {
    switch (expression.kind()) {
      case ExpressionKind::ParenthesizedExpression:
        expression = expression.as_parenthesized_expression()->expression;
        break;
      case ExpressionKind::TSAsExpression:
        expression = expression.as_ts_as_expression()->expression;
        break;
      case ExpressionKind::TSSatisfiesExpression:
        expression = expression.as_ts_satisfies_expression()->expression;
        break;
      case ExpressionKind::TSNonNullExpression:
        expression = expression.as_ts_non_null_expression()->expression;
        break;
      case ExpressionKind::TSInstantiationExpression:
        expression = expression.as_ts_instantiation_expression()->expression;
        break;
      case ExpressionKind::TSTypeAssertion:
        expression = expression.as_ts_type_assertion()->expression;
        break;
      case ExpressionKind::ComputedMemberExpression:
        expression = expression.as_computed_member_expression()->object;
        break;
      case ExpressionKind::StaticMemberExpression:
        expression = expression.as_static_member_expression()->object;
        break;
      case ExpressionKind::PrivateFieldExpression:
        expression = expression.as_private_field_expression()->object;
        break;
      case ExpressionKind::ChainExpression:
        expression = expression.as_chain_expression()->expression.to_expression();
        break;
      case ExpressionKind::CallExpression:
        expression.as_call_expression()->pure = true;
        return true;
      case ExpressionKind::NewExpression:
        expression.as_new_expression()->pure = true;
        return true;
      default:
        return false;
    }
  }
}

// An expression that cannot be a chain element comes back unwrapped, so callers must not assume a
// `ChainExpression`. The span is the caller's choice, because the chain may be the whole
// expression or the inner part of an instantiation.
Expression ParserImpl::wrap_in_chain_expression(Span span, Expression expression) {
  if (!expression.is_chain_element()) return expression;
  ChainExpression* chain = make<ChainExpression>();
  chain->span = span;
  chain->expression = ChainElement::from_expression(expression);
  return Expression::from_chain_expression(chain);
}

// The dummy gives the caller a value to return; the fatal error is what makes the surrounding
// loops stop.
Expression ParserImpl::jsx_disabled_error() {
  fatal_at(DeferredErrorKind::UnexpectedJsx, token.span());
  return dummy_expression();
}

namespace {

// Counting the end of input and undetermined tokens as the end keeps a cut-off list from being
// reported as a missing comma; the caller's check for the closing token reports it instead.
bool at_list_end(const Token& token, TokenKind closing) {
  return token.kind == closing || token.kind == TokenKind::Eof ||
         token.kind == TokenKind::Undetermined;
}

}  // namespace

// Starts after the `(`, whose span is passed in for error reports, and leaves the `)` for the
// caller to consume. After an error the arguments read so far are returned.
ArenaVec<Argument> ParserImpl::parse_call_arguments(Span opening) {
  ArenaVec<Argument> arguments = new_vec<Argument>();
  auto parse_argument = [&]() {
    if (token.kind == TokenKind::Dot3) {
      const uint32_t start = token.start;
      bump();
      SpreadElement* spread = make<SpreadElement>();
      spread->argument = parse_assignment_expression();
      spread->span = span_from(start);
      arguments.push(Argument::from_spread_element(spread));
    } else {
      arguments.push(Argument::from_expression(parse_assignment_expression()));
    }
  };
  // An empty list must leave here, because `parse_argument` expects an expression to be present.
  if (at_list_end(token, TokenKind::RParen) || has_fatal()) return arguments;
  parse_argument();
  while (!at_list_end(token, TokenKind::RParen) && !has_fatal()) {
    // In `f(a b)` the token after `a` is neither a comma nor `)`. The loop has to stop then, since
    // going on would read `b` as if it had been separated.
    if (token.kind != TokenKind::Comma) {
      report_expected_separator_or_closing(TokenKind::RParen, opening);
      break;
    }
    bump();
    // A comma before `)` is a trailing comma.
    if (at_list_end(token, TokenKind::RParen)) break;
    parse_argument();
  }
  return arguments;
}

// Flags arrow functions and function expressions. Any other expression returns before the claim,
// so the comments are not marked as used when no node carries the flag.
void ParserImpl::mark_no_side_effects_slow(Expression expression, CommentRange comments) {
  if (ArrowFunctionExpression* arrow = expression.as_arrow_function_expression()) {
    arrow->pure = true;
  } else if (Function* function = expression.as_function_expression()) {
    function->pure = true;
  } else {
    return;
  }
  lexer.trivia().claim_no_side_effects_comments(comments.first, comments.end);
}

}  // namespace nuv::parser
