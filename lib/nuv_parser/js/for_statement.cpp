// Variable declarations (`var`, `let`, `const`, `using`, `await using`)
// with their declarators, `let` as a keyword or a name, and the `for`,
// `for-in`, `for-of` and `for await` statements with their heads.
#include "nuv_parser/cursor/parser_impl.h"

namespace nuv::parser {

using namespace ast;  // NOLINT: the grammar speaks in node types

namespace {

// After a `let` that cannot start a declaration, the operators that make it
// the left operand of an expression.
bool is_operator_after_let(TokenKind kind) {
  // `++`, `--`, `.`, `(` and `?.` are left to the caller, which for the first two must also know
  // whether they are on the same line. `[` is absent because `let [` opens a destructuring
  // declaration.
  switch (kind) {
    case TokenKind::In:
    case TokenKind::Instanceof:
    case TokenKind::Amp:
    case TokenKind::Amp2:
    case TokenKind::Amp2Eq:
    case TokenKind::AmpEq:
    case TokenKind::Caret:
    case TokenKind::CaretEq:
    case TokenKind::Eq:
    case TokenKind::Eq2:
    case TokenKind::Eq3:
    case TokenKind::GtEq:
    case TokenKind::LAngle:
    case TokenKind::LtEq:
    case TokenKind::Minus:
    case TokenKind::MinusEq:
    case TokenKind::Neq:
    case TokenKind::Neq2:
    case TokenKind::Percent:
    case TokenKind::PercentEq:
    case TokenKind::Pipe:
    case TokenKind::Pipe2:
    case TokenKind::Pipe2Eq:
    case TokenKind::PipeEq:
    case TokenKind::Plus:
    case TokenKind::PlusEq:
    case TokenKind::Question2:
    case TokenKind::Question2Eq:
    case TokenKind::RAngle:
    case TokenKind::ShiftLeft:
    case TokenKind::ShiftLeftEq:
    case TokenKind::ShiftRight:
    case TokenKind::ShiftRight3:
    case TokenKind::ShiftRight3Eq:
    case TokenKind::ShiftRightEq:
    case TokenKind::Slash:
    case TokenKind::SlashEq:
    case TokenKind::Star:
    case TokenKind::Star2:
    case TokenKind::Star2Eq:
    case TokenKind::StarEq:
      return true;
    default:
      return false;
  }
}

// Both kinds share the initializer rules: they need one where `const` does, and an initializer in
// an ambient context is not reported a second time for them.
bool is_using_kind(VariableDeclarationKind kind) {
  return kind == VariableDeclarationKind::Using || kind == VariableDeclarationKind::AwaitUsing;
}

// Records with more than a span, built out of line: a record is 72 bytes,
// and the recursive frames of the loop grammar should not hold one.
[[gnu::noinline]] void report_for_await_outside_async(ParserImpl& p) {
  // The label is the current token, so this has to run while the parser still stands on `await`.
  DeferredParseError error =
      DeferredParseError::at(DeferredErrorKind::ForAwaitOutsideAsync, p.token.span());
  // Unlike a top-level `await`, this does not make a file a module.
  if (has(p.ctx, ParserContext::TopLevel)) {
    p.record_script_only_error(std::move(error));
  } else {
    // Inside a function that is not async the loop is wrong in scripts and modules alike, so the
    // error is final at once.
    p.push_error(std::move(error));
  }
}

// One error kind serves both loops; the flag is true for `in` and false for `of`.
[[gnu::noinline]] void report_multiple_for_declarations(ParserImpl& p, Span span, bool in) {
  p.push_error(
      DeferredParseError::at(DeferredErrorKind::MultipleForInOfDeclarations, span).and_flag(in));
}

// The caller has already handled lists of more than one declarator, so in practice this looks at a
// single one.
bool has_initializer(const VariableDeclaration& declaration) {
  for (const VariableDeclarator& declarator : declaration.declarations) {
    if (declarator.init.is_some()) return true;
  }
  return false;
}

}  // namespace

// ---- let, const and var -------------------------------------------------

Statement ParserImpl::parse_let_statement(uint32_t start, StatementContext context) {
  // Nothing is consumed while deciding: the current token stays `let` until a branch is chosen, so
  // the expression branches can read it again as a name.
  const Token peeked = peek_token();
  const TokenKind next = peeked.kind;
  // False where the grammar takes a single statement, such as a loop body; a lexical declaration
  // is not permitted there.
  const bool list_position = !is_single_statement_position(context);
  // The common case, for instance `let x = 1`. It is limited to statement lists, so in a loop body
  // even `let x` has to go through the tests below.
  if (list_position && can_follow_let_in_declaration(next)) {
    advance(TokenKind::Let);
    return Statement::from_variable_declaration(parse_variable_declaration_list(
        start, VariableDeclarationKind::Let, /*statement_form=*/true, /*declare=*/false));
  }
  // `let` as a name: an operand (`let = 1`, `let in o`, `let++`), an object
  // (`let.x`, `let(x)`, `let?.x`), or alone. A `++` on the next line is a
  // prefix of the next statement (`let\n++x`).
  const bool postfix_update =
      (next == TokenKind::Plus2 || next == TokenKind::Minus2) && !peeked.is_on_new_line;
  if (is_operator_after_let(next) || next == TokenKind::Dot || next == TokenKind::LParen ||
      next == TokenKind::QuestionDot || postfix_update) {
    // `let` has not been consumed, so it becomes the first operand of the expression.
    return parse_expression_or_labeled_statement();
  }
  // No declaration can go on from here: `let;`, `let}`, `let` at the end, or
  // a token on the next line that cannot start a binding (`let\n++x`), where
  // the line break ends the statement.
  const bool ends_here = next == TokenKind::Semicolon || next == TokenKind::RCurly ||
                         next == TokenKind::Eof || peeked.is_on_new_line;
  // In a list, whatever does not end the statement is read as a declaration, so that the error
  // comes from the missing binding. In a single-statement position only `let [` is read that way:
  // `for (;;) let [a] = b` gives a complete declaration, which is then reported as not allowed
  // there.
  if (list_position ? !ends_here : next == TokenKind::LBrack) {
    advance(TokenKind::Let);
    return parse_lexical_declaration_statement(start, VariableDeclarationKind::Let, context);
  }
  // What is left is `let` standing alone as a name, as in `let;` or `let` before a line break. The
  // span is taken after the semicolon so that it includes it.
  ExpressionStatement* statement = make<ExpressionStatement>();
  statement->expression = Expression::from_identifier_reference(parse_identifier_reference());
  consume_semicolon();
  statement->span = span_from(start);
  return Statement::from_expression_statement(statement);
}

// Expects the keyword to be consumed already and `start` to be its offset. The declaration is
// returned even when its position is wrong, so parsing goes on with a complete node.
Statement ParserImpl::parse_lexical_declaration_statement(uint32_t start,
                                                          VariableDeclarationKind kind,
                                                          StatementContext context) {
  VariableDeclaration* declaration =
      parse_variable_declaration_list(start, kind, /*statement_form=*/true, /*declare=*/false);
  // Checked after parsing because the error covers the whole declaration, which has no span
  // before.
  if (is_single_statement_position(context)) {
    error_at(DeferredErrorKind::LexicalDeclarationSingleStatement, declaration->span);
  }
  return Statement::from_variable_declaration(declaration);
}

// The keyword is already consumed and `start` is where it began. `statement_form` switches on two
// things, the initializer check for each declarator and the closing semicolon. A `for` head passes
// false for both: its `in` or `of` may still follow, and only a three-part head needs the
// initializers, which `parse_for_statement_rest` checks later.
VariableDeclaration* ParserImpl::parse_variable_declaration_list(uint32_t start,
                                                                 VariableDeclarationKind kind,
                                                                 bool statement_form,
                                                                 bool declare) {
  VariableDeclaration* declaration = make<VariableDeclaration>();
  declaration->kind = kind;
  declaration->declare = declare;
  declaration->declarations = new_vec<VariableDeclarator>();
  // At least one declarator is read even if nothing suitable follows the keyword, so the list is
  // not empty. The fatal test comes before `eat`, which stops the loop without consuming another
  // comma.
  do {
    declaration->declarations.push(parse_variable_declarator(statement_form, kind));
  } while (!has_fatal() && eat(TokenKind::Comma));
  if (statement_form) consume_semicolon();
  // Taken after the semicolon, so in statement form `let a;` spans 0 to 6, while in a loop head
  // the span ends with the last declarator.
  declaration->span = span_from(start);
  return declaration;
}

// Reads the parts in source order: binding, `!`, `?`, type, initializer. Rules that depend on
// several parts wait until all are known.
VariableDeclarator ParserImpl::parse_variable_declarator(bool init_required,
                                                         VariableDeclarationKind kind) {
  const uint32_t start = token.start;
  VariableDeclarator declarator;
  declarator.id = parse_binding_pattern();
  Span bang;
  // The `!` counts only in TypeScript, on the same line and after a plain name; after a pattern or
  // a line break it is left for the caller to meet.
  if (is_ts && token.kind == TokenKind::Bang && !token.is_on_new_line &&
      declarator.id.as_binding_identifier()) {
    // The span is kept because whether the `!` is wrong depends on the type and the initializer,
    // which come later.
    bang = token.span();
    bump();
    declarator.definite = true;
  }
  // The `?` is skipped after the report so that the type behind it, as in `let x?: number`, is
  // still read.
  if (token.kind == TokenKind::Question) {
    error_at(DeferredErrorKind::OptionalDeclaration, token.span());
    bump();
  }
  if (is_ts && token.kind == TokenKind::Colon) {
    declarator.type_annotation = parse_ts_type_annotation();
  }
  // An assignment expression stops at a comma, so in `a = 1, b` the `b` starts the next
  // declarator.
  if (eat(TokenKind::Eq)) declarator.init = parse_assignment_expression();
  declarator.span = span_from(start);

  // In an ambient context `let x = 1` and `const x: number = 1` are reported below, and `const x =
  // 1` is not. The `using` kinds are left out because `parse_using_declaration` reports them as a
  // whole.
  const bool ambient = has(ctx, ParserContext::Ambient);
  // An ambient `const x = 1` declares a literal-typed constant.
  if (ambient && declarator.init.is_some() && !is_using_kind(kind) &&
      !(kind == VariableDeclarationKind::Const && !declarator.type_annotation)) {
    error_at(DeferredErrorKind::InitializerInAmbientContext, declarator.init.span());
  }
  if (init_required) check_declarator_initializer(declarator, kind);
  // At most one error is given for a `!`: `let x! = 1` has an initializer, `let x!` lacks a type,
  // and `let x!: T` is wrong only when ambient.
  if (declarator.definite) {
    if (declarator.init.is_some()) {
      error_at(DeferredErrorKind::DefiniteAssertionWithInitializer, bang);
    } else if (!declarator.type_annotation) {
      error_at(DeferredErrorKind::DefiniteAssertionWithoutType, bang);
    } else if (ambient) {
      error_at(DeferredErrorKind::DefiniteAssertionNotPermitted, bang);
    }
  }
  return declarator;
}

// Runs from two places: directly for declarations in statement form, and from
// `parse_for_statement_rest` once a head has turned out to have three parts.
void ParserImpl::check_declarator_initializer(const VariableDeclarator& declarator,
                                              VariableDeclarationKind kind) {
  // Ambient declarations describe values defined elsewhere and need no initializer.
  if (declarator.init.is_some() || has(ctx, ParserContext::Ambient)) return;
  DeferredErrorKind error;
  // The pattern test comes first, so `const {a};` is reported as destructuring without an
  // initializer and not as an empty `const`. `let [a];` is caught here too, while `let x;` falls
  // through to the return.
  if (!declarator.id.as_binding_identifier()) {
    error = DeferredErrorKind::MissingDestructuringInitializer;
  } else if (is_using_kind(kind)) {
    error = DeferredErrorKind::UsingWithoutInitializer;
  } else if (kind == VariableDeclarationKind::Const) {
    error = DeferredErrorKind::MissingConstInitializer;
  } else {
    return;
  }
  // With no initializer to point at, the label goes on the binding.
  error_at(error, declarator.id.span());
}

// ---- using and await using ------------------------------------------------

bool ParserImpl::is_using_declaration() {
  // Called with `using` as the current token. `using x` is a declaration, but with a line break
  // between them `using` is a name. `{` is accepted although patterns are not allowed, so that the
  // pattern can be reported; `[` is not, because `using[a]` is an element access.
  const Token next = peek_token();
  return !next.is_on_new_line &&
         (is_identifier_like_token(next.kind) || next.kind == TokenKind::LCurly);
}

// Called on `await`; both following tokens must be on the same line as the one before. `await
// using x` is a declaration, whereas `await using.x` awaits a property.
bool ParserImpl::is_await_using_declaration() {
  const Token next = peek_token();
  if (next.kind != TokenKind::Using || next.is_on_new_line) return false;
  // The second token is looked up only after the first has turned out to be `using`.
  const Token second = peek_second_token();
  return !second.is_on_new_line &&
         (is_identifier_like_token(second.kind) || second.kind == TokenKind::LCurly);
}

// Stricter than `is_using_declaration`, because after `using` in a head an `of` may be the loop
// keyword or the name being declared.
bool ParserImpl::is_using_declaration_in_for_head() {
  const Token next = peek_token();
  if (next.is_on_new_line) return false;
  // Only an unescaped `of` is the loop keyword: `for (using o\u0066 of x)`
  // declares a binding named `of`.
  if (next.kind == TokenKind::Of && !next.escaped) {
    // `for (using of x)` iterates over `x` with `using` as the target.
    const TokenKind after = peek_second_token().kind;
    // These tokens can follow a declared name, as in `for (using of = a;;)`. With anything else
    // `of` is the keyword, so `for (using of of)` loops over a variable named `of`.
    return after == TokenKind::Colon || after == TokenKind::Eq || after == TokenKind::Semicolon;
  }
  return is_identifier_like_token(next.kind);
}

// Starts on `using` or on the `await` before it, and leaves the semicolon to the caller.
VariableDeclaration* ParserImpl::parse_using_declaration(StatementContext context) {
  const uint32_t start = token.start;
  VariableDeclarationKind kind = VariableDeclarationKind::Using;
  if (token.kind == TokenKind::Await) {
    // Reported before the advance, while the current token is still `await`.
    if (!has(ctx, ParserContext::Await)) report_await_outside_async();
    advance(TokenKind::Await);
    kind = VariableDeclarationKind::AwaitUsing;
  }
  expect(TokenKind::Using);
  if (has(ctx, ParserContext::Ambient)) {
    error_at(kind == VariableDeclarationKind::Using ? DeferredErrorKind::UsingInAmbientContext
                                                    : DeferredErrorKind::AwaitUsingInAmbientContext,
             token.span());
  }
  VariableDeclaration* declaration = make<VariableDeclaration>();
  declaration->kind = kind;
  declaration->declarations = new_vec<VariableDeclarator>();
  // `parse_for_using_head` passes `ForBody` to make the initializer optional: in `for (using x of
  // y)` the loop supplies the value. A three-part head is checked later.
  const bool init_required = context != StatementContext::ForBody;
  do {
    VariableDeclarator declarator = parse_variable_declarator(init_required, kind);
    // A pattern is read in full and then rejected, so the remaining declarators are still parsed.
    if (!declarator.id.as_binding_identifier()) {
      error_at(DeferredErrorKind::UsingBindingPattern, declarator.id.span());
    }
    declaration->declarations.push(declarator);
  } while (!has_fatal() && eat(TokenKind::Comma));
  // Ends with the last declarator; `parse_using_statement` sets it again once the semicolon is
  // read.
  declaration->span = span_from(start);
  return declaration;
}

Statement ParserImpl::parse_using_statement(uint32_t start, StatementContext context) {
  VariableDeclaration* declaration = parse_using_declaration(context);
  consume_semicolon();
  // Widens the span to the semicolon, and does so before the error below uses it.
  declaration->span = span_from(start);
  if (is_single_statement_position(context)) {
    error_at(DeferredErrorKind::LexicalDeclarationSingleStatement, declaration->span);
  }
  return Statement::from_variable_declaration(declaration);
}

// ---- for statements -------------------------------------------------------
//
// The head productions return the loop node without its body; the body is
// parsed by `parse_for_statement` alone, so that a nested loop costs the
// stack of two frames, not of the whole head chain.

Statement ParserImpl::parse_for_statement(uint32_t start) {
  // The head comes back with its span ending at the `)` and with no body.
  const Statement loop = parse_for_head(start);
  const Statement body = parse_statement(StatementContext::ForBody);
  const Span span = span_from(start);
  // The head is one of three node types; whichever matches gets the body and a span that now
  // reaches its end. `loop` refers to that same node, so returning it returns the completed loop.
  if (ForStatement* node = loop.as_for_statement()) {
    node->body = body;
    node->span = span;
  } else if (ForInStatement* node = loop.as_for_in_statement()) {
    node->body = body;
    node->span = span;
  } else if (ForOfStatement* node = loop.as_for_of_statement()) {
    node->body = body;
    node->span = span;
  }
  return loop;
}

// Consumes everything up to and including the `)`. The first token after `(` picks the production,
// with further lookahead where that token could also be an ordinary name.
Statement ParserImpl::parse_for_head(uint32_t start) {
  advance(TokenKind::For);
  bool for_await = false;
  if (token.kind == TokenKind::Await) {
    if (!has(ctx, ParserContext::Await)) report_for_await_outside_async(*this);
    advance(TokenKind::Await);
    for_await = true;
  }
  // Kept so that a missing `)` can be reported together with the parenthesis it should close.
  const Span opening = token.span();
  expect(TokenKind::LParen);
  // Where a declaration in the head starts; `start` is the offset of the loop itself.
  const uint32_t head_start = token.start;
  switch (token.kind) {
    case TokenKind::Var:
    case TokenKind::Const: {
      const VariableDeclarationKind kind = token.kind == TokenKind::Var
                                               ? VariableDeclarationKind::Var
                                               : VariableDeclarationKind::Const;
      bump();
      return parse_for_variable_head(start, head_start, kind, for_await, opening);
    }
    case TokenKind::Let:
      // An escaped `let` is not the keyword. It goes to the expression head, and so does a `let`
      // with no binding after it, as in `for (let = 0;;)`.
      if (!token.escaped && can_follow_let_in_declaration(peek_token().kind)) {
        bump();
        return parse_for_variable_head(start, head_start, VariableDeclarationKind::Let, for_await,
                                       opening);
      }
      break;
    case TokenKind::Await:
      // Without a `using` declaration behind it, `await` starts an ordinary expression such as
      // `for (await x;;)`.
      if (is_await_using_declaration()) return parse_for_using_head(start, for_await, opening);
      break;
    case TokenKind::Using:
      if (is_using_declaration_in_for_head()) {
        return parse_for_using_head(start, for_await, opening);
      }
      break;
    case TokenKind::Semicolon:
    case TokenKind::RParen:
      // The first part is empty, as in `for (;;)`. A head that closes at once, `for ()`, comes
      // here too, so that the missing semicolon is what gets reported.
      return parse_for_statement_rest(start, ForStatementInit::none(), for_await, opening);
    default:
      break;
  }
  return parse_for_expression_head(start, for_await, opening);
}

Statement ParserImpl::parse_for_expression_head(uint32_t start, bool for_await, Span opening) {
  const uint32_t head_start = token.start;
  // Noted before parsing, since afterwards the current token is past the expression.
  const bool starts_with_let = token.kind == TokenKind::Let && !token.escaped;
  const bool starts_with_async = token.kind == TokenKind::Async && !token.escaped;
  const ParserContext saved = ctx;
  // With `In` cleared, `in` is not an operator and ends the expression: in `for (x in o)` the head
  // is `x` alone. Left set, `x in o` would be swallowed as one comparison.
  ctx &= ~ParserContext::In;
  const Expression head = parse_expression();
  ctx = saved;
  if (token.kind == TokenKind::In) {
    // The left side was read as an expression and must be turned into a target, which is what
    // makes `for ([a, b] in o)` a destructuring loop.
    return parse_for_in_rest(
        start, ForStatementLeft::from_assignment_target(expression_to_assignment_target(head)),
        for_await, opening);
  }
  if (token.kind == TokenKind::Of) {
    const IdentifierReference* name = head.as_identifier_reference();
    // `for (async of x)` is an error when `async` is the whole left side. `for (async.x of y)` is
    // allowed, and so is `for await (async of x)`.
    if (!for_await && starts_with_async && name && name->span.start == head_start) {
      error_at(DeferredErrorKind::ForOfAsync, head.span());
    }
    // Applies to any left side that begins with the word, so `for (let.x of y)` is reported as
    // well; the loop is still built.
    if (starts_with_let) error_at(DeferredErrorKind::ForOfLet, head.span());
    return parse_for_of_rest(
        start, ForStatementLeft::from_assignment_target(expression_to_assignment_target(head)),
        for_await, opening);
  }
  return parse_for_statement_rest(start, ForStatementInit::from_expression(head), for_await,
                                  opening);
}

// Called with the keyword consumed, which is why its offset arrives separately as
// `declaration_start`.
Statement ParserImpl::parse_for_variable_head(uint32_t start, uint32_t declaration_start,
                                              VariableDeclarationKind kind, bool for_await,
                                              Span opening) {
  const ParserContext saved = ctx;
  // Keeps an initializer from taking the loop's `in`: in `for (var x = a in b)` the initializer is
  // `a`.
  ctx &= ~ParserContext::In;
  VariableDeclaration* declaration = parse_variable_declaration_list(
      declaration_start, kind, /*statement_form=*/false, /*declare=*/false);
  // Restored before the rest of the head, where `in` may be an operator again.
  ctx = saved;
  return parse_for_loop_after_declaration(start, declaration, for_await, opening);
}

Statement ParserImpl::parse_for_using_head(uint32_t start, bool for_await, Span opening) {
  const ParserContext saved = ctx;
  ctx &= ~ParserContext::In;
  VariableDeclaration* declaration = parse_using_declaration(StatementContext::ForBody);
  ctx = saved;
  // `for (using x in o)` has no meaning in the language, but after the error it is still built as
  // a `for-in` loop.
  if (token.kind == TokenKind::In) {
    error_at(declaration->kind == VariableDeclarationKind::AwaitUsing
                 ? DeferredErrorKind::ForInAwaitUsing
                 : DeferredErrorKind::ForInUsing,
             declaration->span);
  }
  return parse_for_loop_after_declaration(start, declaration, for_await, opening);
}

Statement ParserImpl::parse_for_loop_after_declaration(uint32_t start,
                                                       VariableDeclaration* declaration,
                                                       bool for_await, Span opening) {
  // The token after the declaration settles the loop: `in`, `of`, or otherwise a three-part head.
  const bool in = token.kind == TokenKind::In;
  // Too many declarators take precedence over a forbidden initializer, so `for (let a = 1, b in
  // c)` gets one error, not two.
  if ((in || token.kind == TokenKind::Of) && declaration->declarations.len() > 1) {
    report_multiple_for_declarations(*this, declaration->span, in);
  } else if (in &&
             (declaration->kind == VariableDeclarationKind::Let ||
              declaration->kind == VariableDeclarationKind::Const) &&
             has_initializer(*declaration)) {
    // A `var` initializer is legacy syntax that still runs.
    error_at(DeferredErrorKind::ForInInitializer, declaration->span);
  }
  if (in) {
    return parse_for_in_rest(start, ForStatementLeft::from_variable_declaration(declaration),
                             for_await, opening);
  }
  if (token.kind == TokenKind::Of) {
    return parse_for_of_rest(start, ForStatementLeft::from_variable_declaration(declaration),
                             for_await, opening);
  }
  return parse_for_statement_rest(start, ForStatementInit::from_variable_declaration(declaration),
                                  for_await, opening);
}

Statement ParserImpl::parse_for_in_rest(uint32_t start, ForStatementLeft left, bool for_await,
                                        Span opening) {
  advance(TokenKind::In);
  ForInStatement* node = make<ForInStatement>();
  node->left = left;
  // `for-in` takes a full expression, so `for (a in b, c)` loops over the value of `c`.
  node->right = parse_expression();
  expect_closing(TokenKind::RParen, opening);
  // `for await` needs `of`. The error waits for the `)` so that its span covers the whole head.
  if (for_await) error_at(DeferredErrorKind::ForAwaitWithoutOf, span_from(start));
  node->span = span_from(start);
  return Statement::from_for_in_statement(node);
}

Statement ParserImpl::parse_for_of_rest(uint32_t start, ForStatementLeft left, bool for_await,
                                        Span) {
  advance(TokenKind::Of);
  ForOfStatement* node = make<ForOfStatement>();
  // Only this loop records `await`; the other two report it instead.
  node->await = for_await;
  node->left = left;
  // Unlike `for-in`, one assignment expression is taken: in `for (a of b, c)` it stops at the
  // comma, and the expected `)` is then missing.
  node->right = parse_assignment_expression();
  expect(TokenKind::RParen);
  node->span = span_from(start);
  return Statement::from_for_of_statement(node);
}

Statement ParserImpl::parse_for_statement_rest(uint32_t start, ForStatementInit init,
                                               bool for_await, Span opening) {
  expect(TokenKind::Semicolon);
  // The declarators were read without this check because the kind of loop was not known yet. Now
  // it is, so `for (const x;;)` is reported and `for (let x;;)` is not.
  if (const VariableDeclaration* declaration = init.as_variable_declaration()) {
    for (const VariableDeclarator& declarator : declaration->declarations) {
      check_declarator_initializer(declarator, declaration->kind);
    }
  }
  ForStatement* node = make<ForStatement>();
  node->init = init;
  const ParserContext saved = ctx;
  // Lets `in` be an operator in the test and the update, as in `for (; a in b;)`, even if the
  // surrounding context had it switched off.
  ctx |= ParserContext::In;
  // An absent test is left unset. Stopping at `)` as well means that a missing second semicolon is
  // reported as such, not as a bad expression.
  if (token.kind != TokenKind::Semicolon && token.kind != TokenKind::RParen) {
    node->test = parse_expression();
  }
  expect(TokenKind::Semicolon);
  if (token.kind != TokenKind::RParen) node->update = parse_expression();
  // The body is parsed by the caller and must see the context the loop began with.
  ctx = saved;
  expect_closing(TokenKind::RParen, opening);
  if (for_await) error_at(DeferredErrorKind::ForAwaitWithoutOf, span_from(start));
  node->span = span_from(start);
  return Statement::from_for_statement(node);
}

}  // namespace nuv::parser
