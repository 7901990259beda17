// Property names and binding patterns: the keys of object literals, class
// and type members and object patterns; array and object patterns with
// their defaults and rest elements; the spread of runtime-call arguments.
#include "nuv_parser/cursor/parser_impl.h"

namespace nuv::parser {

using namespace ast;  // NOLINT: the grammar speaks in node types

namespace {

// Eof and Undetermined count as an end too, so an unfinished list such as `[a, b` leaves the loops
// below instead of spinning. The caller's `expect` of the closing token then meets whatever
// stopped it.
bool at_list_end(const Token& token, TokenKind closing) {
  return token.kind == closing || token.kind == TokenKind::Eof ||
         token.kind == TokenKind::Undetermined;
}

}  // namespace

// The second member of the result is the computed flag, true just for the bracketed form: `[a]`
// gives {expression, true}, `"a"` gives {literal, false}. Callers need the flag because
// `["constructor"]` and `"constructor"` follow different rules in a class.
ParsedPropertyKey ParserImpl::parse_property_name() {
  if (token.kind == TokenKind::LBrack) {
    bump();
    // Inside the brackets the `in` operator is an ordinary operator again, even in a `for` head
    // that switched it off. The saved context goes back before `]` so that the rest of the pattern
    // keeps the outer setting.
    const ParserContext saved = ctx;
    ctx |= ParserContext::In;
    const Expression key = parse_assignment_expression();
    ctx = saved;
    expect(TokenKind::RBrack);
    return {PropertyKey::from_expression(key), true};
  }
  if (is_number_kind(token.kind) || token.kind == TokenKind::Str) {
    return {PropertyKey::from_expression(parse_literal_expression()), false};
  }
  // The error is deferred and the name still becomes the key, so parsing goes on. Class members do
  // not get here with a private name: parse_class_element_name takes it before calling this
  // method.
  if (token.kind == TokenKind::PrivateIdentifier) {
    PrivateIdentifier* name = alloc(parse_private_identifier());
    error_at(DeferredErrorKind::PrivateNameInPropertyName, name->span, name->name.as_str());
    return {PropertyKey::from_private_identifier(name), false};
  }
  return {PropertyKey::from_static_identifier(alloc(parse_identifier_name())), false};
}

BindingPatternKind ParserImpl::parse_binding_pattern() {
  switch (token.kind) {
    case TokenKind::LBrack:
      return parse_array_binding_pattern();
    case TokenKind::LCurly:
      return parse_object_binding_pattern();
    default:
      return BindingPatternKind::from_binding_identifier(alloc(parse_binding_identifier()));
  }
}

BindingPatternKind ParserImpl::parse_binding_element() {
  // Taken before the target, so that the AssignmentPattern of `a = 1` covers the whole text and
  // not just the default.
  const uint32_t start = token.start;
  BindingPatternKind pattern = parse_binding_pattern();
  const ParserContext saved = ctx;
  ctx |= ParserContext::In;
  if (token.kind == TokenKind::Eq) {
    bump();
    AssignmentPattern* with_default = make<AssignmentPattern>();
    with_default->left = pattern;
    with_default->right = parse_assignment_expression();
    with_default->span = span_from(start);
    pattern = BindingPatternKind::from_assignment_pattern(with_default);
  }
  ctx = saved;
  return pattern;
}

BindingPatternKind ParserImpl::parse_array_binding_pattern() {
  // Patterns nest through parse_binding_element, so depth is checked on entry. Both exits must
  // stay ahead of the first consumed token: the low-stack path calls this method afresh, and it
  // has to see the same `[`.
  NestingGuard nesting(*this);
  if (nesting.exceeded()) return dummy<BindingPatternKind>(allocator);
  if (stack_low()) return nesting.again([&] { return parse_array_binding_pattern(); });
  const uint32_t start = token.start;
  const Span opening = token.span();
  expect(TokenKind::LBrack);
  ArrayPattern* pattern = make<ArrayPattern>();
  pattern->elements = new_vec<BindingPatternKind>();
  // Reads one position and leaves the comma after it alone, also for a hole. In `[, a]` the first
  // call sees the comma and pushes a hole; the loop then consumes that comma and reads `a`, giving
  // two elements.
  auto parse_position = [&]() {
    if (token.kind == TokenKind::Comma) {
      pattern->elements.push(BindingPatternKind::none());  // a hole
    } else if (token.kind == TokenKind::Dot3) {
      pattern->rest = parse_rest_binding();
    } else {
      pattern->elements.push(parse_binding_element());
    }
  };
  // The first position has no separator in front of it, so it is read outside the loop; `[]` skips
  // it and keeps an empty element list.
  if (!at_list_end(token, TokenKind::RBrack) && !has_fatal()) parse_position();
  while (!at_list_end(token, TokenKind::RBrack) && !has_fatal()) {
    if (token.kind != TokenKind::Comma) {
      report_expected_separator_or_closing(TokenKind::RBrack, opening);
      break;
    }
    const Span comma = token.span();
    bump();
    if (token.kind == TokenKind::Eof || token.kind == TokenKind::Undetermined) break;
    // A comma right before `]` adds no element: `[a,]` has one and `[,]` has one hole. After a
    // rest element it is an error, `[...a,]`, except in ambient code.
    if (token.kind == TokenKind::RBrack) {
      if (pattern->rest && !has(ctx, ParserContext::Ambient)) {
        error_at(DeferredErrorKind::TrailingCommaNotAllowed, comma,
                 "A rest parameter or binding pattern");
      }
      break;
    }
    // Stopping here means a second position is not read once a rest is set, so `rest` is assigned
    // at most once.
    if (pattern->rest) {
      fatal_at(DeferredErrorKind::RestElementNotLast, pattern->rest->span);
      break;
    }
    parse_position();
  }
  expect(TokenKind::RBrack);
  pattern->span = span_from(start);
  return BindingPatternKind::from_array_pattern(pattern);
}

BindingPatternKind ParserImpl::parse_object_binding_pattern() {
  NestingGuard nesting(*this);
  if (nesting.exceeded()) return dummy<BindingPatternKind>(allocator);
  if (stack_low()) return nesting.again([&] { return parse_object_binding_pattern(); });
  const uint32_t start = token.start;
  const Span opening = token.span();
  expect(TokenKind::LCurly);
  ObjectPattern* pattern = make<ObjectPattern>();
  pattern->properties = new_vec<BindingProperty>();
  bool first = true;
  while (!at_list_end(token, TokenKind::RCurly) && !has_fatal()) {
    if (!first) {
      if (token.kind != TokenKind::Comma) {
        report_expected_separator_or_closing(TokenKind::RCurly, opening);
        break;
      }
      const Span comma = token.span();
      bump();
      if (token.kind == TokenKind::Eof || token.kind == TokenKind::Undetermined) break;
      if (token.kind == TokenKind::RCurly) {
        if (pattern->rest && !has(ctx, ParserContext::Ambient)) {
          error_at(DeferredErrorKind::TrailingCommaNotAllowed, comma,
                   "A rest parameter or binding pattern");
        }
        break;
      }
      if (pattern->rest) {
        fatal_at(DeferredErrorKind::RestElementNotLast, pattern->rest->span);
        break;
      }
    }
    first = false;
    if (token.kind == TokenKind::Dot3) {
      pattern->rest = parse_rest_binding();
      continue;
    }
    const uint32_t property_start = token.start;
    // The kind is saved because reading the key consumes the token, and both the shorthand test
    // and the reserved word check below depend on it.
    const TokenKind key_kind = token.kind;
    const bool identifier_like = is_identifier_like_token(key_kind);
    const ParsedPropertyKey key = parse_property_name();
    BindingProperty property;
    property.key = key.key;
    property.computed = key.computed;
    // `{a}` and `{a = 1}` take this branch, `{a: b}` the other. `{"a"}` also takes the other and
    // fails at the missing colon, since a string cannot name a binding.
    if (identifier_like && token.kind != TokenKind::Colon) {
      const IdentifierName* name = key.key.as_static_identifier();
      if (!name) {
        unexpected_token();
        break;
      }
      // Reserved words are fine as keys, as in `{default: d}`, but not as the variable a shorthand
      // creates. The token is already behind the parser, hence the saved kind and the name's span.
      check_identifier_reference(key_kind, ctx, name->span, /*at_token=*/false);
      BindingIdentifier* binding = make<BindingIdentifier>();
      binding->span = name->span;
      binding->name = name->name;
      property.value = BindingPatternKind::from_binding_identifier(binding);
      const ParserContext saved = ctx;
      ctx |= ParserContext::In;
      if (token.kind == TokenKind::Eq) {
        bump();
        AssignmentPattern* with_default = make<AssignmentPattern>();
        with_default->left = property.value;
        with_default->right = parse_assignment_expression();
        with_default->span = span_from(property_start);
        property.value = BindingPatternKind::from_assignment_pattern(with_default);
      }
      ctx = saved;
      property.shorthand = true;
    } else {
      expect(TokenKind::Colon);
      property.value = parse_binding_element();
    }
    property.span = span_from(property_start);
    pattern->properties.push(property);
  }
  // An object rest must bind a plain identifier, so `{...{a}}` is fatal. The array version has no
  // such test, because `[...[a]]` is valid.
  if (pattern->rest &&
      pattern->rest->argument.kind() != BindingPatternKindKind::BindingIdentifier) {
    fatal_at(DeferredErrorKind::InvalidRestBindingTarget, pattern->rest->argument.span());
    return dummy<BindingPatternKind>(allocator);
  }
  expect(TokenKind::RCurly);
  pattern->span = span_from(start);
  return BindingPatternKind::from_object_pattern(pattern);
}

SpreadElement* ParserImpl::parse_spread_element() {
  const uint32_t start = token.start;
  advance(TokenKind::Dot3);
  SpreadElement* spread = make<SpreadElement>();
  // Read in the caller's context as it stands; unlike computed keys and defaults, nothing turns
  // `in` on here.
  spread->argument = parse_assignment_expression();
  spread->span = span_from(start);
  return spread;
}

}  // namespace nuv::parser
