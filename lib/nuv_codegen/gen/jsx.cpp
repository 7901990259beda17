// JSX kept in the tree: elements, fragments, names, attributes and
// children. JSX prints compactly and literally: no layout is added, text
// children and attribute strings keep their exact text.
//
// JSX names and texts are copied as they are: a `\u` escape means nothing
// inside JSX, so `ascii_only` leaves them alone.
#include <algorithm>
#include <optional>

#include "absl/container/inlined_vector.h"
#include "nuv_allocator/arena/allocator.h"
#include "nuv_allocator/check/internal_error.h"
#include "nuv_codegen/gen/gen.h"
#include "nuv_syntax/xml_entities/xml_entities.h"

namespace nuv::codegen {

namespace {

// Elements inside attribute values and children do not call these bodies directly. They go back
// through `print_jsx_element` and `print_jsx_fragment`, so each level of nesting passes through
// the `nested` call made there.
void print_element_inner(Printer& p, const ast::JSXElement& node);
void print_fragment_inner(Printer& p, const ast::JSXFragment& node);

// The opening "<" of an element or fragment, mapped to `span`. Right after
// another "<" (a less-than operator under `minify`) it would lex as "<<".
void print_tag_open(Printer& p, Span span) {
  // Minified, a comparison of `a` with the element `<b/>` comes out as `a< <b/>`.
  if (last_byte_or_zero(p) == '<') print_hard_space(p);
  add_source_mapping(p, span);
  print_byte(p, '<');
}

// A name as written, mapped with the source text as the mapping's name when
// that differs from it.
void print_jsx_name_text(Printer& p, Span span, std::string_view name) {
  // An empty span covers no source text to map to, so such a name is printed without a mapping.
  if (has_sourcemap(p) && !span.is_empty()) add_identifier_mapping(p, span, name);
  print_str(p, name);
}

void print_jsx_identifier(Printer& p, const ast::JSXIdentifier& id) {
  print_jsx_name_text(p, id.span, id.name.as_str());
}

void print_jsx_namespaced_name(Printer& p, const ast::JSXNamespacedName& name) {
  print_jsx_identifier(p, name.namespace_);
  print_byte(p, ':');
  print_jsx_identifier(p, name.name);
}

// The keyword has one fixed spelling, so it takes a plain source mapping where the other names
// take an identifier mapping.
void print_jsx_this(Printer& p, const ast::ThisExpression& node) {
  print_space_before_identifier(p);
  add_source_mapping(p, node.span);
  print_str(p, "this");
}

// The tree leans left: `a.b.c` is the object `a.b` with the property `c`. The recursion first
// reaches the root `a`, then each level on the way back appends its own "." and property, giving
// `a`, `a.b`, `a.b.c`.
void print_jsx_member_expression(Printer& p, const ast::JSXMemberExpression& node) {
  const ast::JSXMemberExpressionObject object = node.object;
  switch (object.kind()) {
    case ast::JSXMemberExpressionObjectKind::IdentifierReference: {
      const ast::IdentifierReference& id = *object.as_identifier_reference();
      print_jsx_name_text(p, id.span, id.name.as_str());
      break;
    }
    case ast::JSXMemberExpressionObjectKind::MemberExpression: {
      const ast::JSXMemberExpression& inner = *object.as_member_expression();
      nested(p, inner.span, 0, [&] { print_jsx_member_expression(p, inner); });
      break;
    }
    case ast::JSXMemberExpressionObjectKind::ThisExpression:
      print_jsx_this(p, *object.as_this_expression());
      break;
    default:
      NUV_UNREACHABLE();
  }
  print_byte(p, '.');
  print_jsx_identifier(p, node.property);
}

// Serves both the opening and the closing tag, each from its own name node. The two are not
// compared here, so a pass that renames an element has to change both nodes or the printed tags
// will not match.
void print_jsx_element_name(Printer& p, const ast::JSXElementName& name) {
  switch (name.kind()) {
    case ast::JSXElementNameKind::Identifier:
      print_jsx_identifier(p, *name.as_identifier());
      return;
    case ast::JSXElementNameKind::IdentifierReference: {
      const ast::IdentifierReference& id = *name.as_identifier_reference();
      print_jsx_name_text(p, id.span, id.name.as_str());
      return;
    }
    case ast::JSXElementNameKind::NamespacedName:
      print_jsx_namespaced_name(p, *name.as_namespaced_name());
      return;
    case ast::JSXElementNameKind::MemberExpression:
      print_jsx_member_expression(p, *name.as_member_expression());
      return;
    case ast::JSXElementNameKind::ThisExpression:
      print_jsx_this(p, *name.as_this_expression());
      return;
  }
  NUV_UNREACHABLE();
}

// The JSX and JavaScript readings of a string differ only in character
// references, which JSX decodes; the JavaScript string gets them decoded.
void print_attribute_string_as_expression(Printer& p, const ast::StringLiteral& string) {
  const std::string_view text = string.value.as_str();
  Allocator scratch;
  std::optional<StringBuilder> decoded;
  // `decoded` may be left without a value, in which case the original text is used. `value` is
  // only a view into one of the two, so `scratch` and `decoded` must stay alive until the text has
  // been printed.
  decode_jsx_entities(text, decoded, text.size(), scratch);
  const std::string_view value = decoded.has_value() ? decoded->as_str() : text;
  print_byte(p, '{');
  add_source_mapping(p, string.span);
  // With `kQuoteUndecided` the choice of quote, and writing the opening one, is left to
  // `print_quoted_text`. Otherwise the opening quote is written here, and the same quote has to be
  // passed on so that the text is escaped for it.
  if (p.minify) {
    print_quoted_text(p, value, false, kQuoteUndecided, /*allow_backtick=*/true);
  } else {
    print_byte(p, char(p.quote));
    print_quoted_text(p, value, false, p.quote, /*allow_backtick=*/true);
  }
  print_byte(p, '}');
}

// JSX strings have no backslash escapes, so the delimiter must be a quote the text does not
// contain. `it's` is put in double quotes, `say "hi"` in single quotes, and a text with both kinds
// becomes a JavaScript string in braces.
void print_jsx_string_attribute(Printer& p, const ast::StringLiteral& string) {
  const std::string_view text = string.value.as_str();
  const bool has_double = text.find('"') != std::string_view::npos;
  if (has_double && text.find('\'') != std::string_view::npos) {
    // No quote can delimit this text.
    print_attribute_string_as_expression(p, string);
    return;
  }
  const char quote = has_double ? '\'' : '"';
  add_source_mapping(p, string.span);
  print_byte(p, quote);
  // Character references are still undecoded in this text and go out as they are: `&amp;` stays
  // `&amp;`.
  print_str(p, text);
  print_byte(p, quote);
}

void print_jsx_expression(Printer& p, const ast::JSXExpression& expression) {
  if (const ast::JSXEmptyExpression* empty = expression.as_empty_expression()) {
    print_comments_at(p, empty->span.end);
    // No `print_indent` follows on this path, unlike the one below. A request still pending here
    // would otherwise change an unrelated indent after the container.
    p.print_next_indent_as_space = false;
    return;
  }
  const ast::Expression e = expression.to_expression();
  if (has_comments_at(p, e.span().start)) {
    print_comments_at(p, e.span().start);
    print_indent(p);
  }
  // The grammar reads an assignment expression in braces: a sequence keeps
  // its parentheses.
  print_expression(p, e, Precedence::Comma, ExprContext::empty());
}

void print_jsx_expression_container(Printer& p, const ast::JSXExpressionContainer& node) {
  add_source_mapping(p, node.span);
  print_byte(p, '{');
  print_jsx_expression(p, node.expression);
  print_byte(p, '}');
}

void print_jsx_attribute_value(Printer& p, ast::JSXAttributeValue value) {
  switch (value.kind()) {
    case ast::JSXAttributeValueKind::StringLiteral:
      print_jsx_string_attribute(p, *value.as_string_literal());
      return;
    case ast::JSXAttributeValueKind::ExpressionContainer:
      print_jsx_expression_container(p, *value.as_expression_container());
      return;
    case ast::JSXAttributeValueKind::Element:
      print_jsx_element(p, *value.as_element(), ExprContext::empty());
      return;
    case ast::JSXAttributeValueKind::Fragment:
      print_jsx_fragment(p, *value.as_fragment(), ExprContext::empty());
      return;
  }
  NUV_UNREACHABLE();
}

void print_jsx_attribute(Printer& p, const ast::JSXAttribute& node) {
  if (const ast::JSXIdentifier* id = node.name.as_identifier()) {
    print_jsx_identifier(p, *id);
  } else {
    print_jsx_namespaced_name(p, *node.name.as_namespaced_name());
  }
  // Without a value only the name is printed, which JSX reads as `true`. An empty string is still
  // a value and prints as `a=""`, so the two stay distinct.
  if (node.value.is_some()) {
    print_byte(p, '=');
    print_jsx_attribute_value(p, node.value);
  }
}

// Comments between "{" and "...": attached strictly inside that gap.
void print_spread_gap_comments(Printer& p, uint32_t start, uint32_t end) {
  // The second test also keeps the unsigned `end - start - 1` below from wrapping around when the
  // argument does not start after the brace, as can happen with spans that do not come from source
  // text.
  if (p.comments.empty() || end <= start + 1) return;
  // Probe each position of a short gap; scan the map for a long one. Either
  // way the cost is bounded by what is printed.
  absl::InlinedVector<uint32_t, 4> positions;
  // With `start` 10 and `end` 20 the gap has 9 positions, 11 to 19. They are probed one by one if
  // the map holds at least 9 entries; a smaller map is scanned instead.
  if (end - start - 1 <= p.comments.size()) {
    for (uint32_t position = start + 1; position < end; ++position) {
      if (p.comments.contains(position)) positions.push_back(position);
    }
  } else {
    for (const auto& entry : p.comments) {
      if (entry.first > start && entry.first < end) positions.push_back(entry.first);
    }
    // Probing finds positions in ascending order, but a scan follows the map's own order, so it is
    // sorted to print the comments in source order.
    std::sort(positions.begin(), positions.end());
  }
  for (const uint32_t position : positions) {
    print_comments_at(p, position);
    print_indent(p);
  }
}

void print_jsx_spread_attribute(Printer& p, const ast::JSXSpreadAttribute& node) {
  add_source_mapping(p, node.span);
  print_byte(p, '{');
  print_spread_gap_comments(p, node.span.start, node.argument.span().start);
  print_str(p, "...");
  // At this level a sequence is parenthesized, as in `{...(a, b)}`.
  print_expression(p, node.argument, Precedence::Comma, ExprContext::empty());
  add_closing_mapping(p, node.span);
  print_byte(p, '}');
}

void print_jsx_child(Printer& p, ast::JSXChild child) {
  switch (child.kind()) {
    case ast::JSXChildKind::Text: {
      const ast::JSXText& text = *child.as_text();
      add_source_mapping(p, text.span);
      // Whitespace and line breaks in the text can be part of what is rendered, so no indentation
      // or wrapping may be added around it.
      print_str(p, text.value.as_str());
      return;
    }
    case ast::JSXChildKind::Element:
      print_jsx_element(p, *child.as_element(), ExprContext::empty());
      return;
    case ast::JSXChildKind::Fragment:
      print_jsx_fragment(p, *child.as_fragment(), ExprContext::empty());
      return;
    case ast::JSXChildKind::ExpressionContainer:
      print_jsx_expression_container(p, *child.as_expression_container());
      return;
    case ast::JSXChildKind::Spread: {
      const ast::JSXSpreadChild& spread = *child.as_spread();
      add_source_mapping(p, spread.span);
      print_str(p, "{...");
      // As in a container, a sequence keeps its parentheses.
      print_expression(p, spread.expression, Precedence::Comma, ExprContext::empty());
      print_byte(p, '}');
      return;
    }
  }
  NUV_UNREACHABLE();
}

void print_element_inner(Printer& p, const ast::JSXElement& node) {
  const ast::JSXOpeningElement& opening = *node.opening_element;
  print_tag_open(p, opening.span);
  print_jsx_element_name(p, opening.name);
  if (opening.type_arguments != nullptr) {
    print_ts_type_arguments(p, *opening.type_arguments, ExprContext::empty());
  }
  for (const ast::JSXAttributeItem& item : opening.attributes) {
    if (const ast::JSXSpreadAttribute* spread = item.as_spread_attribute()) {
      // "{" cannot continue a name or a quoted string, so the space is optional: `<a b="1"
      // {...c}/>` minifies to `<a b="1"{...c}/>`. A named attribute needs its space even under
      // `minify`, or it would run into the tag name.
      if (!p.minify) print_hard_space(p);
      print_jsx_spread_attribute(p, *spread);
    } else {
      print_hard_space(p);
      print_jsx_attribute(p, *item.as_attribute());
    }
  }
  // A null `closing_element` is what marks a self-closing element. Such a node must have no
  // children, since the loop below would print them after the "/>".
  if (node.closing_element == nullptr) {
    print_soft_space(p);
    print_byte(p, '/');
  }
  print_byte(p, '>');
  for (const ast::JSXChild child : node.children) print_jsx_child(p, child);
  if (node.closing_element != nullptr) {
    add_source_mapping(p, node.closing_element->span);
    print_str(p, "</");
    print_jsx_element_name(p, node.closing_element->name);
    print_byte(p, '>');
  }
}

// Fragments have no self-closing form, so an empty one still prints both tags, `<></>`.
void print_fragment_inner(Printer& p, const ast::JSXFragment& node) {
  print_tag_open(p, node.opening_fragment.span);
  print_byte(p, '>');
  for (const ast::JSXChild child : node.children) print_jsx_child(p, child);
  add_source_mapping(p, node.closing_fragment.span);
  print_str(p, "</>");
}

}  // namespace

// The context is ignored on purpose: restrictions of the surrounding expression end at the tag,
// and expressions inside start again from an empty context.
void print_jsx_element(Printer& p, const ast::JSXElement& node, ExprContext) {
  nested(p, node.span, 1, [&] { print_element_inner(p, node); });
}

void print_jsx_fragment(Printer& p, const ast::JSXFragment& node, ExprContext) {
  nested(p, node.span, 1, [&] { print_fragment_inner(p, node); });
}

}  // namespace nuv::codegen
