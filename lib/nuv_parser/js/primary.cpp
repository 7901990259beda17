// Primary expressions: the dispatch on the current token, literals, regular
// expressions, templates, identifiers, parenthesized expressions, array and
// object literal shells, `super`, `this`, `new`, `import.meta` and runtime
// calls.
#include <cmath>
#include <string>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_ecmascript/string_to_number/string_to_number.h"
#include "nuv_parser/cursor/parser_impl.h"
#include "nuv_parser/lexer/number_value.h"
#include "nuv_regexp/regexp.h"

namespace nuv::parser {

using namespace ast;  // NOLINT: the grammar speaks in node types

namespace {

// Turns the token at the cursor into a primary expression node. parse_primary_expression picks a
// parser by token kind, and whatever no case claims goes to parse_identifier_reference, which also
// reports tokens that cannot start an expression. The parsers share `token` as the current
// lookahead, `ctx` as the grammar flags, and the lexer. Text and flags of a token must be read
// before bump() or advance() replaces it, while a span built with span_from(start) is taken once
// the last token is consumed. Code that changes ctx saves it and restores it before returning.
// After a fatal error the result is a dummy node.
bool at_list_end(const Token& token, TokenKind closing) {
  // Eof and Undetermined end a list just as the closing token does, so the element loops stop on
  // unfinished input instead of asking for another element.
  return token.kind == closing || token.kind == TokenKind::Eof ||
         token.kind == TokenKind::Undetermined;
}

// Serves the integer literals only. Floats and exponent forms get their base in
// parse_literal_expression, because there it also depends on the value.
NumberBase number_base_of(TokenKind kind) {
  switch (kind) {
    case TokenKind::Binary:
      return NumberBase::Binary;
    case TokenKind::Octal:
      return NumberBase::Octal;
    case TokenKind::Hex:
      return NumberBase::Hex;
    case TokenKind::Float:
      return NumberBase::Float;
    default:
      return NumberBase::Decimal;
  }
}

// The integer kind a BigInt literal's digits are read in, and its base.
std::pair<TokenKind, BigintBase> bigint_kind_of(TokenKind kind) {
  switch (kind) {
    case TokenKind::BinaryBigInt:
      return {TokenKind::Binary, BigintBase::Binary};
    case TokenKind::OctalBigInt:
      return {TokenKind::Octal, BigintBase::Octal};
    case TokenKind::HexBigInt:
      return {TokenKind::Hex, BigintBase::Hex};
    default:
      return {TokenKind::Decimal, BigintBase::Decimal};
  }
}

// A template's raw text with every CR LF and lone CR turned into LF.
std::string_view normalize_line_breaks(std::string_view raw, Allocator& allocator) {
  // Without a CR the input view itself is returned, so the result may alias the source. Otherwise
  // the copy can only shrink, which is why raw.size() bytes are enough: "a\r\nb\rc" has 6
  // characters and becomes "a\nb\nc" with 5.
  if (raw.find('\r') == std::string_view::npos) return raw;
  char* out = allocator.alloc_array<char>(raw.size());
  size_t n = 0;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r') {
      out[n++] = '\n';
      // Skips the LF of a CR LF pair, which would otherwise give two line breaks. The bounds check
      // covers a CR that is the last character.
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    } else {
      out[n++] = raw[i];
    }
  }
  return {out, n};
}

}  // namespace

