// The JSX grammar: elements, fragments, tag and attribute names, attribute
// values, children and the closing-tag checks.
//
// JSX switches the lexer between three readers, and the grammar decides
// which one reads the token after each JSX token: children are read as JSX
// text up to `<` or `{`, a value after `=` may be a quote-delimited JSX
// string, and everything else (names, attributes, embedded expressions) is
// read as ordinary tokens. The token after the final `>` of an element is
// JSX child content when the element is itself a child, and ordinary code
// for the outermost element.
#include "nuv_parser/cursor/parser_impl.h"

namespace nuv::parser {

using namespace ast;  // NOLINT: the grammar speaks in node types

namespace {

// Consumes the current token and reads the next one as JSX child content.
void advance_in_child(ParserImpl& p) {
  p.prev_token_end = p.token.end;
  p.token = p.lexer.read_jsx_child();
}

// Consumes the final `>` of an element, a fragment or a closing tag.
void advance_after_final(ParserImpl& p, bool nested) {
  if (nested) {
    advance_in_child(p);
  } else {
    p.bump();
  }
}

// Demands `kind`, then consumes the current token in child mode.
void expect_in_child(ParserImpl& p, TokenKind kind) {
  if (p.token.kind != kind) p.report_expected_token(kind);
  advance_in_child(p);
}

std::string_view slice(const ParserImpl& p, Span span) {
  return p.source.substr(span.start, span.end - span.start);
}

bool is_jsx_name_token(TokenKind kind) { return kind == TokenKind::Ident || is_keyword_kind(kind); }

std::string_view name_text(const JSXElementName& name) {
  switch (name.kind()) {
    case JSXElementNameKind::Identifier:
      return name.as_identifier()->name.as_str();
    case JSXElementNameKind::IdentifierReference:
      return name.as_identifier_reference()->name.as_str();
    case JSXElementNameKind::ThisExpression:
      return "this";
    default:
      return {};
  }
}

bool same_identifier(const JSXIdentifier& a, const JSXIdentifier& b) {
  return a.name.as_str() == b.name.as_str();
}

// Member chains compare level by level from the last property down to the
// first object; the walk is a loop, as a chain can be as long as the source.
bool same_member_chain(const JSXMemberExpression* a, const JSXMemberExpression* b) {
  for (;;) {
    if (!same_identifier(a->property, b->property)) return false;
    const JSXMemberExpressionObject& x = a->object;
    const JSXMemberExpressionObject& y = b->object;
    if (x.kind() != y.kind()) return false;
    switch (x.kind()) {
      case JSXMemberExpressionObjectKind::ThisExpression:
        return true;
      case JSXMemberExpressionObjectKind::IdentifierReference:
        return x.as_identifier_reference()->name.as_str() ==
               y.as_identifier_reference()->name.as_str();
      case JSXMemberExpressionObjectKind::MemberExpression:
        a = x.as_member_expression();
        b = y.as_member_expression();
        continue;
    }
    return false;
  }
}

[[gnu::noinline]] bool same_element_name(const JSXElementName& a, const JSXElementName& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case JSXElementNameKind::Identifier:
    case JSXElementNameKind::IdentifierReference:
    case JSXElementNameKind::ThisExpression:
      return name_text(a) == name_text(b);
    case JSXElementNameKind::NamespacedName: {
      const JSXNamespacedName& x = *a.as_namespaced_name();
      const JSXNamespacedName& y = *b.as_namespaced_name();
      return same_identifier(x.namespace_, y.namespace_) && same_identifier(x.name, y.name);
    }
    case JSXElementNameKind::MemberExpression:
      return same_member_chain(a.as_member_expression(), b.as_member_expression());
  }
  return false;
}

// `this` at the start of a dotted name or as a whole tag name.
ThisExpression* this_at(ParserImpl& p, Span span) {
  ThisExpression* node = p.make<ThisExpression>();
  node->span = span;
  return node;
}

IdentifierReference* reference_at(ParserImpl& p, const JSXIdentifier& id) {
  IdentifierReference* node = p.make<IdentifierReference>();
  node->span = id.span;
  node->name = p.make_ident(id.name.as_str());
  return node;
}

// The pieces of an element each take a frame of their own, off the path
// that nested elements recurse through, so that a level of nesting costs
// little stack (error records are large, and sanitizer builds pad every
// local).

[[gnu::noinline]] StringLiteral* jsx_string_at_token(ParserImpl& p) {
  StringLiteral* value = p.make<StringLiteral>();
  value->span = p.token.span();
  value->value = Atom(p.token_text());
  value->raw = Atom(p.lexer.token_source_text(p.token));
  p.bump();
  return value;
}

[[gnu::noinline]] JSXAttributeValue invalid_jsx_attribute_value(ParserImpl& p) {
  p.unexpected_token();
  return dummy<JSXAttributeValue>(p.allocator);
}

// After `=`: the value token is read in attribute-value mode, where a
// quote opens a JSX string (no escapes, line breaks allowed).
[[gnu::noinline]] JSXAttributeValue parse_jsx_attribute_value(ParserImpl& p) {
  p.prev_token_end = p.token.end;
  p.token = p.lexer.read_jsx_attribute_value();
  const uint32_t start = p.token.start;
  switch (p.token.kind) {
    case TokenKind::Str:
      return JSXAttributeValue::from_string_literal(jsx_string_at_token(p));
    case TokenKind::LCurly:
      p.bump();
      return JSXAttributeValue::from_expression_container(
          p.parse_jsx_expression_container(start, /*in_child=*/false));
    case TokenKind::LAngle: {
      const Expression element = p.parse_jsx_element_or_fragment();
      if (JSXElement* e = element.as_jsx_element()) return JSXAttributeValue::from_element(e);
      if (JSXFragment* f = element.as_jsx_fragment()) return JSXAttributeValue::from_fragment(f);
      return invalid_jsx_attribute_value(p);
    }
    default:
      return invalid_jsx_attribute_value(p);
  }
}

[[gnu::noinline]] JSXAttributeItem parse_jsx_spread_attribute(ParserImpl& p) {
  const uint32_t start = p.token.start;
  p.bump();  // `{`
  p.expect(TokenKind::Dot3);
  JSXSpreadAttribute* spread = p.make<JSXSpreadAttribute>();
  spread->argument = p.parse_expression();
  p.expect(TokenKind::RCurly);
  spread->span = p.span_from(start);
  return JSXAttributeItem::from_spread_attribute(spread);
}

[[gnu::noinline]] JSXAttributeName parse_jsx_attribute_name(ParserImpl& p) {
  const uint32_t start = p.token.start;
  bool extended = false;
  JSXIdentifier* name = p.parse_jsx_identifier(extended);
  if (p.token.kind != TokenKind::Colon) return JSXAttributeName::from_identifier(name);
  p.bump();
  JSXNamespacedName* namespaced = p.make<JSXNamespacedName>();
  namespaced->namespace_ = *name;
  namespaced->name = *p.parse_jsx_identifier(extended);
  namespaced->span = p.span_from(start);
  return JSXAttributeName::from_namespaced_name(namespaced);
}

// One attribute or spread attribute; the current token is its first.
[[gnu::noinline]] JSXAttributeItem parse_jsx_attribute_item(ParserImpl& p) {
  if (p.token.kind == TokenKind::LCurly) return parse_jsx_spread_attribute(p);
  const uint32_t start = p.token.start;
  JSXAttribute* attribute = p.make<JSXAttribute>();
  attribute->name = parse_jsx_attribute_name(p);
  if (p.token.kind == TokenKind::Eq) attribute->value = parse_jsx_attribute_value(p);
  attribute->span = p.span_from(start);
  return JSXAttributeItem::from_attribute(attribute);
}

// The opening tag up to, not including, its `>` or `/`.
[[gnu::noinline]] JSXOpeningElement* parse_jsx_opening_element(ParserImpl& p) {
  JSXOpeningElement* opening = p.make<JSXOpeningElement>();
  opening->name = p.parse_jsx_element_name();
  if (p.is_ts && (p.token.kind == TokenKind::LAngle || p.token.kind == TokenKind::ShiftLeft)) {
    opening->type_arguments = p.parse_ts_type_arguments();
  }
  opening->attributes = p.new_vec<JSXAttributeItem>();
  while (!p.has_fatal() && p.token.kind != TokenKind::RAngle && p.token.kind != TokenKind::Slash &&
         p.token.kind != TokenKind::LAngle) {
    opening->attributes.push(parse_jsx_attribute_item(p));
  }
  return opening;
}

// JsxClosingTagMismatch for the opening name; fatal when no closing tag ended the
// children.
[[gnu::noinline]] void report_jsx_closing_mismatch(ParserImpl& p, Span opening_name, Span closing,
                                                   bool fatal) {
  DeferredParseError error = DeferredParseError::with_texts(
      DeferredErrorKind::JsxClosingTagMismatch, opening_name, slice(p, opening_name));
  error = std::move(error).and_span2(closing);
  if (fatal) {
    p.record_fatal_error(std::move(error));
  } else {
    p.push_error(std::move(error));
  }
}

[[gnu::noinline]] void report_jsx_fragment_mismatch(ParserImpl& p, Span opening, Span closing) {
  p.push_error(DeferredParseError::at(DeferredErrorKind::JsxFragmentClosingMismatch, opening)
                   .and_span2(closing));
}

// At the `/` of `</`: `</>` or a closing tag. False when an error ended it.
[[gnu::noinline]] bool parse_jsx_closing_part(ParserImpl& p, uint32_t start, bool nested,
                                              ParserImpl::JsxChildren& result) {
  p.bump();  // `/`
  if (p.token.kind == TokenKind::RAngle) {
    advance_after_final(p, nested);
    result.closing_span = p.span_from(start);
    return true;
  }
  JSXClosingElement* closing = p.make<JSXClosingElement>();
  closing->name = p.parse_jsx_element_name();
  if (p.token.kind != TokenKind::RAngle) p.report_expected_token(TokenKind::RAngle);
  advance_after_final(p, nested);
  closing->span = p.span_from(start);
  if (p.has_fatal()) return false;
  result.closing = closing;
  result.closing_span = closing->span;
  return true;
}

// At `{` among children: a spread child or an expression container.
[[gnu::noinline]] JSXChild parse_jsx_brace_child(ParserImpl& p) {
  const uint32_t start = p.token.start;
  p.bump();
  if (p.token.kind != TokenKind::Dot3) {
    return JSXChild::from_expression_container(
        p.parse_jsx_expression_container(start, /*in_child=*/true));
  }
  p.bump();
  JSXSpreadChild* spread = p.make<JSXSpreadChild>();
  spread->expression = p.parse_expression();
  expect_in_child(p, TokenKind::RCurly);
  spread->span = p.span_from(start);
  return JSXChild::from_spread(spread);
}

[[gnu::noinline]] JSXChild jsx_text_child(ParserImpl& p) {
  JSXText* text = p.make<JSXText>();
  text->span = p.token.span();
  text->value = Atom(p.lexer.token_source_text(p.token));
  text->raw = text->value;
  advance_in_child(p);
  return JSXChild::from_text(text);
}

[[gnu::noinline]] JSXElement* jsx_element_placeholder(ParserImpl& p) {
  return p.alloc(dummy<JSXElement>(p.allocator));
}

}  // namespace

