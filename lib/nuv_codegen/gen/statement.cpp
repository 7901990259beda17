// Statement dispatch, blocks, statement lists, directive prologues, the
// program, and the simple statements.
#include "nuv_allocator/check/internal_error.h"
#include "nuv_codegen/gen/gen.h"

namespace nuv::codegen {

using ast::Statement;
using ast::StatementKind;

// Common opening for statements that start with a word, such as `break`, `return` or a label. The
// order matters: comments go ahead of the statement, then the indent, then any space needed to
// keep the word apart from a preceding identifier, and the mapping last so that it points at the
// word and not at the space.
void print_statement_prelude(Printer& p, Span span) {
  print_comments_at(p, span.start);
  print_indent(p);
  print_space_before_identifier(p);
  add_source_mapping(p, span);
}

// An empty body is not enough for `{}`: a comment still waiting before the closing brace is
// printed by the multi-line path of print_block alone, so it forces that layout.
bool block_is_single_line(const Printer& p, const ast::BlockStatement& block) {
  return block.body.is_empty() && !has_pending_statement_comments(p, block.span.end);
}

// Precondition: single_line may be true only when the body is empty and no comment waits before
// span.end, which is what block_is_single_line checks. With single_line set the body is not looked
// at, so statements passed along with it would be lost.
void print_block(Printer& p, Span span, bool single_line, const ArenaVec<Statement>& body,
                 ExprContext ctx) {
  add_source_mapping(p, span);
  print_byte(p, '{');
  if (!single_line) {
    print_soft_newline(p);
    indent_in(p);
    for (const Statement s : body) {
      print_statement_comments(p, s.span().start);
      // Under minify a finished statement leaves its semicolon owed. It is paid here, once another
      // statement is known to follow, which is how a block of a() and b() becomes `{a();b()}` with
      // nothing before the brace.
      print_semicolon_if_needed(p);
      print_statement(p, s, ctx);
    }
    // Comments after the last statement are flushed before indent_out, so they line up with the
    // body and not with the brace.
    print_statement_comments(p, span.end);
    indent_out(p);
    print_indent(p);
  }
  add_closing_mapping(p, span);
  print_byte(p, '}');
}

void print_block_statement_body(Printer& p, const ast::BlockStatement& block, ExprContext ctx) {
  print_block(p, block.span, block_is_single_line(p, block), block.body, ctx);
  // The brace ends the last inner statement, so a semicolon it still owes is dropped. Left set,
  // the flag would turn `{a()}` followed by b() into `{a()};b()`. print_block does not clear it,
  // so its other callers have to deal with the flag themselves.
  p.needs_semicolon = false;
}

// Prints what follows a header such as `while (x)` or `label:` in one of three shapes: `while (x)
// {}` for a block, `while (x);` for an empty statement and `while (x) i++;` for the rest. The line
// is ended in each shape, by this function or by the body's own printer.
void print_body_rule(Printer& p, Statement body, ExprContext ctx) {
  if (const ast::BlockStatement* block = body.as_block_statement()) {
    print_soft_space(p);
    print_block_statement_body(p, *block, ctx);
    print_soft_newline(p);
  } else if (body.kind() == StatementKind::EmptyStatement) {
    // Written at once and not left as owed: this semicolon is the whole body, and dropping it
    // before a closing brace would leave a header without a body.
    print_byte(p, ';');
    print_soft_newline(p);
  } else {
    // The body stays on the header's line.
    p.print_next_indent_as_space = true;
    print_statement(p, body, ctx);
  }
}

void print_empty_statement(Printer& p, const ast::EmptyStatement& node) {
  print_comments_at(p, node.span.start);
  print_indent(p);
  add_source_mapping(p, node.span);
  // Also written directly, since here the semicolon is the statement itself and not a terminator
  // that a following brace could replace.
  print_byte(p, ';');
  print_soft_newline(p);
}

namespace {

void print_directive(Printer& p, const ast::Directive& node) {
  print_comments_at(p, node.span.start);
  print_indent(p);
  add_source_mapping(p, node.span);
  // The raw text is kept as written; only a quote it holds unescaped decides
  // the delimiter.
  const std::string_view raw = node.directive.as_str();
  // Starts from the configured quote and lets the first unescaped quote in the text pick the other
  // kind. `a"b` gets single quotes, `it's` gets double quotes, and `x\'y` keeps the configured one
  // because its quote is escaped. The first hit settles it, as a directive's source text cannot
  // hold both kinds unescaped.
  uint8_t quote = p.quote;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\') {
      // Steps over the escaped character too, so `\'` is not taken for a bare quote and the second
      // half of `\\` does not start a new escape.
      ++i;
      continue;
    }
    if (raw[i] == '"') {
      quote = '\'';
      break;
    }
    if (raw[i] == '\'') {
      quote = '"';
      break;
    }
  }
  print_byte(p, char(quote));
  if (p.ascii_only && !is_ascii(raw)) {
    print_ascii_escaped(p, raw, EscapeMode::Directive);
  } else {
    // A "\/" means "/" in a string, so the closing-script-tag guard keeps
    // the directive's value.
    print_text_without_script_close(p, raw);
  }
  print_byte(p, char(quote));
  // Not deferred as for other statements: the loop over directives in print_statement_list does
  // not pay owed semicolons between them.
  print_byte(p, ';');
  print_soft_newline(p);
}

