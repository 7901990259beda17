// Statement lists with their directive prologue, and the statement dispatch.
//
// The dispatch knows every statement start; blocks, empty statements,
// expression and labelled statements and function declarations are parsed
// here, the other forms go to `parse_statement_not_yet_supported` until
// their grammar lands.
#include "nuv_parser/cursor/parser_impl.h"

namespace nuv::parser {

using namespace ast;  // NOLINT: the grammar speaks in node types

namespace {

bool is_declaration_tag(uint8_t tag) {
  return (tag >= 32 && tag <= 41) || (tag >= 64 && tag <= 71);
}
bool is_module_declaration_tag(uint8_t tag) { return tag >= 64 && tag <= 71; }

// A string literal statement, unparenthesized, continues the prologue.
[[gnu::noinline]] bool take_directive(Statement statement, ArenaVec<Directive>& directives,
                                      std::string_view source) {
  const ExpressionStatement* expression = statement.as_expression_statement();
  if (!expression) return false;
  const StringLiteral* string = expression->expression.as_string_literal();
  if (!string || string->span.start != expression->span.start) return false;
  Directive directive;
  directive.span = expression->span;
  directive.expression = *string;
  directive.directive = source.substr(string->span.start + 1, string->span.size() - 2);
  directives.push(directive);
  return true;
}

}  // namespace

StatementList ParserImpl::parse_statement_list_with_directives(bool namespace_body) {
  StatementList list{new_vec<Directive>(), new_vec<Statement>()};
  const bool top_level = has(ctx, ParserContext::TopLevel);
  const StatementContext context =
      top_level ? StatementContext::TopLevelStatementList : StatementContext::StatementList;
  const bool ambient_list = has(ctx, ParserContext::Ambient) && (top_level || namespace_body);
  bool reported_ambient_statement = false;
  bool in_prologue = true;

  while (token.kind != TokenKind::Eof && token.kind != TokenKind::Undetermined && !has_fatal()) {
    if (!top_level && token.kind == TokenKind::RCurly) break;

    Statement statement;
    if (top_level && source_type.is_unambiguous() && !has(ctx, ParserContext::Await)) {
      if (module_record_builder.has_module_syntax()) {
        // Module syntax decided the file: the rest is module code.
        ctx |= ParserContext::Await;
        statement = parse_statement(context);
      } else {
        statement = parse_statement_keeping_reparse_point(list.statements.len());
      }
    } else {
      statement = parse_statement(context);
    }

    if (in_prologue) {
      if (take_directive(statement, list.directives, source)) continue;
      in_prologue = false;
    }
    if (ambient_list && !reported_ambient_statement && !is_declaration_tag(statement.tag())) {
      reported_ambient_statement = true;
      error_at(DeferredErrorKind::StatementInAmbientContext, statement.span());
    }
    list.statements.push(statement);
  }
  return list;
}

Statement ParserImpl::parse_statement_keeping_reparse_point(uint32_t index) {
  // Until module syntax is seen `await` reads as an identifier; a statement
  // that used it so is parsed again as module code if the file turns out a
  // module.
  ReparseCheckpoint cp;
  cp.statement_index = index;
  cp.lexer = lexer.checkpoint();
  cp.token = token;
  cp.prev_token_end = prev_token_end;
  cp.records_start = {uint32_t(lexer.errors().size()), uint32_t(lexer.module_only_errors().size()),
                      uint32_t(errors.size()), uint32_t(script_only_errors.size())};
  await_used_as_identifier = false;
  const Statement statement = parse_statement(StatementContext::TopLevelStatementList);
  if (await_used_as_identifier && !is_module_declaration_tag(statement.tag())) {
    cp.records_end = {uint32_t(lexer.errors().size()), uint32_t(lexer.module_only_errors().size()),
                      uint32_t(errors.size()), uint32_t(script_only_errors.size())};
    reparse_checkpoints.push_back(std::move(cp));
  }
  return statement;
}

Statement ParserImpl::parse_statement(StatementContext context) {
  NestingGuard nesting(*this);
  if (nesting.exceeded()) return dummy_statement();
  const CommentRange no_side_effects = lexer.trivia().no_side_effects_range();
  const uint32_t start = token.start;
  Statement result;

  switch (token.kind) {
    case TokenKind::LCurly:
      result = Statement::from_block_statement(parse_block_statement());
      break;
    case TokenKind::Semicolon: {
      bump();
      EmptyStatement* empty = make<EmptyStatement>();
      empty->span = span_from(start);
      result = Statement::from_empty_statement(empty);
      break;
    }
    case TokenKind::Function:
      result = parse_function_declaration(start, /*is_async=*/false, context);
      break;
    case TokenKind::Async:
    case TokenKind::Import:
    case TokenKind::Let:
    case TokenKind::Using:
    case TokenKind::Await:
      result = parse_statement_at_word(start, context);
      break;
    case TokenKind::Var:
    case TokenKind::Const:
    case TokenKind::If:
    case TokenKind::While:
    case TokenKind::Do:
    case TokenKind::For:
    case TokenKind::Break:
    case TokenKind::Continue:
    case TokenKind::Return:
    case TokenKind::Throw:
    case TokenKind::Try:
    case TokenKind::Switch:
    case TokenKind::With:
    case TokenKind::Debugger:
    case TokenKind::Class:
    case TokenKind::At:
    case TokenKind::Export:
      result = parse_statement_not_yet_supported();
      break;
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
      result = parse_statement_at_word(start, context);
      break;
    default:
      result = parse_expression_or_labeled_statement();
      break;
  }

  if (!no_side_effects.is_empty()) {
    if (Function* function = result.as_function_declaration()) {
      function->pure = true;
      lexer.trivia().claim_no_side_effects_comments(no_side_effects.first, no_side_effects.end);
    }
  }
  return result;
}

Statement ParserImpl::parse_statement_at_word(uint32_t start, StatementContext context) {
  switch (token.kind) {
    case TokenKind::Async: {
      const Token next = peek_token();
      if (next.kind == TokenKind::Function && !next.is_on_new_line) {
        advance(TokenKind::Async);
        return parse_function_declaration(start, /*is_async=*/true, context);
      }
      return parse_expression_or_labeled_statement();
    }
    case TokenKind::Import: {
      const TokenKind next = peek_token().kind;
      return next == TokenKind::Dot || next == TokenKind::LParen
                 ? parse_expression_or_labeled_statement()
                 : parse_statement_not_yet_supported();
    }
    case TokenKind::Let: {
      // `let` followed by a binding starts a declaration; otherwise it is
      // an identifier (`let = 1`, `let.x`, `let(x)`).
      const bool declaration = !token.escaped && can_follow_let_in_declaration(peek_token().kind);
      return declaration ? parse_statement_not_yet_supported()
                         : parse_expression_or_labeled_statement();
    }
    case TokenKind::Using: {
      const Token next = peek_token();
      const bool declaration =
          !next.is_on_new_line && is_identifier_like_token(next.kind) && next.kind != TokenKind::In;
      return declaration ? parse_statement_not_yet_supported()
                         : parse_expression_or_labeled_statement();
    }
    case TokenKind::Await: {
      const Token next = peek_token();
      bool declaration = false;
      if (next.kind == TokenKind::Using && !next.is_on_new_line) {
        const Token second = peek_second_token();
        declaration = !second.is_on_new_line && is_identifier_like_token(second.kind);
      }
      return declaration ? parse_statement_not_yet_supported()
                         : parse_expression_or_labeled_statement();
    }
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
    case TokenKind::Static: {
      // In TypeScript these words start declarations when a name, a string
      // or a body follows on the same line.
      bool declaration = false;
      if (is_ts) {
        const Token next = peek_token();
        declaration =
            !next.is_on_new_line && (next.kind == TokenKind::Ident || is_keyword_kind(next.kind) ||
                                     next.kind == TokenKind::Str || next.kind == TokenKind::LCurly);
      }
      return declaration ? parse_statement_not_yet_supported()
                         : parse_expression_or_labeled_statement();
    }
    default:
      return parse_expression_or_labeled_statement();
  }
}

Statement ParserImpl::parse_expression_or_labeled_statement() {
  const uint32_t start = token.start;
  const ParserContext saved = ctx;
  ctx &= ~ParserContext::DecoratorContext;
  const Expression expression = parse_expression();
  ctx = saved;
  // Only a bare identifier labels a statement; `(a): x` is no label.
  if (IdentifierReference* name = expression.as_identifier_reference();
      name && name->span.start == start && token.kind == TokenKind::Colon) {
    bump();
    LabeledStatement* labeled = make<LabeledStatement>();
    labeled->label.span = name->span;
    labeled->label.name = name->name;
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