// A case either returns or breaks; breaking means the token is tried as an identifier, and that
// path reports it if it is not one.
Expression ParserImpl::parse_primary_expression() {
  const uint32_t start = token.start;
  switch (token.kind) {
    case TokenKind::Function:
      bump();
      return parse_function_expression(start, /*is_async=*/false);
    case TokenKind::Async: {
      // `async` starts a function only when `function` follows on the same line. Otherwise nothing
      // has been consumed yet and `async` is read as an ordinary identifier.
      const Token next = peek_token();
      if (next.kind == TokenKind::Function && !next.is_on_new_line) {
        advance(TokenKind::Async);
        bump();
        return parse_function_expression(start, /*is_async=*/true);
      }
      break;
    }
    case TokenKind::Class:
      return parse_class_expression();
    case TokenKind::At:
      return parse_decorated_class_expression();
    case TokenKind::Import:
      return parse_import_meta_or_call();
    case TokenKind::New:
      return parse_new_expression();
    case TokenKind::Super:
      return parse_super();
    case TokenKind::This: {
      bump();
      ThisExpression* node = make<ThisExpression>();
      node->span = span_from(start);
      return Expression::from_this_expression(node);
    }
    case TokenKind::True:
    case TokenKind::False:
    case TokenKind::Null:
    case TokenKind::Str:
      return parse_literal_expression();
    // Where an operand is expected a slash cannot be a division, so it opens a regular expression.
    // SlashEq is included because a pattern may begin with `=`, as in `/=a/`.
    case TokenKind::Slash:
    case TokenKind::SlashEq:
      return parse_regexp_literal();
    case TokenKind::NoSubstitutionTemplate:
    case TokenKind::TemplateHead:
      return parse_untagged_template();
    case TokenKind::LBrack:
      return parse_array_expression();
    case TokenKind::LCurly:
      return parse_object_expression();
    case TokenKind::LParen:
      return parse_parenthesized_expression();
    // Without the option, `%` falls through to the identifier path and is reported as unexpected.
    case TokenKind::Percent:
      if (options.allow_v8_intrinsics) return parse_v8_intrinsic_expression();
      break;
    default:
      if (is_number_kind(token.kind)) return parse_literal_expression();
      break;
  }
  return Expression::from_identifier_reference(parse_identifier_reference());
}

Expression ParserImpl::parse_untagged_template() {
  return Expression::from_template_literal(alloc(parse_template_literal(/*tagged=*/false)));
}

Expression ParserImpl::parse_literal_expression() {
  // Span and kind are copied up front, since the branches still need them after bump() has
  // replaced the token.
  const Span span = token.span();
  const TokenKind kind = token.kind;
  switch (kind) {
    case TokenKind::True:
    case TokenKind::False: {
      bump();
      BooleanLiteral* node = make<BooleanLiteral>();
      node->span = span;
      node->value = kind == TokenKind::True;
      return Expression::from_boolean_literal(node);
    }
    case TokenKind::Null: {
      bump();
      NullLiteral* node = make<NullLiteral>();
      node->span = span;
      return Expression::from_null_literal(node);
    }
    case TokenKind::Decimal:
    case TokenKind::Binary:
    case TokenKind::Octal:
    case TokenKind::Hex: {
      const std::string_view raw = lexer.token_source_text(token);
      NumericLiteral* node = make<NumericLiteral>();
      node->span = span;
      node->value = parse_number_value(raw, kind, token.has_separator);
      node->raw = Atom(raw);
      node->base = number_base_of(kind);
      bump();
      return Expression::from_numeric_literal(node);
    }
    case TokenKind::Float:
    case TokenKind::PositiveExponential:
    case TokenKind::NegativeExponential: {
      const std::string_view raw = lexer.token_source_text(token);
      double value;
      // Separators are removed before the conversion, so `1_0.5` is converted as "10.5". Literals
      // without them skip the copy.
      if (token.has_separator) {
        std::string digits;
        digits.reserve(raw.size());
        for (char c : raw) {
          if (c != '_') digits += c;
        }
        value = parse_decimal_literal(digits);
      } else {
        value = parse_decimal_literal(raw);
      }
      bump();
      if (value != value) {  // NaN: the text did not convert
        fatal_at(DeferredErrorKind::InvalidNumber, span, "invalid float");
        // The node still gets an ordinary number, so the base computation below never sees NaN.
        value = 0;
      }
      NumericLiteral* node = make<NumericLiteral>();
      node->span = span;
      node->value = value;
      // The raw text keeps the spelling, separators included. As for the base below, `1e3` is 1000
      // and Decimal, `15e-1` is 1.5 and Float, and `1.0` is Float because of its token kind,
      // although its value is integral.
      node->raw = Atom(raw);
      // An exponent form is decimal when its value is integral.
      node->base = kind != TokenKind::Float && value == std::trunc(value) ? NumberBase::Decimal
                                                                          : NumberBase::Float;
      return Expression::from_numeric_literal(node);
    }
    case TokenKind::DecimalBigInt:
    case TokenKind::BinaryBigInt:
    case TokenKind::OctalBigInt:
    case TokenKind::HexBigInt: {
      const std::string_view raw = lexer.token_source_text(token);
      const auto [digits_kind, base] = bigint_kind_of(kind);
      BigIntLiteral* node = make<BigIntLiteral>();
      node->span = span;
      // The last character is the `n` suffix and must be cut off before the digits are read:
      // `0x1Fn` is passed on as `0x1F` with the Hex kind. The raw text below keeps the suffix.
      node->value = parse_bigint_value(raw.substr(0, raw.size() - 1), digits_kind,
                                       token.has_separator, allocator);
      node->raw = Atom(raw);
      node->base = base;
      bump();
      return Expression::from_bigint_literal(node);
    }
    case TokenKind::Str: {
      StringLiteral* node = make<StringLiteral>();
      node->span = span;
      node->value = Atom(token_text());
      node->raw = Atom(lexer.token_source_text(token));
      node->lone_surrogates = token.lone_surrogates;
      bump();
      return Expression::from_string_literal(node);
    }
    default:
      unexpected_token();
      return dummy_expression();
  }
}