void print_expression_statement(Printer& p, const ast::ExpressionStatement& node) {
  print_comments_at(p, node.span.start);
  // At depth zero there is normally nothing to indent, but a body placed on its header's line
  // still needs the space that print_indent yields for the flag, as in a top-level `while (x)
  // i++;`.
  if (!p.minify && (p.indent != 0 || p.print_next_indent_as_space)) {
    print_indent(p);
    add_source_mapping(p, node.span);
  }
  // Taken after comments and indent, so it is the offset where the expression's first byte lands.
  // That spot matters in JavaScript: a leading `{` or `function` there would read as a block or a
  // declaration.
  p.start_of_statement = out_len(p);
  print_expression(p, node.expression, Precedence::Lowest, ExprContext::empty());
  print_semicolon_after_statement(p);
}

// A string expression first in a statement list would read back as a
// directive.
void print_string_statement(Printer& p, const ast::ExpressionStatement& node,
                            const ast::StringLiteral& string) {
  print_comments_at(p, node.span.start);
  if (p.indent != 0 || p.print_next_indent_as_space) {
    print_indent(p);
    add_source_mapping(p, node.span);
  }
  // Either form stops the string from being a directive. Minified output uses a template literal,
  // whose two backticks are two bytes shorter than quotes plus parentheses: `use strict` in
  // backticks against ("use strict").
  if (p.minify) {
    // This branch writes the text without print_string_literal, so the literal's comments and its
    // own mapping are emitted here.
    print_key_comments(p, string.span.start);
    add_source_mapping(p, string.span);
    print_byte(p, '`');
    print_quoted_text(p, string.value.as_str(), string.lone_surrogates, '`', true);
  } else {
    print_byte(p, '(');
    print_string_literal(p, string, /*allow_backtick=*/true);
    print_byte(p, ')');
  }
  print_semicolon_after_statement(p);
}

void print_label(Printer& p, const ast::LabelIdentifier& label) {
  print_name(p, label.span, label.name);
}