Expression ParserImpl::parse_jsx_element_or_fragment() {
  const uint32_t start = token.start;
  bump();  // `<`
  // Braces inside an element take any expression, `in` too (also when the
  // element stands in a for-statement init).
  const ParserContext saved = ctx;
  ctx |= ParserContext::In;
  Expression result;
  if (token.kind == TokenKind::RAngle) {
    result = Expression::from_jsx_fragment(parse_jsx_fragment(start, /*nested=*/false));
  } else if (is_jsx_name_token(token.kind)) {
    result = Expression::from_jsx_element(parse_jsx_element(start, /*nested=*/false));
  } else {
    ctx = saved;
    unexpected_token();
    return dummy_expression();
  }
  ctx = saved;
  if (!has_fatal() && token.kind == TokenKind::LAngle) {
    fatal_at(DeferredErrorKind::AdjacentJsxElements, token.span());
  }
  return result;
}

JSXIdentifier* ParserImpl::parse_jsx_identifier(bool& extended) {
  JSXIdentifier* node = make<JSXIdentifier>();
  // A JSX name is its source text: it has no escapes (`<\u0061 />`).
  if (!is_jsx_name_token(token.kind) || token.escaped) {
    unexpected_token();
    node->span = Span::empty_at(token.start);
    extended = true;
    return node;
  }
  const uint32_t end = token.end;
  if (!has_fatal()) token = lexer.rescan_jsx_identifier(token);
  extended = token.end != end;
  node->span = token.span();
  node->name = Atom(lexer.token_source_text(token));
  advance(TokenKind::Ident);
  return node;
}

