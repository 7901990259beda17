// One element at a time: array-literal elements, object-literal members,
// import attributes, the rest element of binding patterns, `<T>expr` type
// assertions, and the accessor signature checks object literals and
// classes share.
#include "nuv_parser/cursor/parser_impl.h"

namespace nuv::parser {

using namespace ast;  // NOLINT: the grammar speaks in node types

// Reads one element and leaves separators alone. It does not test for `]`, so the caller has to
// notice the end of the array before calling.
ArrayExpressionElement ParserImpl::parse_array_element() {
  if (token.kind == TokenKind::Comma) {
    // A hole; the comma is the array's to consume.
    Elision* elision = make<Elision>();
    elision->span = token.span();
    return ArrayExpressionElement::from_elision(elision);
  }
  if (token.kind == TokenKind::Dot3) {
    // Taken at the `...`, so the spread's span includes the dots as well as the argument.
    const uint32_t start = token.start;
    bump();
    SpreadElement* spread = make<SpreadElement>();
    spread->argument = parse_assignment_expression();
    spread->span = span_from(start);
    return ArrayExpressionElement::from_spread_element(spread);
  }
  return ArrayExpressionElement::from_expression(parse_assignment_expression());
}

// Chooses the path by the first token alone. A word such as `get` can also be an ordinary key, as
// in `{ get: 1 }`; the slower path sorts that out and comes back to `parse_object_member_rest`.
ObjectPropertyKind ParserImpl::parse_object_member() {
  const uint32_t start = token.start;
  if (token.kind == TokenKind::Dot3) {
    bump();
    SpreadElement* spread = make<SpreadElement>();
    spread->argument = parse_assignment_expression();
    spread->span = span_from(start);
    return ObjectPropertyKind::from_spread_property(spread);
  }
  // Most members are `key: value` or a shorthand; the rest take their own
  // path, so that this frame stays small in nested literals.
  if (modifier_kind_of_token(token.kind) != kNoModifier || token.kind == TokenKind::Get ||
      token.kind == TokenKind::Set || token.kind == TokenKind::Star) {
    return parse_object_member_with_modifiers(start);
  }
  // The null pointer means that no modifiers were read, which lets the shared code skip the
  // modifier reports.
  return parse_object_member_rest(start, nullptr, false, std::nullopt);
}

// `start` lies before the modifiers, so that the property's span includes them. An accessor is
// finished here; everything else goes on to `parse_object_member_rest` with what was read so far.
ObjectPropertyKind ParserImpl::parse_object_member_with_modifiers(uint32_t start) {
  const Modifiers modifiers =
      parse_modifiers(/*allow_const=*/false, /*static_block_position=*/false);
  // `get` or `set` begins an accessor only if a key can come after it. Otherwise the word is not
  // consumed and becomes the key itself, as in `{ get() {} }`.
  if ((token.kind == TokenKind::Get || token.kind == TokenKind::Set) && modifier_can_follow()) {
    const bool getter = token.kind == TokenKind::Get;
    bump();
    const ParsedPropertyKey key = parse_property_name();
    // The function begins at the token after the key, so its span leaves out `get x`, while the
    // property's span starts at the beginning of the member.
    Function* function = parse_function(
        token.start, std::nullopt, /*is_async=*/false, /*is_generator=*/false, std::nullopt,
        FunctionContext::ObjectMethod, FormalParameterKind::UniqueFormalParameters, Modifiers());
    if (getter) {
      check_getter_signature(*function);
    } else {
      check_setter_signature(*function);
    }
    // The mask 0 allows no modifier on an accessor, in contrast to methods, which pass the `Async`
    // bit.
    report_disallowed_modifiers(DeferredErrorKind::ModifierNotAllowed, modifiers, 0, true);
    ObjectProperty* property = make<ObjectProperty>();
    property->kind = getter ? PropertyKind::Get : PropertyKind::Set;
    property->key = key.key;
    property->computed = key.computed;
    property->value = Expression::from_function_expression(function);
    property->span = span_from(start);
    return ObjectPropertyKind::from_object_property(property);
  }
  bool is_generator = false;
  std::optional<uint32_t> star;
  if (token.kind == TokenKind::Star) {
    // The position of the `*` is kept beside the flag, because `parse_function` takes both.
    star = token.start;
    is_generator = true;
    bump();
  }
  return parse_object_member_rest(start, &modifiers, is_generator, star);
}

// Decides between method, shorthand and `key: value` after the key has been read. `modifiers` may
// be null; `start` is where the whole member began.
ObjectPropertyKind ParserImpl::parse_object_member_rest(uint32_t start, const Modifiers* modifiers,
                                                        bool is_generator,
                                                        std::optional<uint32_t> star) {
  // Both facts describe the key's own token and must be taken before `parse_property_name` moves
  // past it. They decide later whether `{ a }` may stand for a reference: `{ if }` may not, so a
  // `:` is demanded there.
  const TokenKind key_kind = token.kind;
  const bool could_be_reference = is_identifier_reference_token(
      key_kind, has(ctx, ParserContext::Yield), has(ctx, ParserContext::Await));
  const ParsedPropertyKey key = parse_property_name();

  // A `*` forces the method path whatever follows, so `{ *a: 1 }` fails in the function parser
  // instead of being read as a property. `<` opens the type parameters of a method.
  if (is_generator || token.kind == TokenKind::LParen || token.kind == TokenKind::LAngle) {
    return parse_object_method(start, key, modifiers, is_generator, star);
  }
  // Comes after the method branch because a method may be `async`, whereas a property with a value
  // takes no modifier at all.
  if (modifiers)
    report_disallowed_modifiers(DeferredErrorKind::ModifierNotAllowed, *modifiers, 0, true);
  ObjectProperty* property = make<ObjectProperty>();
  property->kind = PropertyKind::Init;
  property->key = key.key;
  property->computed = key.computed;
  if (could_be_reference && token.kind != TokenKind::Colon) {
    const IdentifierName* name = key.key.as_static_identifier();
    if (!name || key.computed) {
      unexpected_token();
      return ObjectPropertyKind::from_object_property(property);
    }
    // `await` as a shorthand is a real use of the name, unlike `{ await: 1 }`, where it is just a
    // key. The flag keeps that fact for the parser as a whole.
    if (key_kind == TokenKind::Await && !has(ctx, ParserContext::Await)) {
      await_used_as_identifier = true;
    }
    IdentifierReference* reference = make<IdentifierReference>();
    // Key and value of a shorthand share one span, since the name is written once.
    reference->span = name->span;
    reference->name = name->name;
    if (token.kind == TokenKind::Eq) {
      // `{ a = 1 }` is only valid once the literal becomes a pattern.
      bump();
      const Expression initializer = parse_assignment_expression();
      // The initializer is not stored in the property, so this record is what keeps it. For `{ a =
      // 1 }` the key is 2 and the span 2 to 7.
      record_cover_initialized_name(name->span.start, span_from(start), initializer);
    }
    property->shorthand = true;
    property->value = Expression::from_identifier_reference(reference);
  } else {
    expect(TokenKind::Colon);
    property->value = parse_assignment_expression();
  }
  property->span = span_from(start);
  return ObjectPropertyKind::from_object_property(property);
}

// Builds the property for a method whose key is already consumed. A null `modifiers` means a plain
// method, so it cannot be async.
ObjectPropertyKind ParserImpl::parse_object_method(uint32_t start, ParsedPropertyKey key,
                                                   const Modifiers* modifiers, bool is_generator,
                                                   std::optional<uint32_t> star) {
  const bool is_async = modifiers && modifiers->contains(ModifierKind::Async);
  if (modifiers) {
    report_disallowed_modifiers(DeferredErrorKind::ModifierNotAllowed, *modifiers,
                                modifier_bit(ModifierKind::Async), true);
  }
  Function* function = parse_function(token.start, std::nullopt, is_async, is_generator, star,
                                      FunctionContext::ObjectMethod,
                                      FormalParameterKind::UniqueFormalParameters, Modifiers());
  ObjectProperty* property = make<ObjectProperty>();
  // A method keeps the kind `Init`; the `method` flag below is what separates it from a property
  // that holds a function.
  property->kind = PropertyKind::Init;
  property->key = key.key;
  property->computed = key.computed;
  property->method = true;
  property->value = Expression::from_function_expression(function);
  property->span = span_from(start);
  return ObjectPropertyKind::from_object_property(property);
}

// Reads `key: value`, where the key may be a string or any word. A value that is not a string is
// fatal, and the dummy returned then does not carry the key already read.
ImportAttribute ParserImpl::parse_import_attribute() {
  const uint32_t start = token.start;
  ImportAttribute attribute;
  if (token.kind == TokenKind::Str) {
    // All fields come from the current token and must be copied before `bump`. `value` is the
    // token's text, `raw` the source as written, quotes included.
    StringLiteral key;
    key.span = token.span();
    key.value = Atom(token_text());
    key.raw = Atom(lexer.token_source_text(token));
    key.lone_surrogates = token.lone_surrogates;
    bump();
    attribute.key = ImportAttributeKey::from_string_literal(key);
  } else {
    attribute.key = ImportAttributeKey::from_identifier_name(parse_identifier_name());
  }
  expect(TokenKind::Colon);
  if (token.kind != TokenKind::Str) {
    fatal_at(DeferredErrorKind::NonStringImportAttributeValue, token.span());
    return dummy<ImportAttribute>(allocator);
  }
  attribute.value.span = token.span();
  attribute.value.value = Atom(token_text());
  attribute.value.raw = Atom(lexer.token_source_text(token));
  attribute.value.lone_surrogates = token.lone_surrogates;
  bump();
  attribute.span = span_from(start);
  return attribute;
}

// Expects to stand on `...`. The tails `?`, `: T` and `= value` are tested in the order in which
// they can be written; each is consumed and reported, so one mistake does not derail the rest of
// the pattern.
BindingRestElement* ParserImpl::parse_rest_binding() {
  const uint32_t start = token.start;
  advance(TokenKind::Dot3);
  BindingRestElement* rest = make<BindingRestElement>();
  rest->argument = parse_binding_pattern();
  if (is_ts && token.kind == TokenKind::Question) {
    error_at(DeferredErrorKind::OptionalRestParameter, token.span());
    bump();
  }
  if (is_ts && token.kind == TokenKind::Colon) {
    // A pattern's rest element has no annotation of its own; it is read and
    // reported, not kept.
    const TSTypeAnnotation* annotation = parse_ts_type_annotation();
    error_at(DeferredErrorKind::RestElementPropertyName, annotation->span);
  }
  if (token.kind == TokenKind::Eq) {
    bump();
    const ParserContext saved = ctx;
    // Lets `in` act as an operator inside the initializer even where the surrounding code has
    // switched it off, such as the head of a `for` loop. The saved context is restored right after
    // the value.
    ctx |= ParserContext::In;
    AssignmentPattern* pattern = make<AssignmentPattern>();
    pattern->left = rest->argument;
    pattern->right = parse_assignment_expression();
    ctx = saved;
    // Begins at the binding and not at the dots: in `...a = 1` the pattern covers 3 to 8, the rest
    // element 0 to 8.
    pattern->span = Span(rest->argument.span().start, prev_token_end);
    rest->argument = BindingPatternKind::from_assignment_pattern(pattern);
  }
  // Tests the final argument, so an initializer is reported once, whether it was attached just
  // above or came back from `parse_binding_pattern`. The pattern stays in the tree.
  if (rest->argument.kind() == BindingPatternKindKind::AssignmentPattern) {
    error_at(DeferredErrorKind::RestElementInitializer, rest->argument.span());
  }
  rest->span = span_from(start);
  return rest;
}

// Reads `<T>` and then a single unary operand, so in `<T>a + b` the assertion covers `a` and the
// addition is left to the caller.
Expression ParserImpl::parse_ts_type_assertion() {
  const uint32_t start = token.start;
  expect(TokenKind::LAngle);
  TSTypeAssertion* assertion = make<TSTypeAssertion>();
  assertion->type_annotation = parse_ts_type();
  expect(TokenKind::RAngle);
  assertion->expression = parse_simple_unary_expression(token.start);
  assertion->span = span_from(start);
  // The form is refused in `.mts` and `.cts` sources. The error is recoverable and waits until the
  // span is complete, so that it covers the operand too.
  if (source_type.extension == FileExtension::Mts || source_type.extension == FileExtension::Cts) {
    error_at(DeferredErrorKind::AngleAssertionReserved, assertion->span);
  }
  return Expression::from_ts_type_assertion(assertion);
}

// Keyed by where the name starts, so reading the same text a second time replaces the entry
// instead of adding another.
void ParserImpl::record_cover_initialized_name(uint32_t key_start, Span span,
                                               Expression initializer) {
  cover_initialized_names.insert_or_assign(key_start, CoverInitializedName{span, initializer});
}

// Holds one comma per literal, found through the literal's start; a later record for the same
// literal overwrites the earlier one.
void ParserImpl::record_trailing_comma(uint32_t literal_start, Span comma) {
  trailing_comma_after_spread.insert_or_assign(literal_start, comma);
}

// Reports the first fault only: type parameters win over parameters. A rest parameter is stored
// apart from `items`, so `get x(...a)` needs the second test.
void ParserImpl::check_getter_signature(const Function& function) {
  if (function.type_parameters) {
    error_at(DeferredErrorKind::AccessorTypeParameters, function.type_parameters->span);
  } else if (!function.params->items.empty() || function.params->rest) {
    error_at(DeferredErrorKind::GetterParameters, function.params->span);
  }
}

// The checks form one chain, so a setter gets at most one error. Those after the count rely on it:
// with exactly one parameter that is not a rest, `params.items[0]` exists.
void ParserImpl::check_setter_signature(const Function& function) {
  const FormalParameters& params = *function.params;
  // The rest counts as a parameter: `set x(a, ...b)` gives 2 and is reported with that number,
  // while `set x(...a)` gives 1 and goes on to the rest check.
  const uint32_t count = params.items.len() + (params.rest ? 1 : 0);
  if (function.type_parameters) {
    error_at(DeferredErrorKind::AccessorTypeParameters, function.type_parameters->span);
  } else if (count != 1) {
    push_error(DeferredParseError::at(DeferredErrorKind::SetterParameterCount, params.span)
                   .and_value(count));
  } else if (params.rest) {
    error_at(DeferredErrorKind::SetterRestParameter, params.rest->span);
  } else if (!is_ts) {
    // The remaining rules belong to TypeScript; in JavaScript `set x(a = 1)` is valid.
    return;
  } else if (function.return_type) {
    error_at(DeferredErrorKind::SetterReturnType, function.return_type->span);
  } else if (params.items[0].optional) {
    error_at(DeferredErrorKind::SetterOptionalParameter, params.items[0].span);
  } else if (params.items[0].initializer) {
    error_at(DeferredErrorKind::SetterInitializer, params.span);
  }
}

}  // namespace nuv::parser
