// The middle of the expression grammar: assignment, `yield`, conditional,
// the precedence-climbing loop of binary, logical and `as`/`satisfies`
// operators, unary, `await` and update operators, and sequences.
#include <array>

#include "nuv_parser/cursor/parser_impl.h"
#include "nuv_parser/js/operator.h"

namespace nuv::parser {

using namespace ast;  // NOLINT: the grammar speaks in node types

namespace {

// Binding power of the binary-operator tokens, the level of the operator each
// stands for; 0 (Lowest) for every other kind.
constexpr std::array<uint8_t, kTokenKindCount> kPrecedence = [] {
  // Starts as all zeros, so a kind not set below reads as 0, which parse_binary_expression takes
  // as "no operator here, stop".
  std::array<uint8_t, kTokenKindCount> table{};
  for (int k = 0; k < kTokenKindCount; ++k) {
    const uint8_t op = kBinaryOperatorOfToken[size_t(k)];
    if (op != kNotABinaryOperator) {
      table[size_t(k)] = uint8_t(binary_precedence(BinaryOperator(op)));
    }
  }
  // These five tokens have no entry in kBinaryOperatorOfToken, so the loop leaves them at 0.
  // Without these lines the climbing loop would stop in front of them.
  table[uint8_t(TokenKind::Question2)] = uint8_t(logical_precedence(LogicalOperator::Coalesce));
  table[uint8_t(TokenKind::Pipe2)] = uint8_t(logical_precedence(LogicalOperator::Or));
  table[uint8_t(TokenKind::Amp2)] = uint8_t(logical_precedence(LogicalOperator::And));
  table[uint8_t(TokenKind::As)] = uint8_t(kTSAsExpressionPrecedence);
  table[uint8_t(TokenKind::Satisfies)] = uint8_t(kTSSatisfiesExpressionPrecedence);
  return table;
}();

constexpr uint8_t precedence_of(TokenKind kind) { return kPrecedence[uint8_t(kind)]; }

// Kept apart from 0, which an operator enum may use for its first member.
constexpr uint8_t kNotAnOperator = 0xFF;

// The operator each assignment token stands for; kNotAnOperator otherwise.
// (Tables rather than switches: no temporaries in the recursive frames.)
constexpr std::array<uint8_t, kTokenKindCount> kAssignmentOperators = [] {
  std::array<uint8_t, kTokenKindCount> table{};
  table.fill(kNotAnOperator);
  using A = AssignmentOperator;
  auto set = [&](TokenKind kind, A op) { table[uint8_t(kind)] = uint8_t(op); };
  set(TokenKind::Eq, A::Assign);
  set(TokenKind::PlusEq, A::Addition);
  set(TokenKind::MinusEq, A::Subtraction);
  set(TokenKind::StarEq, A::Multiplication);
  set(TokenKind::SlashEq, A::Division);
  set(TokenKind::PercentEq, A::Remainder);
  set(TokenKind::Star2Eq, A::Exponentiation);
  set(TokenKind::ShiftLeftEq, A::ShiftLeft);
  set(TokenKind::ShiftRightEq, A::ShiftRight);
  set(TokenKind::ShiftRight3Eq, A::ShiftRightUnsigned);
  set(TokenKind::PipeEq, A::BitwiseOr);
  set(TokenKind::CaretEq, A::BitwiseXor);
  set(TokenKind::AmpEq, A::BitwiseAnd);
  set(TokenKind::Pipe2Eq, A::LogicalOr);
  set(TokenKind::Amp2Eq, A::LogicalAnd);
  set(TokenKind::Question2Eq, A::LogicalNullish);
  return table;
}();

// `+` and `-` also have binary entries; position decides which table is read. In `a - -b` the
// first minus is found by the climbing loop, the second here, where an operand has to start.
constexpr std::array<uint8_t, kTokenKindCount> kUnaryOperators = [] {
  std::array<uint8_t, kTokenKindCount> table{};
  table.fill(kNotAnOperator);
  using U = UnaryOperator;
  auto set = [&](TokenKind kind, U op) { table[uint8_t(kind)] = uint8_t(op); };
  set(TokenKind::Plus, U::UnaryPlus);
  set(TokenKind::Minus, U::UnaryNegation);
  set(TokenKind::Bang, U::LogicalNot);
  set(TokenKind::Tilde, U::BitwiseNot);
  set(TokenKind::Typeof, U::Typeof);
  set(TokenKind::Void, U::Void);
  set(TokenKind::Delete, U::Delete);
  return table;
}();

// Such a literal on the left of `=` becomes a destructuring pattern, which has stricter rules than
// other targets.
bool is_literal_aggregate(Expression expression) {
  return expression.kind() == ExpressionKind::ArrayExpression ||
         expression.kind() == ExpressionKind::ObjectExpression;
}

// `||` or `&&`, written where `start` says (so not in parentheses).
bool is_unparenthesized_or_and(Expression expression, uint32_t start) {
  const LogicalExpression* logical = expression.as_logical_expression();
  return logical && logical->operator_ != LogicalOperator::Coalesce && logical->span.start == start;
}

// An `as`, `satisfies` or `<T>` assertion written where `start` says.
bool is_unparenthesized_assertion(Expression expression, uint32_t start) {
  switch (expression.kind()) {
    case ExpressionKind::TSAsExpression:
    case ExpressionKind::TSSatisfiesExpression:
    case ExpressionKind::TSTypeAssertion:
      return expression.span().start == start;
    default:
      return false;
  }
}

}  // namespace

// Tries the forms in order: `yield`, arrow functions, then a binary expression whose following
// token decides between a simple arrow, an assignment, a conditional or the bare operand.
// allow_return_type is handed down to the arrow parsers.
Expression ParserImpl::parse_assignment_expression(bool allow_return_type) {
  // The guard comes before any token is consumed, so when the stack is low nesting.again can call
  // the same method afresh from the same token. Past the nesting limit a dummy expression ends the
  // recursion.
  NestingGuard nesting(*this);
  if (nesting.exceeded()) return dummy_expression();
  if (stack_low()) return nesting.again([&] { return parse_assignment_expression(allow_return_type); });
  // Read before parsing moves the lexer on: the range belongs to the comments in front of this
  // expression, and is applied to the finished result.
  const CommentRange no_side_effects = lexer.trivia().no_side_effects_range();

  if (token.kind == TokenKind::Yield) {
    if (has(ctx, ParserContext::Yield)) return parse_yield_expression(allow_return_type);
    // Outside a generator `yield` can be a plain name. `yield x` on one line still goes to
    // parse_yield_expression, which reports it, while `yield + 1` and `yield = 1` keep the name.
    const Token next = peek_token();
    if (!next.is_on_new_line && is_identifier_keyword_or_literal_token(next.kind)) {
      return parse_yield_expression(allow_return_type);
    }
  }
  // `(a, b)`, `async (x)` and `<T>(x)` may each begin an arrow function or something else, so the
  // arrow is tried first. The code below relies on a failed try leaving the current token where it
  // was.
  if (token.kind == TokenKind::LParen || token.kind == TokenKind::Async ||
      token.kind == TokenKind::LAngle) {
    const Expression arrow = try_parse_parenthesized_arrow(allow_return_type);
    if (arrow.is_some()) {
      mark_no_side_effects(arrow, no_side_effects);
      return arrow;
    }
  }
  // The parenthesized form was ruled out above, which leaves `async x => ...`.
  if (token.kind == TokenKind::Async) {
    const Expression arrow = try_parse_async_simple_arrow(allow_return_type);
    if (arrow.is_some()) {
      mark_no_side_effects(arrow, no_side_effects);
      return arrow;
    }
  }

  const TokenKind start_kind = token.kind;
  const uint32_t start = token.start;
  // A comma has no entry in kPrecedence, so the operand ends in front of it and the comma is left
  // to the caller.
  const Expression left = parse_binary_expression(uint8_t(Precedence::Comma));
  Expression result;
  // Comparing the starts keeps out a name in parentheses: only a bare name directly before `=>` is
  // a parameter.
  if (IdentifierReference* param = left.as_identifier_reference();
      param && param->span.start == start && token.kind == TokenKind::Arrow) {
    result = parse_simple_arrow_function(start, param, /*is_async=*/false, allow_return_type);
  } else if (const uint8_t op = kAssignmentOperators[uint8_t(token.kind)]; op != kNotAnOperator) {
    // `([a]) = 1` is reported: a pattern may not be parenthesized. The first token's kind was
    // saved because it is long consumed by now.
    if (start_kind == TokenKind::LParen && is_literal_aggregate(left)) {
      error_at(DeferredErrorKind::CannotAssign, span_from(start));
    }
    // `[a] += 1` is reported, since destructuring works with plain `=` alone. Like the other
    // checks here, this records an error and still builds the node.
    if (AssignmentOperator(op) != AssignmentOperator::Assign && is_literal_aggregate(left)) {
      error_at(DeferredErrorKind::InvalidAssignmentTarget, left.span());
    }
    // `a as T = 1` and `<T>a = 1`: only a parenthesized assertion is a target.
    if (is_unparenthesized_assertion(left, start)) {
      error_at(DeferredErrorKind::CannotAssign, left.span());
    }
    AssignmentExpression* node = make<AssignmentExpression>();
    node->operator_ = AssignmentOperator(op);
    node->left = expression_to_assignment_target(left);
    bump();
    // Recursing on the right makes assignment group to the right: `a = b = c` becomes `a = (b =
    // c)`.
    node->right = parse_assignment_expression(allow_return_type);
    node->span = span_from(start);
    result = Expression::from_assignment_expression(node);
  } else if (token.kind == TokenKind::Question) {
    // Tested here: the out-of-line call would set up its frame first.
    result = parse_conditional_expression_rest(start, left, allow_return_type);
  } else {
    result = left;
  }
  mark_no_side_effects(result, no_side_effects);
  return result;
}

Expression ParserImpl::parse_yield_expression(bool allow_return_type) {
  const uint32_t start = token.start;
  advance(TokenKind::Yield);
  if (!has(ctx, ParserContext::Yield)) {
    // `yield` is already consumed, so its span is rebuilt from its five letters: at offset 10 it
    // covers 10 to 15.
    error_at(DeferredErrorKind::YieldOutsideGenerator, Span(start, start + 5));
  }
  YieldExpression* node = make<YieldExpression>();
  // A line break ends the expression: in `yield` followed by `x` on the next line, `x` is not the
  // argument.
  if (!token.is_on_new_line) {
    if (token.kind == TokenKind::Star) {
      node->delegate = true;
      bump();
    }
    bool has_argument = true;
    // A plain `yield` may stand alone before a closing token, as in `[yield]`. After `yield*` an
    // operand is required, so the check is skipped and the operand parser meets whatever follows.
    if (!node->delegate) {
      switch (token.kind) {
        case TokenKind::Colon:
        case TokenKind::Comma:
        case TokenKind::RBrack:
        case TokenKind::RCurly:
        case TokenKind::RParen:
        case TokenKind::Semicolon:
        case TokenKind::Eof:
          has_argument = false;
          break;
        default:
          break;
      }
    }
    if (has_argument) {
      const ParserContext saved = ctx;
      // Matters when the error above was reported: a nested `yield` in the argument is then read
      // as a yield expression too, not as a name. The saved context is put back afterwards.
      ctx |= ParserContext::Yield;
      node->argument = parse_assignment_expression(allow_return_type);
      ctx = saved;
    }
  }
  node->span = span_from(start);
  return Expression::from_yield_expression(node);
}

Expression ParserImpl::parse_conditional_expression_rest(uint32_t start, Expression test,
                                                         bool allow_return_type) {
  // Lets a caller pass any finished expression: without a `?` it comes back unchanged.
  if (token.kind != TokenKind::Question) return test;
  const Span question = token.span();
  bump();
  ConditionalExpression* node = make<ConditionalExpression>();
  node->test = test;
  const ParserContext saved = ctx;
  // Between `?` and `:` the `in` operator is allowed even where the surrounding context bans it,
  // as in a `for` head. The alternate is parsed under the outer context again.
  ctx |= ParserContext::In;
  // Return types are off here because in `a ? (b) : c => d` the colon could otherwise be taken for
  // the start of an arrow's return type.
  node->consequent = parse_assignment_expression(/*allow_return_type=*/false);
  ctx = saved;
  // Reporting does not leave the method: the node is still completed, and has_fatal() then stops
  // the operator loops.
  if (token.kind != TokenKind::Colon) report_expected_conditional_colon(question);
  bump();
  node->alternate = parse_assignment_expression(allow_return_type);
  node->span = span_from(start);
  return Expression::from_conditional_expression(node);
}

// The error points at the token found instead of the colon, and carries the `?` as its second
// span.
void ParserImpl::report_expected_conditional_colon(Span question) {
  record_fatal_error(DeferredParseError::with_texts(DeferredErrorKind::ExpectedConditionalColon,
                                                    token.span(), token_kind_text(token.kind))
                         .and_span2(question));
}

// Reads one operand, then folds in operators that bind tighter than min_precedence, parsing each
// right side by recursion at the operator's own level. In `a - b * c - d` the inner call takes `b
// * c` and stops at the second minus, whose level is equal; this loop then builds `(a - b * c) -
// d`.
Expression ParserImpl::parse_binary_expression(uint8_t min_precedence) {
  NestingGuard nesting(*this);
  if (nesting.exceeded()) return dummy_expression();
  if (stack_low()) return nesting.again([&] { return parse_binary_expression(min_precedence); });
  const uint32_t start = token.start;
  const bool starts_with_paren = token.kind == TokenKind::LParen;

  // `#x` is accepted as an operand only where `in` is an allowed operator, since `#x in obj` is
  // its one use here.
  Expression left = token.kind == TokenKind::PrivateIdentifier && has(ctx, ParserContext::In)
                        ? parse_private_in_expression(start, min_precedence)
                        : parse_simple_unary_expression(start);

  // Level of the operator folded in last by this call, 0 before the first one.
  uint8_t last_applied = 0;
  while (!has_fatal()) {
    // Must run before the kind is read, because it can change the current token, and the level
    // looked up has to belong to the token that bump() consumes.
    rescan_right_angle();
    const TokenKind kind = token.kind;
    const uint8_t precedence = precedence_of(kind);
    if (precedence == 0) break;
    // Every operator groups to the left but `**`.
    if (kind == TokenKind::Star2 ? precedence < min_precedence : precedence <= min_precedence) {
      // At equal levels the inner call stops, giving `(a - b) - c`. For `**` an equal level is not
      // a reason to stop, so the inner call goes on and gives `a ** (b ** c)`.
      break;
    }
    // Where `in` is banned it is left unconsumed, so that a `for (x in y)` head can read it.
    if (kind == TokenKind::In && !has(ctx, ParserContext::In)) break;

    if (kind == TokenKind::As || kind == TokenKind::Satisfies) {
      // On a new line, `as` or `satisfies` can be a name that begins the next statement.
      if (token.is_on_new_line) break;
      left = parse_ts_as_or_satisfies(start, left, kind);
      // In `a + b as T * c` the sum is already folded when `as T` wraps it. `*` binds tighter than
      // that `+`, so the loop returns with `*` unread instead of making the whole assertion its
      // left operand.
      if (last_applied != 0) {
        rescan_right_angle();
        if (precedence_of(token.kind) > last_applied) return left;
      }
      last_applied = precedence;
      continue;
    }

    bump();
    const uint32_t right_start = token.start;
    const Expression right = parse_binary_expression(precedence);
    if (kind == TokenKind::Amp2 || kind == TokenKind::Pipe2 || kind == TokenKind::Question2) {
      LogicalExpression* node = make<LogicalExpression>();
      node->span = span_from(start);
      node->left = left;
      node->operator_ = kind == TokenKind::Amp2    ? LogicalOperator::And
                        : kind == TokenKind::Pipe2 ? LogicalOperator::Or
                                                   : LogicalOperator::Coalesce;
      node->right = right;
      if (kind == TokenKind::Question2 && (is_unparenthesized_or_and(left, start) ||
                                           is_unparenthesized_or_and(right, right_start))) {
        error_at(DeferredErrorKind::MixedCoalesce, node->span);
      }
      left = Expression::from_logical_expression(node);
    } else {
      // Concerns the left operand alone, as `2 ** -1` is legal. `(-a) ** b` is legal too, which is
      // why the opening parenthesis was noted before the operand was read.
      if (kind == TokenKind::Star2 && !starts_with_paren) check_exponent_operand(left);
      BinaryExpression* node = make<BinaryExpression>();
      node->span = span_from(start);
      node->left = left;
      node->operator_ = binary_operator_from_token(kind);
      node->right = right;
      left = Expression::from_binary_expression(node);
    }
    last_applied = precedence;
  }
  return left;
}

// Reads `#x in right` as a unit and returns to the climbing loop, which may fold in more operators
// around it.
Expression ParserImpl::parse_private_in_expression(uint32_t start, uint8_t min_precedence) {
  const PrivateIdentifier name = parse_private_identifier();
  // In `1 + #x in o` the name is the right operand of `+`, which binds tighter than `in`, so `in`
  // could not attach to it. This is fatal because `#x` alone is not an expression.
  if (min_precedence >= uint8_t(binary_precedence(BinaryOperator::In))) {
    fatal_at(DeferredErrorKind::UnexpectedPrivateIdentifier, name.span);
    return dummy_expression();
  }
  expect(TokenKind::In);
  // Passing the level of `in` ends the right side before another `in`: `#x in a in b` becomes `(#x
  // in a) in b`.
  const Expression right = parse_binary_expression(uint8_t(binary_precedence(BinaryOperator::In)));
  if (right.kind() == ExpressionKind::PrivateInExpression) {
    fatal_at(DeferredErrorKind::PrivateInRightHandSide, right.span());
    return dummy_expression();
  }
  PrivateInExpression* node = make<PrivateInExpression>();
  node->left = name;
  node->right = right;
  node->span = span_from(start);
  return Expression::from_private_in_expression(node);
}

Expression ParserImpl::parse_ts_as_or_satisfies(uint32_t start, Expression left, TokenKind kind) {
  bump();
  const TSType type = parse_ts_type();
  // Reported after the type is read, so the span runs from the operand through the type. The node
  // is built in JavaScript as well.
  if (!is_ts) {
    error_at(kind == TokenKind::As ? DeferredErrorKind::TypeAssertionInJavaScript
                                   : DeferredErrorKind::SatisfiesInJavaScript,
             span_from(start));
  }
  if (kind == TokenKind::As) {
    TSAsExpression* node = make<TSAsExpression>();
    node->span = span_from(start);
    node->expression = left;
    node->type_annotation = type;
    return Expression::from_ts_as_expression(node);
  }
  TSSatisfiesExpression* node = make<TSSatisfiesExpression>();
  node->span = span_from(start);
  node->expression = left;
  node->type_annotation = type;
  return Expression::from_ts_satisfies_expression(node);
}

// Prefix operators are read before the climbing loop sees `**`, so `-a ** b` arrives with the
// unary node as left operand. JavaScript rejects that form as ambiguous, and the error names the
// operator.
void ParserImpl::check_exponent_operand(Expression left) {
  if (left.kind() == ExpressionKind::AwaitExpression) {
    error_at(DeferredErrorKind::UnaryBeforeExponent, left.span(), "await");
  } else if (const UnaryExpression* unary = left.as_unary_expression()) {
    error_at(DeferredErrorKind::UnaryBeforeExponent, left.span(), as_str(unary->operator_));
  } else if (left.kind() == ExpressionKind::TSTypeAssertion) {
    error_at(DeferredErrorKind::TypeAssertionBeforeExponent, left.span());
  }
}

Expression ParserImpl::parse_simple_unary_expression(uint32_t start) {
  NestingGuard nesting(*this);
  if (nesting.exceeded()) return dummy_expression();
  if (stack_low()) return nesting.again([&] { return parse_simple_unary_expression(start); });
  // `await` is not in kUnaryOperators because outside async code it may be a name, which
  // parse_await_expression decides.
  if (token.kind == TokenKind::Await) return parse_await_expression(start);
  if (const uint8_t op = kUnaryOperators[uint8_t(token.kind)]; op != kNotAnOperator) {
    bump();
    UnaryExpression* node = make<UnaryExpression>();
    node->operator_ = UnaryOperator(op);
    // The operand is again a unary expression, so `!-a` nests while `-a * b` stays `(-a) * b`. Its
    // own start is passed, so its span leaves out the operator.
    node->argument = parse_simple_unary_expression(token.start);
    node->span = span_from(start);
    return Expression::from_unary_expression(node);
  }
  if (token.kind == TokenKind::LAngle) {
    // JSX is tested before TypeScript: in a file that is both, `<T>a` is read as an element, not
    // as a type assertion.
    if (source_type.is_jsx()) return parse_jsx_element_or_fragment();
    if (is_ts) {
      // Taken before the assertion is parsed, while the lexer still holds the comments in front of
      // it. They are claimed only if mark_call_pure succeeds.
      const CommentRange pure = lexer.trivia().pure_range();
      const Expression assertion = parse_ts_type_assertion();
      if (!pure.is_empty() && mark_call_pure(assertion)) {
        lexer.trivia().claim_pure_comments(pure.first, pure.end);
      }
      return assertion;
    }
    return jsx_disabled_error();
  }
  return parse_update_expression(start);
}

// Decides by peeking, without consuming `await`. `await x` is an await expression, while `await +
// 1` treats `await` as a name.
bool ParserImpl::await_is_identifier_here() {
  const Token next = peek_token();
  // `of` is tested here because `for (await of xs)` uses `await` as a name, though `of` could pass
  // for an operand in the last check.
  if (next.is_on_new_line || next.kind == TokenKind::Of) return true;
  if (next.kind == TokenKind::Using) {
    // `await using x`: a declaration, read by the statement grammar.
    const Token second = peek_second_token();
    if (!second.is_on_new_line && is_identifier_like_token(second.kind)) return true;
  }
  return !is_identifier_keyword_or_literal_token(next.kind);
}

// Has to be called while `await` is still the current token, since the error takes its span from
// there.
void ParserImpl::report_await_outside_async() {
  DeferredParseError error =
      DeferredParseError::at(DeferredErrorKind::AwaitOutsideAsync, token.span());
  if (has(ctx, ParserContext::TopLevel)) {
    // Top-level `await` is module syntax: it decides an unambiguous file.
    record_script_only_error(std::move(error));
    module_record_builder.set_has_module_syntax();
  } else {
    push_error(std::move(error));
  }
}

Expression ParserImpl::parse_await_expression(uint32_t start) {
  // Inside async code `await` is always the operator. Elsewhere it is either handed on as a name
  // or reported, and after a report it is still parsed as an await expression.
  if (!has(ctx, ParserContext::Await)) {
    if (await_is_identifier_here()) return parse_update_expression(start);
    report_await_outside_async();
  }
  advance(TokenKind::Await);
  const ParserContext saved = ctx;
  // With the flag set, `await await x` outside async code is reported once, for the outer `await`.
  // The operand's context does not leak out, as the saved one is restored.
  ctx |= ParserContext::Await;
  AwaitExpression* node = make<AwaitExpression>();
  // Stops at the unary level, so `await a + b` is `(await a) + b`.
  node->argument = parse_simple_unary_expression(token.start);
  ctx = saved;
  node->span = span_from(start);
  return Expression::from_await_expression(node);
}

Expression ParserImpl::parse_update_expression(uint32_t start) {
  if (token.kind == TokenKind::Plus2 || token.kind == TokenKind::Minus2) {
    const UpdateOperator op =
        token.kind == TokenKind::Plus2 ? UpdateOperator::Increment : UpdateOperator::Decrement;
    bump();
    UpdateExpression* node = make<UpdateExpression>();
    node->operator_ = op;
    node->prefix = true;
    // Reads any unary expression, even `-a` in `++-a`, and leaves it to the target conversion to
    // judge whether it can be updated.
    node->argument =
        expression_to_simple_assignment_target(parse_simple_unary_expression(token.start));
    node->span = span_from(start);
    return Expression::from_update_expression(node);
  }
  if (token.kind == TokenKind::LAngle && source_type.is_jsx()) {
    return parse_jsx_element_or_fragment();
  }
  // As with the type assertion, the range is read before the operand moves the lexer past those
  // comments.
  const CommentRange pure = lexer.trivia().pure_range();
  Expression expression = parse_lhs_expression(start);
  if (!pure.is_empty() && mark_call_pure(expression)) {
    lexer.trivia().claim_pure_comments(pure.first, pure.end);
  }
  // A line break before `++` means it belongs to the next statement: `a`, then `++b` on a new
  // line, is two expressions.
  if ((token.kind == TokenKind::Plus2 || token.kind == TokenKind::Minus2) &&
      !token.is_on_new_line) {
    const UpdateOperator op =
        token.kind == TokenKind::Plus2 ? UpdateOperator::Increment : UpdateOperator::Decrement;
    UpdateExpression* node = make<UpdateExpression>();
    node->operator_ = op;
    node->prefix = false;
    node->argument = expression_to_simple_assignment_target(expression);
    bump();
    node->span = span_from(start);
    expression = Expression::from_update_expression(node);
  }
  return expression;
}

// The caller has already parsed the first expression and passes its start, so the span covers the
// whole list.
Expression ParserImpl::parse_sequence_expression(uint32_t start, Expression first) {
  SequenceExpression* node = make<SequenceExpression>();
  node->expressions = new_vec<Expression>();
  node->expressions.push(first);
  while (token.kind == TokenKind::Comma) {
    bump();
    // Each element is an assignment expression, which ends at a comma, so the loop sees every
    // separator. After a comma an element is required, and a trailing one is not skipped here.
    node->expressions.push(parse_assignment_expression());
  }
  node->span = span_from(start);
  return Expression::from_sequence_expression(node);
}

}  // namespace nuv::parser