JSXElementName ParserImpl::parse_jsx_element_name() {
  const uint32_t start = token.start;
  bool extended = false;
  JSXIdentifier* first = parse_jsx_identifier(extended);

  if (token.kind == TokenKind::Dot) {
    // The first part becomes an identifier reference, which a dashed name
    // cannot be: `a-b.c` would read as a subtraction once printed.
    if (extended && !first->name.as_str().empty()) {
      fatal_at(DeferredErrorKind::JsxIdentifierHyphen, first->span);
    }
    JSXMemberExpressionObject object =
        first->name.as_str() == "this"
            ? JSXMemberExpressionObject::from_this_expression(this_at(*this, first->span))
            : JSXMemberExpressionObject::from_identifier_reference(reference_at(*this, *first));
    JSXMemberExpression* member = nullptr;
    while (token.kind == TokenKind::Dot && !has_fatal()) {
      bump();
      bool dashed = false;
      JSXIdentifier* property = parse_jsx_identifier(dashed);
      if (dashed) fatal_at(DeferredErrorKind::JsxIdentifierHyphen, property->span);
      if (has_fatal() && member == nullptr) break;
      member = make<JSXMemberExpression>();
      member->object = object;
      member->property = *property;
      member->span = span_from(start);
      object = JSXMemberExpressionObject::from_member_expression(member);
    }
    if (member == nullptr) member = alloc(dummy<JSXMemberExpression>(allocator));
    return JSXElementName::from_member_expression(member);
  }

  if (token.kind == TokenKind::Colon) {
    bump();
    JSXNamespacedName* namespaced = make<JSXNamespacedName>();
    namespaced->namespace_ = *first;
    namespaced->name = *parse_jsx_identifier(extended);
    namespaced->span = span_from(start);
    return JSXElementName::from_namespaced_name(namespaced);
  }

  const std::string_view text = first->name.as_str();
  if (!extended && !text.empty() && !(text[0] >= 'a' && text[0] <= 'z')) {
    return JSXElementName::from_identifier_reference(reference_at(*this, *first));
  }
  if (text == "this") return JSXElementName::from_this_expression(this_at(*this, first->span));
  return JSXElementName::from_identifier(first);
}