// Entered with only the opening `/` or `/=` as the token. The lexer scans again from there, and
// its result must be stored in `token` before bump(), so that parsing goes on after the flags.
Expression ParserImpl::parse_regexp_literal() {
  const uint32_t start = token.start;
  // Once a fatal error is recorded, the source is not scanned again for a pattern.
  if (has_fatal()) {
    unexpected_token();
    return dummy_expression();
  }
  // Only the errors of this literal's own scan count: an earlier error of
  // the lexer must not turn every later literal into a failure.
  const size_t errors_before = lexer.errors().size();
  const RegExpToken scanned = lexer.rescan_regexp(token);
  token = scanned.token;
  if (lexer.errors().size() > errors_before) {
    unexpected_token();
    // The dummy is a regexp literal, so the caller still gets an expression of the kind it was at.
    return Expression::from_regexp_literal(alloc(dummy<RegExpLiteral>(allocator)));
  }
  RegExpLiteral* node = make<RegExpLiteral>();
  // pattern_end is the offset of the closing slash. For `/ab/g` starting at 10 it is 13, so the
  // pattern is the 2 characters from 11, and the flags run from 14 to 15.
  node->regex.pattern.text = source.substr(start + 1, scanned.pattern_end - start - 1);
  node->regex.flags = scanned.flags;
  node->raw = Atom(lexer.token_source_text(token));
  bump();
  node->span = span_from(start);
  // The `u` and `v` flags exclude each other, so with both present the pattern is not parsed at
  // all. The error is not fatal and the literal is still returned.
  if (node->regex.flags.contains(RegExpFlags::kU) && node->regex.flags.contains(RegExpFlags::kV)) {
    error_at(DeferredErrorKind::RegExpUnicodeAndSets, node->span);
  } else if (options.parse_regular_expression) {
    // The flags as written; the lexer has already rejected unknown and
    // repeated letters, so only the pattern can fail here.
    const uint32_t flags_start = scanned.pattern_end + 1;
    regexp::RegExpParseResult parsed = regexp::parse_regexp(regexp::RegExpParseInput{
        allocator, node->regex.pattern.text,
        Atom(source.substr(flags_start, scanned.token.end - flags_start)), start + 1, flags_start});
    if (parsed.pattern) {
      node->regex.pattern.pattern = alloc(*parsed.pattern);
    } else {
      // Relies on parse_regexp setting an error whenever it leaves the pattern empty.
      push_error(DeferredParseError::boxed(std::move(*parsed.error)));
    }
  }
  return Expression::from_regexp_literal(node);
}

