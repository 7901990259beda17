// The declarations after modifiers and the declaration forms TypeScript
// adds to statements: type aliases, interfaces with their heritage clauses,
// enums, namespaces and `module` declarations (dotted and quoted names),
// `global` blocks and `import x = ...` aliases. The dispatcher here also
// routes `var`/`let`/`const`, `function` and `class` when modifiers such as
// `declare` or `export` stand before them.
#include "nuv_parser/cursor/parser_impl.h"

namespace nuv::parser {

using namespace ast;  // NOLINT: the grammar speaks in node types

namespace {

// A mask of the modifiers that are allowed, not of those that are present. Enums widen it with
// `const`.
constexpr ModifierFlags kDeclareOnly = modifier_bit(ModifierKind::Declare);

// For declarations that take `declare` and no other modifier: reports the
// others and says whether `declare` is there.
bool declare_only(ParserImpl& p, const Modifiers& modifiers) {
  p.report_disallowed_modifiers(DeferredErrorKind::ModifierNotAllowed, modifiers, kDeclareOnly,
                                /*help=*/true);
  // The answer does not depend on the report above: with `declare` and a disallowed modifier
  // together, the error is recorded and the node is still marked as declared.
  return modifiers.contains(ModifierKind::Declare);
}

// An undetermined token ends a list just as the end of input does, so that the enum loop does not
// try to read a member from it.
bool at_list_end(const Token& token) {
  return token.kind == TokenKind::Eof || token.kind == TokenKind::Undetermined;
}

// Whether what follows a declaration keyword makes it a declaration. Only
// the words that need a second look are listed; `next` is the token after
// the keyword.
std::optional<bool> declaration_follows(TokenKind keyword, const Token& next) {
  // There are three answers. True and false settle the question from one token of lookahead;
  // `nullopt` means the keyword is not listed here and the caller has to look further, past
  // modifiers for instance.
  switch (keyword) {
    case TokenKind::Class:
    case TokenKind::Const:
    case TokenKind::Enum:
    case TokenKind::Function:
    case TokenKind::Var:
    case TokenKind::Let:
      return true;
    case TokenKind::Import:
      // `import(` and `import.` are not in this list and give false, since they begin an
      // expression.
      return next.kind == TokenKind::LCurly || next.kind == TokenKind::Star ||
             next.kind == TokenKind::Str || next.kind == TokenKind::Ident ||
             is_contextual_keyword(next.kind);
    case TokenKind::Module:
    case TokenKind::Namespace:
      // A line break makes the word an ordinary name: `namespace` alone on a line followed by `A`
      // on the next is two expression statements, not a namespace `A`.
      if (next.is_on_new_line) return false;
      return is_identifier_like_token(next.kind) || next.kind == TokenKind::Str;
    case TokenKind::Type:
    case TokenKind::Interface:
      // The same line rule applies here. `type Foo` is a declaration, while `type = 1` gives false
      // because `=` is no name, so a variable called `type` can still be assigned.
      return !next.is_on_new_line && is_identifier_like_token(next.kind);
    case TokenKind::Global:
      return next.kind == TokenKind::Ident || next.kind == TokenKind::Export ||
             next.kind == TokenKind::LCurly;
    default:
      return std::nullopt;
  }
}

// The lookahead past modifiers, on a checkpoint that the caller rewinds.
bool declaration_after_modifiers(ParserImpl& p) {
  // Remembers that `declare` has gone by, because `using` and `await using` count as a declaration
  // here only after it. It is never cleared during the walk.
  bool declare = false;
  for (;;) {
    switch (p.token.kind) {
      case TokenKind::Class:
      case TokenKind::Const:
      case TokenKind::Enum:
      case TokenKind::Function:
      case TokenKind::Var:
      case TokenKind::Let:
        return true;
      case TokenKind::Async:
      case TokenKind::Accessor:
      case TokenKind::Abstract:
      case TokenKind::Declare:
      case TokenKind::Readonly:
      case TokenKind::Private:
      case TokenKind::Protected:
      case TokenKind::Public:
        declare = declare || p.token.kind == TokenKind::Declare;
        p.bump();
        // A modifier followed by a line break is a plain identifier that ends its statement, so
        // `abstract` on one line and `class C {}` on the next do not belong together.
        if (p.token.is_on_new_line) return false;
        continue;
      case TokenKind::Static:
        p.bump();
        continue;
      // `declare using x` reaches the declaration parser, which rejects it.
      case TokenKind::Using:
        return declare && p.is_using_declaration();
      case TokenKind::Await:
        return declare && p.is_await_using_declaration();
      case TokenKind::Export:
        p.bump();
        if (p.token.kind == TokenKind::Type) p.bump();
        // These tokens settle the matter right after `export`, as in `export =`, `export * from`
        // or `export default`. Another token goes round the outer loop again: in `export abstract
        // class C` the walk passes `abstract` and answers at `class`.
        switch (p.token.kind) {
          case TokenKind::Star:
          case TokenKind::At:
          case TokenKind::As:
          case TokenKind::Eq:
          case TokenKind::LCurly:
          case TokenKind::Default:
            return true;
          default:
            continue;
        }
      case TokenKind::Import:
      case TokenKind::Module:
      case TokenKind::Namespace:
      case TokenKind::Type:
      case TokenKind::Interface:
      case TokenKind::Global: {
        const TokenKind keyword = p.token.kind;
        p.bump();
        // Dereferencing is sound only because each keyword of this case group is also listed in
        // `declaration_follows`. A keyword added here must be added there too, or the optional is
        // empty.
        return *declaration_follows(keyword, p.token);
      }
      default:
        return false;
    }
  }
}

// Out of line: the checkpoint must not sit in the frames of the statement
// recursion.
[[gnu::noinline]] bool declaration_after_modifiers_ahead(ParserImpl& p) {
  ParserCheckpoint cp = p.checkpoint();
  const bool answer = declaration_after_modifiers(p);
  // Rewinds whatever the answer was; the caller then parses the modifiers again from the first
  // one.
  p.rewind(std::move(cp));
  return answer;
}

// Out of line: a record is large, and these frames sit in recursions.
[[gnu::noinline]] void error_with_second_span(ParserImpl& p, DeferredErrorKind kind, Span span,
                                              Span second) {
  p.push_error(DeferredParseError::at(kind, span).and_span2(second));
}

void report_const_type_parameters(ParserImpl& p, const TSTypeParameterDeclaration* params) {
  // The list is null when the declaration has no type parameters. Otherwise each `const` parameter
  // is reported on its own, so `type A<const T, U, const V>` gives two errors.
  if (params == nullptr) return;
  for (const TSTypeParameter& param : params->params) {
    if (param.const_) p.error_at(DeferredErrorKind::ConstTypeParameterPlacement, param.span);
  }
}

// What a failed parse returns: a variable declaration with an empty declarator list. Callers
// always get a real node, but code that visits declarations has to cope with zero declarators
// after an error.
Declaration empty_variable_declaration(ParserImpl& p, uint32_t start) {
  VariableDeclaration* node = p.make<VariableDeclaration>();
  node->declarations = p.new_vec<VariableDeclarator>();
  node->span = p.span_from(start);
  return Declaration::from_variable_declaration(node);
}

// The caller must have checked that the token is a string; nothing is tested here. All four fields
// are read from the current token, so the bump has to come last.
StringLiteral string_literal_at_token(ParserImpl& p) {
  StringLiteral literal;
  literal.span = p.token.span();
  literal.value = Atom(p.token_text());
  literal.raw = Atom(p.lexer.token_source_text(p.token));
  literal.lone_surrogates = p.token.lone_surrogates;
  p.bump();
  return literal;
}

// `type Name<T> = Type;`, at `type`.
[[gnu::noinline]] Declaration parse_type_alias(ParserImpl& p, uint32_t start,
                                               const Modifiers& modifiers) {
  p.advance(TokenKind::Type);
  TSTypeAliasDeclaration* node = p.make<TSTypeAliasDeclaration>();
  node->id = p.parse_binding_identifier();
  p.check_reserved_type_name(node->id, "Type alias");
  node->type_parameters = p.parse_type_parameter_list(/*allow_variance=*/true);
  report_const_type_parameters(p, node->type_parameters);
  p.expect(TokenKind::Eq);
  // Alone, the word becomes the intrinsic keyword, as in `type U = intrinsic;`. One token of
  // lookahead separates this from a name that happens to start with it. Elsewhere in a type the
  // word gets no such treatment from this function.
  if (p.token.kind == TokenKind::Intrinsic) {
    const Span intrinsic = p.token.span();
    if (p.peek_token().kind == TokenKind::Dot) {
      // `intrinsic.x`: a qualified type reference after all.
      IdentifierReference* first = p.make<IdentifierReference>();
      first->span = intrinsic;
      // The name is made while `intrinsic` is still the current token; after the advance its text
      // would be that of the dot.
      first->name = p.make_ident(p.token_text());
      p.advance(TokenKind::Ident);
      TSTypeReference* reference = p.make<TSTypeReference>();
      // Continues from the dot with the first name already built. Passing the start of `intrinsic`
      // lets the qualified name cover the whole path.
      reference->type_name = p.parse_qualified_name_rest(
          TSTypeName::from_identifier_reference(first), intrinsic.start);
      reference->type_arguments = p.parse_type_reference_arguments();
      reference->span = p.span_from(intrinsic.start);
      node->type_annotation = TSType::from_ts_type_reference(reference);
    } else {
      p.bump();
      TSIntrinsicKeyword* keyword = p.make<TSIntrinsicKeyword>();
      keyword->span = intrinsic;
      node->type_annotation = TSType::from_ts_intrinsic_keyword(keyword);
    }
  } else {
    node->type_annotation = p.parse_ts_type();
  }
  // The semicolon is consumed before the span is closed, so it belongs to the declaration.
  p.consume_semicolon();
  node->declare = declare_only(p, modifiers);
  node->span = p.span_from(start);
  return Declaration::from_ts_type_alias_declaration(node);
}

// `global { ... }`, at `global`.
[[gnu::noinline]] Declaration parse_global_declaration(ParserImpl& p, uint32_t start,
                                                       const Modifiers& modifiers) {
  TSGlobalDeclaration* node = p.make<TSGlobalDeclaration>();
  // The keyword's own span is stored apart from the declaration's, which may begin earlier, at a
  // `declare`. It has to be taken before the keyword is consumed.
  node->global_span = p.token.span();
  p.expect(TokenKind::Global);
  node->body = *p.parse_ts_module_block(/*namespace_body=*/false);
  node->declare = declare_only(p, modifiers);
  node->span = p.span_from(start);
  return Declaration::from_ts_global_declaration(node);
}

// `import Name = ...` after modifiers, at `import`.
[[gnu::noinline]] Declaration parse_import_alias(ParserImpl& p, uint32_t start,
                                                 const Modifiers& modifiers) {
  // Here `export` is the permitted modifier, in contrast to most declarations below, which permit
  // `declare`.
  p.report_import_equals_modifier(modifiers, modifier_bit(ModifierKind::Export), /*help=*/true);
  p.advance(TokenKind::Import);
  ImportOrExportKind kind = ImportOrExportKind::Value;
  // `type` may be the marker or the alias itself, so it is first read as the name. In `import type
  // A = B` an identifier follows, so the kind becomes Type and the name `A`. In `import type = B`
  // an `=` follows, and the alias stays a value import called `type`.
  const bool type_word = p.token.kind == TokenKind::Type;
  BindingIdentifier id = p.parse_binding_identifier();
  if (p.is_ts && type_word && p.token.kind == TokenKind::Ident) {
    kind = ImportOrExportKind::Type;
    id = p.parse_binding_identifier();
  }
  return Declaration::from_ts_import_equals_declaration(
      p.parse_import_equals_declaration(start, kind, id));
}

// `function` (after modifiers, or after `async`).
[[gnu::noinline]] Declaration parse_function_after_modifiers(ParserImpl& p, uint32_t start,
                                                             bool is_async,
                                                             const Modifiers& modifiers) {
  p.expect(TokenKind::Function);
  bool is_generator = false;
  // The position of the star is passed on beside the flag, so that the function parser can place
  // an error on the star itself.
  std::optional<uint32_t> star;
  if (p.token.kind == TokenKind::Star) {
    star = p.token.start;
    is_generator = true;
    p.bump();
  }
  std::optional<BindingIdentifier> id =
      p.parse_function_name(FunctionContext::Declaration, is_async, is_generator);
  // The form tells the function parser whether the declaration is ambient; it depends only on the
  // `declare` modifier, not on the surrounding context.
  const FunctionContext context = modifiers.contains(ModifierKind::Declare)
                                      ? FunctionContext::AmbientDeclarationForm
                                      : FunctionContext::DeclarationForm;
  Function* function = p.parse_function(start, id, is_async, is_generator, star, context,
                                        FormalParameterKind::FormalParameter, modifiers);
  return Declaration::from_function_declaration(function);
}

// `using x` or `await using x` after `export` or `declare`: never allowed.
[[gnu::noinline]] Declaration report_exported_using(ParserImpl& p, uint32_t start) {
  if (p.token.kind == TokenKind::Await) p.bump();
  p.bump();  // `using`
  const BindingIdentifier id = p.parse_binding_identifier();
  // The error is fatal and carries the name that was read: `export using x` is reported with `x`,
  // over a span from the start of the statement to the end of the name. The returned node only
  // fills the place.
  p.record_fatal_error(DeferredParseError::with_texts(DeferredErrorKind::ExportedUsing,
                                                      p.span_from(start), id.name.as_str()));
  return empty_variable_declaration(p, start);
}

// A heritage entry that is a name, with optional type arguments: kept when
// a token that may follow an entry comes next, else rewound (false).
[[gnu::noinline]] bool parse_heritage_name(ParserImpl& p, TSInterfaceHeritage& heritage) {
  const uint32_t start = p.token.start;
  const bool is_this = p.token.kind == TokenKind::This;
  // The name is read on trial, type arguments included, and the token after it decides. `extends
  // A<T> {` ends at `{` and is kept. `extends f() {` stops at `(`, so everything is rewound and
  // the caller reads `f()` as an expression.
  ParserCheckpoint cp = p.checkpoint();
  TSTypeName name;
  if (is_this) {
    ThisExpression* node = p.make<ThisExpression>();
    node->span = p.token.span();
    p.bump();
    name = TSTypeName::from_this_expression(node);
  } else {
    name = TSTypeName::from_identifier_reference(p.parse_identifier_reference());
  }
  if (p.token.kind == TokenKind::Dot) name = p.parse_qualified_name_rest(name, start);
  TSTypeParameterInstantiation* type_arguments = p.parse_ts_type_arguments();
  switch (p.token.kind) {
    case TokenKind::Implements:
    case TokenKind::Comma:
    case TokenKind::LCurly:
    case TokenKind::Extends:
    case TokenKind::Eof:
      p.discard(std::move(cp));
      // The caller's record is written only once the name is accepted; on the false path it is
      // still untouched.
      heritage.expression = name;
      heritage.type_arguments = type_arguments;
      heritage.span = p.span_from(start);
      // `this` is accepted as a name only to produce this error with a full span; the entry stays
      // in the list.
      if (is_this) p.error_at(DeferredErrorKind::InvalidInterfaceExtends, heritage.span);
      return true;
    default:
      p.rewind(std::move(cp));
      return false;
  }
}

// One entry of an interface's `extends` list: a name with optional type
// arguments when it is one, else an expression kept as a placeholder.
TSInterfaceHeritage parse_interface_heritage(ParserImpl& p) {
  TSInterfaceHeritage heritage;
  // `this` is tested separately because it is no identifier reference. Whether `yield` and `await`
  // can be names depends on the context, hence the two flags.
  if (p.token.kind == TokenKind::This ||
      is_identifier_reference_token(p.token.kind, has(p.ctx, ParserContext::Yield),
                                    has(p.ctx, ParserContext::Await))) {
    if (parse_heritage_name(p, heritage)) return heritage;
  }
  const uint32_t start = p.token.start;
  const Expression expression = p.parse_assignment_expression();
  // Whatever arrives here is an error, since an interface can extend only names. The expression
  // was read to get past it, and its span is what the error shows.
  p.error_at(DeferredErrorKind::InvalidInterfaceExtends, expression.span());
  heritage.expression = dummy<TSTypeName>(p.allocator);
  heritage.span = p.span_from(start);
  return heritage;
}

}  // namespace

Modifiers ParserImpl::parse_declaration_modifiers() {
  Modifiers modifiers;
  for (;;) {
    const uint8_t index = modifier_kind_of_token(token.kind);
    // The index is checked before it is cast to a `ModifierKind`, as `kNoModifier` is not one. The
    // second test lets a modifier word that is not used as a modifier end the loop unread.
    if (index == kNoModifier || !modifier_can_follow()) break;
    const ModifierKind kind = ModifierKind(index);
    const uint32_t start = token.start;
    bump();
    // Compares with the flags gathered so far, before this modifier is added. A conflicting
    // modifier is reported and still added, so later checks see it as present.
    if (modifiers.flags & modifier_conflicts(kind)) {
      report_modifier_order(kind, start, modifiers.flags);
    }
    modifiers.add(kind, start);
  }
  return modifiers;
}

bool ParserImpl::is_start_of_declaration() {
  // This tests whether there is an answer, not whether the answer is true: a definite false is
  // returned as well. `type Foo` is settled here with one peek, while `declare class C` gives no
  // answer and takes the longer walk on a checkpoint.
  if (const std::optional<bool> answer = declaration_follows(token.kind, peek_token())) {
    return *answer;
  }
  return declaration_after_modifiers_ahead(*this);
}

Declaration ParserImpl::parse_declaration_with_modifiers(uint32_t start, StatementContext context) {
  const Modifiers modifiers = parse_declaration_modifiers();
  const bool declare = modifiers.contains(ModifierKind::Declare);
  // Must run before this function sets the ambient flag itself; otherwise `namespace N { declare
  // const x }` would be reported. In `declare namespace N { declare const x }` the outer `declare`
  // has set the flag and the block has cleared the top-level one, so the inner `declare` is an
  // error.
  if (declare && has(ctx, ParserContext::Ambient) && !has(ctx, ParserContext::TopLevel)) {
    error_at(DeferredErrorKind::DeclareInAmbientContext,
             modifier_span(modifiers.start(ModifierKind::Declare), ModifierKind::Declare));
  }
  const ParserContext saved = ctx;
  // The await flag of the surroundings does not carry over into the declaration; it is on only if
  // `async` was among the modifiers. The ambient flag is only ever added, so a declaration nested
  // in an ambient one stays ambient.
  ctx &= ~ParserContext::Await;
  if (declare) ctx |= ParserContext::Ambient;
  if (modifiers.contains(ModifierKind::Async)) ctx |= ParserContext::Await;
  const Declaration declaration = parse_declaration(start, modifiers, new_vec<Decorator>());
  ctx = saved;
  // Judged after the whole declaration has been read, so the error covers all of it and the parse
  // continues behind it.
  if (is_single_statement_position(context)) {
    error_at(DeferredErrorKind::DeclarationSingleStatement, declaration.span());
  }
  return declaration;
}

Declaration ParserImpl::parse_declaration(uint32_t start, const Modifiers& modifiers,
                                          ArenaVec<Decorator> decorators) {
  // Classes come first because they are the only declarations here that take decorators. For all
  // others each decorator gets its own error and the declaration is then parsed as usual.
  if (token.kind == TokenKind::Class) {
    return Declaration::from_class_declaration(
        parse_class(start, ClassType::ClassDeclaration, modifiers, decorators));
  }
  for (const Decorator& decorator : decorators) {
    error_at(DeferredErrorKind::DecoratorsNotValid, decorator.span);
  }
  const bool declare = modifiers.contains(ModifierKind::Declare);
  switch (token.kind) {
    case TokenKind::Var:
    case TokenKind::Let:
    case TokenKind::Const: {
      const VariableDeclarationKind kind =
          token.kind == TokenKind::Var   ? VariableDeclarationKind::Var
          : token.kind == TokenKind::Let ? VariableDeclarationKind::Let
                                         : VariableDeclarationKind::Const;
      bump();
      report_disallowed_modifiers(DeferredErrorKind::ModifierNotAllowed, modifiers, kDeclareOnly,
                                  /*help=*/true);
      return Declaration::from_variable_declaration(
          parse_variable_declaration_list(start, kind, /*statement_form=*/true, declare));
    }
    case TokenKind::Using:
      // `using` is also a valid name, so the keyword alone is not enough. If no declaration
      // follows, the case falls out of the switch and ends at the unexpected token below.
      if (is_using_declaration()) return report_exported_using(*this, start);
      break;
    case TokenKind::Await:
      if (is_await_using_declaration()) return report_exported_using(*this, start);
      break;
    case TokenKind::Import:
      // Not behind the TypeScript test: the alias is parsed in JavaScript too, and
      // `parse_import_equals_declaration` reports it there with a precise error.
      return parse_import_alias(*this, start, modifiers);
    case TokenKind::Function:
      return parse_function_after_modifiers(*this, start, modifiers.contains(ModifierKind::Async),
                                            modifiers);
    case TokenKind::Async: {
      const Token next = peek_token();
      // `async` must have `function` behind it on the same line, otherwise it does not start a
      // function and the token is rejected as unexpected.
      if (next.kind != TokenKind::Function || next.is_on_new_line) break;
      advance(TokenKind::Async);
      return parse_function_after_modifiers(*this, start, /*is_async=*/true, modifiers);
    }
    default:
      break;
  }
  // Outside TypeScript none of these keywords is dispatched, so `enum E {}` in a JavaScript file
  // ends in the unexpected-token error below.
  if (is_ts) {
    switch (token.kind) {
      case TokenKind::Enum:
        return parse_enum_declaration(start, modifiers);
      case TokenKind::Interface:
        advance(TokenKind::Interface);
        return Declaration::from_ts_interface_declaration(
            parse_interface_declaration(start, modifiers));
      case TokenKind::Type:
        return parse_type_alias(*this, start, modifiers);
      case TokenKind::Namespace:
        advance(TokenKind::Namespace);
        return Declaration::from_ts_namespace_declaration(
            parse_namespace_declaration(start, TSModuleDeclarationKind::Namespace, modifiers));
      case TokenKind::Module:
        advance(TokenKind::Module);
        // The token after `module` picks the form: `module "m"` is a module declaration, whereas
        // `module A.B` is a namespace whose kind records which keyword was written.
        if (token.kind == TokenKind::Str) {
          return Declaration::from_ts_module_declaration(
              parse_string_module_declaration(start, modifiers));
        }
        return Declaration::from_ts_namespace_declaration(
            parse_namespace_declaration(start, TSModuleDeclarationKind::Module, modifiers));
      case TokenKind::Global:
        return parse_global_declaration(*this, start, modifiers);
      default:
        break;
    }
  }
  unexpected_token();
  return empty_variable_declaration(*this, start);
}

TSInterfaceDeclaration* ParserImpl::parse_interface_declaration(uint32_t start,
                                                                const Modifiers& modifiers) {
  TSInterfaceDeclaration* node = make<TSInterfaceDeclaration>();
  node->id = parse_binding_identifier();
  check_reserved_type_name(node->id, "Interface");
  node->type_parameters = parse_type_parameter_list(/*allow_variance=*/true);
  report_const_type_parameters(*this, node->type_parameters);
  node->extends = new_vec<TSInterfaceHeritage>();

  bool extends_seen = false;
  std::optional<Span> implements_clause;
  // Accepts the clauses in any order and number so that each misuse gets its own error. With
  // `interface A implements B extends C {}` the `extends` is reported for coming late, pointing
  // back at `implements B`; `C` is still stored; and after the body the `implements` clause itself
  // is reported.
  while (token.kind == TokenKind::Extends || token.kind == TokenKind::Implements) {
    const Span keyword = token.span();
    if (token.kind == TokenKind::Implements) {
      if (implements_clause) {
        error_with_second_span(*this, DeferredErrorKind::ImplementsAlreadySeen, keyword,
                               *implements_clause);
      }
      if (!is_ts) error_at(DeferredErrorKind::ImplementsInJavaScript, keyword);
      bump();
      // Read for the checks only: an interface implements nothing.
      for (;;) {
        parse_type_name();
        parse_type_reference_arguments();
        if (token.kind != TokenKind::Comma || has_fatal()) break;
        bump();
      }
      // Only the first clause is remembered. Its span runs from the keyword to the last name, and
      // both later errors that mention the clause use it.
      if (!implements_clause) implements_clause = span_from(keyword.start);
      continue;
    }
    if (extends_seen) {
      error_at(DeferredErrorKind::ExtendsAlreadySeen, keyword);
      // A second list is read to move past it and then dropped, so the node keeps the entries of
      // the first `extends`.
      parse_interface_extends();
      continue;
    }
    if (implements_clause) {
      error_with_second_span(*this, DeferredErrorKind::ExtendsAfterImplements, keyword,
                             *implements_clause);
    }
    node->extends = parse_interface_extends();
    extends_seen = true;
  }

  TSInterfaceBody* body = make<TSInterfaceBody>();
  // Taken at the opening brace, because the member list parser consumes the braces and the body's
  // span has to include them.
  const uint32_t body_start = token.start;
  body->body = parse_type_member_list();
  body->span = span_from(body_start);
  node->body = body;

  report_interface_modifier(modifiers, kDeclareOnly, /*help=*/true);
  if (implements_clause) error_at(DeferredErrorKind::InterfaceImplements, *implements_clause);
  node->declare = modifiers.contains(ModifierKind::Declare);
  node->span = span_from(start);
  return node;
}

ArenaVec<TSInterfaceHeritage> ParserImpl::parse_interface_extends() {
  const Span keyword = token.span();
  advance(TokenKind::Extends);
  ArenaVec<TSInterfaceHeritage> list = new_vec<TSInterfaceHeritage>();
  // Has to be checked before the first entry. Otherwise the `{` of the body in `interface A
  // extends {}` would be read as an object literal expression. The brace stays unread for the
  // body.
  if (token.kind == TokenKind::LCurly) {
    error_at(DeferredErrorKind::EmptyExtendsList, keyword);
    return list;
  }
  while (!has_fatal()) {
    list.push(parse_interface_heritage(*this));
    if (token.kind != TokenKind::Comma) break;
    // Saved before the bump because the error belongs to the comma. In `extends A, {` the comma is
    // reported, the list keeps `A`, and the brace is left for the body.
    const Span comma = token.span();
    bump();
    if (token.kind == TokenKind::LCurly) {
      error_at(DeferredErrorKind::TrailingComma, comma);
      break;
    }
  }
  return list;
}

Declaration ParserImpl::parse_enum_declaration(uint32_t start, const Modifiers& modifiers) {
  advance(TokenKind::Enum);
  TSEnumDeclaration* node = make<TSEnumDeclaration>();
  node->id = parse_binding_identifier();
  check_reserved_type_name(node->id, "Enum");
  // Used twice: as the place an unclosed body points back to, and as the start of the body's span.
  const Span opening = token.span();
  expect(TokenKind::LCurly);
  node->body.members = new_vec<TSEnumMember>();
  while (!at_list_end(token) && token.kind != TokenKind::RCurly && !has_fatal()) {
    node->body.members.push(parse_enum_member());
    if (token.kind == TokenKind::RCurly) break;
    if (token.kind != TokenKind::Comma) {
      report_expected_separator_or_closing(TokenKind::RCurly, opening);
      break;
    }
    bump();
  }
  expect(TokenKind::RCurly);
  node->body.span = span_from(opening.start);
  // `const` arrives as a modifier, so `const enum E` relies on this wider mask. The other
  // declarations in this function's company would report it.
  report_disallowed_modifiers(DeferredErrorKind::ModifierNotAllowed, modifiers,
                              kDeclareOnly | modifier_bit(ModifierKind::Const), /*help=*/true);
  node->const_ = modifiers.contains(ModifierKind::Const);
  node->declare = modifiers.contains(ModifierKind::Declare);
  node->span = span_from(start);
  return Declaration::from_ts_enum_declaration(node);
}

TSEnumMember ParserImpl::parse_enum_member() {
  const uint32_t start = token.start;
  TSEnumMember member;
  switch (token.kind) {
    case TokenKind::LBrack: {
      bump();
      const ParserContext saved = ctx;
      ctx |= ParserContext::In;
      const Expression key = parse_assignment_expression();
      ctx = saved;
      expect(TokenKind::RBrack);
      // Of the bracketed keys only fixed text is a name: `["a"]`, or a template that has one quasi
      // and no expressions. `[1]` is a fatal numeric error, and `[a]` or a template with a
      // substitution a fatal computed one.
      if (StringLiteral* string = key.as_string_literal()) {
        member.id = TSEnumMemberName::from_computed_string(string);
      } else if (TemplateLiteral* tpl = key.as_template_literal();
                 tpl != nullptr && tpl->quasis.len() == 1 && tpl->expressions.empty()) {
        member.id = TSEnumMemberName::from_template_string(tpl);
      } else {
        fatal_at(key.kind() == ExpressionKind::NumericLiteral
                     ? DeferredErrorKind::NumericEnumMember
                     : DeferredErrorKind::ComputedEnumMember,
                 key.span());
      }
      break;
    }
    case TokenKind::Str:
      member.id = TSEnumMemberName::from_string(alloc(string_literal_at_token(*this)));
      break;
    case TokenKind::NoSubstitutionTemplate:
    case TokenKind::TemplateHead:
      // A template is allowed as a member name only inside brackets, so here even one without
      // substitutions is fatal.
      fatal_at(DeferredErrorKind::ComputedEnumMember, token.span());
      break;
    default:
      if (is_number_kind(token.kind)) {
        fatal_at(DeferredErrorKind::NumericEnumMember, token.span());
      } else {
        member.id = TSEnumMemberName::from_identifier(alloc(parse_identifier_name()));
      }
      break;
  }
  // The fatal branches leave the name unset. A placeholder goes in so that a member never leaves
  // this function without one.
  if (member.id.is_none()) member.id = dummy<TSEnumMemberName>(allocator);
  if (eat(TokenKind::Eq)) member.initializer = parse_assignment_expression();
  member.span = span_from(start);
  return member;
}

TSNamespaceDeclaration* ParserImpl::parse_namespace_declaration(uint32_t start,
                                                                TSModuleDeclarationKind kind,
                                                                const Modifiers& modifiers) {
  // `a.b.c` nests a declaration per name. The chain is built in a loop, and
  // the spans, which all end with the block, are closed in a second one: a
  // long name costs no stack.
  TSNamespaceDeclaration* outer = make<TSNamespaceDeclaration>();
  // For now the span only stores where the node starts; the closing loop reads that start back.
  // The outermost node begins at the declaration's start, an inner one at its own name.
  outer->span = Span(start, start);
  outer->kind = kind;
  outer->id = parse_binding_identifier();
  TSNamespaceDeclaration* innermost = outer;
  while (token.kind == TokenKind::Dot && !has_fatal()) {
    bump();
    TSNamespaceDeclaration* inner = make<TSNamespaceDeclaration>();
    inner->span = Span(token.start, token.start);
    inner->kind = kind;
    inner->id = parse_binding_identifier();
    innermost->body = TSModuleDeclarationBody::from_ts_namespace_declaration(inner);
    innermost = inner;
  }
  innermost->body =
      TSModuleDeclarationBody::from_ts_module_block(parse_ts_module_block(/*namespace_body=*/true));
  // Walks down the bodies until one is a block, for which the cast gives null. For `namespace a.b
  // {}` the outer span runs from the declaration's start to `}`, and the inner one from `b` to the
  // same `}`.
  for (TSNamespaceDeclaration* node = outer; node != nullptr;
       node = node->body.as_ts_namespace_declaration()) {
    node->span = span_from(node->span.start);
  }
  // Only the outermost declaration is marked; the nodes for the later names of a dotted path keep
  // their default.
  outer->declare = declare_only(*this, modifiers);
  return outer;
}

TSModuleDeclaration* ParserImpl::parse_string_module_declaration(uint32_t start,
                                                                 const Modifiers& modifiers) {
  TSModuleDeclaration* node = make<TSModuleDeclaration>();
  if (token.kind == TokenKind::Str) {
    node->id = string_literal_at_token(*this);
  } else {
    unexpected_token();
    node->id = dummy<StringLiteral>(allocator);
  }
  // The flag is on when this declaration carries `declare` itself, since the caller sets it before
  // parsing, or when something around it is ambient.
  if (!has(ctx, ParserContext::Ambient)) {
    error_at(DeferredErrorKind::QuotedNameNotAmbientModule, node->id.span);
  }
  if (token.kind == TokenKind::LCurly) {
    node->body = parse_ts_module_block(/*namespace_body=*/false);
  } else {
    // The body is optional: `declare module "m";` ends here with `body` left unset, so readers of
    // the node must expect that.
    consume_semicolon();
  }
  node->declare = declare_only(*this, modifiers);
  node->span = span_from(start);
  return node;
}

TSModuleBlock* ParserImpl::parse_ts_module_block(bool namespace_body) {
  // A body nests its statements; like a function it counts as a level.
  NestingGuard nesting(*this);
  // The call is started again from the beginning with the same argument, so this test must stay
  // ahead of anything that consumes a token or changes the context.
  if (stack_low()) return nesting.again([&] { return parse_ts_module_block(namespace_body); });
  const uint32_t start = token.start;
  expect(TokenKind::LCurly);
  const ParserContext saved = ctx;
  // Only the top-level flag is cleared and the ambient one passes through. That pairing is how a
  // `declare` inside an ambient block is recognised.
  ctx &= ~ParserContext::TopLevel;
  const StatementList list = parse_statement_list_with_directives(namespace_body);
  ctx = saved;
  expect(TokenKind::RCurly);
  TSModuleBlock* block = make<TSModuleBlock>();
  block->directives = list.directives;
  block->body = list.statements;
  block->span = span_from(start);
  return block;
}

TSImportEqualsDeclaration* ParserImpl::parse_import_equals_declaration(
    uint32_t start, ImportOrExportKind import_kind, BindingIdentifier id) {
  expect(TokenKind::Eq);
  TSImportEqualsDeclaration* node = make<TSImportEqualsDeclaration>();
  node->id = id;
  node->import_kind = import_kind;
  const uint32_t reference_start = token.start;
  if (token.kind == TokenKind::Require) {
    advance(TokenKind::Require);
    expect(TokenKind::LParen);
    TSExternalModuleReference* reference = make<TSExternalModuleReference>();
    if (token.kind == TokenKind::Str) {
      reference->expression = string_literal_at_token(*this);
    } else {
      unexpected_token();
      reference->expression = dummy<StringLiteral>(allocator);
    }
    expect(TokenKind::RParen);
    reference->span = span_from(reference_start);
    node->module_reference = TSModuleReference::from_external_module_reference(reference);
  } else if (token.kind == TokenKind::This) {
    // The error does not stop the alias: `this` is kept as an identifier reference so that the
    // node has a target.
    error_at(DeferredErrorKind::ReservedWordAsIdentifier, token.span(), "this");
    IdentifierReference* reference = make<IdentifierReference>();
    reference->span = token.span();
    reference->name = make_ident(token_text());
    bump();
    node->module_reference = TSModuleReference::from_identifier_reference(reference);
  } else {
    const IdentifierName name = parse_identifier_name();
    IdentifierReference* reference = make<IdentifierReference>();
    reference->span = name.span;
    reference->name = name.name;
    node->module_reference = TSModuleReference::from_identifier_reference(reference);
    if (token.kind == TokenKind::Dot) {
      const TSTypeName qualified = parse_qualified_name_rest(
          TSTypeName::from_identifier_reference(reference), reference_start);
      // The plain reference is already stored, so it remains the target if the result is not a
      // qualified name. For `import a = B.C` it is replaced by `B.C`.
      if (TSQualifiedName* q = qualified.as_qualified_name()) {
        node->module_reference = TSModuleReference::from_qualified_name(q);
      }
    }
  }
  consume_semicolon();
  node->span = span_from(start);
  if (!is_ts) error_at(DeferredErrorKind::ImportEqualsInJavaScript, node->span);
  // `import type A = require("m")` is accepted, while `import type A = B.C` is reported because
  // its target is a name and not an external module. The check needs the finished target, so it
  // comes last.
  if (import_kind == ImportOrExportKind::Type &&
      node->module_reference.kind() != TSModuleReferenceKind::ExternalModuleReference) {
    error_at(DeferredErrorKind::ImportAliasTypeOnly, node->span);
  }
  return node;
}

}  // namespace nuv::parser