JSXElement* ParserImpl::parse_jsx_element(uint32_t start, bool nested) {
  NestingGuard nesting(*this);
  if (nesting.exceeded()) return jsx_element_placeholder(*this);
  if (stack_low()) return nesting.again([&] { return parse_jsx_element(start, nested); });

  JSXOpeningElement* opening = parse_jsx_opening_element(*this);
  JSXElement* element = make<JSXElement>();
  element->opening_element = opening;

  if (token.kind == TokenKind::Slash) {
    bump();
    if (token.kind != TokenKind::RAngle) report_expected_token(TokenKind::RAngle);
    advance_after_final(*this, nested);
    opening->span = span_from(start);
    element->span = opening->span;
    element->children = new_vec<JSXChild>();
    return element;
  }

  expect_in_child(*this, TokenKind::RAngle);
  opening->span = span_from(start);
  const JsxChildren children = parse_jsx_children(nested);
  element->children = children.children;
  if (children.closing == nullptr) {
    // `</>` closes an element, or an error ended the children.
    report_jsx_closing_mismatch(*this, opening->name.span(), children.closing_span, true);
    return jsx_element_placeholder(*this);
  }
  if (!same_element_name(opening->name, children.closing->name)) {
    report_jsx_closing_mismatch(*this, opening->name.span(), children.closing->name.span(), false);
  }
  element->closing_element = children.closing;
  element->span = span_from(start);
  return element;
}

