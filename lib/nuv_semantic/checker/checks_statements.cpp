// The early-error checks of statements: `break` and `continue` targets,
// labels, function declarations in single-statement positions, loop heads,
// `with`, and `using` declarations.
#include <vector>

#include "nuv_semantic/builder/builder.h"
#include "nuv_semantic/checker/check_helpers.h"
#include "nuv_semantic/checker/checks.h"
#include "nuv_semantic/diagnostics/diagnostics.h"

namespace nuv::semantic {

using namespace check_detail;

namespace {

// Tells by kind whether an ancestor met on the walk takes an unlabeled jump. `switch` is left out
// because it takes `break` but not `continue`; `check_jump` adds it where it applies.
bool is_loop(AstKind kind) {
  switch (kind) {
    case AstKind::DoWhileStatement:
    case AstKind::WhileStatement:
    case AstKind::ForStatement:
    case AstKind::ForInStatement:
    case AstKind::ForOfStatement:
      return true;
    default:
      return false;
  }
}

// A class static block stops jumps and label lookup just as a function does, so `L: for (;;) {
// class A { static { continue L; } } }` is an error although `L` encloses the jump in the text.
bool is_jump_boundary(AstKind kind) {
  return kind == AstKind::Function || kind == AstKind::ArrowFunctionExpression ||
         kind == AstKind::StaticBlock;
}

// The body of a labeled statement, through nested labels, is a loop.
bool labels_a_loop(const ast::LabeledStatement& statement) {
  // Unwraps stacked labels: for `L: M: for (;;)` the body of `L` is the statement labeled `M`,
  // whose body is the loop, so `continue L` is legal too.
  ast::Statement body = statement.body;
  while (const ast::LabeledStatement* inner = body.as_labeled_statement()) body = inner->body;
  switch (body.kind()) {
    case ast::StatementKind::DoWhileStatement:
    case ast::StatementKind::WhileStatement:
    case ast::StatementKind::ForStatement:
    case ast::StatementKind::ForInStatement:
    case ast::StatementKind::ForOfStatement:
      return true;
    default:
      return false;
  }
}

// Where a `break` or `continue` (the current node) goes.
// `is_continue`: only loops take an unlabeled jump, and a label must name
// a loop.
void check_jump(SemanticBuilder& builder, Span statement_span,
                const std::optional<ast::LabelIdentifier>& label, bool is_continue) {
  // The labels met so far, for the suggestion when none matches.
  std::vector<std::string_view> labels;
  // The walk runs from the innermost ancestor outwards, so the first target that fits is the one
  // the jump goes to.
  SemanticBuilder::Ancestors walk = builder.ancestors();
  while (std::optional<AstRef> at = walk.next()) {
    // This test has to precede the matching below; otherwise a `break` in a nested function would
    // find a loop or label outside that function.
    if (is_jump_boundary(at->kind)) {
      // The target lies outside the function, or there is none inside it.
      if (label) {
        builder.report_error(semantic_error(SemanticError::JumpAcrossFunction, label->span));
      } else {
        builder.report_error(semantic_error(
            is_continue ? SemanticError::IllegalContinue : SemanticError::IllegalBreak,
            statement_span));
      }
      return;
    }
    // In `for (;;) { switch (x) { case 1: continue; } }` the `switch` does not take the
    // `continue`, so the walk goes on to the `for`.
    if (!label) {
      if (is_loop(at->kind) || (!is_continue && at->kind == AstKind::SwitchStatement)) return;
      continue;
    }
    if (const ast::LabeledStatement* labeled = at->as<ast::LabeledStatement>()) {
      if (labeled->label.name.as_str() == label->name.as_str()) {
        // The name is found, but the label must sit on the loop itself. In `L: { M: while (1)
        // continue L; }` the body of `L` is a block, so this reports even though a loop lies in
        // between.
        if (is_continue && !labels_a_loop(*labeled)) {
          builder.report_error(semantic_error(SemanticError::ContinueToNonIterationLabel,
                                              labeled->label.span, label->span));
        }
        return;
      }
      // Labels are gathered from the inside out, which puts the nearer label first when two are
      // equally close in spelling.
      labels.push_back(labeled->label.name.as_str());
    }
  }
  // The walk ran out without meeting a boundary, so the jump stands outside functions and static
  // blocks and has no target.
  if (label) {
    builder.report_error(semantic_error(SemanticError::UndefinedLabel, label->span,
                                        {best_suggestion(label->name.as_str(), labels)}));
  } else {
    builder.report_error(
        semantic_error(is_continue ? SemanticError::IllegalContinue : SemanticError::IllegalBreak,
                       statement_span));
  }
}

// The function declaration a statement is, or null.
const ast::Function* function_declaration(ast::Statement statement) {
  // The `is_some` test comes first because an `if` without `else` passes an absent alternate here.
  return statement.is_some() ? statement.as_function_declaration() : nullptr;
}

// The rule broken is the same in both modes, but the help text lists different permitted places,
// hence two errors.
NuvDiagnostic invalid_function_declaration(bool strict, Span span) {
  return semantic_error(strict ? SemanticError::FunctionDeclarationInStrictStatement
                               : SemanticError::FunctionDeclarationInSloppyStatement,
                        span);
}

// The single declaration with an initializer of a loop head, or null.
const ast::VariableDeclaration* initialized_single_declaration(ast::ForStatementLeft left) {
  // Gives null for a head that declares nothing, as in `for (x of y)`, and for one with two or
  // more declarators, even if one of them has an initializer.
  const ast::VariableDeclaration* declaration = left.as_variable_declaration();
  if (declaration == nullptr || declaration->declarations.len() != 1) return nullptr;
  return declaration->declarations[0].init.is_some() ? declaration : nullptr;
}

}  // namespace

void check_break(SemanticBuilder& builder, const ast::BreakStatement& statement) {
  check_jump(builder, statement.span, statement.label, false);
}

void check_continue(SemanticBuilder& builder, const ast::ContinueStatement& statement) {
  check_jump(builder, statement.span, statement.label, true);
}

// Reports the nearest enclosing label of the same name and stops there. Labels that merely follow
// one another, as in `b: ; b: ;`, are not ancestors and do not clash, and a nested function may
// reuse a name.
void check_label_redeclaration(SemanticBuilder& builder, const ast::LabeledStatement& statement) {
  SemanticBuilder::Ancestors walk = builder.ancestors();
  while (std::optional<AstRef> at = walk.next()) {
    if (is_jump_boundary(at->kind)) return;
    if (const ast::LabeledStatement* outer = at->as<ast::LabeledStatement>()) {
      if (outer->label.name.as_str() == statement.label.name.as_str()) {
        builder.report_error(semantic_error(SemanticError::LabelRedeclaration, outer->label.span,
                                            statement.label.span, {statement.label.name.as_str()}));
        return;
      }
    }
  }
}

// Acts on the innermost label alone: in `L: M: function f() {}` the body of `L` is a labeled
// statement, so `L` returns early and the function is reported once at most.
void check_labeled_function(SemanticBuilder& builder, const ast::LabeledStatement& statement) {
  const ast::Function* function = function_declaration(statement.body);
  if (function == nullptr) return;
  if (builder.is_strict_mode()) {
    builder.report_error(
        semantic_error(SemanticError::FunctionDeclarationInStrictStatement, function->span));
    return;
  }
  // Sloppy code allows `L: function f() {}` in a statement list, but a label must not smuggle a
  // function into a single-statement position. The walk finds what the whole chain of labels is
  // the body of.
  SemanticBuilder::Ancestors walk = builder.ancestors();
  while (std::optional<AstRef> at = walk.next()) {
    switch (at->kind) {
      case AstKind::LabeledStatement:
        // Inside the `switch`, `continue` applies to the `while` loop and steps to the next outer
        // label.
        continue;
      case AstKind::IfStatement:
      case AstKind::DoWhileStatement:
      case AstKind::WhileStatement:
      case AstKind::ForStatement:
      case AstKind::ForInStatement:
      case AstKind::ForOfStatement:
      // `if` is in this list although a bare function may be its branch in sloppy code: `if (x) L:
      // function f() {}` is an error, `if (x) function f() {}` is not.
      case AstKind::WithStatement:
        builder.report_error(
            semantic_error(SemanticError::FunctionDeclarationInSloppyStatement, function->span));
        return;
      default:
        // Other parents, such as a block, end the search without an error.
        return;
    }
  }
}

void check_function_in_statement_position(SemanticBuilder& builder, ast::Statement body) {
  if (const ast::Function* function = function_declaration(body)) {
    builder.report_error(invalid_function_declaration(builder.is_strict_mode(), function->span));
  }
}

// Sloppy code permits a function declaration as either branch, so there is nothing to check there.
// In strict code both branches are looked at, and each can give its own error.
void check_if_statement_function(SemanticBuilder& builder, const ast::IfStatement& statement) {
  if (!builder.is_strict_mode()) return;
  for (const ast::Statement branch : {statement.consequent, statement.alternate}) {
    if (const ast::Function* function = function_declaration(branch)) {
      builder.report_error(
          semantic_error(SemanticError::FunctionDeclarationInStrictStatement, function->span));
    }
  }
}

void check_loop_body_function(SemanticBuilder& builder, ast::Statement body) {
  check_function_in_statement_position(builder, body);
}

// TypeScript sources get the error in sloppy scripts as well. The span is cut to four characters,
// which covers the keyword `with` and not the body.
void check_with_statement(SemanticBuilder& builder, const ast::WithStatement& statement) {
  if (builder.is_strict_mode() || builder.source_type().is_typescript()) {
    builder.report_error(
        semantic_error(SemanticError::WithStatement, prefix_span(statement.span, 4)));
  }
}

void check_for_in_of_initializer(SemanticBuilder& builder, const ast::ForInStatement& statement) {
  const ast::VariableDeclaration* declaration = initialized_single_declaration(statement.left);
  if (declaration == nullptr) return;
  // Sloppy code keeps the old `for (var x = 1 in o)`.
  const bool is_identifier = declaration->declarations[0].id.as_binding_identifier() != nullptr;
  // A pattern is refused in either mode, so `for (var [a] = 1 in o)` fails in a sloppy script,
  // whereas `for (var a = 1 in o)` fails here once the code is strict.
  if (!is_identifier ||
      (builder.is_strict_mode() && declaration->kind == ast::VariableDeclarationKind::Var)) {
    builder.report_error(semantic_error(SemanticError::ForInInitializer, declaration->span));
  }
}

void check_for_of_head(SemanticBuilder& builder, const ast::ForOfStatement& statement) {
  // What counts is the nearest function or static block: an async function inside the static block
  // makes `for await` legal again.
  if (statement.await && nearest_function_or_static_block_is_static_block(builder)) {
    builder.report_error(semantic_error(SemanticError::ForAwaitInStaticBlock, statement.span));
  }
  // Unlike the `for`-`in` check, there is no sloppy exception. This test is independent of the one
  // above, so one head can give both errors.
  if (const ast::VariableDeclaration* declaration =
          initialized_single_declaration(statement.left)) {
    builder.report_error(semantic_error(SemanticError::ForOfInitializer, declaration->span));
  }
}

// Serves both loop forms; `is_for_in` picks the error. Each annotated declarator is reported at
// its annotation, whose span includes the colon.
void check_for_head_type_annotation(SemanticBuilder& builder, ast::ForStatementLeft left,
                                    bool is_for_in) {
  const ast::VariableDeclaration* declaration = left.as_variable_declaration();
  if (declaration == nullptr) return;
  for (const ast::VariableDeclarator& declarator : declaration->declarations) {
    if (declarator.type_annotation != nullptr) {
      builder.report_error(semantic_error(
          is_for_in ? SemanticError::ForInTypeAnnotation : SemanticError::ForOfTypeAnnotation,
          declarator.type_annotation->span));
    }
  }
}

void check_using_declaration(SemanticBuilder& builder,
                             const ast::VariableDeclaration& declaration) {
  const bool is_await_using = declaration.kind == ast::VariableDeclarationKind::AwaitUsing;
  if (!is_await_using && declaration.kind != ast::VariableDeclarationKind::Using) return;
  // The scope of the declaration itself is tested, so `{ using x = f(); }` in a script passes: the
  // block has its own scope.
  if (!builder.source_type().is_module() &&
      intersects(builder.current_scope_flags(), ScopeFlags::Top)) {
    builder.report_error(semantic_error(SemanticError::UsingAtScriptTopLevel, declaration.span));
  }
  if (is_await_using && nearest_function_or_static_block_is_static_block(builder)) {
    builder.report_error(semantic_error(SemanticError::AwaitUsingInStaticBlock, declaration.span));
  }
}

}  // namespace nuv::semantic
