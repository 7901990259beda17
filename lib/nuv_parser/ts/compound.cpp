// The compound TypeScript types: template literal types, tuples with named,
// optional and rest elements, mapped types, `typeof` queries and `import()`
// types with their options.
#include "nuv_parser/cursor/parser_impl.h"

namespace nuv::parser {

using namespace ast;  // NOLINT: the grammar speaks in node types

namespace {

// Serves both as the gate for a tuple label and for a mapped type's key, so a keyword token passes
// in either place just as a plain identifier does.
bool is_identifier_or_keyword(TokenKind kind) {
  return kind == TokenKind::Ident || is_keyword_kind(kind);
}

// What the tuple remembers across its elements: the most recent optional
// element, after which a required one is an error.
struct TupleState {
  // `last_optional` holds a real span only once this is true, so test the flag before reading it.
  bool optional_seen = false;
  Span last_optional;
};

// At a name: whether `name:` or `name?:` (a labelled element) follows.
[[gnu::noinline]] bool at_named_tuple_member(ParserImpl& p) {
  // Reads ahead on a checkpoint and rewinds for both answers, so the caller still stands at the
  // name. For `[a?: T]` the `?` is eaten and a colon follows: yes. For `[a?]` a `]` follows: no,
  // and `a?` is then read as a type with a postfix `?`.
  ParserCheckpoint cp = p.checkpoint();
  p.bump();
  p.eat(TokenKind::Question);
  const bool yes = p.token.kind == TokenKind::Colon;
  p.rewind(std::move(cp));
  return yes;
}

// A postfix `T?` as a tuple element: the optional element of `T`.
TSOptionalType* optional_from_nullable(ParserImpl& p, const JSDocNullableType& nullable) {
  // Moves no tokens: the type parser has already read the `?`. The new node takes over the inner
  // type and the span, so `string?` keeps a span that includes its question mark.
  TSOptionalType* optional = p.make<TSOptionalType>();
  optional->type_annotation = nullable.type_annotation;
  optional->span = nullable.span;
  return optional;
}

// Null means either another kind of type or the prefix form `?T`. Both stay ordinary type
// elements; only `T?` turns into an optional one.
const JSDocNullableType* as_postfix_nullable(TSType type) {
  const JSDocNullableType* nullable = type.as_jsdoc_nullable_type();
  return nullable && nullable->postfix ? nullable : nullptr;
}

// `start` is where the whole element begins, including a `...` that the caller has already eaten,
// while the label starts at the current token. In `[...a: T]` the rest node therefore starts at
// the dots and the named member inside it at `a`.
[[gnu::noinline]] TSTupleElement parse_named_tuple_member(ParserImpl& p, uint32_t start,
                                                          bool rest) {
  const uint32_t label_start = p.token.start;
  TSNamedTupleMember* member = p.make<TSNamedTupleMember>();
  member->label = p.parse_identifier_name();
  member->optional = p.eat(TokenKind::Question);
  p.expect(TokenKind::Colon);
  // Taken before a misplaced `...` is eaten, so that for `a: ...T` the error covers `...T` and not
  // just `T`. The dots leave no trace in the tree: the member gets a plain `T`.
  const uint32_t type_start = p.token.start;
  const bool rest_after_colon = p.eat(TokenKind::Dot3);
  const TSType type = p.parse_ts_type();
  const Span after_colon(type_start, p.prev_token_end);
  if (rest_after_colon) p.error_at(DeferredErrorKind::RestMarkerBeforeTupleType, after_colon);
  if (const JSDocNullableType* nullable = as_postfix_nullable(type)) {
    // For `a: T?` the type is still stored as an optional type, next to the error.
    // `member->optional` records only a `?` before the colon and stays false here.
    member->element_type = TSTupleElement::from_optional_type(optional_from_nullable(p, *nullable));
    p.error_at(DeferredErrorKind::OptionalMarkerAfterTupleType, after_colon);
  } else {
    member->element_type = TSTupleElement::from_ts_type(type);
  }
  member->span = p.span_from(label_start);
  if (!rest) return TSTupleElement::from_ts_named_tuple_member(member);
  TSRestType* rest_type = p.make<TSRestType>();
  // The rest node goes outside and the named member inside, so a caller that looks for a named
  // member at the top of the element does not find one for `...a: T`.
  rest_type->type_annotation = TSType::from_ts_named_tuple_member(member);
  rest_type->span = p.span_from(start);
  if (member->optional) p.error_at(DeferredErrorKind::OptionalRestTupleMember, rest_type->span);
  return TSTupleElement::from_rest_type(rest_type);
}

TSTupleElement parse_tuple_element(ParserImpl& p, TupleState& state) {
  const uint32_t start = p.token.start;
  const bool rest = p.eat(TokenKind::Dot3);
  TSTupleElement element;
  // The token test comes first because it is cheap; the checkpoint is taken only when the element
  // could begin with a label.
  if (is_identifier_or_keyword(p.token.kind) && at_named_tuple_member(p)) {
    element = parse_named_tuple_member(p, start, rest);
  } else {
    const TSType type = p.parse_ts_type();
    if (rest) {
      TSRestType* rest_type = p.make<TSRestType>();
      rest_type->type_annotation = type;
      rest_type->span = p.span_from(start);
      element = TSTupleElement::from_rest_type(rest_type);
    } else if (const JSDocNullableType* nullable = as_postfix_nullable(type)) {
      element = TSTupleElement::from_optional_type(optional_from_nullable(p, *nullable));
    } else {
      element = TSTupleElement::from_ts_type(type);
    }
  }
  // Rest elements leave before the order check and do not touch the state. In `[A?, ...B[], C]`
  // the rest passes without an error, and `C` is still measured against `A?`.
  if (element.as_rest_type()) return element;
  const TSNamedTupleMember* named = element.as_ts_named_tuple_member();
  const bool optional = element.as_optional_type() || (named && named->optional);
  if (optional) {
    state.optional_seen = true;
    state.last_optional = element.span();
  } else if (state.optional_seen) {
    // The state is not reset after an error, so each later required element reports too. `[A?, B?,
    // C, D]` gives two errors, for `C` and for `D`, and both point back at `B?`, the latest
    // optional element.
    p.push_error(DeferredParseError::at(DeferredErrorKind::RequiredAfterOptionalElement,
                                        element.span())
                     .and_span2(state.last_optional));
  }
  return element;
}

}  // namespace

// ---- Template literal types ------------------------------------------------

TSType ParserImpl::parse_template_literal_type() {
  const uint32_t start = token.start;
  TSTemplateLiteralType* node = make<TSTemplateLiteralType>();
  node->quasis = new_vec<TemplateElement>();
  node->types = new_vec<TSType>();
  // Must be read before the first quasi is pushed, because that step moves on to the first token
  // of the substitution and the head can no longer be recognised.
  const bool has_substitutions = token.kind == TokenKind::TemplateHead;
  push_template_element(node->quasis, /*tagged=*/false);
  while (has_substitutions && !has_fatal()) {
    node->types.push(parse_ts_type());
    if (has_fatal()) break;
    // The lexer has produced an ordinary `}` here. Only the rescan from that token turns it into a
    // middle or tail piece. With `a${T}b${U}c` the first rescan yields the middle `b` and the
    // second the tail `c`, ending with three quasis around two types.
    if (token.kind == TokenKind::RCurly) token = lexer.rescan_template_continuation(token);
    if (token.kind == TokenKind::TemplateMiddle) {
      push_template_element(node->quasis, /*tagged=*/false);
      continue;
    }
    if (token.kind == TokenKind::TemplateTail) {
      push_template_element(node->quasis, /*tagged=*/false);
      break;
    }
    // Each substitution holds exactly one type: a second one, like the end
    // of the input, leaves the substitution unclosed (and would give the
    // node more types than its quasis have gaps).
    report_expected_token(TokenKind::TemplateTail);
    bump();
    break;
  }
  node->span = span_from(start);
  return TSType::from_ts_template_literal_type(node);
}

// ---- Tuples ----------------------------------------------------------------

TSType ParserImpl::parse_tuple_type() {
  const uint32_t start = token.start;
  // Kept so that an error about a missing comma or `]` can point back at the bracket that was
  // opened.
  const Span opening = token.span();
  expect(TokenKind::LBrack);
  TSTupleType* node = make<TSTupleType>();
  node->element_types = new_vec<TSTupleElement>();
  TupleState state;
  while (token.kind != TokenKind::RBrack && token.kind != TokenKind::Eof &&
         token.kind != TokenKind::Undetermined && !has_fatal()) {
    node->element_types.push(parse_tuple_element(*this, state));
    if (token.kind == TokenKind::RBrack) break;
    if (token.kind != TokenKind::Comma) {
      report_expected_separator_or_closing(TokenKind::RBrack, opening);
      break;
    }
    // After the comma the loop condition is tested again, so a trailing comma as in `[A, B,]` ends
    // the list without an extra element.
    bump();
  }
  expect(TokenKind::RBrack);
  node->span = span_from(start);
  return TSType::from_ts_tuple_type(node);
}

// ---- Mapped types ----------------------------------------------------------

TSType ParserImpl::parse_mapped_type() {
  const uint32_t start = token.start;
  expect(TokenKind::LCurly);
  TSMappedType* node = make<TSMappedType>();
  if (token.kind == TokenKind::Readonly) {
    bump();
    node->readonly = TSMappedTypeModifierOperator::True;
  } else if (token.kind == TokenKind::Plus || token.kind == TokenKind::Minus) {
    // The sign has to be read before the bump. A bare `readonly` is recorded as True, a signed one
    // as Plus or Minus, so `{-readonly [K in T]-?: U}` ends up with Minus in both fields.
    node->readonly = token.kind == TokenKind::Plus ? TSMappedTypeModifierOperator::Plus
                                                   : TSMappedTypeModifierOperator::Minus;
    bump();
    expect(TokenKind::Readonly);
  }
  expect(TokenKind::LBrack);
  if (!is_identifier_or_keyword(token.kind)) {
    unexpected_token();
    // Without a key the half-built node is abandoned and a placeholder type returned; the rest of
    // the mapped type is not read here.
    return dummy<TSType>(allocator);
  }
  node->key = parse_binding_identifier();
  expect(TokenKind::In);
  node->constraint = parse_ts_type();
  if (eat(TokenKind::As)) node->name_type = parse_ts_type();
  expect(TokenKind::RBrack);
  switch (token.kind) {
    case TokenKind::Question:
      bump();
      node->optional = TSMappedTypeModifierOperator::True;
      break;
    case TokenKind::Plus:
    case TokenKind::Minus:
      node->optional = token.kind == TokenKind::Plus ? TSMappedTypeModifierOperator::Plus
                                                     : TSMappedTypeModifierOperator::Minus;
      bump();
      bump();  // the `?`, whatever stands there
      break;
    default:
      break;
  }
  // The value type is optional: `{[K in T]}` parses and leaves `type_annotation` as the node was
  // made.
  if (eat(TokenKind::Colon)) node->type_annotation = parse_ts_type();
  eat(TokenKind::Semicolon);
  expect(TokenKind::RCurly);
  node->span = span_from(start);
  return TSType::from_ts_mapped_type(node);
}

// ---- Type queries and import types -----------------------------------------

TSType ParserImpl::parse_type_query() {
  const uint32_t start = token.start;
  bump();  // typeof
  TSTypeQuery* node = make<TSTypeQuery>();
  if (token.kind == TokenKind::Import) {
    // The import type's own type arguments end the query.
    node->expr_name = TSTypeQueryExprName::from_ts_import_type(parse_import_type());
  } else {
    node->expr_name = TSTypeQueryExprName::from_ts_type_name(parse_type_name());
    // As after a type reference, `<=` and `<<=` are operators here.
    if (!token.is_on_new_line && token.kind != TokenKind::LtEq &&
        token.kind != TokenKind::ShiftLeftEq) {
      // A `<` on the next line is not taken as type arguments. Among interface members, `a: typeof
      // b` followed by a line `<T>(): void` is a property and then a generic call signature.
      node->type_arguments = parse_ts_type_arguments();
    }
  }
  node->span = span_from(start);
  return TSType::from_ts_type_query(node);
}

// Returns the bare node instead of a `TSType` because a type query wraps it as its own expression
// name: `typeof import("m")` comes through here as well.
TSImportType* ParserImpl::parse_import_type() {
  const uint32_t start = token.start;
  expect(TokenKind::Import);
  expect(TokenKind::LParen);
  TSImportType* node = make<TSImportType>();
  if (token.kind == TokenKind::Str) {
    node->argument.span = token.span();
    node->argument.value = Atom(token_text());
    node->argument.raw = Atom(lexer.token_source_text(token));
    node->argument.lone_surrogates = token.lone_surrogates;
    bump();
  } else {
    // Remembered before the parse as a fallback: if the argument comes back with an empty span,
    // the error is placed on the token that stood there. The parsed type is dropped and only a
    // span survives in the node.
    const Span at = token.span();
    const TSType argument = parse_ts_type();
    const Span span = argument.span().is_empty() ? at : argument.span();
    error_at(DeferredErrorKind::StringLiteralExpected, span);
    node->argument.span = span;
    node->argument.value = Atom(std::string_view());
  }
  if (eat(TokenKind::Comma)) node->options = parse_import_type_options();
  expect(TokenKind::RParen);
  if (token.kind == TokenKind::Dot) {
    bump();
    const uint32_t qualifier_start = token.start;
    // The qualifier grows to the left. For `import("m").A.B.C` it is first `A`, then `A.B`, then
    // `(A.B).C`, and each qualified name starts at `A`.
    TSImportTypeQualifier qualifier =
        TSImportTypeQualifier::from_identifier(alloc(parse_identifier_name()));
    while (token.kind == TokenKind::Dot) {
      bump();
      TSImportTypeQualifiedName* name = make<TSImportTypeQualifiedName>();
      name->left = qualifier;
      name->right = parse_identifier_name();
      name->span = span_from(qualifier_start);
      qualifier = TSImportTypeQualifier::from_qualified_name(name);
    }
    node->qualifier = qualifier;
  }
  node->type_arguments = parse_type_reference_arguments();
  node->span = span_from(start);
  return node;
}

ObjectExpression* ParserImpl::parse_import_type_options() {
  const uint32_t start = token.start;
  expect(TokenKind::LCurly);
  ObjectExpression* options = make<ObjectExpression>();
  options->properties = new_vec<ObjectPropertyKind>();
  const uint32_t key_start = token.start;
  // An escaped spelling of `with` or `assert` is reported like a wrong word. The key is read as a
  // name in either case, so the tree keeps it.
  if ((token.kind != TokenKind::With && token.kind != TokenKind::Assert) || token.escaped) {
    error_at(DeferredErrorKind::ExpectedWithInImportType, token.span());
  }
  ObjectProperty* property = make<ObjectProperty>();
  property->kind = PropertyKind::Init;
  property->key = PropertyKey::from_static_identifier(alloc(parse_identifier_name()));
  expect(TokenKind::Colon);
  // A brace goes to the attribute parser, which has its own rules for spreads and computed keys.
  // Another value is read as an ordinary expression.
  if (token.kind == TokenKind::LCurly) {
    property->value = parse_import_type_attributes();
  } else {
    const ParserContext saved = ctx;
    // Inside the braces `in` is an operator again, even if the surrounding context had switched it
    // off. The saved context must be put back before the parse goes on.
    ctx |= ParserContext::In;
    property->value = parse_assignment_expression();
    ctx = saved;
  }
  property->span = span_from(key_start);
  options->properties.push(ObjectPropertyKind::from_object_property(property));
  eat(TokenKind::Comma);
  expect(TokenKind::RCurly);
  options->span = span_from(start);
  return options;
}

Expression ParserImpl::parse_import_type_attributes() {
  const uint32_t start = token.start;
  bump();  // {
  ObjectExpression* attributes = make<ObjectExpression>();
  attributes->properties = new_vec<ObjectPropertyKind>();
  const ParserContext saved = ctx;
  ctx |= ParserContext::In;
  while (token.kind != TokenKind::RCurly && token.kind != TokenKind::Eof &&
         token.kind != TokenKind::Undetermined && !has_fatal()) {
    const uint32_t entry_start = token.start;
    if (token.kind == TokenKind::Dot3) {
      // Read to keep the parse in step, then dropped.
      error_at(DeferredErrorKind::SpreadInImportTypeOptions, token.span());
      bump();
      parse_assignment_expression();
    } else {
      ObjectProperty* entry = make<ObjectProperty>();
      entry->kind = PropertyKind::Init;
      if (token.kind == TokenKind::LBrack) {
        // A computed key is an error but stays in the tree with `computed` set, unlike a spread,
        // which adds no entry.
        error_at(DeferredErrorKind::InvalidImportAttributeKey, token.span());
        bump();
        entry->key = PropertyKey::from_expression(parse_assignment_expression());
        entry->computed = true;
        expect(TokenKind::RBrack);
      } else if (token.kind == TokenKind::Str) {
        entry->key = PropertyKey::from_expression(parse_literal_expression());
      } else {
        entry->key = PropertyKey::from_static_identifier(alloc(parse_identifier_name()));
      }
      expect(TokenKind::Colon);
      entry->value = parse_assignment_expression();
      entry->span = span_from(entry_start);
      attributes->properties.push(ObjectPropertyKind::from_object_property(entry));
    }
    // Without a comma the loop stops and the `}` check below reports whatever stands there
    // instead.
    if (!eat(TokenKind::Comma)) break;
  }
  ctx = saved;
  expect(TokenKind::RCurly);
  attributes->span = span_from(start);
  return Expression::from_object_expression(attributes);
}

}  // namespace nuv::parser