// Must be called at a NoSubstitutionTemplate or TemplateHead token. Text parts and expressions
// alternate, beginning and ending with text, so a complete template has one more quasi than
// expressions: `a${x}b${y}c` gives 3 quasis and 2 expressions.
TemplateLiteral ParserImpl::parse_template_literal(bool tagged) {
  const uint32_t start = token.start;
  TemplateLiteral literal;
  literal.quasis = new_vec<TemplateElement>();
  literal.expressions = new_vec<Expression>();
  if (token.kind == TokenKind::NoSubstitutionTemplate) {
    push_template_element(literal.quasis, tagged);
  } else if (token.kind == TokenKind::TemplateHead) {
    push_template_element(literal.quasis, tagged);
    for (;;) {
      const ParserContext saved = ctx;
      // Inside `${ }` the `in` operator is allowed again, even if the template stands where it is
      // not, such as in a `for` header. The decorator restriction does not reach inside either.
      ctx = (ctx | ParserContext::In) & ~ParserContext::DecoratorContext;
      literal.expressions.push(parse_expression());
      ctx = saved;
      if (has_fatal()) break;
      // The expression ends at a `}` that was lexed as plain punctuation. Rescanning from it
      // yields a TemplateMiddle or TemplateTail token holding the text that follows. If the
      // expression stopped at any other token, a missing tail is reported.
      if (token.kind == TokenKind::RCurly) token = lexer.rescan_template_continuation(token);
      if (token.kind == TokenKind::TemplateMiddle) {
        push_template_element(literal.quasis, tagged);
        continue;
      }
      if (token.kind == TokenKind::TemplateTail) {
        push_template_element(literal.quasis, tagged);
        break;
      }
      report_expected_token(TokenKind::TemplateTail);
      break;
    }
  } else {
    internal_error(std::string(kUnreachable) + ": parse_template_literal");
  }
  literal.span = span_from(start);
  return literal;
}

void ParserImpl::push_template_element(ArenaVec<TemplateElement>& quasis, bool tagged) {
  quasis.push(parse_template_element(tagged));
}

// Reads all it needs from the current token and then consumes it, so after a head or middle part
// the parser stands at the next substitution's expression.
TemplateElement ParserImpl::parse_template_element(bool tagged) {
  const TokenKind kind = token.kind;
  const std::string_view raw = lexer.template_raw(token);
  TemplateElement element;
  // The opening delimiter, a backtick or `}`, is one character, and the closing one is left out by
  // using the raw length: "`abc`" at 10 gives the span 11 to 14. The length is taken before line
  // breaks are normalized, because spans refer to the source.
  element.span = Span(token.start + 1, token.start + 1 + uint32_t(raw.size()));
  element.tail = kind == TokenKind::NoSubstitutionTemplate || kind == TokenKind::TemplateTail;
  if (!token.escaped) {
    element.raw = Atom(raw);
    element.cooked = Atom(raw);
  } else {
    // When an escape has no valid meaning, `cooked` stays unset. A tagged template may contain
    // such text, so only an untagged one reports it below.
    if (const std::optional<std::string_view> cooked = lexer.template_cooked(token)) {
      element.cooked = Atom(*cooked);
    }
    element.raw = Atom(normalize_line_breaks(raw, allocator));
    element.lone_surrogates = token.lone_surrogates;
  }
  bump();
  if (!tagged && !element.cooked) {
    error_at(DeferredErrorKind::BadTemplateEscape, element.span);
  }
  return element;
}

IdentifierReference* ParserImpl::parse_identifier_reference() {
  const TokenKind kind = token.kind;
  if (kind != TokenKind::Ident && kind != TokenKind::Await && !is_contextual_keyword(kind)) {
    unexpected_token();
    return alloc(dummy<IdentifierReference>(allocator));
  }
  // Outside an await context `await` is accepted as a name, but its use is remembered in a
  // parser-wide flag.
  if (kind == TokenKind::Await && !has(ctx, ParserContext::Await)) {
    await_used_as_identifier = true;
  }
  check_identifier_reference(kind, ctx, token.span(), /*at_token=*/true);
  IdentifierReference* node = make<IdentifierReference>();
  node->span = token.span();
  node->name = make_ident(token_text());
  advance(TokenKind::Ident);
  return node;
}

