// Statement lists with their directive prologue, the statement dispatch and
// every statement form but declarations and loops (js/for_statement.cpp).
//
// `parse_statement` and its dispatch are on the path of every nested
// statement, so their frames stay small: each form is parsed out of line by
// its own function, and records of more than a span are built out of line.
#include "nuv_parser/cursor/parser_impl.h"

namespace nuv::parser {

using namespace ast;  // NOLINT: the grammar speaks in node types

namespace {

// Both ranges are inclusive and must stay in step with the tag values of the statement nodes. The
// second range is the one that `is_module_declaration_tag` tests alone.
bool is_declaration_tag(uint8_t tag) {
  return (tag >= 32 && tag <= 41) || (tag >= 64 && tag <= 71);
}
// A subset of the declaration tags. `parse_statement_keeping_reparse_point` uses it to leave such
// statements out of the reparse.
bool is_module_declaration_tag(uint8_t tag) { return tag >= 64 && tag <= 71; }

// End of input counts as the end of a list, so a loop over an unclosed list still stops; the
// missing bracket is then left to the caller, as `parse_switch_statement` does with
// `expect_closing`.
bool at_list_end(const Token& token, TokenKind closing) {
  return token.kind == closing || token.kind == TokenKind::Eof ||
         token.kind == TokenKind::Undetermined;
}

// A string literal statement, unparenthesized, continues the prologue.
[[gnu::noinline]] bool take_directive(Statement statement, ArenaVec<Directive>& directives,
                                      std::string_view source) {
  const ExpressionStatement* expression = statement.as_expression_statement();
  if (!expression) return false;
  const StringLiteral* string = expression->expression.as_string_literal();
  // With a parenthesis in front, the statement starts before the string does, so the two starts
  // differ and `('a')` is no directive.
  if (!string || string->span.start != expression->span.start) return false;
  Directive directive;
  directive.span = expression->span;
  directive.expression = *string;
  // The text between the quotes is taken from the source, so escapes stay as written. For `'use
  // strict'` at 0 to 12 this is `substr(1, 10)`.
  directive.directive = source.substr(string->span.start + 1, string->span.size() - 2);
  directives.push(directive);
  // True means the statement now lives in the directive list, and the caller must not add it to
  // the statements as well.
  return true;
}

// Records of more than one span, built out of line: a record is 72 bytes,
// and the recursive frames of the statement grammar should not hold one.
[[gnu::noinline]] void report_illegal_newline_after_throw(ParserImpl& p, uint32_t start) {
  // The first span covers the five letters of `throw`. The second is the current token, so this
  // has to be called before the expression after `throw` is read.
  p.push_error(DeferredParseError::with_texts(DeferredErrorKind::IllegalNewline,
                                              Span(start, start + 5), "throw")
                   .and_span2(p.token.span()));
}

[[gnu::noinline]] void report_duplicate_default_clause(ParserImpl& p, Span first, Span repeated) {
  p.push_error(
      DeferredParseError::at(DeferredErrorKind::DuplicateDefaultClause, first).and_span2(repeated));
}

// A `using` declaration directly in a `case` clause.
[[gnu::noinline]] void check_bare_case_statement(ParserImpl& p, Statement statement) {
  // Looks at the statement itself and not into it: for `case 1: { using y = z; }` the statement is
  // a block, the cast gives null and nothing is reported.
  const VariableDeclaration* declaration = statement.as_variable_declaration();
  if (!declaration) return;
  if (declaration->kind == VariableDeclarationKind::Using) {
    p.error_at(DeferredErrorKind::UsingInBareCase, declaration->span);
  } else if (declaration->kind == VariableDeclarationKind::AwaitUsing) {
    p.error_at(DeferredErrorKind::AwaitUsingInBareCase, declaration->span);
  }
}

// Accepts null, so callers can pass the result of a cast directly. `import x = require('m')` is
// external, `import y = M.y` is not.
bool is_external_import_equals(const TSImportEqualsDeclaration* declaration) {
  return declaration != nullptr &&
         declaration->module_reference.kind() == TSModuleReferenceKind::ExternalModuleReference;
}

}  // namespace

// Directives and statements come back in separate lists. The top-level list runs to the end of
// input; a nested one stops at `}` and leaves that token for the caller to consume.
StatementList ParserImpl::parse_statement_list_with_directives(bool namespace_body) {
  StatementList list{new_vec<Directive>(), new_vec<Statement>()};
  const bool top_level = has(ctx, ParserContext::TopLevel);
  // The top level wins over `namespace_body` when both hold.
  const StatementContext context = top_level        ? StatementContext::TopLevelStatementList
                                   : namespace_body ? StatementContext::NamespaceStatementList
                                                    : StatementContext::StatementList;
  // Function bodies and other nested lists are left out even in an ambient context; the check
  // below concerns the file's own list and namespace bodies.
  const bool ambient_list = has(ctx, ParserContext::Ambient) && (top_level || namespace_body);
  // One report for each list: `x = 1; y = 2;` in a declaration file gives a single error, at `x =
  // 1;`.
  bool reported_ambient_statement = false;
  bool in_prologue = true;

  // `parse_statement` can return a dummy without consuming a token when the nesting limit is hit,
  // so the loop needs the `has_fatal()` test to end.
  while (token.kind != TokenKind::Eof && token.kind != TokenKind::Undetermined && !has_fatal()) {
    // At the top level a `}` closes nothing, so it goes on to `parse_statement` like other tokens.
    if (!top_level && token.kind == TokenKind::RCurly) break;

    Statement statement;
    // Holds while the file is still undecided between script and module. Setting `Await` below
    // makes it false, and later statements take the plain path.
    if (top_level && source_type.is_unambiguous() && !has(ctx, ParserContext::Await)) {
      if (module_record_builder.has_module_syntax()) {
        // Module syntax decided the file: the rest is module code.
        ctx |= ParserContext::Await;
        statement = parse_statement(context);
      } else {
        // The length before the push is the index this statement will get, which is how a
        // checkpoint names the statement it belongs to.
        statement = parse_statement_keeping_reparse_point(list.statements.len());
      }
    } else {
      statement = parse_statement(context);
    }

    // The first statement that is no directive ends the prologue for good: in `'a'; x; 'c'` the
    // last string is an ordinary expression statement.
    if (in_prologue) {
      if (take_directive(statement, list.directives, source)) continue;
      in_prologue = false;
    }
    if (namespace_body) check_namespace_body_statement(statement);
    // The statement is still added to the list after the report, so the tree stays complete.
    if (ambient_list && !reported_ambient_statement && !is_declaration_tag(statement.tag())) {
      reported_ambient_statement = true;
      error_at(DeferredErrorKind::StatementInAmbientContext, statement.span());
    }
    list.statements.push(statement);
  }
  return list;
}

// Reports at most one error and leaves the statement alone. `kind` has no initial value, so a new
// case must either set it or return.
void ParserImpl::check_namespace_body_statement(Statement statement) {
  DeferredErrorKind kind;
  switch (statement.kind()) {
    case StatementKind::ImportDeclaration:
      kind = DeferredErrorKind::ImportModuleInNamespace;
      break;
    case StatementKind::TSImportEqualsDeclaration:
      // `import y = M.y` merely names another entity and is allowed; the `require` form loads a
      // module and is refused.
      if (!is_external_import_equals(statement.as_ts_import_equals_declaration())) return;
      kind = DeferredErrorKind::ImportModuleInNamespace;
      break;
    case StatementKind::ExportNamedDeclaration: {
      const Declaration declaration = statement.as_export_named_declaration()->declaration;
      // For an exported `const`, function or the like the cast gives null, which counts as not
      // external, and the export is accepted.
      if (!is_external_import_equals(declaration.as_ts_import_equals_declaration())) return;
      kind = DeferredErrorKind::ImportModuleInNamespace;
      break;
    }
    // A local `export { a }` has nothing to export from inside the
    // namespace's function either; it is refused like the re-exports.
    // An ambient body is never lowered, and declaration files use local
    // lists there (`export {};` turns off the implicit export of members).
    case StatementKind::ExportSpecifiersDeclaration:
      if (has(ctx, ParserContext::Ambient)) return;
      kind = DeferredErrorKind::ExportInNamespace;
      break;
    // Unlike the local lists above, these name another module, and they are refused in ambient
    // bodies too.
    case StatementKind::ExportAllDeclaration:
    case StatementKind::ExportFromDeclaration:
      kind = DeferredErrorKind::ExportInNamespace;
      break;
    case StatementKind::ExportDefaultDeclaration:
      kind = DeferredErrorKind::DefaultExportInNamespace;
      break;
    case StatementKind::TSExportAssignment:
      kind = DeferredErrorKind::ExportAssignmentInNamespace;
      break;
    case StatementKind::TSNamespaceExportDeclaration:
      kind = DeferredErrorKind::GlobalExportNotTopLevel;
      break;
    default:
      return;
  }
  error_at(kind, statement.span());
}

Statement ParserImpl::parse_statement_keeping_reparse_point(uint32_t index) {
  // Until module syntax is seen `await` reads as an identifier; a statement
  // that used it so is parsed again as module code if the file turns out a
  // module.
  ReparseCheckpoint cp;
  // The position in the statement list, the lexer state, the current token and the previous
  // token's end describe one point in the source. They are saved together, before the parse moves
  // any of them.
  cp.statement_index = index;
  cp.lexer = lexer.checkpoint();
  cp.token = token;
  cp.prev_token_end = prev_token_end;
  // Sizes of the four error lists before the parse. With the sizes taken afterwards they delimit
  // what this statement added: if `errors` grows from 2 to 3, entry 2 is its own.
  cp.records_start = {uint32_t(lexer.errors().size()), uint32_t(lexer.module_only_errors().size()),
                      uint32_t(errors.size()), uint32_t(script_only_errors.size())};
  // Cleared first, so that the flag tells about this statement and not about an earlier one.
  await_used_as_identifier = false;
  const Statement statement = parse_statement(StatementContext::TopLevelStatementList);
  // Without `await` used as a name there is nothing to read differently, so no checkpoint is kept
  // and the saved state is dropped.
  if (await_used_as_identifier && !is_module_declaration_tag(statement.tag())) {
    cp.records_end = {uint32_t(lexer.errors().size()), uint32_t(lexer.module_only_errors().size()),
                      uint32_t(errors.size()), uint32_t(script_only_errors.size())};
    reparse_checkpoints.push_back(std::move(cp));
  }
  return statement;
}

Statement ParserImpl::parse_statement(StatementContext context) {
  NestingGuard nesting(*this);
  // The depth test and the stack test come before any token is consumed, which is what lets
  // `again` run the same call from the start.
  if (nesting.exceeded()) return dummy_statement();
  if (stack_low()) return nesting.again([&] { return parse_statement(context); });
  // Read before the form is parsed: the comments wanted are those in front of the statement's
  // first token, and the lexer moves past that token during the parse.
  const CommentRange no_side_effects = lexer.trivia().no_side_effects_range();
  const Statement result = parse_statement_form(context);
  if (!no_side_effects.is_empty()) mark_no_side_effects_declaration(result, no_side_effects);
  return result;
}

// The token kind chooses the form. `start` is taken before any `bump()`, so spans include the
// keyword. Words whose meaning depends on what follows go to `parse_statement_at_word`.
Statement ParserImpl::parse_statement_form(StatementContext context) {
  const uint32_t start = token.start;
  switch (token.kind) {
    case TokenKind::LCurly:
      return Statement::from_block_statement(parse_block_statement());
    case TokenKind::Semicolon: {
      bump();
      EmptyStatement* empty = make<EmptyStatement>();
      empty->span = span_from(start);
      return Statement::from_empty_statement(empty);
    }
    // No context is passed on, since `var` may stand alone as a body: `if (a) var b = 1;` is
    // valid.
    case TokenKind::Var:
      bump();
      return Statement::from_variable_declaration(parse_variable_declaration_list(
          start, VariableDeclarationKind::Var, /*statement_form=*/true, /*declare=*/false));
    case TokenKind::If:
      return parse_if_statement(start);
    case TokenKind::While:
      return parse_while_statement(start);
    case TokenKind::Do:
      return parse_do_while_statement(start);
    case TokenKind::For:
      return parse_for_statement(start);
    case TokenKind::Break:
    case TokenKind::Continue:
      return parse_break_or_continue_statement(start);
    case TokenKind::Return:
      return parse_return_statement(start);
    case TokenKind::Throw:
      return parse_throw_statement(start);
    case TokenKind::Try:
      return parse_try_statement(start);
    case TokenKind::Switch:
      return parse_switch_statement(start);
    case TokenKind::With:
      return parse_with_statement(start);
    case TokenKind::Debugger:
      return parse_debugger_statement(start);
    case TokenKind::Function:
      return parse_function_declaration(start, /*is_async=*/false, context);
    case TokenKind::Class:
    case TokenKind::At:
      return parse_decorated_statement(start, context);
    case TokenKind::Export:
      return parse_export_statement(start, context);
    case TokenKind::Const:
      return parse_const_statement(start, context);
    case TokenKind::Async:
    case TokenKind::Import:
    case TokenKind::Let:
    case TokenKind::Using:
    case TokenKind::Await:
    case TokenKind::Enum:
    case TokenKind::Accessor:
    case TokenKind::Abstract:
    case TokenKind::Declare:
    case TokenKind::Module:
    case TokenKind::Namespace:
    case TokenKind::Readonly:
    case TokenKind::Type:
    case TokenKind::Global:
    case TokenKind::Interface:
    case TokenKind::Private:
    case TokenKind::Protected:
    case TokenKind::Public:
    case TokenKind::Static:
      return parse_statement_at_word(start, context);
    default:
      return parse_expression_or_labeled_statement();
  }
}

void ParserImpl::mark_no_side_effects_declaration(Statement statement, CommentRange comments) {
  // The function a declaration binds, or the function or arrow that its
  // first `const` declarator or a default export holds.
  Function* function = nullptr;
  Expression expression;
  Declaration declaration;
  if (const ExportNamedDeclaration* exported = statement.as_export_named_declaration()) {
    declaration = exported->declaration;
  } else if (const ExportDefaultDeclaration* exported = statement.as_export_default_declaration()) {
    // `export default function` holds its function directly, so it needs no look into an
    // expression.
    function = exported->declaration.as_function_declaration();
    // When the default export converts to no expression, the empty `Expression` fails the
    // `is_some()` test below and nothing is marked.
    if (!function) expression = exported->declaration.try_to_expression().value_or(Expression());
  } else if (statement.is_declaration()) {
    declaration = statement.to_declaration();
  }
  // Plain declarations and exported ones meet here, so `const f = () => {}` and `export const f =
  // () => {}` are treated alike.
  if (declaration.is_some()) {
    if (Function* declared = declaration.as_function_declaration()) {
      function = declared;
    } else if (const VariableDeclaration* variables = declaration.as_variable_declaration();
               variables && variables->kind == VariableDeclarationKind::Const &&
               !variables->declarations.empty()) {
      // Later declarators are not considered: in `const a = 1, f = () => {}` the arrow stays
      // unmarked. A declarator without an initializer leaves `expression` empty.
      expression = variables->declarations[0].init;
    }
  }
  if (function) {
    function->pure = true;
    // The comments are claimed together with setting the mark. When no function is found they stay
    // unclaimed, which shows in their annotation.
    lexer.trivia().claim_no_side_effects_comments(comments.first, comments.end);
  } else if (expression.is_some()) {
    mark_no_side_effects(expression, comments);
  }
}

Statement ParserImpl::parse_statement_at_word(uint32_t start, StatementContext context) {
  switch (token.kind) {
    case TokenKind::Async: {
      // The line break matters: `async` followed by `function` on the next line is a name, and the
      // function then starts a statement of its own.
      const Token next = peek_token();
      if (next.kind == TokenKind::Function && !next.is_on_new_line) {
        advance(TokenKind::Async);
        return parse_function_declaration(start, /*is_async=*/true, context);
      }
      if (is_ts && is_start_of_declaration()) {
        return Statement::from_declaration(parse_declaration_with_modifiers(start, context));
      }
      return parse_expression_or_labeled_statement();
    }
    case TokenKind::Import:
      return parse_import_statement(start, context);
    case TokenKind::Let:
      // An escaped `let` is never the keyword.
      if (token.escaped) return parse_expression_or_labeled_statement();
      // Every unescaped `let` goes there, so that function also has to handle `let` as a name, as
      // in `let = 1`.
      return parse_let_statement(start, context);
    case TokenKind::Using:
      // `using` and `await using` are not reserved here, so a lookahead decides first: `using(x)`
      // is a call, `using x = a` a declaration.
      if (is_using_declaration()) return parse_using_statement(start, context);
      return parse_expression_or_labeled_statement();
    case TokenKind::Await:
      if (is_await_using_declaration()) return parse_using_statement(start, context);
      return parse_expression_or_labeled_statement();
    default:
      // `enum`, `declare`, `type`, `namespace` ...: declarations in
      // TypeScript, identifiers otherwise.
      if (is_ts && is_start_of_declaration()) {
        return Statement::from_declaration(parse_declaration_with_modifiers(start, context));
      }
      return parse_expression_or_labeled_statement();
  }
}

Statement ParserImpl::parse_import_statement(uint32_t start, StatementContext context) {
  const TokenKind next = peek_token().kind;
  // `import(...)` and `import.meta` begin expressions.
  if (next == TokenKind::Dot || next == TokenKind::LParen) {
    return parse_expression_or_labeled_statement();
  }
  const bool nested = !is_module_item_position(context);
  // Taken before the keyword is consumed, because the report after the parse points at `import`
  // alone.
  const Span keyword = token.span();
  check_module_syntax_position(nested);
  advance(TokenKind::Import);
  const Statement statement = parse_import_declaration(start, /*record=*/true);
  // An import-equals declaration is a variable once stripped, which any
  // block may hold.
  if (is_ts && nested && statement.kind() == StatementKind::ImportDeclaration &&
      !has(ctx, ParserContext::Ambient)) {
    report_nested_module_syntax(keyword, /*is_import=*/true);
  }
  return statement;
}

Statement ParserImpl::parse_const_statement(uint32_t start, StatementContext context) {
  bump();
  // `const enum` is a TypeScript form. In plain JavaScript the `enum` falls through to the lexical
  // declaration, which expects a binding there.
  if (is_ts && token.kind == TokenKind::Enum) {
    Modifiers modifiers;
    // `const` is already consumed, so it is recorded as a modifier at its own position, and the
    // enum starts there as well.
    modifiers.add(ModifierKind::Const, start);
    return Statement::from_declaration(parse_enum_declaration(start, modifiers));
  }
  return parse_lexical_declaration_statement(start, VariableDeclarationKind::Const, context);
}

Statement ParserImpl::parse_export_statement(uint32_t start, StatementContext context) {
  // No decorators can precede on this path; the empty list stands for them. Exports that follow
  // `@` come through `parse_decorated_statement`.
  return parse_export_declaration(start, new_vec<Decorator>(), !is_module_item_position(context));
}

Statement ParserImpl::parse_decorated_statement(uint32_t start, StatementContext context) {
  // `@` decorators, or none before `class`.
  ArenaVec<Decorator> decorators =
      token.kind == TokenKind::At ? parse_decorators() : new_vec<Decorator>();
  // Decorators may stand before `export`, as in `@dec export class A {}`, and are handed on to the
  // export to reach its class.
  if (token.kind == TokenKind::Export) {
    return parse_export_declaration(start, decorators, !is_module_item_position(context));
  }
  const Modifiers modifiers = parse_modifiers(/*allow_const=*/false,
                                              /*static_block_position=*/false);
  if (token.kind == TokenKind::Class) {
    return parse_class_declaration(start, context, modifiers, decorators);
  }
  // Decorators were read but no class follows, as in `@dec foo`.
  unexpected_token();
  return dummy_statement();
}

Statement ParserImpl::parse_if_statement(uint32_t start) {
  // An `else if` chain is flat in the source: it is read in a loop, each
  // `if` the alternate of the one before, so a chain costs no nesting.
  IfStatement* first = nullptr;
  IfStatement* last = nullptr;
  uint32_t links = 0;
  for (;;) {
    bump();
    IfStatement* node = make<IfStatement>();
    node->span = Span(start, start);  // the end is set once the chain ends
    // The new node is hooked to the previous link at once, so the chain is connected before its
    // condition and branch are read.
    if (last) {
      last->alternate = Statement::from_if_statement(node);
    } else {
      first = node;
    }
    last = node;
    ++links;
    node->test = parse_parenthesized_condition();
    // The branch is parsed before `else` is looked for, so an inner `if` takes the `else` first:
    // in `if (a) if (b) c; else d` it belongs to `b`.
    node->consequent = parse_statement(StatementContext::IfBranch);
    if (!eat(TokenKind::Else)) break;
    // `start` now points at the token after `else`, where the next link begins, not at the `else`
    // itself.
    start = token.start;
    if (token.kind != TokenKind::If || has_fatal()) {
      node->alternate = parse_statement(StatementContext::IfBranch);
      break;
    }
  }
  IfStatement* node = first;
  // All links end at the same place, the last token of the chain, and that is known only now. The
  // count stops the walk at the last link, whose alternate may be another kind of statement or
  // none.
  for (uint32_t i = 0; i < links; ++i) {
    node->span = span_from(node->span.start);
    if (i + 1 < links) node = node->alternate.as_if_statement();
  }
  return Statement::from_if_statement(first);
}

Statement ParserImpl::parse_while_statement(uint32_t start) {
  bump();
  WhileStatement* node = make<WhileStatement>();
  node->test = parse_parenthesized_condition();
  // The body context lets declarations that need a block be refused: `while (a) using x = y;` is
  // an error.
  node->body = parse_statement(StatementContext::WhileBody);
  node->span = span_from(start);
  return Statement::from_while_statement(node);
}

Statement ParserImpl::parse_do_while_statement(uint32_t start) {
  bump();
  DoWhileStatement* node = make<DoWhileStatement>();
  // The body ends by its own rules: `do x while (y)` reports a missing semicolon after `x` before
  // `while` is expected.
  node->body = parse_statement(StatementContext::DoBody);
  expect(TokenKind::While);
  node->test = parse_parenthesized_condition();
  // The `;` after `do ... while (...)` may always be left out.
  eat(TokenKind::Semicolon);
  node->span = span_from(start);
  return Statement::from_do_while_statement(node);
}

Statement ParserImpl::parse_break_or_continue_statement(uint32_t start) {
  // Has to be read before `bump()`, which replaces the token.
  const bool is_break = token.kind == TokenKind::Break;
  bump();
  std::optional<LabelIdentifier> label;
  // A label must stand on the same line: `break` with `l` on the next line is a bare `break`
  // followed by the expression `l`.
  if (token.kind != TokenKind::Eof && token.kind != TokenKind::RCurly &&
      token.kind != TokenKind::Semicolon && !token.is_on_new_line) {
    label = parse_label_identifier();
  }
  consume_semicolon();
  if (is_break) {
    BreakStatement* node = make<BreakStatement>();
    node->label = label;
    node->span = span_from(start);
    return Statement::from_break_statement(node);
  }
  ContinueStatement* node = make<ContinueStatement>();
  node->label = label;
  node->span = span_from(start);
  return Statement::from_continue_statement(node);
}

Statement ParserImpl::parse_return_statement(uint32_t start) {
  bump();
  ReturnStatement* node = make<ReturnStatement>();
  // A line break ends the statement: `return\nx` returns nothing. A `;`
  // still ends it when it stands on the next line.
  const bool ends_here = eat(TokenKind::Semicolon) || token.kind == TokenKind::Eof ||
                         token.kind == TokenKind::RCurly || token.is_on_new_line;
  if (!ends_here) {
    const ParserContext saved = ctx;
    // Inside the argument `in` is an operator whatever the surrounding context says. The saved
    // context is put back before the semicolon is handled.
    ctx |= ParserContext::In;
    node->argument = parse_expression();
    ctx = saved;
    consume_semicolon();
  }
  node->span = span_from(start);
  // Checked after parsing, so the statement is kept in the tree. The span covers the six letters
  // of `return`. A context that allows `new.target` but no `return` is taken as a class static
  // block.
  if (!has(ctx, ParserContext::Return)) {
    error_at(has(ctx, ParserContext::NewTargetAllowed) ? DeferredErrorKind::ReturnInStaticBlock
                                                       : DeferredErrorKind::ReturnOutsideFunction,
             Span(start, start + 6));
  }
  return Statement::from_return_statement(node);
}

Statement ParserImpl::parse_throw_statement(uint32_t start) {
  bump();
  // No semicolon is inserted after `throw`: the expression is still read.
  if (token.is_on_new_line) report_illegal_newline_after_throw(*this, start);
  ThrowStatement* node = make<ThrowStatement>();
  node->argument = parse_expression();
  consume_semicolon();
  node->span = span_from(start);
  return Statement::from_throw_statement(node);
}

Statement ParserImpl::parse_try_statement(uint32_t start) {
  bump();
  TryStatement* node = make<TryStatement>();
  node->block = parse_block_statement();
  if (token.kind == TokenKind::Catch) node->handler = parse_catch_clause();
  if (token.kind == TokenKind::Finally) {
    bump();
    node->finalizer = parse_block_statement();
  } else if (!node->handler) {
    // An empty span right after the block, where the clause belongs: `try {}` gives 6 to 6. The
    // error is not fatal and the statement is returned without handler and finalizer.
    error_at(DeferredErrorKind::MissingCatchOrFinally, Span::empty_at(node->block->span.end));
  }
  node->span = span_from(start);
  return Statement::from_try_statement(node);
}

Statement ParserImpl::parse_switch_statement(uint32_t start) {
  bump();
  SwitchStatement* node = make<SwitchStatement>();
  node->discriminant = parse_parenthesized_condition();
  node->cases = new_vec<SwitchCase>();
  // Kept before the brace is consumed, so that `expect_closing` can refer to it when the `}` is
  // missing.
  const Span opening = token.span();
  expect(TokenKind::LCurly);
  std::optional<Span> first_default;
  bool reported_default = false;
  while (!at_list_end(token, TokenKind::RCurly) && !has_fatal()) {
    const uint32_t case_start = token.start;
    SwitchCase clause;
    if (token.kind == TokenKind::Case) {
      bump();
      // A full expression, so `case c, d:` tests the comma sequence.
      clause.test = parse_expression();
    } else if (token.kind != TokenKind::Default) {
      // Nothing is consumed here, so the loop has to be left; the unfinished clause is not added.
      fatal_at(DeferredErrorKind::ExpectedSwitchClause, token.span());
      break;
    } else {
      bump();
    }
    expect(TokenKind::Colon);
    clause.consequent = new_vec<Statement>();
    while (token.kind != TokenKind::Case && token.kind != TokenKind::Default &&
           !at_list_end(token, TokenKind::RCurly) && !has_fatal()) {
      const Statement statement = parse_statement(StatementContext::StatementList);
      // Runs on the finished statement, which is added to the clause whether or not it was
      // reported.
      check_bare_case_statement(*this, statement);
      clause.consequent.push(statement);
    }
    // Ends with the last statement of the clause, or with the colon when there is none.
    clause.span = span_from(case_start);
    // An empty test marks the `default` clause. Three of them give one report, which pairs the
    // first with the second; the clauses all stay in the tree.
    if (clause.test.is_none()) {
      if (!first_default) {
        first_default = clause.span;
      } else if (!reported_default) {
        reported_default = true;
        report_duplicate_default_clause(*this, *first_default, clause.span);
      }
    }
    node->cases.push(clause);
  }
  expect_closing(TokenKind::RCurly, opening);
  node->span = span_from(start);
  return Statement::from_switch_statement(node);
}

Statement ParserImpl::parse_with_statement(uint32_t start) {
  bump();
  WithStatement* node = make<WithStatement>();
  node->object = parse_parenthesized_condition();
  // As with the other single-statement bodies, a declaration that needs a block is judged by this
  // context.
  node->body = parse_statement(StatementContext::WithBody);
  node->span = span_from(start);
  return Statement::from_with_statement(node);
}

Statement ParserImpl::parse_debugger_statement(uint32_t start) {
  bump();
  // Comes before the span is taken, so the span includes a written `;`.
  consume_semicolon();
  DebuggerStatement* node = make<DebuggerStatement>();
  node->span = span_from(start);
  return Statement::from_debugger_statement(node);
}

Statement ParserImpl::parse_expression_or_labeled_statement() {
  const uint32_t start = token.start;
  const ParserContext saved = ctx;
  // A statement nested inside a decorator's expression is not itself part of the decorator, so the
  // flag is off while the expression is read and restored afterwards.
  ctx &= ~ParserContext::DecoratorContext;
  // No lookahead for labels: `a` is read as an expression, which stops at the `:`, and the test
  // below then turns it into a label.
  const Expression expression = parse_expression();
  ctx = saved;
  // Only a bare identifier labels a statement; `(a): x` is no label.
  if (IdentifierReference* name = expression.as_identifier_reference();
      name && name->span.start == start && token.kind == TokenKind::Colon) {
    bump();
    LabeledStatement* labeled = make<LabeledStatement>();
    // The label takes over the span and name of the identifier reference, which does not itself
    // become part of the tree.
    labeled->label.span = name->span;
    labeled->label.name = name->name;
    // Goes through `parse_statement`, so each further label in `a: b: c` counts as one nesting
    // level.
    labeled->body = parse_statement(StatementContext::LabelBody);
    labeled->span = span_from(start);
    return Statement::from_labeled_statement(labeled);
  }
  consume_semicolon();
  ExpressionStatement* statement = make<ExpressionStatement>();
  statement->expression = expression;
  statement->span = span_from(start);
  return Statement::from_expression_statement(statement);
}

}  // namespace nuv::parser
