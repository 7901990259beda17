// Classes: declarations and expressions, the head (name, type parameters,
// `extends` and `implements`), the body and every kind of member, with the
// early errors of classes and their members and the modifier reporters that
// members and a few TypeScript declarations share.
//
// A class body recurses only through what its members contain (keys,
// initializers, function bodies, decorators), so the body loop itself keeps
// a small frame: each member kind is parsed, and checked, in a frame of its
// own that is gone before the next member starts.
#include <optional>
#include <string_view>

#include "nuv_parser/cursor/parser_impl.h"

namespace nuv::parser {

using namespace ast;  // NOLINT: the grammar speaks in node types

namespace {

using K = ModifierKind;

// Folds a list into one mask at compile time, so bits({Static, Readonly}) is the two modifier bits
// joined by `|`.
constexpr ModifierFlags bits(std::initializer_list<K> kinds) {
  ModifierFlags flags = 0;
  for (K k : kinds) flags |= modifier_bit(k);
  return flags;
}

// Turns a set of refused modifiers into the allowed set the reporters take. all_but(bits({Async}))
// allows everything except `async`, so a reporter given it speaks of `async` alone.
constexpr ModifierFlags all_but(ModifierFlags excluded) { return ModifierFlags(~excluded); }

// What each position accepts (the rest is reported).
constexpr ModifierFlags kClassModifiers = bits({K::Declare, K::Abstract});
// `export` and `default` are in this set although members refuse them:
// report_class_element_modifiers has reported them just before, and leaving them out would report
// them twice in JavaScript.
constexpr ModifierFlags kJavaScriptMemberModifiers =
    bits({K::Static, K::Async, K::Default, K::Accessor, K::Export});
constexpr ModifierFlags kIndexSignatureModifiers = bits({K::Static, K::Readonly});
constexpr ModifierFlags kMethodModifiers = kAccessibilityModifiers |
                                           bits({K::Static, K::Abstract, K::Override, K::Async});
constexpr ModifierFlags kAccessorFieldModifiers =
    kAccessibilityModifiers | bits({K::Static, K::Abstract, K::Override, K::Accessor});
// These are reported when the member's name is read, so the later checks on methods and accessors
// need not report them.
constexpr ModifierFlags kNameModifiers = bits({K::Const, K::In, K::Out});
// A trigger rather than an allowed set: callers test a member's flags against it and call the
// reporter when one matches.
constexpr ModifierFlags kNotOnMethods = bits({K::Declare, K::Readonly, K::Accessor});
constexpr ModifierFlags kNotOnAccessors = bits({K::Declare, K::Async, K::Accessor});

OptionalByte<TSAccessibility, 255> accessibility_of(const Modifiers& modifiers) {
  // With several written (an error of its own), the strongest one wins.
  if (modifiers.contains(K::Public)) return TSAccessibility::Public;
  // The order of the tests decides, not the order in the source: `private protected x` and
  // `protected private x` both yield Protected.
  if (modifiers.contains(K::Protected)) return TSAccessibility::Protected;
  if (modifiers.contains(K::Private)) return TSAccessibility::Private;
  // With no accessibility written the result stays empty, which keeps a plain `x` distinct from
  // `public x` in the tree.
  return {};
}

// The text a key is compared by: that of a plain name or a string literal
// written without brackets.
std::optional<std::string_view> static_key_name(const PropertyKey& key, bool computed) {
  // A computed key has no static name, even when it is a literal: `["constructor"]() {}` is an
  // ordinary method, and the name checks must pass it by.
  if (computed) return std::nullopt;
  if (const IdentifierName* name = key.as_static_identifier()) return name->name.as_str();
  if (const StringLiteral* string = key.as_string_literal()) return string->value.as_str();
  if (const IdentifierReference* reference = key.as_identifier_reference()) {
    return reference->name.as_str();
  }
  // Numbers and private names end here, and an empty result makes the callers skip their name
  // checks. `#constructor` has a check of its own in parse_class_element_name.
  return std::nullopt;
}

// Whether the token after a `constructor` name makes it a field of that
// (invalid) name, as in `constructor = 1`, rather than a constructor.
bool names_constructor_field(const Token& next) {
  switch (next.kind) {
    case TokenKind::Eq:
    case TokenKind::Semicolon:
    case TokenKind::RCurly:
    case TokenKind::Colon:
    case TokenKind::Bang:
    case TokenKind::Eof:
      return true;
    // These two mean a constructor even on the next line, which is why they are listed apart from
    // the default case and its line test.
    case TokenKind::LParen:
    case TokenKind::LAngle:
      return false;
    default:
      // A line break ends the name as a field through semicolon insertion: `constructor` followed
      // by `foo() {}` on the next line is a field and then a method. On the same line the
      // constructor path takes it.
      return next.is_on_new_line;
  }
}

// A token that can start a class member's name (or a generator's `*`).
bool can_start_class_element(TokenKind kind) {
  return kind == TokenKind::LBrack || kind == TokenKind::Star ||
         kind == TokenKind::PrivateIdentifier || kind == TokenKind::Ident ||
         is_keyword_kind(kind) || is_number_kind(kind) || kind == TokenKind::Str;
}

// `implements` as a class name: unless a heritage name follows it.
bool implements_starts_clause(TokenKind next) {
  // `class implements Foo {}` is an unnamed class with a clause, while `class implements {}` is a
  // class called `implements`. Keywords count as heritage names here too.
  return next == TokenKind::Ident || is_keyword_kind(next) || is_number_kind(next) ||
         next == TokenKind::Str || next == TokenKind::PrivateIdentifier;
}

}  // namespace

// What a method, field or `accessor` field has read before its own path.
struct ParserImpl::ClassElementHead {
  uint32_t start = 0;
  // Borrowed from the frame of parse_class_body_element, so a head must not outlive the parsing of
  // its member.
  const Modifiers* modifiers = nullptr;
  ArenaVec<Decorator> decorators;
  ParsedPropertyKey key;
  // Offset of the `*`, empty when there is none; parse_function receives it along with the
  // generator flag.
  std::optional<uint32_t> star;
  Span question;  // when optional
  Span bang;      // when definite
  bool is_abstract = false;
  bool generator = false;
  bool optional = false;
  bool definite = false;
};

// ---- Entries ----------------------------------------------------------------

Statement ParserImpl::parse_class_declaration(uint32_t start, StatementContext context,
                                              const Modifiers& modifiers,
                                              ArenaVec<Decorator> decorators) {
  // The class is parsed in full before its position is judged, because the error span needs the
  // start of the body: for `if (x) class A {}` it covers `class A ` and stops at the brace.
  Class* node = parse_class(start, ClassType::ClassDeclaration, modifiers, decorators);
  if (is_single_statement_position(context)) {
    error_at(DeferredErrorKind::InvalidClassDeclaration,
             Span(node->span.start, node->body->span.start));
  }
  return Statement::from_class_declaration(node);
}

Expression ParserImpl::parse_class_expression() {
  Class* node =
      parse_class(token.start, ClassType::ClassExpression, Modifiers(), new_vec<Decorator>());
  return Expression::from_class_expression(node);
}

Class* ParserImpl::parse_class(uint32_t start, ClassType type, const Modifiers& modifiers,
                               ArenaVec<Decorator> decorators) {
  // Classes nest through their heritage and their members.
  NestingGuard nesting(*this);
  // Runs again from the start when the stack is low, so it has to come before `class` is consumed
  // and before any node is made.
  if (stack_low()) return nesting.again([&] { return parse_class(start, type, modifiers, decorators); });
  advance(TokenKind::Class);
  // A decorated expression begins at its first decorator, not at the `class` keyword the caller's
  // offset may point to. Declarations keep the start they were given.
  if (type == ClassType::ClassExpression && !decorators.empty()) {
    start = decorators[0].span.start;
  }
  Class* node = make<Class>();
  node->type = type;
  node->decorators = decorators;
  node->implements = new_vec<TSClassImplements>();

  const TokenKind kind = token.kind;
  // The name is optional at this point, so `class {}` and `class extends A {}` leave `id` unset.
  // `await` is let through here whatever the context and handed to parse_binding_identifier.
  if ((kind == TokenKind::Ident || kind == TokenKind::Await || is_contextual_keyword(kind)) &&
      !(kind == TokenKind::Implements && implements_starts_clause(peek_token().kind))) {
    node->id = parse_binding_identifier();
    if (is_ts) check_reserved_type_name(*node->id, "Class");
  }
  if (is_ts && token.kind == TokenKind::LAngle) {
    node->type_parameters = parse_type_parameter_list(/*allow_variance=*/true);
  }
  if (token.kind == TokenKind::Extends || token.kind == TokenKind::Implements) {
    parse_class_heritage(*node);
  }
  // The body is read under the context the caller left. A `declare` in `modifiers` does not set
  // Ambient here; the flag on the node is filled in afterwards.
  node->body = parse_class_body();
  report_disallowed_modifiers(DeferredErrorKind::ModifierNotAllowed, modifiers, kClassModifiers,
                              /*help=*/true);
  node->abstract = modifiers.contains(K::Abstract);
  node->declare = modifiers.contains(K::Declare);
  node->span = span_from(start);
  return node;
}

// ---- Head -------------------------------------------------------------------

void ParserImpl::parse_class_heritage(Class& node) {
  // The span of the first clause is kept, not just a flag, because the errors for a repeated or
  // misplaced clause point at both places.
  std::optional<Span> first_implements;
  bool extends_seen = false;
  ArenaVec<SuperClass> heritage;
  while (token.kind == TokenKind::Implements || token.kind == TokenKind::Extends) {
    const Span keyword = token.span();
    if (token.kind == TokenKind::Implements) {
      if (first_implements) {
        push_error(DeferredParseError::at(DeferredErrorKind::ImplementsAlreadySeen, keyword)
                       .and_span2(*first_implements));
      } else {
        first_implements = keyword;
      }
      if (!is_ts) error_at(DeferredErrorKind::ImplementsInJavaScript, keyword);
      advance(TokenKind::Implements);
      // Every clause adds to the one list.
      for (;;) {
        const uint32_t item_start = token.start;
        TSClassImplements item;
        item.expression = parse_type_name();
        item.type_arguments = parse_type_reference_arguments();
        item.span = span_from(item_start);
        node.implements.push(item);
        // The fatal test comes first, so that a comma is not consumed after the parser has given
        // up.
        if (has_fatal() || !eat(TokenKind::Comma)) break;
      }
      continue;
    }
    if (extends_seen) {
      error_at(DeferredErrorKind::ExtendsAlreadySeen, keyword);
      parse_heritage_clause();  // read and dropped
      continue;
    }
    if (first_implements) {
      push_error(DeferredParseError::at(DeferredErrorKind::ExtendsAfterImplements, keyword)
                     .and_span2(*first_implements));
    }
    extends_seen = true;
    heritage = parse_heritage_clause();
  }
  // One base class is kept. For `extends A, B<T>`, A becomes super_class and the error covers
  // `B<T>`, type arguments included. An empty list, from no clause or a fatal first entry, leaves
  // super_class unset.
  for (uint32_t i = 0; i < heritage.len(); ++i) {
    const SuperClass& entry = heritage[i];
    if (i == 0) {
      node.super_class = entry;
      continue;
    }
    const uint32_t end =
        entry.type_arguments ? entry.type_arguments->span.end : entry.expression.span().end;
    error_at(DeferredErrorKind::MultipleBaseClasses, Span(entry.expression.span().start, end));
  }
}

ArenaVec<SuperClass> ParserImpl::parse_heritage_clause() {
  advance(TokenKind::Extends);
  ArenaVec<SuperClass> entries = new_vec<SuperClass>();
  for (;;) {
    const CommentRange pure = lexer.trivia().pure_range();
    const uint32_t start = token.start;
    const Expression expression = parse_lhs_expression(start);
    if (!pure.is_empty() && mark_call_pure(expression)) {
      lexer.trivia().claim_pure_comments(pure.first, pure.end);
    }
    // Leaves before the push, so an entry broken off by a fatal error does not reach the list.
    if (has_fatal()) break;
    SuperClass entry;
    // `extends (Base<T>)` keeps the instantiation, also without
    // parenthesized nodes.
    if (const TSInstantiationExpression* instantiation =
            expression.as_ts_instantiation_expression();
        instantiation && instantiation->span.start == start) {
      // An instantiation that begins exactly at `start` is split, so `Base<T>` gives `Base` plus
      // its arguments. In `(Base<T>)` the instantiation begins after the parenthesis, the offsets
      // differ, and it stays whole in the other branch.
      entry.expression = instantiation->expression;
      entry.type_arguments = instantiation->type_arguments;
    } else {
      entry.expression = expression;
      // `Base<T>` before the body is no instantiation expression (a `{`
      // follows it), so its arguments are read here.
      entry.type_arguments = parse_ts_type_arguments();
    }
    entries.push(entry);
    if (!eat(TokenKind::Comma)) break;
  }
  return entries;
}

// ---- Body -------------------------------------------------------------------

ClassBody* ParserImpl::parse_class_body() {
  const uint32_t start = token.start;
  // Kept so that a missing `}` can be reported together with the brace it should close.
  const Span opening = token.span();
  expect(TokenKind::LCurly);
  ClassBody* body = make<ClassBody>();
  body->body = new_vec<ClassElement>();
  while (token.kind != TokenKind::Eof && token.kind != TokenKind::Undetermined &&
         token.kind != TokenKind::RCurly && !has_fatal()) {
    // Stray semicolons between members are legal and leave no node, so `class A { ; x; ; }` has
    // one element.
    if (token.kind == TokenKind::Semicolon) {
      bump();
      continue;
    }
    body->body.push(parse_class_body_element());
  }
  expect_closing(TokenKind::RCurly, opening);
  body->span = span_from(start);
  return body;
}

// Decorators and modifiers come first because they look alike for every kind of member. The tests
// after them go from the most specific form to the general one, and a form tested too late would
// be read as a plain field or method.
ClassElement ParserImpl::parse_class_body_element() {
  const uint32_t start = token.start;
  ArenaVec<Decorator> decorators = parse_decorators();
  // `static` directly before `{` has to remain the current token, since the next test recognizes a
  // static block by it.
  const Modifiers modifiers = parse_modifiers(/*allow_const=*/true, /*static_block_position=*/true);
  if (token.kind == TokenKind::Static && peek_token().kind == TokenKind::LCurly) {
    return parse_static_block(start, modifiers, decorators);
  }
  const bool is_abstract = modifiers.contains(K::Abstract);
  ClassElement element;
  // `get` and `set` are also valid names. In `get x() {}` the word introduces an accessor; in
  // `get() {}` or `get = 1` it is the member's own name and falls through to the general branch.
  if ((token.kind == TokenKind::Get || token.kind == TokenKind::Set) && modifier_can_follow()) {
    const MethodDefinitionKind kind =
        token.kind == TokenKind::Get ? MethodDefinitionKind::Get : MethodDefinitionKind::Set;
    bump();
    report_class_element_modifiers(modifiers);
    element = ClassElement::from_method_definition(
        parse_class_accessor(start, is_abstract, kind, modifiers, decorators));
  } else if (!modifiers.contains(K::Static) &&
             ((token.kind == TokenKind::Constructor && !names_constructor_field(peek_token())) ||
              (token.kind == TokenKind::Str && token_text() == "constructor" &&
               peek_token().kind == TokenKind::LParen))) {
    // `static constructor() {}` is an ordinary method and does not get here. `"constructor"() {}`
    // does, like the unquoted form, while `"constructor" = 1` goes on to the field path, which
    // reports the name.
    element = parse_class_constructor(start, modifiers, decorators);
  } else if (is_index_signature_start()) {
    return parse_class_index_signature(start, modifiers, decorators);
  } else {
    report_class_element_modifiers(modifiers);
    // Modifiers may have been read with no member behind them, as in `class A { static readonly &
    // }`. The offending token is left in place and the dummy just fills the return value.
    if (!can_start_class_element(token.kind)) {
      unexpected_token();
      return dummy<ClassElement>(allocator);
    }
    const ParserContext saved = ctx;
    // Ambient holds for this one member, so `declare x = 1` is checked like ambient code while its
    // neighbours are not. Without the restore below, the flag would leak into the members that
    // follow.
    if (modifiers.contains(K::Declare)) ctx |= ParserContext::Ambient;
    element = parse_class_element(start, is_abstract, modifiers, decorators);
    ctx = saved;
  }
  // A method without a body is an overload signature or an abstract method, neither of which can
  // be decorated. The check sits here because it covers accessors and plain methods alike.
  if (const MethodDefinition* method = element.as_method_definition()) {
    // A constructor's decorators are reported once, as not valid there.
    if (!method->value->body && method->kind != MethodDefinitionKind::Constructor) {
      for (const Decorator& decorator : method->decorators) {
        error_at(DeferredErrorKind::DecoratorOnOverload, decorator.span);
      }
    }
  }
  return element;
}

ClassElement ParserImpl::parse_static_block(uint32_t start, const Modifiers& modifiers,
                                            const ArenaVec<Decorator>& decorators) {
  for (const Decorator& decorator : decorators) {
    error_at(DeferredErrorKind::DecoratorsNotValid, decorator.span);
  }
  // An allowed set of 0 refuses every modifier, since a static block takes none besides its own
  // `static`, which was left as a token.
  report_disallowed_modifiers(DeferredErrorKind::ModifiersNotAllowed, modifiers, 0,
                              /*help=*/false);
  advance(TokenKind::Static);
  const ParserContext saved = ctx;
  // `return` and `yield` of an enclosing function do not reach into the block, and `new.target` is
  // allowed. Await is set after the clearing, so `await` is treated as reserved there whether or
  // not the outer function is async.
  ctx &= ~(ParserContext::Yield | ParserContext::Await | ParserContext::Return);
  ctx |= ParserContext::In | ParserContext::Await | ParserContext::NewTargetAllowed;
  StaticBlock* block = make<StaticBlock>();
  block->body = parse_block_body();
  ctx = saved;
  block->span = span_from(start);
  return ClassElement::from_static_block(block);
}

ClassElement ParserImpl::parse_class_constructor(uint32_t start, const Modifiers& modifiers,
                                                 ArenaVec<Decorator> decorators) {
  for (const Decorator& decorator : decorators) {
    error_at(DeferredErrorKind::DecoratorsNotValid, decorator.span);
  }
  report_class_element_modifiers(modifiers);
  // Tests for `declare`, `readonly` and `accessor`. The allowed set is the complement of the same
  // mask, so the other modifiers are not reported from this call.
  if (modifiers.flags & kNotOnMethods) {
    report_constructor_modifier(modifiers, all_but(kNotOnMethods), /*help=*/false);
  }
  MethodDefinition* method = make<MethodDefinition>();
  if (token.kind == TokenKind::Str) {
    StringLiteral* key = make<StringLiteral>();
    // The node is built from the current token by hand, so its span, value and raw text have to be
    // read before `bump` replaces that token.
    key->span = token.span();
    key->value = Atom(token_text());
    key->raw = Atom(lexer.token_source_text(token));
    key->lone_surrogates = token.lone_surrogates;
    bump();
    method->key = PropertyKey::from_string_literal(key);
  } else {
    method->key = PropertyKey::from_static_identifier(alloc(parse_identifier_name()));
  }
  // The key is already consumed, so the function starts at its `(` or `<`. The method around it
  // starts at `start`, which includes decorators and modifiers.
  Function* function = parse_function(
      token.start, std::nullopt, modifiers.contains(K::Async), /*is_generator=*/false,
      std::nullopt, FunctionContext::ClassConstructor,
      FormalParameterKind::UniqueFormalParameters, Modifiers());
  method->type = modifiers.contains(K::Abstract) ? MethodDefinitionType::TSAbstractMethodDefinition
                                                 : MethodDefinitionType::MethodDefinition;
  method->decorators = decorators;
  method->value = function;
  method->kind = MethodDefinitionKind::Constructor;
  method->override = modifiers.contains(K::Override);
  method->accessibility = accessibility_of(modifiers);
  method->span = span_from(start);
  // Reads the type, key, kind and function of the node, so it must follow the assignments above.
  check_method_definition(*method);
  // These two apply to constructors alone: `constructor(this: A)` and `constructor(): void` parse
  // like methods and are refused afterwards.
  if (function->this_param) {
    error_at(DeferredErrorKind::ConstructorThisParameter, function->this_param->span);
  }
  if (function->return_type) {
    error_at(DeferredErrorKind::ConstructorTypeAnnotation, function->return_type->span);
  }
  return ClassElement::from_method_definition(method);
}

ClassElement ParserImpl::parse_class_index_signature(uint32_t start, const Modifiers& modifiers,
                                                     const ArenaVec<Decorator>& decorators) {
  for (const Decorator& decorator : decorators) {
    error_at(DeferredErrorKind::DecoratorsNotValid, decorator.span);
  }
  // Index signatures have their own error kind and skip report_class_element_modifiers. `static`
  // and `readonly` pass; `private [k: string]: T` is reported here.
  report_disallowed_modifiers(DeferredErrorKind::IndexSignatureModifier, modifiers,
                              kIndexSignatureModifiers, /*help=*/true);
  return ClassElement::from_ts_index_signature(
      parse_index_signature(start, modifiers, /*class_member=*/true));
}

// ---- Members ----------------------------------------------------------------

ParsedPropertyKey ParserImpl::parse_class_element_name(const Modifiers& modifiers) {
  // Methods, fields, accessor fields and getters or setters pass through here to read their names,
  // which makes it the one place to report `const`, `in` and `out` for them.
  if (modifiers.flags & kNameModifiers) {
    report_class_member_modifier(modifiers, all_but(kNameModifiers), /*help=*/false);
  }
  // A private name is taken here because parse_property_name treats it as an error.
  if (token.kind != TokenKind::PrivateIdentifier) return parse_property_name();
  PrivateIdentifier* name = alloc(parse_private_identifier());
  // In TypeScript `private #x` is refused, as the name is private already. In JavaScript the
  // accessibility word itself has been reported by report_class_element_modifiers, so a second
  // error would be noise.
  if (is_ts && (modifiers.flags & kAccessibilityModifiers)) {
    report_disallowed_modifiers(DeferredErrorKind::PrivateNameAccessibility, modifiers,
                                all_but(kAccessibilityModifiers), /*help=*/false);
  }
  // ECMAScript forbids `#constructor` for fields, methods and accessors alike, static or not, so
  // the test does not look at the modifiers.
  if (name->name == "constructor") {
    error_at(DeferredErrorKind::PrivateConstructorElement, name->span);
  }
  return {PropertyKey::from_private_identifier(name), false};
}

ClassElement ParserImpl::parse_class_element(uint32_t start, bool is_abstract,
                                             const Modifiers& modifiers,
                                             ArenaVec<Decorator> decorators) {
  // Collects what the member kinds have in common and then decides by the next token. The order
  // `*`, name, `?`, `!` is that of the grammar and must match the order of the reads below.
  ClassElementHead head;
  head.start = start;
  head.modifiers = &modifiers;
  head.decorators = decorators;
  head.is_abstract = is_abstract;
  if (token.kind == TokenKind::Star) {
    head.star = token.start;
    head.generator = true;
    bump();
  }
  head.key = parse_class_element_name(modifiers);
  if (token.kind == TokenKind::Question) {
    head.question = token.span();
    head.optional = true;
    bump();
  }
  // A `*` settles it: `*x` can only be a method, so the parameter list is expected without looking
  // at the next token.
  if (head.generator) return parse_class_method(head);
  const bool is_accessor = modifiers.contains(K::Accessor);
  if (token.kind == TokenKind::Bang) {
    head.bang = token.span();
    head.definite = true;
    bump();
    // The span stretches one past the `?` to take in the `!`. For `x?!: T` with `x` at offset 0,
    // the `?` is 1 to 2 and the error covers 1 to 3.
    if (head.optional) {
      error_at(DeferredErrorKind::OptionalAndDefiniteProperty,
               Span(head.question.start, head.question.end + 1));
    }
  } else if (token.kind == TokenKind::LParen || token.kind == TokenKind::LAngle) {
    // Parentheses win over the `accessor` modifier: `accessor f() {}` is parsed as a method, and
    // parse_class_method then reports the modifier.
    return parse_class_method(head);
  }
  if (!is_accessor) return parse_class_field(head);
  // Reported here because the accessor node built next is given no optional flag.
  if (head.optional) error_at(DeferredErrorKind::OptionalAccessorProperty, head.question);
  return parse_class_accessor_property(head);
}

ClassElement ParserImpl::parse_class_method(const ClassElementHead& head) {
  const Modifiers& modifiers = *head.modifiers;
  // The trigger is the small set of `declare`, `readonly` and `accessor`, but the set passed on is
  // the full list of method modifiers, because the help text shows it to the user.
  if (modifiers.flags & kNotOnMethods) {
    report_method_modifier(modifiers, kMethodModifiers, /*help=*/true);
  }
  Function* function = parse_function(
      token.start, std::nullopt, modifiers.contains(K::Async), head.generator, head.star,
      FunctionContext::ClassMethod, FormalParameterKind::UniqueFormalParameters, Modifiers());
  MethodDefinition* method = make<MethodDefinition>();
  method->type = head.is_abstract ? MethodDefinitionType::TSAbstractMethodDefinition
                                  : MethodDefinitionType::MethodDefinition;
  method->decorators = head.decorators;
  method->key = head.key.key;
  method->value = function;
  method->kind = MethodDefinitionKind::Method;
  method->computed = head.key.computed;
  method->static_ = modifiers.contains(K::Static);
  method->override = modifiers.contains(K::Override);
  method->optional = head.optional;
  method->accessibility = accessibility_of(modifiers);
  method->span = span_from(head.start);
  check_method_definition(*method);
  // Follows the general checks and needs the key, whose text goes into the message. An abstract
  // method has to be a signature that ends without a body.
  if (head.is_abstract && function->body) {
    const auto [text, span] = property_key_text(method->key);
    error_at(DeferredErrorKind::AbstractMethodImplementation, span, text);
  }
  return ClassElement::from_method_definition(method);
}

Expression ParserImpl::parse_class_field_initializer() {
  advance(TokenKind::Eq);
  const ParserContext saved = ctx;
  // An initializer runs as a function of its own, so `yield` and `await` of the function around
  // the class must not carry over, while `new.target` is allowed. Fields and accessor fields share
  // this method for that reason.
  ctx &= ~(ParserContext::Yield | ParserContext::Await);
  ctx |= ParserContext::In | ParserContext::NewTargetAllowed;
  const Expression initializer = parse_assignment_expression();
  ctx = saved;
  return initializer;
}

ClassElement ParserImpl::parse_class_field(const ClassElementHead& head) {
  const Modifiers& modifiers = *head.modifiers;
  PropertyDefinition* field = make<PropertyDefinition>();
  // In JavaScript the colon is left unread, so `x: number` fails at the semicolon test below.
  if (is_ts && token.kind == TokenKind::Colon) field->type_annotation = parse_ts_type_annotation();
  if (token.kind == TokenKind::Eq) field->value = parse_class_field_initializer();
  // A field ends at a semicolon, which is consumed, at `}` or the end of input, or at a line
  // break. `a = 1 b` on one line has none of these and is given up as a dummy.
  if (token.kind != TokenKind::Eof && token.kind != TokenKind::RCurly) {
    if (token.kind == TokenKind::Semicolon) {
      bump();
    } else if (!token.is_on_new_line) {
      report_expected_token(TokenKind::Semicolon);
      return dummy<ClassElement>(allocator);
    }
  }
  // `async` may begin a method, so it can be refused only once the member has turned out to be a
  // field, as in `async x = 1`.
  if (modifiers.contains(K::Async)) {
    report_disallowed_modifiers(DeferredErrorKind::ModifierNotAllowed, modifiers,
                                all_but(modifier_bit(K::Async)), /*help=*/false);
  }
  const bool is_static = modifiers.contains(K::Static);
  const bool ambient = has(ctx, ParserContext::Ambient);
  if (const std::optional<std::string_view> name =
          static_key_name(head.key.key, head.key.computed)) {
    // A field may not be called `constructor` even when static, unlike a method, where `static
    // constructor() {}` is legal. `static prototype` clashes with the class's own property of that
    // name, and ambient code is exempt.
    if (*name == "constructor") {
      error_at(DeferredErrorKind::ConstructorFieldCannot, head.key.key.span());
    } else if (is_static && *name == "prototype" && !ambient) {
      error_at(DeferredErrorKind::StaticPrototypeProperty, head.key.key.span());
    }
  }
  const bool has_value = field->value.is_some();
  if (head.is_abstract) {
    if (head.key.key.as_private_identifier()) {
      // Points at the `abstract` keyword, unlike check_method_definition, which points at the key
      // for the same error kind.
      error_at(DeferredErrorKind::AbstractPrivateName,
               modifier_span(modifiers.start(K::Abstract), K::Abstract));
    }
    if (has_value) {
      const auto [text, span] = property_key_text(head.key.key);
      error_at(DeferredErrorKind::AbstractPropertyInitializer, span, text);
    }
  }
  // A `readonly` field without a type may hold a literal type's value.
  if (has_value && ambient && !(modifiers.contains(K::Readonly) && !field->type_annotation)) {
    // Under `declare`, `readonly x = 1` passes, as it is read-only and untyped. `readonly x:
    // number = 1` and `x = 1` are both reported, at the value.
    error_at(DeferredErrorKind::InitializerInAmbientContext, field->value.span());
  }
  // Has to wait until the type annotation and the initializer are read, because both answers
  // decide which error a `!` gets.
  check_definite_assignment(head, has_value, field->type_annotation != nullptr);
  // A `declare` or `abstract` field has no runtime definition to decorate.
  if (is_ts && (head.is_abstract || modifiers.contains(K::Declare))) {
    for (const Decorator& decorator : head.decorators) {
      error_at(DeferredErrorKind::DecoratorsNotValid, decorator.span);
    }
  }
  field->type = head.is_abstract ? PropertyDefinitionType::TSAbstractPropertyDefinition
                                 : PropertyDefinitionType::PropertyDefinition;
  field->decorators = head.decorators;
  field->key = head.key.key;
  field->computed = head.key.computed;
  field->static_ = is_static;
  field->declare = modifiers.contains(K::Declare);
  field->override = modifiers.contains(K::Override);
  field->optional = head.optional;
  field->definite = head.definite;
  field->readonly = modifiers.contains(K::Readonly);
  field->accessibility = accessibility_of(modifiers);
  field->span = span_from(head.start);
  return ClassElement::from_property_definition(field);
}

ClassElement ParserImpl::parse_class_accessor_property(const ClassElementHead& head) {
  const Modifiers& modifiers = *head.modifiers;
  // `accessor constructor` is refused under a different error kind than a plain field. `accessor
  // ["constructor"]` passes, since static_key_name yields nothing for a computed key.
  if (const std::optional<std::string_view> name =
          static_key_name(head.key.key, head.key.computed);
      name && *name == "constructor") {
    error_at(DeferredErrorKind::ConstructorFieldMayNot, head.key.key.span());
  }
  AccessorProperty* property = make<AccessorProperty>();
  if (is_ts && token.kind == TokenKind::Colon) {
    property->type_annotation = parse_ts_type_annotation();
  }
  if (token.kind == TokenKind::Eq) property->value = parse_class_field_initializer();
  consume_semicolon();
  // Called without a trigger test, because the reporter does nothing when no modifier is refused.
  // `readonly accessor x` is an example it reports.
  report_accessor_modifier_conflict(modifiers, kAccessorFieldModifiers, /*help=*/true);
  // `declare accessor x` has just been reported as a conflict, so a `!` on it gets no second
  // error.
  if (!modifiers.contains(K::Declare)) {
    check_definite_assignment(head, property->value.is_some(),
                              property->type_annotation != nullptr);
  }
  property->type = head.is_abstract ? AccessorPropertyType::TSAbstractAccessorProperty
                                    : AccessorPropertyType::AccessorProperty;
  property->decorators = head.decorators;
  property->key = head.key.key;
  property->computed = head.key.computed;
  property->static_ = modifiers.contains(K::Static);
  property->override = modifiers.contains(K::Override);
  property->definite = head.definite;
  property->accessibility = accessibility_of(modifiers);
  property->span = span_from(head.start);
  return ClassElement::from_accessor_property(property);
}

MethodDefinition* ParserImpl::parse_class_accessor(uint32_t start, bool is_abstract,
                                                   MethodDefinitionKind kind,
                                                   const Modifiers& modifiers,
                                                   ArenaVec<Decorator> decorators) {
  // The caller has consumed `get` or `set`, so the name comes next, while `start` still points at
  // the first decorator or modifier.
  const ParsedPropertyKey key = parse_class_element_name(modifiers);
  Function* function = parse_function(
      token.start, std::nullopt, modifiers.contains(K::Async), /*is_generator=*/false,
      std::nullopt, FunctionContext::ClassMethod, FormalParameterKind::UniqueFormalParameters,
      Modifiers());
  MethodDefinition* method = make<MethodDefinition>();
  method->type = is_abstract ? MethodDefinitionType::TSAbstractMethodDefinition
                             : MethodDefinitionType::MethodDefinition;
  method->decorators = decorators;
  method->key = key.key;
  method->value = function;
  method->kind = kind;
  method->computed = key.computed;
  method->static_ = modifiers.contains(K::Static);
  method->override = modifiers.contains(K::Override);
  method->accessibility = accessibility_of(modifiers);
  method->span = span_from(start);
  check_method_definition(*method);
  // Getters and setters are parsed as ordinary methods, so their parameter rules are applied to
  // the finished function: by ECMAScript a getter takes none and a setter exactly one.
  if (kind == MethodDefinitionKind::Get) {
    check_getter_signature(*function);
  } else {
    check_setter_signature(*function);
  }
  if (is_abstract && function->body) {
    const auto [text, span] = property_key_text(method->key);
    error_at(DeferredErrorKind::AbstractAccessorImplementation, span, text);
  }
  // `declare`, `async` and `accessor` are refused here. `async get x() {}` is still parsed as an
  // async function first, so that its body is read consistently.
  if (modifiers.flags & kNotOnAccessors) {
    report_accessor_method_modifier(modifiers, all_but(kNotOnAccessors), /*help=*/false);
  }
  return method;
}

// ---- Checks -----------------------------------------------------------------

void ParserImpl::report_class_element_modifiers(const Modifiers& modifiers) {
  if (modifiers.empty()) return;
  // `default` belongs with `export`; on a member it would be accepted and
  // then dropped from the output.
  if (modifiers.contains(K::Export) || modifiers.contains(K::Default)) {
    report_disallowed_modifiers(DeferredErrorKind::ClassElementModifier, modifiers,
                                all_but(modifier_bit(K::Export) | modifier_bit(K::Default)),
                                /*help=*/false);
  }
  // In JavaScript `private x` or `readonly x` is reported as TypeScript syntax. `export` and
  // `default` pass this mask because the test above has dealt with them.
  if (!is_ts) {
    report_disallowed_modifiers(DeferredErrorKind::ModifierInJavaScript, modifiers,
                                kJavaScriptMemberModifiers, /*help=*/false);
  }
}

void ParserImpl::check_definite_assignment(const ClassElementHead& head, bool has_initializer,
                                           bool has_type_annotation) {
  // At most one error is given per `!`, in this order. `x! = 1` has both an initializer and no
  // type, and is reported for the initializer; `static x!: T` gets as far as the last test.
  if (!head.definite) return;
  if (has_initializer) {
    error_at(DeferredErrorKind::DefiniteAssertionWithInitializer, head.bang);
  } else if (!has_type_annotation) {
    error_at(DeferredErrorKind::DefiniteAssertionWithoutType, head.bang);
  } else if (has(ctx, ParserContext::Ambient) || head.modifiers->contains(K::Static) ||
             head.modifiers->contains(K::Abstract)) {
    error_at(DeferredErrorKind::DefiniteAssertionNotPermitted, head.bang);
  }
}

// Shared by constructors, methods, getters and setters, and called once the node is filled in.
// Rules that hold for one kind only, such as the getter signature, stay with the callers.
void ParserImpl::check_method_definition(const MethodDefinition& method) {
  const Function& function = *method.value;
  const bool is_abstract = method.type == MethodDefinitionType::TSAbstractMethodDefinition;
  const Span key_span = method.key.span();
  if (is_abstract && method.key.as_private_identifier()) {
    error_at(DeferredErrorKind::AbstractPrivateName, key_span);
  }
  if (const std::optional<std::string_view> name = static_key_name(method.key, method.computed)) {
    // A static member may be called `constructor`, and an instance member may be called
    // `prototype`, so each name is tested on one side only.
    if (method.static_) {
      if (*name == "prototype" && !has(ctx, ParserContext::Ambient)) {
        error_at(DeferredErrorKind::StaticPrototypeProperty, key_span);
      }
    } else if (*name == "constructor") {
      if (method.kind == MethodDefinitionKind::Get || method.kind == MethodDefinitionKind::Set) {
        error_at(DeferredErrorKind::ConstructorAccessor, key_span);
      }
      if (function.async) error_at(DeferredErrorKind::AsyncConstructor, key_span);
      if (function.generator) error_at(DeferredErrorKind::GeneratorConstructor, key_span);
      if (is_abstract) error_at(DeferredErrorKind::AbstractModifierPlacement, key_span);
      // Kind Method is included because some forms miss the constructor path: `"constructor"<T>()
      // {}` has `<` where that path wants `(` after a string, and ends up as a method with this
      // name.
      if ((method.kind == MethodDefinitionKind::Constructor ||
           method.kind == MethodDefinitionKind::Method) &&
          function.type_parameters) {
        error_at(DeferredErrorKind::ConstructorTypeParameters, function.type_parameters->span);
      }
    }
  }
  // Signatures are fine in ambient code and a body is not. The error is an empty span at the start
  // of the body, so it marks the brace and not the whole block.
  if (has(ctx, ParserContext::Ambient) && function.body) {
    error_at(DeferredErrorKind::ImplementationInAmbientContext,
             Span::empty_at(function.body->span.start));
  }
}

std::pair<std::string_view, Span> ParserImpl::property_key_text(const PropertyKey& key) {
  const Span span = key.span();
  std::string_view text;
  if (const StringLiteral* string = key.as_string_literal()) {
    text = string->value.as_str();
  } else if (const IdentifierName* name = key.as_static_identifier()) {
    text = name->name.as_str();
  } else if (const IdentifierReference* reference = key.as_identifier_reference()) {
    text = reference->name.as_str();
  } else {
    // Numbers, private names and other expressions are quoted as written, so a key of `0x10`
    // appears in the message as `0x10`.
    text = span.source_text(source);
  }
  // The text is copied into the arena, so the returned view does not depend on where the key's
  // characters were stored.
  return {allocator.alloc_str(text), span};
}

// ---- Modifier reporters -----------------------------------------------------
//
// Each maps the modifiers a position refuses to its own records. The sets
// callers pass keep apart what another check of the same member already
// reports (`export` by the common checks, `const`, `in` and `out` by the
// name).

namespace {

// With `help`, the record lists the `allowed` set.
DeferredParseError modifier_error(DeferredErrorKind kind, const Modifier& modifier,
                                  bool help = false, ModifierFlags allowed = 0) {
  DeferredParseError error = DeferredParseError::with_modifier(
      kind, modifier.start, uint8_t(modifier.kind), modifier.span());
  // The allowed set is attached on request alone; without `help` the error carries just the
  // modifier, its position and its span.
  if (help) error = std::move(error).and_allowed(allowed);
  return error;
}

// The records of `readonly` and `accessor` where a member cannot take them.
std::optional<DeferredErrorKind> member_placement_error(ModifierKind kind) {
  if (kind == ModifierKind::Readonly) return DeferredErrorKind::ReadonlyModifierPlacement;
  if (kind == ModifierKind::Accessor) return DeferredErrorKind::AccessorModifierPlacement;
  // Empty means there is no special wording, and each caller decides what follows: the constructor
  // reporter falls back to a general error, the method reporter stays silent.
  return std::nullopt;
}

}  // namespace

void ParserImpl::report_class_member_modifier(const Modifiers& modifiers, ModifierFlags allowed,
                                              bool help) {
  // The loop makes one record for each refused modifier, so `const in x` gives two errors with
  // different kinds.
  for (const Modifier& modifier : disallowed_modifiers(modifiers, allowed)) {
    switch (modifier.kind) {
      case K::Const:
        push_error(modifier_error(DeferredErrorKind::ConstClassMember, modifier));
        break;
      case K::In:
      case K::Out:
        push_error(modifier_error(DeferredErrorKind::VarianceModifierPlacement, modifier));
        break;
      default:
        // parse_class_element_name allows everything but `const`, `in` and `out`, so its calls do
        // not get this far.
        push_error(modifier_error(DeferredErrorKind::ModifierNotAllowed, modifier, help, allowed));
        break;
    }
  }
}

void ParserImpl::report_accessor_method_modifier(const Modifiers& modifiers, ModifierFlags allowed,
                                                 bool help) {
  for (const Modifier& modifier : disallowed_modifiers(modifiers, allowed)) {
    // From parse_class_accessor this sees `accessor`, `declare` and `async`. The first gets its
    // own wording, the other two the general one.
    const DeferredErrorKind kind = modifier.kind == K::Accessor
                                       ? DeferredErrorKind::AccessorModifierPlacement
                                       : DeferredErrorKind::ModifierNotAllowed;
    push_error(modifier_error(kind, modifier, help, allowed));
  }
}

void ParserImpl::report_constructor_modifier(const Modifiers& modifiers, ModifierFlags allowed,
                                             bool help) {
  for (const Modifier& modifier : disallowed_modifiers(modifiers, allowed)) {
    // `declare constructor()` has its own kind, `readonly` and `accessor` take theirs from
    // member_placement_error, and the fallback serves callers with a narrower allowed set.
    const DeferredErrorKind kind = modifier.kind == K::Declare
                                       ? DeferredErrorKind::DeclareConstructor
                                       : member_placement_error(modifier.kind)
                                             .value_or(DeferredErrorKind::ModifierNotAllowed);
    push_error(modifier_error(kind, modifier, help, allowed));
  }
}

void ParserImpl::report_method_modifier(const Modifiers& modifiers, ModifierFlags allowed,
                                        bool help) {
  for (const Modifier& modifier : disallowed_modifiers(modifiers, allowed)) {
    // In `readonly const m() {}` both words are outside the method set. `readonly` gets a kind and
    // is reported; `const` gets none and is skipped, because reading the name has already reported
    // it.
    std::optional<DeferredErrorKind> kind = modifier.kind == K::Declare
                                                ? DeferredErrorKind::ClassElementModifier
                                                : member_placement_error(modifier.kind);
    // Others are outside the help's set but reported by the member's other
    // checks.
    if (kind) push_error(modifier_error(*kind, modifier, help, allowed));
  }
}

void ParserImpl::report_accessor_modifier_conflict(const Modifiers& modifiers,
                                                   ModifierFlags allowed, bool help) {
  // The help lists what may stand beside `accessor`, not `accessor` itself.
  const ModifierFlags shown = allowed & all_but(modifier_bit(K::Accessor));
  for (const Modifier& modifier : disallowed_modifiers(modifiers, allowed)) {
    // Every refused modifier gets the same kind, since the conflict is with `accessor` whichever
    // word it is.
    push_error(modifier_error(DeferredErrorKind::AccessorModifierConflict, modifier, help, shown));
  }
}

void ParserImpl::report_type_parameter_modifier(const Modifiers& modifiers, ModifierFlags allowed,
                                                bool help) {
  for (const Modifier& modifier : disallowed_modifiers(modifiers, allowed)) {
    // `in` and `out` get here when the caller's allowed set leaves them out. Their error is about
    // placement, so it carries no list of allowed modifiers.
    if (modifier.kind == K::In || modifier.kind == K::Out) {
      push_error(modifier_error(DeferredErrorKind::VarianceModifierPlacement, modifier));
      continue;
    }
    push_error(modifier_error(DeferredErrorKind::TypeParameterModifier, modifier, help, allowed));
  }
}

void ParserImpl::report_import_equals_modifier(const Modifiers& modifiers, ModifierFlags allowed,
                                               bool help) {
  for (const Modifier& modifier : disallowed_modifiers(modifiers, allowed)) {
    // `declare` and `abstract` have dedicated records without help; other refused modifiers share
    // the general one, which can list what is allowed.
    if (modifier.kind == K::Declare) {
      push_error(modifier_error(DeferredErrorKind::DeclareImport, modifier));
    } else if (modifier.kind == K::Abstract) {
      push_error(modifier_error(DeferredErrorKind::AbstractModifierPlacement, modifier));
    } else {
      push_error(modifier_error(DeferredErrorKind::ModifierNotAllowed, modifier, help, allowed));
    }
  }
}

void ParserImpl::report_interface_modifier(const Modifiers& modifiers, ModifierFlags allowed,
                                           bool help) {
  for (const Modifier& modifier : disallowed_modifiers(modifiers, allowed)) {
    // `abstract interface I {}` gets the placement error and moves on to the next modifier, so it
    // is not reported a second time by the general record below.
    if (modifier.kind == K::Abstract) {
      push_error(modifier_error(DeferredErrorKind::AbstractModifierPlacement, modifier));
      continue;
    }
    push_error(modifier_error(DeferredErrorKind::ModifierNotAllowed, modifier, help, allowed));
  }
}

}  // namespace nuv::parser