// Accepts the same token kinds as parse_identifier_reference, but does not set
// await_used_as_identifier. A reserved word or literal keyword gets a fatal error that quotes the
// word; other tokens are reported as unexpected.
BindingIdentifier ParserImpl::parse_binding_identifier() {
  const TokenKind kind = token.kind;
  if (kind == TokenKind::Ident || kind == TokenKind::Await || is_contextual_keyword(kind)) {
    check_identifier_reference(kind, ctx, token.span(), /*at_token=*/true);
    BindingIdentifier node;
    node.span = token.span();
    node.name = make_ident(token_text());
    advance(TokenKind::Ident);
    return node;
  }
  if (is_reserved_word(kind) || is_literal_keyword(kind)) {
    fatal_at(DeferredErrorKind::ReservedWordAsIdentifier, token.span(), token_text());
  } else {
    unexpected_token();
  }
  return dummy<BindingIdentifier>(allocator);
}

// Reports `await` used as a name in an await context and `yield` used as one in a generator. Both
// errors are non-fatal, and in other contexts nothing is reported.
void ParserImpl::check_await_or_yield_reference(TokenKind kind, ParserContext context,
                                                Span span, bool at_token) {
  if (kind == TokenKind::Await && has(context, ParserContext::Await)) {
    error_at(DeferredErrorKind::IdentifierInAsyncContext, span, "await");
  } else if (kind == TokenKind::Yield && has(context, ParserContext::Yield)) {
    // at_token tells whether the name is still the current token. If so, the following token has
    // to be peeked; if not, `token` is already that one. The flag is true for `yield x` on one
    // line and false when `x` starts a new line.
    const Token next = at_token ? peek_token() : token;
    const bool starts_operand =
        !next.is_on_new_line && is_identifier_keyword_or_literal_token(next.kind);
    push_error(DeferredParseError::with_texts(DeferredErrorKind::IdentifierInGeneratorContext, span,
                                              "yield")
                   .and_flag(starts_operand));
  }
}

PrivateIdentifier ParserImpl::parse_private_identifier() {
  PrivateIdentifier node;
  node.span = token.span();
  node.name = make_ident(token_text());
  advance(TokenKind::PrivateIdentifier);
  return node;
}

Expression ParserImpl::parse_parenthesized_expression() {
  // Must be read while `(` is still the current token, because bump() moves the lexer past the
  // comments in front of it.
  const CommentRange no_side_effects = lexer.trivia().no_side_effects_range();
  const uint32_t start = token.start;
  const Span opening = token.span();
  bump();
  const ParserContext saved = ctx;
  ctx = (ctx | ParserContext::In) & ~ParserContext::DecoratorContext;
  ArenaVec<Expression> expressions = new_vec<Expression>();
  if (!at_list_end(token, TokenKind::RParen) && !has_fatal()) {
    for (;;) {
      expressions.push(parse_assignment_expression());
      if (token.kind == TokenKind::Comma) {
        const Span comma = token.span();
        bump();
        // `(a,)` is not an expression, so the comma itself gets the fatal error. This early return
        // has to restore ctx on its own.
        if (token.kind == TokenKind::RParen) {
          ctx = saved;
          fatal_at(DeferredErrorKind::TrailingCommaNotAllowed, comma, "Parenthesized expressions");
          return dummy_expression();
        }
        if (has_fatal()) break;
        continue;
      }
      if (token.kind != TokenKind::RParen) {
        report_expected_separator_or_closing(TokenKind::RParen, opening);
      }
      break;
    }
  }
  ctx = saved;
  if (expressions.empty()) {
    // The `)` is consumed first so that the error span covers both parentheses.
    expect(TokenKind::RParen);
    fatal_at(DeferredErrorKind::EmptyParenthesizedExpression, span_from(start));
    return dummy_expression();
  }
  expect(TokenKind::RParen);

  Expression expression;
  if (expressions.len() == 1) {
    expression = expressions[0];
    // Only a function that is the sole content is marked: `(function(){})` is, while in `(a,
    // function(){})` the function is part of a sequence and is left alone.
    if (ArrowFunctionExpression* arrow = expression.as_arrow_function_expression()) {
      arrow->pife = true;
    } else if (Function* function = expression.as_function_expression()) {
      function->pife = true;
    }
    mark_no_side_effects(expression, no_side_effects);
  } else {
    SequenceExpression* sequence = make<SequenceExpression>();
    // The sequence covers its expressions without the parentheses: `(a, b)` at 0 gives the span 1
    // to 5.
    sequence->span = Span(expressions[0].span().start, expressions.back().span().end);
    sequence->expressions = expressions;
    expression = Expression::from_sequence_expression(sequence);
  }
  // Without preserve_parens the parentheses leave no node behind, and the inner expression keeps
  // its own, narrower span.
  if (!options.preserve_parens) return expression;
  ParenthesizedExpression* parenthesized = make<ParenthesizedExpression>();
  parenthesized->span = span_from(start);
  parenthesized->expression = expression;
  return Expression::from_parenthesized_expression(parenthesized);
}