// Dispatch on the statement kind. Each case returns and there is no default, so a compiler that
// warns about unhandled enumerators can point at a newly added kind; leaving the switch is an
// internal error. The ctx goes on to nested statements, while the expressions printed directly
// here start from an empty context.
void print_statement_inner(Printer& p, Statement s, ExprContext ctx) {
  switch (s.kind()) {
    case StatementKind::BlockStatement: {
      const ast::BlockStatement& node = *s.as_block_statement();
      print_comments_at(p, node.span.start);
      print_indent(p);
      print_block_statement_body(p, node, ctx);
      // print_block_statement_body stops right after `}`, which lets print_body_rule and this case
      // each decide how the line ends.
      print_soft_newline(p);
      return;
    }
    case StatementKind::BreakStatement:
    case StatementKind::ContinueStatement: {
      const bool is_break = s.kind() == StatementKind::BreakStatement;
      const std::optional<ast::LabelIdentifier>& label =
          is_break ? s.as_break_statement()->label : s.as_continue_statement()->label;
      print_statement_prelude(p, s.span());
      print_str(p, is_break ? "break" : "continue");
      if (label.has_value()) {
        // The soft space vanishes under minify, yet the output there is still `break label`: the
        // separator that the syntax needs comes from printing the name.
        print_soft_space(p);
        print_label(p, *label);
      }
      print_semicolon_after_statement(p);
      return;
    }
    case StatementKind::DebuggerStatement:
      print_statement_prelude(p, s.span());
      print_str(p, "debugger");
      print_semicolon_after_statement(p);
      return;
    case StatementKind::DoWhileStatement:
      print_do_while_statement(p, *s.as_do_while_statement(), ctx);
      return;
    case StatementKind::EmptyStatement:
      print_empty_statement(p, *s.as_empty_statement());
      return;
    case StatementKind::ExpressionStatement:
      print_expression_statement(p, *s.as_expression_statement());
      return;
    case StatementKind::ForInStatement:
      print_for_in_statement(p, *s.as_for_in_statement(), ctx);
      return;
    case StatementKind::ForOfStatement:
      print_for_of_statement(p, *s.as_for_of_statement(), ctx);
      return;
    case StatementKind::ForStatement:
      print_for_statement(p, *s.as_for_statement(), ctx);
      return;
    case StatementKind::IfStatement:
      print_if_statement(p, *s.as_if_statement(), ctx);
      return;
    case StatementKind::LabeledStatement: {
      const ast::LabeledStatement& node = *s.as_labeled_statement();
      print_statement_prelude(p, node.span);
      print_label(p, node.label);
      print_byte(p, ':');
      print_body_rule(p, node.body, ctx);
      return;
    }
    case StatementKind::ReturnStatement: {
      const ast::ReturnStatement& node = *s.as_return_statement();
      print_statement_prelude(p, node.span);
      print_str(p, "return");
      if (node.argument.is_some()) {
        // Same split as for labels: `return [1]` shrinks to `return[1]`, while `return x` keeps
        // its space because the identifier asks for one.
        print_soft_space(p);
        print_expression(p, node.argument, Precedence::Lowest, ExprContext::empty());
      }
      print_semicolon_after_statement(p);
      return;
    }
    case StatementKind::SwitchStatement:
      print_switch_statement(p, *s.as_switch_statement(), ctx);
      return;
    case StatementKind::ThrowStatement: {
      const ast::ThrowStatement& node = *s.as_throw_statement();
      print_statement_prelude(p, node.span);
      print_str(p, "throw");
      print_soft_space(p);
      print_expression(p, node.argument, Precedence::Lowest, ExprContext::empty());
      print_semicolon_after_statement(p);
      return;
    }
    case StatementKind::TryStatement:
      print_try_statement(p, *s.as_try_statement(), ctx);
      return;
    case StatementKind::WhileStatement: {
      const ast::WhileStatement& node = *s.as_while_statement();
      print_statement_prelude(p, node.span);
      print_str(p, "while");
      print_soft_space(p);
      print_byte(p, '(');
      print_expression(p, node.test, Precedence::Lowest, ExprContext::empty());
      print_byte(p, ')');
      print_body_rule(p, node.body, ctx);
      return;
    }
    case StatementKind::WithStatement: {
      const ast::WithStatement& node = *s.as_with_statement();
      print_statement_prelude(p, node.span);
      // The parenthesis is part of the keyword text, so `with(o) f();` has no space there even in
      // the normal layout, unlike `while (x)`.
      print_str(p, "with(");
      print_expression(p, node.object, Precedence::Lowest, ExprContext::empty());
      print_byte(p, ')');
      print_body_rule(p, node.body, ctx);
      return;
    }
    case StatementKind::VariableDeclaration:
    case StatementKind::FunctionDeclaration:
    case StatementKind::ClassDeclaration:
    case StatementKind::TSTypeAliasDeclaration:
    case StatementKind::TSInterfaceDeclaration:
    case StatementKind::TSEnumDeclaration:
    case StatementKind::TSModuleDeclaration:
    case StatementKind::TSNamespaceDeclaration:
    case StatementKind::TSGlobalDeclaration:
    case StatementKind::TSImportEqualsDeclaration:
      print_declaration_statement(p, s, ctx);
      return;
    case StatementKind::ExportNamedDeclaration:
      // No semicolon is added here because it depends on what is exported: `export const a = 1`
      // owes one and `export function f() {}` does not.
      print_export_named_declaration(p, *s.as_export_named_declaration(), ctx);
      return;
    case StatementKind::ExportSpecifiersDeclaration:
      print_export_list(p, *s.as_export_specifiers_declaration(), ctx);
      print_semicolon_after_statement(p);
      return;
    case StatementKind::ImportDeclaration:
    case StatementKind::ExportAllDeclaration:
    case StatementKind::ExportDefaultDeclaration:
    case StatementKind::ExportFromDeclaration:
    case StatementKind::TSExportAssignment:
    case StatementKind::TSNamespaceExportDeclaration:
      print_module_declaration(p, s, ctx);
      return;
  }
  NUV_UNREACHABLE();
}

}  // namespace