JSXFragment* ParserImpl::parse_jsx_fragment(uint32_t start, bool nested) {
  NestingGuard nesting(*this);
  if (stack_low()) return nesting.again([&] { return parse_jsx_fragment(start, nested); });
  JSXFragment* fragment = make<JSXFragment>();
  if (nesting.exceeded()) {
    fragment->children = new_vec<JSXChild>();
    return fragment;
  }

  fragment->opening_fragment.span = Span(start, token.end);
  advance_in_child(*this);  // `>`
  const JsxChildren children = parse_jsx_children(nested);
  fragment->children = children.children;
  if (children.closing != nullptr) {
    report_jsx_fragment_mismatch(*this, fragment->opening_fragment.span,
                                 children.closing->name.span());
  }
  fragment->closing_fragment.span = children.closing_span;
  fragment->span = span_from(start);
  return fragment;
}

ParserImpl::JsxChildren ParserImpl::parse_jsx_children(bool nested) {
  JsxChildren result;
  result.children = new_vec<JSXChild>();
  while (!has_fatal()) {
    const uint32_t start = token.start;
    switch (token.kind) {
      case TokenKind::LAngle:
        bump();
        if (is_jsx_name_token(token.kind)) {
          result.children.push(JSXChild::from_element(parse_jsx_element(start, /*nested=*/true)));
          continue;
        }
        if (token.kind == TokenKind::RAngle) {
          result.children.push(JSXChild::from_fragment(parse_jsx_fragment(start, /*nested=*/true)));
          continue;
        }
        if (token.kind == TokenKind::Slash) {
          if (parse_jsx_closing_part(*this, start, nested, result)) return result;
        } else {
          unexpected_token();
        }
        break;
      case TokenKind::LCurly:
        result.children.push(parse_jsx_brace_child(*this));
        continue;
      case TokenKind::JSXText:
        result.children.push(jsx_text_child(*this));
        continue;
      default:
        unexpected_token();
        break;
    }
    break;
  }
  // An error ended the list: the closing part is where it stopped.
  result.closing = nullptr;
  result.closing_span = token.span();
  return result;
}

JSXExpressionContainer* ParserImpl::parse_jsx_expression_container(uint32_t start, bool in_child) {
  JSXExpressionContainer* container = make<JSXExpressionContainer>();
  if (token.kind == TokenKind::RCurly) {
    JSXEmptyExpression* empty = make<JSXEmptyExpression>();
    empty->span = Span(start + 1, token.start);
    container->expression = JSXExpression::from_empty_expression(empty);
    if (in_child) {
      advance_in_child(*this);
      container->span = span_from(start);
    } else {
      bump();
      container->span = span_from(start);
      error_at(DeferredErrorKind::EmptyJsxAttributeExpression, container->span);
    }
    return container;
  }
  const uint32_t expression_start = token.start;
  const Expression expression = parse_expression();
  if (expression.kind() == ExpressionKind::SequenceExpression &&
      expression.span().start == expression_start) {
    error_at(DeferredErrorKind::JsxCommaExpression, expression.span());
  }
  container->expression = JSXExpression::from_expression(expression);
  if (in_child) {
    expect_in_child(*this, TokenKind::RCurly);
  } else {
    expect(TokenKind::RCurly);
  }
  container->span = span_from(start);
  return container;
}

}  // namespace nuv::parser