Expression ParserImpl::parse_array_expression() {
  const uint32_t start = token.start;
  const Span opening = token.span();
  bump();
  const ParserContext saved = ctx;
  ctx |= ParserContext::In;
  ArenaVec<ArrayExpressionElement> elements = new_vec<ArrayExpressionElement>();
  while (!at_list_end(token, TokenKind::RBrack) && !has_fatal()) {
    elements.push(parse_array_element());
    if (token.kind == TokenKind::Comma) {
      const Span comma = token.span();
      bump();
      if (token.kind == TokenKind::RBrack) {
        // `[...a,]` is a valid array, but as a destructuring pattern it is not, since nothing may
        // follow a rest element. The comma is therefore recorded under the start of the literal
        // instead of being reported here. After other elements a trailing comma is harmless in
        // both readings.
        if (elements.back().kind() == ArrayExpressionElementKind::SpreadElement) {
          record_trailing_comma(start, comma);
        }
        break;
      }
      continue;
    }
    if (token.kind != TokenKind::RBrack) {
      report_expected_separator_or_closing(TokenKind::RBrack, opening);
    }
    break;
  }
  ctx = saved;
  expect(TokenKind::RBrack);
  ArrayExpression* node = make<ArrayExpression>();
  node->span = span_from(start);
  node->elements = elements;
  return Expression::from_array_expression(node);
}

// Runs the same loop as parse_array_expression, with members in place of elements.
Expression ParserImpl::parse_object_expression() {
  const uint32_t start = token.start;
  const Span opening = token.span();
  bump();
  const ParserContext saved = ctx;
  ctx |= ParserContext::In;
  ArenaVec<ObjectPropertyKind> properties = new_vec<ObjectPropertyKind>();
  while (!at_list_end(token, TokenKind::RCurly) && !has_fatal()) {
    properties.push(parse_object_member());
    if (token.kind == TokenKind::Comma) {
      const Span comma = token.span();
      bump();
      if (token.kind == TokenKind::RCurly) {
        // The same rule holds for objects: `{...a,}` is fine as a literal but not as a pattern.
        if (properties.back().kind() == ObjectPropertyKindKind::SpreadProperty) {
          record_trailing_comma(start, comma);
        }
        break;
      }
      continue;
    }
    if (token.kind != TokenKind::RCurly) {
      report_expected_separator_or_closing(TokenKind::RCurly, opening);
    }
    break;
  }
  ctx = saved;
  expect(TokenKind::RCurly);
  ObjectExpression* node = make<ObjectExpression>();
  node->span = span_from(start);
  node->properties = properties;
  return Expression::from_object_expression(node);
}

Expression ParserImpl::parse_import_meta_or_call() {
  const uint32_t start = token.start;
  advance(TokenKind::Import);
  // A plain `import(...)` has no phase, hence the empty argument.
  if (token.kind == TokenKind::LParen) return parse_import_expression(start, {});
  if (token.kind != TokenKind::Dot) {
    unexpected_token();
    return dummy_expression();
  }
  bump();
  switch (token.kind) {
    case TokenKind::Meta: {
      advance(TokenKind::Meta);
      ImportMeta* node = make<ImportMeta>();
      node->span = span_from(start);
      // Recorded before the source type is checked, so the use is noted even when the source is
      // not known to be a module.
      module_record_builder.record_import_meta(node->span);
      if (!source_type.is_module()) {
        record_script_only_error(
            DeferredParseError::at(DeferredErrorKind::ImportMetaOutsideModule, node->span));
      }
      return Expression::from_import_meta(node);
    }
    case TokenKind::Source:
    case TokenKind::Defer: {
      // `import.source(...)` and `import.defer(...)`: dynamic import.
      const ImportPhase phase =
          token.kind == TokenKind::Source ? ImportPhase::Source : ImportPhase::Defer;
      bump();
      return parse_import_expression(start, phase);
    }
    default:
      // Consuming the wrong property name first makes the error span cover all of `import.name`.
      bump();
      fatal_at(DeferredErrorKind::InvalidImportProperty, span_from(start));
      return dummy_expression();
  }
}