// Blocks, bodies and lists recurse through this function and not through print_statement_inner, so
// that `nested` wraps each level. Keep new recursive calls on this path.
void print_statement(Printer& p, Statement statement, ExprContext ctx) {
  nested(p, statement.span(), 1, [&] { print_statement_inner(p, statement, ctx); });
}

// Prints directives, then the statements, then the comments up to `end`. The semicolon of the last
// statement may still be owed on return: print_program pays it, whereas a function body's closing
// brace makes it unnecessary.
void print_statement_list(Printer& p, const ArenaVec<ast::Directive>& directives,
                          const ArenaVec<Statement>& statements, uint32_t end, ExprContext ctx) {
  for (const ast::Directive& directive : directives) print_directive(p, directive);
  if (statements.is_empty()) {
    // An empty list can still hold comments, so they are flushed before leaving.
    print_statement_comments(p, end);
    return;
  }
  const Statement first = statements[0];
  print_statement_comments(p, first.span().start);
  const ast::ExpressionStatement* expression_statement = first.as_expression_statement();
  // Parentheses are looked through, because a tree that keeps them for `("use strict")` needs the
  // same protection as a bare string. Checking the first statement is enough: once it is printed
  // as a template or in parentheses the directive prologue is over, and a later string cannot join
  // it.
  const ast::StringLiteral* string =
      expression_statement == nullptr
          ? nullptr
          : ast::without_parentheses(expression_statement->expression).as_string_literal();
  if (string != nullptr) {
    print_string_statement(p, *expression_statement, *string);
  } else {
    print_statement(p, first, ctx);
  }
  for (size_t i = 1; i < statements.size(); ++i) {
    const Statement s = statements[i];
    print_statement_comments(p, s.span().start);
    print_semicolon_if_needed(p);
    print_statement(p, s, ctx);
  }
  print_statement_comments(p, end);
}

void print_program(Printer& p, const ast::Program& program, ExprContext ctx) {
  print_comments_at(p, 0);
  if (program.hashbang.has_value()) {
    print_str(p, "#!");
    print_str(p, program.hashbang->value.as_str());
    // A real newline even under minify, since a hashbang runs to the end of its line and would
    // otherwise swallow the program.
    print_byte(p, '\n');
  }
  print_statement_list(p, program.directives, program.body, program.span.end, ctx);
  // Pays the semicolon that the list left owed, so a minified program ends in `let a=1;` although
  // a block drops its last one.
  print_semicolon_if_needed(p);
  print_comments_at(p, program.span.end);
}

}  // namespace nuv::codegen
