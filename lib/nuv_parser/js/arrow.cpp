// Arrow functions: recognising them before any operator is parsed, the
// head (parameters, return type, `=>`), the body, and `x => ...`.
//
// A `(` may open parameters or a parenthesized expression. A look at the
// next few tokens settles most cases (Yes or No); the rest (Maybe) are
// parsed as a head on trial and rewound when that fails. A failed trial is
// memoized, so a `(` is tried once per context and not once per enclosing
// reading: nested parentheses cost the square of their depth, not 2^depth.
// The context is in the key: `async({[(p = await) => 0]: 0})` tries `(` as part of
// async parameters, where `await` is an operator and the trial fails, and
// then again inside call arguments, where it is an arrow.
#include "nuv_ast/generated/precedence.h"
#include "nuv_parser/cursor/parser_impl.h"

namespace nuv::parser {

using namespace ast;  // NOLINT: the grammar speaks in node types

namespace {

enum class ArrowVerdict : uint8_t { No, Maybe, Yes };

bool is_literal_token(TokenKind kind) {
  return is_number_kind(kind) || kind == TokenKind::Str || kind == TokenKind::RegExp ||
         is_literal_keyword(kind);
}

// The modifier words a parameter may start with: every modifier but `async`.
bool is_parameter_modifier_word(TokenKind kind) {
  return is_modifier_keyword(kind) && kind != TokenKind::Async;
}

// The cursor is just after a parameter-like identifier.
ArrowVerdict classify_after_identifier(ParserImpl& p) {
  switch (p.token.kind) {
    case TokenKind::Colon:
      return ArrowVerdict::Yes;
    case TokenKind::Comma:
    case TokenKind::Eq:
    case TokenKind::RParen:
      return ArrowVerdict::Maybe;
    case TokenKind::Question:
      p.bump();
      switch (p.token.kind) {
        case TokenKind::Colon:
        case TokenKind::Comma:
        case TokenKind::Eq:
        case TokenKind::RParen:
          return ArrowVerdict::Yes;
        default:
          return ArrowVerdict::No;
      }
    default:
      return ArrowVerdict::No;
  }
}

// The cursor is just after `(`.
ArrowVerdict classify_parenthesized(ParserImpl& p, bool is_async) {
  const TokenKind kind = p.token.kind;
  switch (kind) {
    case TokenKind::LBrack:
    case TokenKind::LCurly:
      return ArrowVerdict::Maybe;
    case TokenKind::Dot3:
      p.bump();
      if (is_literal_token(p.token.kind)) return ArrowVerdict::No;
      // `async(...a)` may still be a call with a spread argument.
      return p.token.kind == TokenKind::Ident && !is_async ? ArrowVerdict::Yes
                                                           : ArrowVerdict::Maybe;
    case TokenKind::RParen:
      p.bump();
      switch (p.token.kind) {
        case TokenKind::Arrow:
        case TokenKind::LCurly:
          return ArrowVerdict::Yes;
        case TokenKind::Colon:
          if (!p.is_ts) return ArrowVerdict::No;
          return is_async ? ArrowVerdict::Maybe : ArrowVerdict::Yes;
        default:
          return ArrowVerdict::No;
      }
    default:
      break;
  }
  if (is_parameter_modifier_word(kind)) {
    p.bump();
    const TokenKind next = p.token.kind;
    if (next == TokenKind::As) return ArrowVerdict::No;
    if (is_identifier_like_token(next)) return ArrowVerdict::Yes;
    if (kind == TokenKind::Const || kind == TokenKind::Default || kind == TokenKind::Export ||
        kind == TokenKind::In) {
      return ArrowVerdict::No;
    }
    return classify_after_identifier(p);
  }
  if (kind == TokenKind::Ident || kind == TokenKind::Await || kind == TokenKind::This ||
      is_contextual_keyword(kind)) {
    p.bump();
    return classify_after_identifier(p);
  }
  return ArrowVerdict::No;
}

// The cursor is just after `<`.
ArrowVerdict classify_type_parameters(ParserImpl& p) {
  const TokenKind kind = p.token.kind;
  if (kind != TokenKind::Ident && kind != TokenKind::Await && kind != TokenKind::Const &&
      !is_contextual_keyword(kind)) {
    return ArrowVerdict::No;
  }
  if (!p.source_type.is_jsx()) return ArrowVerdict::Maybe;
  // In JSX `<T>` opens an element; only a shape no tag has is a type
  // parameter list.
  if (kind == TokenKind::Const) p.bump();
  p.bump();  // the name
  switch (p.token.kind) {
    case TokenKind::Comma:
    case TokenKind::Eq:
      return ArrowVerdict::Yes;
    case TokenKind::Extends:
      p.bump();
      if (p.token.kind == TokenKind::Eq || p.token.kind == TokenKind::RAngle ||
          p.token.kind == TokenKind::Slash) {
        return ArrowVerdict::No;
      }
      return is_identifier_like_token(p.token.kind) ? ArrowVerdict::Maybe : ArrowVerdict::Yes;
    default:
      return ArrowVerdict::No;
  }
}

ArrowVerdict classify_arrow(ParserImpl& p) {
  if (p.token.kind == TokenKind::Async) {
    p.advance(TokenKind::Async);
    if (p.token.is_on_new_line ||
        (p.token.kind != TokenKind::LParen && p.token.kind != TokenKind::LAngle)) {
      return ArrowVerdict::No;
    }
    const bool type_parameters = p.token.kind == TokenKind::LAngle;
    p.bump();
    return type_parameters ? classify_type_parameters(p) : classify_parenthesized(p, true);
  }
  const bool type_parameters = p.token.kind == TokenKind::LAngle;
  p.bump();
  return type_parameters ? classify_type_parameters(p) : classify_parenthesized(p, false);
}

// Out of line: the lookahead's checkpoint must not stay in the frames of a
// deep recursion.
[[gnu::noinline]] ArrowVerdict classify_arrow_ahead(ParserImpl& p) {
  ParserCheckpoint cp = p.checkpoint();
  const ArrowVerdict verdict = classify_arrow(p);
  p.rewind(std::move(cp));
  return verdict;
}

}  // namespace

Expression ParserImpl::try_parse_parenthesized_arrow(bool allow_return_type) {
  switch (classify_arrow_ahead(*this)) {
    case ArrowVerdict::No:
      return Expression::none();
    case ArrowVerdict::Yes:
      return parse_arrow_function_body(parse_arrow_function_head(), allow_return_type);
    case ArrowVerdict::Maybe:
      return try_parse_arrow_on_trial(allow_return_type);
  }
  return Expression::none();
}

Expression ParserImpl::try_parse_arrow_on_trial(bool allow_return_type) {
  // A trial holds a checkpoint and the head's frames below what it parses.
  NestingGuard nesting(*this, kTrialLevels);
  if (nesting.exceeded()) return dummy_expression();
  if (stack_low()) return nesting.again([&] { return try_parse_arrow_on_trial(allow_return_type); });
  const uint64_t key = (speculation_key(token.start, ctx) << 1) | uint64_t(allow_return_type);
  if (not_arrow_memo.contains(key)) return Expression::none();
  ParserCheckpoint cp = checkpoint_with_error_copy();
  const ArrowHead head = parse_arrow_function_head();
  bool failed =
      !fatal.is_empty() || token.kind == TokenKind::Eof || token.kind == TokenKind::Undetermined;
  Expression arrow;
  if (!failed) {
    // Errors inside the body stand: a head that parsed is an arrow.
    arrow = parse_arrow_function_body(head, allow_return_type);
    // In a conditional's consequent, `a ? (b): T => c` is an arrow with a
    // return type only when the `:` of the conditional follows it.
    failed = !allow_return_type && head.return_type && token.kind != TokenKind::Colon;
  }
  if (failed) {
    not_arrow_memo.insert(key);
    rewind(std::move(cp));
    return Expression::none();
  }
  discard(std::move(cp));
  return arrow;
}

Expression ParserImpl::try_parse_async_simple_arrow(bool allow_return_type) {
  const uint32_t start = token.start;
  bool is_arrow;
  {
    ParserCheckpoint cp = checkpoint();
    advance(TokenKind::Async);
    is_arrow = !token.is_on_new_line && is_identifier_like_token(token.kind) &&
               peek_token().kind == TokenKind::Arrow;
    rewind(std::move(cp));
  }
  if (!is_arrow) return Expression::none();
  advance(TokenKind::Async);
  const Expression param = parse_binary_expression(uint8_t(Precedence::Comma));
  IdentifierReference* name = param.as_identifier_reference();
  if (!name) {
    unexpected_token();
    return dummy_expression();
  }
  if (name->name == "await") {
    error_at(DeferredErrorKind::IdentifierInAsyncContext, name->span, "await");
  }
  return parse_simple_arrow_function(start, name, /*is_async=*/true, allow_return_type);
}

ArrowHead ParserImpl::parse_arrow_function_head() {
  NestingGuard nesting(*this);
  if (stack_low()) return nesting.again([&] { return parse_arrow_function_head(); });
  ArrowHead head;
  head.start = token.start;
  const ParserContext saved = ctx;
  if (token.kind == TokenKind::Async) {
    advance(TokenKind::Async);
    head.is_async = true;
    ctx |= ParserContext::Await;
  }
  bool trailing_comma = false;
  head.type_parameters = parse_type_parameter_list(/*allow_variance=*/false, &trailing_comma);
  if (head.type_parameters && !trailing_comma && head.type_parameters->params.len() == 1 &&
      head.type_parameters->params[0].constraint.is_none() &&
      (source_type.extension == FileExtension::Mts ||
       source_type.extension == FileExtension::Cts)) {
    // `<T>(x) => x` reads as a type assertion in these files.
    error_at(DeferredErrorKind::ArrowTypeParameterReserved, head.type_parameters->params[0].span);
  }
  const ParsedParameters params = parse_formal_parameters(
      FunctionContext::Expression, FormalParameterKind::ArrowFormalParameters);
  head.params = params.params;
  head.this_param = params.this_param;
  if (head.this_param) {
    error_at(DeferredErrorKind::ArrowThisParameter, head.this_param->span);
  }
  if (is_ts && token.kind == TokenKind::Colon) {
    ctx &= ~ParserContext::DisallowConditionalTypes;
    head.return_type = parse_ts_return_type_annotation();
  }
  ctx = saved;
  if (token.kind == TokenKind::Arrow) {
    if (token.is_on_new_line) {
      error_at(DeferredErrorKind::LineTerminatorBeforeArrow, token.span());
    }
  } else {
    report_expected_token(TokenKind::Arrow);
  }
  bump();
  return head;
}

Expression ParserImpl::parse_arrow_function_body(const ArrowHead& head, bool allow_return_type) {
  NestingGuard nesting(*this);
  if (nesting.exceeded()) return dummy_expression();
  if (stack_low()) return nesting.again([&] { return parse_arrow_function_body(head, allow_return_type); });
  const ParserContext saved = ctx;
  ctx &= ~(ParserContext::Yield | ParserContext::TopLevel);
  ctx = with(ctx, ParserContext::Await, head.is_async);
  ArrowFunctionExpression* node = make<ArrowFunctionExpression>();
  node->async = head.is_async;
  node->type_parameters = head.type_parameters;
  node->params = head.params;
  node->return_type = head.return_type;
  if (token.kind == TokenKind::LCurly) {
    ctx |= ParserContext::In | ParserContext::Return;
    node->body = ArrowFunctionBody::from_function_body(parse_function_body());
  } else {
    node->body = ArrowFunctionBody::from_expression(parse_assignment_expression(allow_return_type));
  }
  ctx = saved;
  node->span = span_from(head.start);
  return Expression::from_arrow_function_expression(node);
}

Expression ParserImpl::parse_simple_arrow_function(uint32_t start, IdentifierReference* param,
                                                   bool is_async, bool allow_return_type) {
  BindingIdentifier* binding = make<BindingIdentifier>();
  binding->span = param->span;
  binding->name = param->name;
  FormalParameter parameter;
  parameter.span = param->span;
  parameter.decorators = new_vec<Decorator>();
  parameter.pattern = BindingPatternKind::from_binding_identifier(binding);
  FormalParameters* params = make<FormalParameters>();
  params->span = param->span;
  params->kind = FormalParameterKind::ArrowFormalParameters;
  params->items = new_vec<FormalParameter>();
  params->items.push(parameter);
  if (token.kind == TokenKind::Arrow && token.is_on_new_line) {
    error_at(DeferredErrorKind::LineTerminatorBeforeArrow, token.span());
  }
  expect(TokenKind::Arrow);
  ArrowHead head;
  head.start = start;
  head.is_async = is_async;
  head.params = params;
  return parse_arrow_function_body(head, allow_return_type);
}

}  // namespace nuv::parser