// Calls itself through parse_primary_expression for input like `new new A`, hence the depth guard.
// nesting.again runs the whole method anew when the stack is low, so these checks have to come
// before any token is consumed.
Expression ParserImpl::parse_new_expression() {
  NestingGuard nesting(*this);
  if (nesting.exceeded()) return dummy_expression();
  if (stack_low()) return nesting.again([&] { return parse_new_expression(); });
  const uint32_t start = token.start;
  advance(TokenKind::New);
  if (token.kind == TokenKind::Dot) {
    bump();
    if (token.kind != TokenKind::Target) {
      fatal_at(DeferredErrorKind::InvalidNewMetaProperty, token.span());
      return dummy_expression();
    }
    advance(TokenKind::Target);
    NewTarget* node = make<NewTarget>();
    node->span = span_from(start);
    // A misplaced `new.target` is a non-fatal error, and the node is still built.
    if (!has(ctx, ParserContext::NewTargetAllowed)) {
      error_at(DeferredErrorKind::UnexpectedNewTarget, node->span);
    }
    return Expression::from_new_target(node);
  }

  const uint32_t callee_start = token.start;
  const bool callee_is_import = token.kind == TokenKind::Import;
  // The callee is a primary expression plus member accesses, without calls, so the first `(`
  // belongs to this `new`. In `new new A()()` the inner expression takes the first pair of
  // parentheses and the outer one the second.
  Expression callee = parse_primary_expression();
  bool optional_seen = false;
  callee = parse_member_expression_rest(callee_start, callee, optional_seen,
                                        /*allow_optional_chain=*/false);
  NewExpression* node = make<NewExpression>();
  // As for a call: `new (C<T>)()` constructs the instantiation.
  if (TSInstantiationExpression* instantiation = callee.as_ts_instantiation_expression();
      instantiation && instantiation->span.start == callee_start) {
    // For `new C<T>()` the type arguments move to the new expression and `C` becomes the callee.
    // In `new (C<T>)()` callee_start is the parenthesis, so the instantiation does not start there
    // and stays whole.
    node->type_arguments = instantiation->type_arguments;
    callee = instantiation->expression;
  }
  // The list stays empty when there are no parentheses, as in `new A`.
  node->arguments = new_vec<Argument>();
  if (token.kind == TokenKind::LParen) {
    const Span opening = token.span();
    bump();
    const ParserContext saved = ctx;
    ctx |= ParserContext::In;
    node->arguments = parse_call_arguments(opening);
    ctx = saved;
    expect(TokenKind::RParen);
  } else if (token.kind == TokenKind::QuestionDot) {
    fatal_at(DeferredErrorKind::OptionalChainFromNew, token.span());
    return dummy_expression();
  }

  if (callee_is_import) {
    // Walks from the outermost access down to the root of the chain, because `new import("x").y()`
    // has the import at the bottom. `new (import("x"))` starts with a parenthesis and never gets
    // here, and `new import.meta.X()` ends at another kind of node, so neither is reported.
    for (Expression object = callee;;) {
      if (TaggedTemplateExpression* tagged = object.as_tagged_template_expression()) {
        object = tagged->tag;
      } else if (TSNonNullExpression* non_null = object.as_ts_non_null_expression()) {
        object = non_null->expression;
      } else if (ComputedMemberExpression* computed = object.as_computed_member_expression()) {
        object = computed->object;
      } else if (StaticMemberExpression* member = object.as_static_member_expression()) {
        object = member->object;
      } else if (PrivateFieldExpression* field = object.as_private_field_expression()) {
        object = field->object;
      } else {
        if (object.kind() == ExpressionKind::ImportExpression) {
          error_at(DeferredErrorKind::NewDynamicImport, span_from(callee_start));
        }
        break;
      }
    }
  }
  // Only a bare `super` is rejected. In `new super.x()` the callee is a member expression.
  if (callee.kind() == ExpressionKind::Super) {
    error_at(DeferredErrorKind::NewSuper, span_from(callee_start));
  }
  node->span = span_from(start);
  node->callee = callee;
  return Expression::from_new_expression(node);
}

