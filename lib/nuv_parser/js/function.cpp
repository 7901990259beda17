// Functions: declarations, the name, parameter lists (with the TypeScript
// `this` parameter, parameter properties, optional, defaulted and rest
// parameters and parameter decorators), the return type and the body.
#include <algorithm>

#include "nuv_parser/cursor/parser_impl.h"

namespace nuv::parser {

using namespace ast;  // NOLINT: the grammar speaks in node types

namespace {

// Picks the node type for a function that has a body, or that lacks one where a body is mandatory.
// An ambient declaration form stays a TSDeclareFunction even when a body was parsed. The default
// covers function expressions as well as class and object methods, whose functions are stored as
// FunctionExpression.
FunctionType type_with_body(FunctionContext context) {
  switch (context) {
    case FunctionContext::Declaration:
    case FunctionContext::DeclarationForm:
      return FunctionType::FunctionDeclaration;
    case FunctionContext::AmbientDeclarationForm:
      return FunctionType::TSDeclareFunction;
    default:
      return FunctionType::FunctionExpression;
  }
}

// Used by parse_function for TypeScript functions that end without a body, such as overload
// signatures. Object methods are excluded before the call, and a function expression has been
// given an empty body by then, so neither reaches the default.
FunctionType type_without_body(FunctionContext context) {
  switch (context) {
    case FunctionContext::ClassConstructor:
    case FunctionContext::ClassMethod:
      return FunctionType::TSEmptyBodyFunctionExpression;
    default:
      return FunctionType::TSDeclareFunction;
  }
}

// Separates the declaration contexts from expressions and methods. parse_function relies on it to
// decide whether a body inside ambient code is reported as an implementation.
bool is_declaration_context(FunctionContext context) {
  return context == FunctionContext::Declaration || context == FunctionContext::DeclarationForm ||
         context == FunctionContext::AmbientDeclarationForm;
}

// This mask has two uses in parse_formal_parameter: it is the set of modifiers a class
// constructor's parameter may carry, and the test for whether a parameter counts as a parameter
// property. A modifier added here changes both.
constexpr ModifierFlags kParameterPropertyModifiers = kAccessibilityModifiers |
                                                      modifier_bit(ModifierKind::Readonly) |
                                                      modifier_bit(ModifierKind::Override);

}  // namespace

// The current token must be `function`. A preceding `async` has already been consumed by the
// caller, which passes its result as is_async and the declaration's first offset as start.
Statement ParserImpl::parse_function_declaration(uint32_t start, bool is_async,
                                                 StatementContext context) {
  expect(TokenKind::Function);
  bool is_generator = false;
  std::optional<uint32_t> star;
  if (token.kind == TokenKind::Star) {
    // The star's offset is saved before bump() moves past it, because parse_function places its
    // generator errors by it.
    star = token.start;
    is_generator = true;
    bump();
  }
  std::optional<BindingIdentifier> id =
      parse_function_name(FunctionContext::Declaration, is_async, is_generator);
  Function* function =
      parse_function(start, id, is_async, is_generator, star, FunctionContext::Declaration,
                     FormalParameterKind::FormalParameter, Modifiers());
  // In a single-statement position, such as after a label, a plain function is accepted while
  // async functions and generators are reported. Async is tested first, so `a: async function* g()
  // {}` gets the async message alone. The check waits until the function is parsed because the
  // error covers its whole span.
  if (is_single_statement_position(context)) {
    if (is_async) {
      error_at(DeferredErrorKind::AsyncFunctionDeclarationPlacement, function->span);
    } else if (is_generator) {
      error_at(DeferredErrorKind::GeneratorDeclarationPlacement, function->span);
    }
  }
  return Statement::from_function_declaration(function);
}

// Returns nullopt when the current token cannot be a name, leaving that token unconsumed. A
// missing name is reported here for the Declaration context alone; the other contexts get nullopt
// silently.
std::optional<BindingIdentifier> ParserImpl::parse_function_name(FunctionContext context,
                                                                 bool is_async, bool is_generator) {
  const TokenKind kind = token.kind;
  if (kind == TokenKind::Ident || kind == TokenKind::Await || is_contextual_keyword(kind)) {
    // A function expression's own name is checked against the function
    // itself; every other name against the enclosing code.
    ParserContext test = ctx;
    // For an expression, the function's own async and generator flags replace the enclosing ones
    // in a copy of ctx. `function* yield() {}` as a declaration is therefore judged by the
    // surrounding code, while `x = function* yield() {}` is judged as being inside a generator.
    if (context == FunctionContext::Expression) {
      test = with(test, ParserContext::Await, is_async);
      test = with(test, ParserContext::Yield, is_generator);
    }
    check_identifier_reference(kind, test, token.span(), /*at_token=*/true);
    BindingIdentifier id;
    id.span = token.span();
    id.name = make_ident(token_text());
    advance(TokenKind::Ident);
    return id;
  }
  // A `(` means the name was left out, and a reserved word means an unusable one was written, so
  // they get different messages. Other tokens pass through here and meet the `(` check in
  // parse_formal_parameters.
  if (context == FunctionContext::Declaration) {
    if (kind == TokenKind::LParen) {
      error_at(DeferredErrorKind::ExpectedFunctionName, token.span());
    } else if (is_reserved_word(kind) || is_literal_keyword(kind)) {
      report_expected_token(TokenKind::Ident);
    }
  }
  return std::nullopt;
}

FunctionBody* ParserImpl::parse_function_body() {
  const uint32_t start = token.start;
  // The opening brace's span is kept so that a missing `}` can be reported together with the place
  // where the body was opened.
  const Span opening = token.span();
  expect(TokenKind::LCurly);
  const StatementList list = parse_statement_list_with_directives(/*namespace_body=*/false);
  expect_closing(TokenKind::RCurly, opening);
  FunctionBody* body = make<FunctionBody>();
  body->span = span_from(start);
  body->directives = list.directives;
  body->statements = list.statements;
  return body;
}

// Parses everything from the type parameters to the end of the body; the caller has already
// consumed `async`, `function`, the star and the name. ctx is changed for the function's own code
// and put back before the closing checks.
Function* ParserImpl::parse_function(uint32_t start, std::optional<BindingIdentifier> id,
                                     bool is_async, bool is_generator,
                                     std::optional<uint32_t> star_position, FunctionContext context,
                                     FormalParameterKind parameter_kind,
                                     const Modifiers& modifiers) {
  // A function nests its whole body; it counts as a level of its own.
  NestingGuard nesting(*this);
  // The stack check comes before any token is consumed, any node is made or ctx is changed, so
  // running the call again with the same arguments starts from the same state.
  if (stack_low()) return nesting.again([&] { return parse_function(start, id, is_async, is_generator, star_position, context, parameter_kind, modifiers); });
  const ParserContext saved = ctx;
  // Yield and Await are cleared first so that an enclosing generator or async function does not
  // pass them on, then set from this function's own flags. A plain function inside an async one
  // thus parses with Await off. Flags not named here, such as Ambient, are inherited.
  ctx &= ~(ParserContext::In | ParserContext::Yield | ParserContext::Await |
           ParserContext::NewTargetAllowed);
  ctx |= ParserContext::In | ParserContext::NewTargetAllowed;
  if (is_generator) ctx |= ParserContext::Yield;
  if (is_async) ctx |= ParserContext::Await;

  Function* function = make<Function>();
  function->id = id;
  function->generator = is_generator;
  function->async = is_async;
  function->declare = modifiers.contains(ModifierKind::Declare);
  function->type_parameters = parse_type_parameter_list();
  const ParsedParameters params = parse_formal_parameters(context, parameter_kind);
  function->this_param = params.this_param;
  function->params = params.params;
  // A conditional type may be forbidden where the function itself appears. That limit is lifted
  // for the return type and restored right after it.
  if (is_ts && token.kind == TokenKind::Colon) {
    const ParserContext before_type = ctx;
    ctx &= ~ParserContext::DisallowConditionalTypes;
    function->return_type = parse_ts_return_type_annotation();
    ctx = before_type;
  }
  if (token.kind == TokenKind::LCurly) {
    const ParserContext before_body = ctx;
    // Return is added and TopLevel removed for the body alone, so parameter defaults and the
    // return type are parsed without these two changes.
    ctx = (ctx | ParserContext::Return) & ~ParserContext::TopLevel;
    function->body = parse_function_body();
    ctx = before_body;
  } else if (context == FunctionContext::Expression) {
    // A function expression must have a body. After the error it receives an empty, zero-width one
    // at the end of the previous token, which keeps function->body non-null and avoids a second
    // error about the missing body below.
    report_expected_token(TokenKind::LCurly);
    FunctionBody* body = make<FunctionBody>();
    body->span = Span::empty_at(prev_token_end);
    body->directives = new_vec<Directive>();
    body->statements = new_vec<Statement>();
    function->body = body;
  }
  ctx = saved;

  if (function->body) {
    function->type = type_with_body(context);
  } else if (is_ts && context != FunctionContext::ObjectMethod) {
    function->type = type_without_body(context);
    consume_semicolon();
  } else {
    function->type = type_with_body(context);
    fatal_at(DeferredErrorKind::ExpectedFunctionBody, span_from(start));
  }

  // The ambient test uses the flags of the surrounding code. A declaration with a body is reported
  // at a zero-width span on its `{`, and a generator is reported with or without a body. The
  // overload error sits in the else branch, so a bodiless generator gets one of the two generator
  // errors, not both.
  if (has(saved, ParserContext::Ambient)) {
    if (function->body && is_declaration_context(context)) {
      error_at(DeferredErrorKind::ImplementationInAmbientContext,
               Span::empty_at(function->body->span.start));
    }
    if (is_generator) {
      error_at(DeferredErrorKind::GeneratorInAmbientContext,
               span_from(star_position.value_or(start)));
    }
  } else if (is_generator && !function->body) {
    // The error goes to whichever comes first, the star or the function's start. For `function*
    // g();` at offset 0 the star is at 8, so the position is 0.
    error_at(DeferredErrorKind::GeneratorOverload,
             Span::empty_at(std::min(star_position.value_or(start), start)));
  }
  report_disallowed_modifiers(
      DeferredErrorKind::ModifierNotAllowed, modifiers,
      modifier_bit(ModifierKind::Declare) | modifier_bit(ModifierKind::Async), true);
  function->span = span_from(start);
  return function;
}

// Parses the list including both parentheses, which also belong to params->span. A TypeScript
// `this` parameter is returned separately and does not appear in items, and a rest parameter is
// stored in params->rest.
ParsedParameters ParserImpl::parse_formal_parameters(FunctionContext context,
                                                     FormalParameterKind parameter_kind) {
  const uint32_t start = token.start;
  const Span opening = token.span();
  expect(TokenKind::LParen);
  ParsedParameters result;
  FormalParameters* params = make<FormalParameters>();
  params->kind = parameter_kind;
  params->items = new_vec<FormalParameter>();
  if (is_ts && token.kind == TokenKind::This) result.this_param = parse_ts_this_parameter();

  bool first = true;
  bool seen_optional = false;
  // Besides `)`, the loop stops at the end of input, at an undetermined token and after a fatal
  // error, since no further parameter can be read from there.
  while (token.kind != TokenKind::Eof && token.kind != TokenKind::Undetermined &&
         token.kind != TokenKind::RParen && !has_fatal()) {
    if (!first) {
      if (token.kind != TokenKind::Comma) {
        report_expected_separator_or_closing(TokenKind::RParen, opening);
        break;
      }
      const Span comma = token.span();
      bump();
      // A comma directly before `)` ends the list. After a rest parameter it is an error except in
      // ambient code; after an ordinary parameter it is accepted.
      if (token.kind == TokenKind::RParen) {
        if (params->rest && !has(ctx, ParserContext::Ambient)) {
          error_at(DeferredErrorKind::TrailingCommaNotAllowed, comma,
                   "A rest parameter or binding pattern");
        }
        break;
      }
      // Something other than `)` follows the rest parameter's comma. The reported span starts at
      // the `...`, leaving out decorators: in `function f(...a, b) {}` it is 11 to 15.
      if (params->rest) {
        fatal_at(DeferredErrorKind::RestParameterNotLast,
                 Span(params->rest->rest.span.start, params->rest->span.end));
        break;
      }
    }
    first = false;
    // Taken before the decorators are read, so that a parameter's span includes them.
    const uint32_t param_start = token.start;
    const ArenaVec<Decorator> decorators = parse_decorators();
    if (token.kind == TokenKind::Dot3) {
      params->rest = parse_rest_parameter(param_start, decorators, context);
    } else {
      params->items.push(parse_formal_parameter(param_start, decorators, context, seen_optional));
    }
  }
  expect(TokenKind::RParen);
  params->span = span_from(start);
  result.params = params;
  return result;
}

TSThisParameter* ParserImpl::parse_ts_this_parameter() {
  const uint32_t this_start = token.start;
  advance(TokenKind::This);
  TSThisParameter* this_param = make<TSThisParameter>();
  this_param->this_span = span_from(this_start);
  if (token.kind == TokenKind::Colon) this_param->type_annotation = parse_ts_type_annotation();
  this_param->span = span_from(this_start);
  // The comma is consumed here because the loop in parse_formal_parameters expects none before its
  // first parameter. The span is set beforehand and so excludes it.
  if (token.kind != TokenKind::RParen) expect(TokenKind::Comma);
  return this_param;
}

// Decorators are accepted on the parameters of TypeScript class constructors and class methods.
// Anywhere else, each decorator gets its own error.
void ParserImpl::report_parameter_decorators(const ArenaVec<Decorator>& decorators,
                                             FunctionContext context) {
  if (is_ts &&
      (context == FunctionContext::ClassConstructor || context == FunctionContext::ClassMethod)) {
    return;
  }
  for (const Decorator& decorator : decorators) {
    error_at(DeferredErrorKind::DecoratorsNotValid, decorator.span);
  }
}

FormalParameterRest* ParserImpl::parse_rest_parameter(uint32_t param_start,
                                                      ArenaVec<Decorator> decorators,
                                                      FunctionContext context) {
  const uint32_t rest_start = token.start;
  bump();
  BindingPatternKind pattern = parse_binding_pattern();
  // The `?` is reported and skipped, so a type annotation after it can still be parsed.
  if (is_ts && token.kind == TokenKind::Question) {
    error_at(DeferredErrorKind::OptionalRestParameter, token.span());
    bump();
  }
  // The forbidden default is parsed in full and kept in the tree as an assignment pattern, so
  // parsing can continue behind it. Its span must be built from the old pattern before that
  // variable is overwritten.
  if (token.kind == TokenKind::Eq) {
    bump();
    const ParserContext saved = ctx;
    ctx |= ParserContext::In;
    AssignmentPattern* with_default = make<AssignmentPattern>();
    with_default->left = pattern;
    with_default->right = parse_assignment_expression();
    ctx = saved;
    with_default->span = Span(pattern.span().start, prev_token_end);
    pattern = BindingPatternKind::from_assignment_pattern(with_default);
    error_at(DeferredErrorKind::RestParameterInitializer, with_default->span);
  }
  FormalParameterRest* rest = make<FormalParameterRest>();
  rest->decorators = decorators;
  // The inner span runs from `...` to the end of the pattern, default included. The outer one, set
  // last, begins at param_start and so also covers decorators and the type annotation.
  rest->rest.span = Span(rest_start, pattern.span().end);
  rest->rest.argument = pattern;
  if (is_ts && token.kind == TokenKind::Colon) rest->type_annotation = parse_ts_type_annotation();
  report_parameter_decorators(decorators, context);
  rest->span = span_from(param_start);
  return rest;
}

FormalParameter ParserImpl::parse_formal_parameter(uint32_t param_start,
                                                   ArenaVec<Decorator> decorators,
                                                   FunctionContext context, bool& seen_optional) {
  NestingGuard nesting(*this);
  // Modifiers are not read yet at this point, so the repeated call sees the same token.
  // seen_optional is passed on by reference and still updates the caller's variable.
  if (stack_low()) return nesting.again([&] { return parse_formal_parameter(param_start, decorators, context, seen_optional); });
  const Modifiers modifiers =
      parse_modifiers(/*allow_const=*/false, /*static_block_position=*/false);
  if (is_ts) {
    // Disallowed modifiers are reported but do not stop the parameter: they still count in the
    // parameter property checks and are recorded on the node below.
    const ModifierFlags allowed =
        context == FunctionContext::ClassConstructor ? kParameterPropertyModifiers : 0;
    report_disallowed_modifiers(DeferredErrorKind::ParameterModifier, modifiers, allowed, true);
  } else {
    report_disallowed_modifiers(DeferredErrorKind::ParameterModifierInJavaScript, modifiers, 0,
                                true);
  }
  FormalParameter param;
  param.decorators = decorators;
  param.pattern = parse_binding_pattern();
  if (is_ts && token.kind == TokenKind::Question) {
    param.optional = true;
    bump();
  }
  if (is_ts && token.kind == TokenKind::Colon) param.type_annotation = parse_ts_type_annotation();
  if (token.kind == TokenKind::Eq) {
    bump();
    const ParserContext saved = ctx;
    // Allows the `in` operator inside the default even if the surrounding context forbids it, and
    // the saved flags are restored afterwards.
    ctx |= ParserContext::In;
    param.initializer = alloc(parse_assignment_expression());
    ctx = saved;
  }
  if (param.optional && param.initializer) {
    error_at(DeferredErrorKind::OptionalParameterWithInitializer, param.pattern.span());
  }
  // This depends on the modifiers written, not on whether they were allowed. `function f(readonly
  // {a}) {}` therefore gets two errors, one for the modifier and one for the pattern.
  if (modifiers.flags & kParameterPropertyModifiers) {
    if (const BindingIdentifier* name = param.pattern.as_binding_identifier()) {
      if (context == FunctionContext::ClassConstructor && name->name == "constructor") {
        error_at(DeferredErrorKind::ConstructorParameterProperty, name->span);
      }
    } else {
      error_at(DeferredErrorKind::ParameterPropertyPattern, span_from(param_start));
    }
  }
  report_parameter_decorators(decorators, context);
  // seen_optional is updated after this test, so a parameter is compared with the earlier ones. In
  // `(a?, b)` the first sets the flag and `b` is reported; in `(a?, b = 1)` the initializer
  // exempts `b`.
  if (seen_optional && !param.optional && !param.initializer) {
    error_at(DeferredErrorKind::RequiredAfterOptionalParameter, span_from(param_start));
  }
  if (param.optional) seen_optional = true;
  // One accessibility is stored; if several were written, public wins over protected and protected
  // over private.
  if (modifiers.contains(ModifierKind::Public)) {
    param.accessibility = TSAccessibility::Public;
  } else if (modifiers.contains(ModifierKind::Protected)) {
    param.accessibility = TSAccessibility::Protected;
  } else if (modifiers.contains(ModifierKind::Private)) {
    param.accessibility = TSAccessibility::Private;
  }
  param.readonly = modifiers.contains(ModifierKind::Readonly);
  param.override = modifiers.contains(ModifierKind::Override);
  param.span = span_from(param_start);
  return param;
}

}  // namespace nuv::parser
