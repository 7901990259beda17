// Statements with layout rules of their own: if/else (an else-if chain is a
// loop, and a consequent that would capture a later `else` gets braces), the
// three for forms, do-while, switch and try.
#include "nuv_allocator/check/internal_error.h"
#include "nuv_codegen/gen/gen.h"

namespace nuv::codegen {

using ast::Expression;
using ast::Statement;
using ast::StatementKind;

namespace {

// Whether `consequent`, printed without braces, would take an `else` that
// follows it.
bool needs_braces_for_else(Statement consequent) {
  // The walk follows whichever statement ends the printed text, since only that one can touch a
  // following `else`. For `while (x) if (y) z;` it goes from the loop to the `if`, finds no
  // alternate and returns true.
  Statement w = consequent;
  while (true) {
    switch (w.kind()) {
      case StatementKind::ForInStatement:
        w = w.as_for_in_statement()->body;
        continue;
      case StatementKind::ForOfStatement:
        w = w.as_for_of_statement()->body;
        continue;
      case StatementKind::ForStatement:
        w = w.as_for_statement()->body;
        continue;
      case StatementKind::LabeledStatement:
        w = w.as_labeled_statement()->body;
        continue;
      case StatementKind::WhileStatement:
        w = w.as_while_statement()->body;
        continue;
      case StatementKind::WithStatement:
        w = w.as_with_statement()->body;
        continue;
      case StatementKind::IfStatement: {
        const ast::IfStatement& inner = *w.as_if_statement();
        // An `if` that already has an `else` cannot take another, but its alternate may end in one
        // that can: `if (a) b; else if (c) d;` still returns true.
        if (inner.alternate.is_none()) return true;
        w = inner.alternate;
        continue;
      }
      default:
        // A block stops the walk at its closing brace. A do-while stops it too, because the `while
        // (...)` after its body keeps a later `else` away from anything inside.
        return false;
    }
  }
}

// The last statement in the block may still owe a semicolon in minified output. The brace ends
// that statement, and a flag left set would put `;` between `}` and a following `else`, cutting
// the `if` statement in two.
void print_block_then_clear(Printer& p, const ast::BlockStatement& block, ExprContext ctx) {
  print_block(p, block.span, block_is_single_line(p, block), block.body, ctx);
  p.needs_semicolon = false;
}

// The left side of a for-in or for-of head.
void print_for_left(Printer& p, ast::ForStatementLeft left, ExprContext declaration_ctx) {
  // The context reaches declarations and patterns only; a simple target is printed with an empty
  // one. The for-in caller passes a context that forbids a bare `in`, while the for-of caller
  // hands on its own.
  if (const ast::VariableDeclaration* decl = left.as_variable_declaration()) {
    print_variable_declaration(p, *decl, declaration_ctx);
  } else if (const ast::ArrayAssignmentTarget* array = left.as_array_assignment_target()) {
    print_array_assignment_target(p, *array, declaration_ctx);
  } else if (const ast::ObjectAssignmentTarget* object = left.as_object_assignment_target()) {
    print_object_assignment_target(p, *object, declaration_ctx);
  } else if (left.is_simple_assignment_target()) {
    print_assignment_target(p, left.to_simple_assignment_target(), simple_target_level(left.tag()),
                            ExprContext::empty());
  } else {
    NUV_UNREACHABLE();
  }
}

// A for-of head must not begin with `let`.
bool let_walk_finds_let(Expression e) {
  // Only the first printed token matters, so each step moves to the leftmost operand. `let.a.b`
  // steps down to `let` and returns true, while `x.let` ends at `x` and returns false.
  while (true) {
    switch (e.kind()) {
      case ast::ExpressionKind::ParenthesizedExpression:
        // Parentheses held in the tree are looked through, so `(let).a` gives the same answer as
        // `let.a`.
        e = e.as_parenthesized_expression()->expression;
        continue;
      case ast::ExpressionKind::TSAsExpression:
        e = e.as_ts_as_expression()->expression;
        continue;
      case ast::ExpressionKind::TSSatisfiesExpression:
        e = e.as_ts_satisfies_expression()->expression;
        continue;
      case ast::ExpressionKind::TSNonNullExpression:
        e = e.as_ts_non_null_expression()->expression;
        continue;
      case ast::ExpressionKind::StaticMemberExpression:
        e = e.as_static_member_expression()->object;
        continue;
      case ast::ExpressionKind::PrivateFieldExpression:
        e = e.as_private_field_expression()->object;
        continue;
      case ast::ExpressionKind::TaggedTemplateExpression:
        e = e.as_tagged_template_expression()->tag;
        continue;
      case ast::ExpressionKind::CallExpression:
        e = e.as_call_expression()->callee;
        continue;
      case ast::ExpressionKind::ComputedMemberExpression: {
        const ast::ComputedMemberExpression& member = *e.as_computed_member_expression();
        // The member printer writes "(let)[...]" itself.
        if (is_specific_id(member.object, "let")) return false;
        e = member.object;
        continue;
      }
      case ast::ExpressionKind::IdentifierReference:
        return e.as_identifier_reference()->name == "let";
      default:
        return false;
    }
  }
}

// The answer covers the whole left side, and the caller puts one pair of parentheses around all of
// it: `let.a` becomes `for ((let.a) of x)`.
bool for_of_left_needs_parens(const ast::ForOfStatement& node) {
  const ast::ForStatementLeft left = node.left;
  using K = ast::ForStatementLeftKind;
  switch (left.kind()) {
    case K::AssignmentTargetIdentifier: {
      const Ident name = left.as_assignment_target_identifier()->name;
      // `for (async of x)` is not a for-of head; `for await (async of x)` is.
      // `yield of` reads as a yield expression.
      return name == "let" || name == "yield" || (!node.await && name == "async");
    }
    case K::TSAsExpression:
    case K::TSSatisfiesExpression:
    case K::TSNonNullExpression:
    case K::ComputedMemberExpression:
    case K::StaticMemberExpression:
    case K::PrivateFieldExpression:
      // These targets can hide a leading `let` below other syntax, so they need the walk.
      return let_walk_finds_let(left.to_simple_assignment_target().to_expression());
    default:
      // Declarations land here, and in `for (let x of y)` the leading `let` is the keyword and
      // must stay bare. Array and object patterns begin with a bracket or brace and cannot start
      // with `let`.
      return false;
  }
}

// `for (using of of x)` reads as a loop over `of x` with `using` as its
// target, so a `using` declaration that binds the name `of` writes it with an
// escape, which the head's keyword test does not take for the keyword.
const ast::VariableDeclarator* using_declarator_named_of(const ast::ForOfStatement& node) {
  // Null means the ordinary path applies. The length test comes before the first declarator is
  // read, so an empty list is never indexed.
  const ast::VariableDeclaration* declaration = node.left.as_variable_declaration();
  if (declaration == nullptr || declaration->kind != ast::VariableDeclarationKind::Using ||
      declaration->declarations.len() != 1) {
    return nullptr;
  }
  const ast::VariableDeclarator& declarator = declaration->declarations[0];
  const ast::BindingIdentifier* id = declarator.id.as_binding_identifier();
  return id != nullptr && id->name == "of" ? &declarator : nullptr;
}

// The caller must have matched the declaration with using_declarator_named_of, because the binding
// is taken to be an identifier without another test. No initializer is printed.
void print_escaped_of_declaration(Printer& p, const ast::VariableDeclaration& declaration,
                                  const ast::VariableDeclarator& declarator, ExprContext ctx) {
  add_source_mapping(p, declaration.span);
  print_space_before_identifier(p);
  print_str(p, "using");
  print_soft_space(p);
  print_space_before_identifier(p);
  const ast::BindingIdentifier& id = *declarator.id.as_binding_identifier();
  // The source map records the name as `of`, not in its escaped spelling.
  if (has_sourcemap(p) && !id.span.is_empty()) add_identifier_mapping(p, id.span, "of");
  print_str(p, "o\\u0066");
  if (declarator.definite) print_byte(p, '!');
  print_type_annotation_suffix(p, declarator.type_annotation, ctx);
}

void print_switch_case(Printer& p, const ast::SwitchCase& node, ExprContext ctx) {
  // A semicolon owed by the previous case has to be written before this label, or minified output
  // would run `f()` straight into `case`.
  print_semicolon_if_needed(p);
  print_comments_at(p, node.span.start);
  print_indent(p);
  add_source_mapping(p, node.span);
  if (node.test.is_none()) {
    print_str(p, "default:");
  } else {
    print_str(p, "case");
    print_soft_space(p);
    print_expression(p, node.test, Precedence::Lowest, ExprContext::empty());
    print_byte(p, ':');
  }
  // A lone statement shares the line with its label. Comments waiting at its start rule that out
  // and send it through the indented form below.
  if (node.consequent.size() == 1 &&
      !has_pending_statement_comments(p, node.consequent[0].span().start)) {
    const Statement only = node.consequent[0];
    if (const ast::BlockStatement* block = only.as_block_statement()) {
      print_soft_space(p);
      print_block_statement_body(p, *block, ctx);
      print_soft_newline(p);
    } else if (only.kind() == StatementKind::EmptyStatement) {
      print_byte(p, ';');
      print_soft_newline(p);
    } else {
      // The flag turns the next indentation into a single space, which gives `case 1: f();` on one
      // line while the statement printer works as usual.
      p.print_next_indent_as_space = true;
      print_statement(p, only, ctx);
    }
    return;
  }
  // This path serves several statements, a single one with comments, and an empty case. An empty
  // case prints just its label, a line break and any comments found before its end.
  print_soft_newline(p);
  indent_in(p);
  for (const Statement s : node.consequent) {
    print_statement_comments(p, s.span().start);
    print_semicolon_if_needed(p);
    print_statement(p, s, ctx);
  }
  // Trailing comments are printed before the indentation is undone, so they line up with the
  // statements of this case and not with the next label.
  print_statement_comments(p, node.span.end);
  indent_out(p);
}

}  // namespace

void print_if_statement(Printer& p, const ast::IfStatement& node, ExprContext ctx) {
  print_comments_at(p, node.span.start);
  print_indent(p);
  // An else-if chain moves `s` along instead of recursing, so a long chain does not deepen the
  // call stack. The comments and indentation above apply to the first `if` only, as later ones
  // continue the line of their `else`.
  const ast::IfStatement* s = &node;
  while (true) {
    print_space_before_identifier(p);
    add_source_mapping(p, s->span);
    print_str(p, "if");
    print_soft_space(p);
    print_byte(p, '(');
    print_expression(p, s->test, Precedence::Lowest, ExprContext::empty());
    print_byte(p, ')');

    const Statement c = s->consequent;
    const bool has_alternate = s->alternate.is_some();
    if (const ast::BlockStatement* block = c.as_block_statement()) {
      print_soft_space(p);
      print_block_then_clear(p, *block, ctx);
      if (!has_alternate) {
        print_soft_newline(p);
        return;
      }
      print_soft_space(p);
    } else if (needs_braces_for_else(c)) {
      // Without braces, an `else d` after `if (a) if (b) c;` would join the inner `if`. The test
      // does not look at whether this statement has an alternate, so the braces also appear when
      // no `else` follows.
      print_soft_space(p);
      add_source_mapping(p, c.span());
      print_byte(p, '{');
      print_soft_newline(p);
      indent_in(p);
      print_statement(p, c, ctx);
      // The brace about to be printed ends the inner statement, so a semicolon it still owes must
      // not come out before `else`.
      p.needs_semicolon = false;
      indent_out(p);
      print_indent(p);
      add_closing_mapping(p, c.span());
      print_byte(p, '}');
      if (!has_alternate) {
        print_soft_newline(p);
        return;
      }
      print_soft_space(p);
    } else if (c.kind() == StatementKind::EmptyStatement) {
      // Here the semicolon is the whole body, not a terminator, so it is written at once and never
      // left as owed.
      print_byte(p, ';');
      print_soft_newline(p);
      if (!has_alternate) return;
      print_indent(p);
    } else {
      p.print_next_indent_as_space = true;
      print_statement(p, c, ctx);
      // In minified output the body may still owe its semicolon at this point. It is left for
      // whatever is printed next to settle.
      if (!has_alternate) return;
      print_indent(p);
    }

    const Statement a = s->alternate;
    // After an unbraced body the owed semicolon must come before the keyword, as in `if(a)b;else
    // c`. The block and brace branches cleared the flag, so nothing is written between `}` and
    // `else`.
    print_semicolon_if_needed(p);
    print_space_before_identifier(p);
    print_str(p, "else");
    if (const ast::IfStatement* next = a.as_if_statement()) {
      // The space is needed in both modes, or `else if` would become the single word `elseif`.
      print_hard_space(p);
      s = next;
      continue;
    }
    if (const ast::BlockStatement* block = a.as_block_statement()) {
      print_soft_space(p);
      print_block_then_clear(p, *block, ctx);
      print_soft_newline(p);
    } else if (a.kind() == StatementKind::EmptyStatement) {
      print_byte(p, ';');
      print_soft_newline(p);
    } else {
      p.print_next_indent_as_space = true;
      print_statement(p, a, ctx);
    }
    return;
  }
}

void print_for_statement(Printer& p, const ast::ForStatement& node, ExprContext ctx) {
  print_statement_prelude(p, node.span);
  print_str(p, "for");
  print_soft_space(p);
  print_byte(p, '(');
  if (node.init.is_some()) {
    if (const ast::VariableDeclaration* decl = node.init.as_variable_declaration()) {
      // A bare `in` inside the initializer would make the head read as a for-in loop, so both
      // forms of initializer are printed with a context that forbids it.
      print_variable_declaration(p, *decl, ExprContext::no_in());
    } else {
      // The output position is recorded directly before the expression, so that its printer can
      // tell when it stands at the start of the initializer. Any byte written between these two
      // lines would make the recorded position wrong.
      p.start_of_for_init = out_len(p);
      print_expression(p, node.init.to_expression(), Precedence::Lowest, ExprContext::no_in());
    }
  }
  // Both semicolons are part of the head and are written even when the parts around them are
  // absent; with nothing in the head the result is `for (;;)`. After the first one, `in` is no
  // longer ambiguous, so the test and update use an empty context.
  print_byte(p, ';');
  if (node.test.is_some()) {
    print_soft_space(p);
    print_expression(p, node.test, Precedence::Lowest, ExprContext::empty());
  }
  print_byte(p, ';');
  if (node.update.is_some()) {
    print_soft_space(p);
    print_expression(p, node.update, Precedence::Lowest, ExprContext::empty());
  }
  print_byte(p, ')');
  print_body_rule(p, node.body, ctx);
}

void print_for_in_statement(Printer& p, const ast::ForInStatement& node, ExprContext ctx) {
  print_statement_prelude(p, node.span);
  print_str(p, "for");
  print_soft_space(p);
  print_byte(p, '(');
  print_for_left(p, node.left, ExprContext::no_in());
  print_soft_space(p);
  // Minified output has no soft space, so this keeps a target that ends in a name apart from the
  // keyword, as in `for(a in b)`.
  print_space_before_identifier(p);
  print_str(p, "in");
  print_soft_space(p);
  // The right side of a for-in may be a comma expression, so Lowest precedence adds no
  // parentheses; the for-of printer has to be stricter.
  print_expression(p, node.right, Precedence::Lowest, ExprContext::empty());
  print_byte(p, ')');
  print_body_rule(p, node.body, ctx);
}

void print_for_of_statement(Printer& p, const ast::ForOfStatement& node, ExprContext ctx) {
  print_statement_prelude(p, node.span);
  print_str(p, "for");
  if (node.await) print_str(p, " await");
  print_soft_space(p);
  print_byte(p, '(');
  const bool wrap = for_of_left_needs_parens(node);
  if (wrap) print_byte(p, '(');
  // The special case is tried first and prints the whole left side by itself. It applies to
  // declarations only, for which `wrap` is false, so the escape and the added parentheses do not
  // meet.
  if (const ast::VariableDeclarator* declarator = using_declarator_named_of(node)) {
    print_escaped_of_declaration(p, *node.left.as_variable_declaration(), *declarator, ctx);
  } else {
    print_for_left(p, node.left, ctx);
  }
  if (wrap) print_byte(p, ')');
  print_soft_space(p);
  print_space_before_identifier(p);
  print_str(p, "of");
  print_soft_space(p);
  // Only a single assignment expression may follow `of`. Comma precedence therefore wraps a
  // sequence, as in `of (a, b)`.
  print_expression(p, node.right, Precedence::Comma, ExprContext::empty());
  print_byte(p, ')');
  print_body_rule(p, node.body, ctx);
}

void print_do_while_statement(Printer& p, const ast::DoWhileStatement& node, ExprContext ctx) {
  print_statement_prelude(p, node.span);
  print_str(p, "do");
  const Statement body = node.body;
  if (const ast::BlockStatement* block = body.as_block_statement()) {
    print_soft_space(p);
    print_block_then_clear(p, *block, ctx);
    print_soft_space(p);
  } else if (const ast::EmptyStatement* empty = body.as_empty_statement()) {
    print_empty_statement(p, *empty);
  } else {
    print_soft_newline(p);
    indent_in(p);
    print_statement(p, body, ctx);
    // The body's semicolon must come before the closing keyword, as in `do f();while(x)`. The
    // block branch has already cleared its flag, and no such step is needed there.
    print_semicolon_if_needed(p);
    indent_out(p);
    print_indent(p);
  }
  print_str(p, "while");
  print_soft_space(p);
  print_byte(p, '(');
  print_expression(p, node.test, Precedence::Lowest, ExprContext::empty());
  print_byte(p, ')');
  print_semicolon_after_statement(p);
}

void print_switch_statement(Printer& p, const ast::SwitchStatement& node, ExprContext ctx) {
  print_statement_prelude(p, node.span);
  print_str(p, "switch");
  print_soft_space(p);
  print_byte(p, '(');
  print_expression(p, node.discriminant, Precedence::Lowest, ExprContext::empty());
  print_byte(p, ')');
  print_soft_space(p);
  add_source_mapping(p, node.span);
  print_byte(p, '{');
  if (!node.cases.is_empty()) {
    print_soft_newline(p);
    indent_in(p);
    // Each label pays the semicolon of the case before it. What the last case owes is dropped
    // after the brace below.
    for (const ast::SwitchCase& c : node.cases) print_switch_case(p, c, ctx);
    indent_out(p);
    print_indent(p);
  }
  add_closing_mapping(p, node.span);
  print_byte(p, '}');
  print_soft_newline(p);
  // The closing brace ended the last case, so the next statement must not start with that case's
  // semicolon.
  p.needs_semicolon = false;
}

// The blocks are printed with their braces even when they hold one statement or none, because the
// grammar requires braces in all three places.
void print_try_statement(Printer& p, const ast::TryStatement& node, ExprContext ctx) {
  print_statement_prelude(p, node.span);
  print_str(p, "try");
  print_soft_space(p);
  print_block_then_clear(p, *node.block, ctx);
  if (node.handler != nullptr) {
    const ast::CatchClause& handler = *node.handler;
    print_soft_space(p);
    print_comments_at(p, handler.span.start);
    print_str(p, "catch");
    // The binding is optional; without it the clause goes straight from `catch` to its block.
    if (handler.param.has_value()) {
      print_soft_space(p);
      print_byte(p, '(');
      print_binding_pattern(p, handler.param->pattern, ExprContext::empty());
      print_type_annotation_suffix(p, handler.param->type_annotation, ExprContext::empty());
      print_byte(p, ')');
    }
    print_soft_space(p);
    print_comments_at(p, handler.body->span.start);
    // The flag can still be set after the comments are printed, and a block's opening brace
    // follows with no indentation step to use it up. It is turned into a space by hand and
    // cleared; otherwise the first indented line inside the block would get a space in place of
    // its indentation.
    if (!p.minify && p.print_next_indent_as_space) {
      print_hard_space(p);
      p.print_next_indent_as_space = false;
    }
    print_block_then_clear(p, *handler.body, ctx);
  }
  if (node.finalizer != nullptr) {
    print_soft_space(p);
    print_str(p, "finally");
    print_soft_space(p);
    print_block_then_clear(p, *node.finalizer, ctx);
  }
  // The line break waits until here so that `catch` and `finally` stay on the line of the
  // preceding brace, whichever of them are present.
  print_soft_newline(p);
}

}  // namespace nuv::codegen