Expression ParserImpl::parse_super() {
  const uint32_t start = token.start;
  advance(TokenKind::Super);
  Super* node = make<Super>();
  node->span = span_from(start);
  // `super` is valid only when a property access or a call follows. The error is non-fatal, and
  // whether the enclosing code permits `super` is not checked here.
  if (token.kind != TokenKind::Dot && token.kind != TokenKind::LBrack &&
      token.kind != TokenKind::LParen) {
    error_at(DeferredErrorKind::UnexpectedSuper, node->span);
  }
  return Expression::from_super(node);
}

Expression ParserImpl::parse_v8_intrinsic_expression() {
  const uint32_t start = token.start;
  expect(TokenKind::Percent);
  V8IntrinsicExpression* node = make<V8IntrinsicExpression>();
  node->name = parse_identifier_name();
  // Kept before `(` is consumed, so that a missing `)` can be reported together with its opening.
  const Span opening = token.span();
  expect(TokenKind::LParen);
  const ParserContext saved = ctx;
  ctx = (ctx | ParserContext::In) & ~ParserContext::DecoratorContext;
  node->arguments = new_vec<Argument>();
  while (!at_list_end(token, TokenKind::RParen) && !has_fatal()) {
    if (token.kind == TokenKind::Dot3) {
      // The spread is reported but still parsed and kept, so the remaining arguments are read
      // normally.
      error_at(DeferredErrorKind::V8IntrinsicSpread, token.span());
      node->arguments.push(Argument::from_spread_element(parse_spread_element()));
    } else {
      node->arguments.push(Argument::from_expression(parse_assignment_expression()));
    }
    // After a comma the loop condition decides, so a trailing comma as in `%F(a,)` is accepted.
    if (eat(TokenKind::Comma)) continue;
    if (token.kind != TokenKind::RParen) {
      report_expected_separator_or_closing(TokenKind::RParen, opening);
    }
    break;
  }
  ctx = saved;
  expect(TokenKind::RParen);
  node->span = span_from(start);
  return Expression::from_v8_intrinsic_expression(node);
}

// The caller has already consumed `function`, and `async` if present, so it passes the start
// offset in. The current token is now `*`, the name or the parameter list.
Expression ParserImpl::parse_function_expression(uint32_t start, bool is_async) {
  bool is_generator = false;
  std::optional<uint32_t> star;
  if (token.kind == TokenKind::Star) {
    star = token.start;
    is_generator = true;
    bump();
  }
  // The name is parsed with this function's own async and generator flags, not those of the code
  // around it.
  std::optional<BindingIdentifier> id =
      parse_function_name(FunctionContext::Expression, is_async, is_generator);
  Function* function =
      parse_function(start, id, is_async, is_generator, star, FunctionContext::Expression,
                     FormalParameterKind::FormalParameter, Modifiers());
  return Expression::from_function_expression(function);
}

// Decorators come first, then modifiers, and after them only `class` is accepted. The start passed
// to parse_class is that of the `class` keyword, not of the first `@`.
Expression ParserImpl::parse_decorated_class_expression() {
  const ArenaVec<Decorator> decorators = parse_decorators();
  const Modifiers modifiers =
      parse_modifiers(/*allow_const=*/false, /*static_block_position=*/false);
  if (token.kind == TokenKind::Class) {
    return Expression::from_class_expression(
        parse_class(token.start, ClassType::ClassExpression, modifiers, decorators));
  }
  unexpected_token();
  return dummy_expression();
}

}  // namespace nuv::parser
