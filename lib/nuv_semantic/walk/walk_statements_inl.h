// The walk of statements, variable declarations and module declarations.
// One family of the semantic walk (walk.h); included only by walk.cpp.
#pragma once

#include "nuv_semantic/walk/walk.h"

namespace nuv::semantic {

// Dispatches on the kind of statement: the shorter ones are walked in place, the others by their
// own method. Checks that concern a statement's body or label run after those parts have been
// walked but before leave(), while the statement is still the entered node.
template <WalkMode kMode>
void Walk<kMode>::statement(ast::Statement s) {
  // Read once into a local because the macro's last argument needs it again: if the statement is
  // walked by a repeated call, else_if_ is first set back to what it was (`levels == 0`), so the
  // repeated call counts the same number of levels.
  const uint32_t levels = statement_levels();
  NUV_WALK_LEVEL(s.span(), levels, else_if_ = levels == 0; statement(s))
  using K = ast::StatementKind;
  switch (s.kind()) {
    case K::BlockStatement:
      block_statement(node_of<ast::BlockStatement>(s));
      break;
    case K::BreakStatement: {
      auto& node = node_of<ast::BreakStatement>(s);
      enter(node);
      // The label is handled before the check, so use_label() has already run for this jump when
      // check_break() looks at it. `continue` below keeps the same order.
      if (node.label) jump_label(*node.label);
      if (checks()) check_break(*b_, node);
      leave();
      break;
    }
    case K::ContinueStatement: {
      auto& node = node_of<ast::ContinueStatement>(s);
      enter(node);
      if (node.label) jump_label(*node.label);
      if (checks()) check_continue(*b_, node);
      leave();
      break;
    }
    case K::DebuggerStatement:
      leaf(node_of<ast::DebuggerStatement>(s));
      break;
    case K::DoWhileStatement: {
      auto& node = node_of<ast::DoWhileStatement>(s);
      enter(node);
      // Children are visited in source order: the body comes before the test here, while `while`
      // walks its test first.
      statement(node.body);
      expression(node.test);
      if (checks()) check_function_in_statement_position(*b_, node.body);
      leave();
      break;
    }
    case K::EmptyStatement:
      leaf(node_of<ast::EmptyStatement>(s));
      break;
    case K::ExpressionStatement: {
      auto& node = node_of<ast::ExpressionStatement>(s);
      enter(node);
      expression(node.expression);
      leave();
      break;
    }
    case K::ForInStatement:
      for_in_statement(node_of<ast::ForInStatement>(s));
      break;
    case K::ForOfStatement:
      for_of_statement(node_of<ast::ForOfStatement>(s));
      break;
    case K::ForStatement:
      for_statement(node_of<ast::ForStatement>(s));
      break;
    case K::IfStatement: {
      auto& node = node_of<ast::IfStatement>(s);
      enter(node);
      expression(node.test);
      statement(node.consequent);
      if (node.alternate.is_some()) {
        // An `else if` is marked so that the nested statement() call counts zero levels: a long
        // `if … else if … else if` chain does not grow deeper with each link. The flag is assigned
        // in both cases, so a plain `else` sets it to false. It must be set directly before the
        // call, with no other statement walked in between.
        else_if_ = node.alternate.kind() == K::IfStatement;
        statement(node.alternate);
      }
      if (checks()) check_if_statement_function(*b_, node);
      leave();
      break;
    }
    case K::LabeledStatement:
      labeled_statement(node_of<ast::LabeledStatement>(s));
      break;
    case K::ReturnStatement: {
      auto& node = node_of<ast::ReturnStatement>(s);
      enter(node);
      if (node.argument.is_some()) expression(node.argument);
      leave();
      break;
    }
    case K::SwitchStatement:
      switch_statement(node_of<ast::SwitchStatement>(s));
      break;
    case K::ThrowStatement: {
      auto& node = node_of<ast::ThrowStatement>(s);
      enter(node);
      expression(node.argument);
      leave();
      break;
    }
    case K::TryStatement: {
      auto& node = node_of<ast::TryStatement>(s);
      enter(node);
      block_statement(*node.block);
      // `try` needs a handler or a finalizer and may have both. The handler's scope is closed
      // again before the finalizer is walked, so the finalizer's block does not take over the
      // catch bindings.
      if (node.handler) catch_clause(*node.handler);
      if (node.finalizer) block_statement(*node.finalizer);
      leave();
      break;
    }
    case K::WhileStatement: {
      auto& node = node_of<ast::WhileStatement>(s);
      enter(node);
      expression(node.test);
      statement(node.body);
      if (checks()) check_function_in_statement_position(*b_, node.body);
      leave();
      break;
    }
    case K::WithStatement:
      with_statement(node_of<ast::WithStatement>(s));
      break;
    case K::VariableDeclaration:
    case K::FunctionDeclaration:
    case K::ClassDeclaration:
    case K::TSTypeAliasDeclaration:
    case K::TSInterfaceDeclaration:
    case K::TSEnumDeclaration:
    case K::TSModuleDeclaration:
    case K::TSNamespaceDeclaration:
    case K::TSGlobalDeclaration:
    case K::TSImportEqualsDeclaration:
      // Rewraps the same node under the narrower union without touching it. This relies on each
      // tag listed above having the same numeric value in Statement and in Declaration; a new
      // declaration kind must keep to that and be added both here and in declaration().
      declaration(ast::Declaration::from_raw_parts(s.tag(), s.address()));
      break;
    case K::ImportDeclaration:
    case K::ExportAllDeclaration:
    case K::ExportDefaultDeclaration:
    case K::ExportNamedDeclaration:
    case K::ExportSpecifiersDeclaration:
    case K::ExportFromDeclaration:
    case K::TSExportAssignment:
    case K::TSNamespaceExportDeclaration:
      // Works like the rewrap for declarations: the tag values of the module kinds must agree
      // between Statement and ModuleDeclaration.
      module_declaration(ast::ModuleDeclaration::from_raw_parts(s.tag(), s.address()));
      break;
  }
}

// Walks a block in a scope of its own. Function bodies aside, this serves plain blocks, `try` and
// `finally` blocks and the body of a catch clause, and only the last needs the extra step with the
// bindings.
template <WalkMode kMode>
void Walk<kMode>::block_statement(ast::BlockStatement& block) {
  enter(block);
  // The body of a catch clause shares one scope with the catch parameter:
  // the block's scope takes over the clause's bindings.
  ScopeId catch_scope;
  if constexpr (kBuild) {
    // Has to be read before open_scope(), since afterwards the current scope is the block's own.
    // Only the block directly under the clause sees the flag: in `catch (e) { { } }` the inner
    // block has the outer block as its current scope, so catch_scope stays empty for it.
    if (intersects(b_->current_scope_flags(), ScopeFlags::CatchClause)) {
      catch_scope = b_->current_scope_id_;
    }
  }
  open_scope(ScopeFlags::None, block.scope_id);
  if constexpr (kBuild) {
    // Done before the statements are walked, so that the parameter already belongs to the block's
    // scope when the declarations in the body are bound. In `catch (e) { let e; }` both names
    // therefore meet in one scope.
    if (catch_scope.is_some()) b_->take_over_catch_bindings(catch_scope, block.scope_id);
  }
  statements(block.body);
  close_scope();
  leave();
}

// Shared by `break` and `continue`. The label use is recorded only when building, but the
// identifier is visited in both modes.
template <WalkMode kMode>
void Walk<kMode>::jump_label(ast::LabelIdentifier& label) {
  if constexpr (kBuild) b_->use_label(label);
  label_identifier(label);
}

// The label is pushed before the body and popped after it, so in `a: { break a; }` the jump is
// walked while `a` is on the stack. Nested labels such as `a: b: for (;;) {}` come through here
// once for each label and are popped in reverse order.
template <WalkMode kMode>
void Walk<kMode>::labeled_statement(ast::LabeledStatement& node) {
  enter(node);
  if constexpr (kBuild) b_->push_label(node);
  label_identifier(node.label);
  statement(node.body);
  if constexpr (kBuild) b_->pop_label();
  // Runs after pop_label(), so this statement's own label is no longer pushed when the
  // redeclaration check looks at the enclosing ones.
  if (checks()) {
    check_label_redeclaration(*b_, node);
    check_labeled_function(*b_, node);
  }
  leave();
}

// The scope is opened before the head, so in `for (let i = 0; i < 3; i++) {}` the variable `i` is
// bound in the loop's scope and is seen by test, update and body but not by what follows the loop.
template <WalkMode kMode>
void Walk<kMode>::for_statement(ast::ForStatement& node) {
  enter(node);
  open_scope(ScopeFlags::None, node.scope_id);
  if (node.init.is_some()) {
    // The initializer is either a declaration or an expression. The declaration is recognised by
    // tag first, because as_expression() is meant for the remaining kinds only.
    if (node.init.tag() == uint8_t(ast::ForStatementInitKind::VariableDeclaration)) {
      variable_declaration(node_of<ast::VariableDeclaration>(node.init));
    } else {
      expression(as_expression(node.init));
    }
  }
  // Each part of the head may be missing; for `for (;;) {}` only the body is walked.
  if (node.test.is_some()) expression(node.test);
  if (node.update.is_some()) expression(node.update);
  statement(node.body);
  if (checks()) check_loop_body_function(*b_, node.body);
  close_scope();
  leave();
}

// Handles the part before `in` or `of`. `for (const x of xs)` takes the declaration branch, while
// `for (x of xs)` and `for (a.b of xs)` write to something that exists already and are walked as
// assignment targets.
template <WalkMode kMode>
void Walk<kMode>::for_left(ast::ForStatementLeft left) {
  if (left.tag() == uint8_t(ast::ForStatementLeftKind::VariableDeclaration)) {
    variable_declaration(node_of<ast::VariableDeclaration>(left));
  } else {
    // Valid because the declaration has been ruled out and the other tags are shared with
    // AssignmentTarget.
    assignment_target(ast::AssignmentTarget::from_raw_parts(left.tag(), left.address()));
  }
}

// The left side, the right side and the body are all walked in the loop's scope. The two checks on
// the head come after close_scope(), when the enclosing scope is current again, while the check on
// the body runs inside.
template <WalkMode kMode>
void Walk<kMode>::for_in_statement(ast::ForInStatement& node) {
  enter(node);
  open_scope(ScopeFlags::None, node.scope_id);
  for_left(node.left);
  expression(node.right);
  statement(node.body);
  if (checks()) check_loop_body_function(*b_, node.body);
  close_scope();
  if (checks()) {
    check_for_head_type_annotation(*b_, node.left, true);
    check_for_in_of_initializer(*b_, node);
  }
  leave();
}

template <WalkMode kMode>
void Walk<kMode>::for_of_statement(ast::ForOfStatement& node) {
  enter(node);
  open_scope(ScopeFlags::None, node.scope_id);
  for_left(node.left);
  // Walked with the loop's scope open and after the left side: in `for (const x of x) {}` the
  // second `x` is visited where the loop's own `x` is already bound.
  expression(node.right);
  statement(node.body);
  if (checks()) check_loop_body_function(*b_, node.body);
  close_scope();
  if (checks()) {
    check_for_of_head(*b_, node);
    check_for_head_type_annotation(*b_, node.left, false);
  }
  leave();
}

// The discriminant is walked before the scope is opened: in `switch (x) { case 0: let x; }` the
// first `x` lies outside the scope that holds the `let`. All cases share that one scope, so a
// `let` in one case is also in scope in the next, and the same name in two cases meets in one
// place.
template <WalkMode kMode>
void Walk<kMode>::switch_statement(ast::SwitchStatement& node) {
  enter(node);
  expression(node.discriminant);
  open_scope(ScopeFlags::None, node.scope_id);
  for (ast::SwitchCase& c : node.cases) {
    enter(c);
    // A `default:` clause has no test.
    if (c.test.is_some()) expression(c.test);
    statements(c.consequent);
    leave();
  }
  close_scope();
  leave();
}

// Opens the clause's scope, binds and walks the parameter in it, then hands the body to
// block_statement(), which recognises the CatchClause flag and moves the bindings into the block's
// scope. The flag given to open_scope() and the test in block_statement() belong together and must
// change together.
template <WalkMode kMode>
void Walk<kMode>::catch_clause(ast::CatchClause& clause) {
  enter(clause);
  open_scope(ScopeFlags::CatchClause, clause.scope_id);
  if (clause.param) {
    ast::CatchParameter& param = *clause.param;
    enter(param);
    // Declared outside the `if constexpr` blocks because both of them need it; when not building,
    // it stays 0 and has no use.
    uint32_t mark = 0;
    if constexpr (kBuild) {
      b_->bind_catch_parameter(param);
      // Marks the point from which references belong to the parameter, before the pattern and its
      // type are walked.
      mark = b_->resolution_mark();
    }
    binding_pattern(param.pattern);
    if (param.type_annotation) type_annotation(*param.type_annotation);
    // Settles the parameter's own references before the body is walked. In `catch ({ a = b }) {
    // let b; }` the default value `b` is thus looked up before the body's `let b` exists; left for
    // later, it would meet that binding, as parameter and body end up sharing one scope.
    if constexpr (kBuild) b_->resolve_references_since(mark);
    (void)mark;
    leave();
  }
  block_statement(*clause.body);
  close_scope();
  leave();
}

// The object is walked before the With scope is opened: in `with (o) f;` the name `o` is looked up
// outside the `with`, and only `f` lies inside it.
template <WalkMode kMode>
void Walk<kMode>::with_statement(ast::WithStatement& node) {
  enter(node);
  expression(node.object);
  open_scope(ScopeFlags::With, node.scope_id);
  statement(node.body);
  if (checks()) {
    check_with_statement(*b_, node);
    check_loop_body_function(*b_, node.body);
  }
  close_scope();
  leave();
}

// Reached from statement() and, for `export const a = 1;` and its like, from module_declaration().
// It enters nothing itself; each called method enters and leaves its own node.
template <WalkMode kMode>
void Walk<kMode>::declaration(ast::Declaration d) {
  using K = ast::DeclarationKind;
  switch (d.kind()) {
    case K::VariableDeclaration:
      variable_declaration(node_of<ast::VariableDeclaration>(d));
      break;
    case K::FunctionDeclaration:
      function(node_of<ast::Function>(d), ScopeFlags::Function);
      break;
    case K::ClassDeclaration:
      class_(node_of<ast::Class>(d));
      break;
    case K::TSTypeAliasDeclaration:
      type_alias(node_of<ast::TSTypeAliasDeclaration>(d));
      break;
    case K::TSInterfaceDeclaration:
      interface(node_of<ast::TSInterfaceDeclaration>(d));
      break;
    case K::TSEnumDeclaration:
      enum_declaration(node_of<ast::TSEnumDeclaration>(d));
      break;
    case K::TSModuleDeclaration:
      ts_module_declaration(node_of<ast::TSModuleDeclaration>(d));
      break;
    case K::TSNamespaceDeclaration:
      namespace_declaration(node_of<ast::TSNamespaceDeclaration>(d));
      break;
    case K::TSGlobalDeclaration:
      global_declaration(node_of<ast::TSGlobalDeclaration>(d));
      break;
    case K::TSImportEqualsDeclaration:
      import_equals(node_of<ast::TSImportEqualsDeclaration>(d));
      break;
  }
}

// Declarators are finished one by one, so in `let a = 1, b = a;` the name `a` has been bound and
// its value walked before `b` is bound.
template <WalkMode kMode>
void Walk<kMode>::variable_declaration(ast::VariableDeclaration& node) {
  enter(node);
  // A counter and not a flag, so that `declare` constructs can nest: leaving an inner one lowers
  // the count but leaves the outer one in force. It is lowered only after the checks, which
  // therefore still see the declaration as ambient.
  if (node.declare) ++ambient();
  for (ast::VariableDeclarator& declarator : node.declarations) {
    enter(declarator);
    // Comes before binding_pattern(), so that the names in the pattern are already bound when they
    // are visited, and before the initializer, which may refer to them.
    if constexpr (kBuild) b_->bind_variable_declarator(node, declarator);
    binding_pattern(declarator.id);
    if (declarator.type_annotation) type_annotation(*declarator.type_annotation);
    if (declarator.init.is_some()) expression(declarator.init);
    // This check runs for JavaScript sources only, once per declarator; the `using` check below
    // covers the whole declaration.
    if (checks() && is_javascript()) check_var_redeclares_function(*b_, node, declarator);
    leave();
  }
  if (checks()) check_using_declaration(*b_, node);
  if (node.declare) --ambient();
  leave();
}

template <WalkMode kMode>
void Walk<kMode>::module_declaration(ast::ModuleDeclaration d) {
  using K = ast::ModuleDeclarationKind;
  switch (d.kind()) {
    case K::ImportDeclaration:
      import_declaration(node_of<ast::ImportDeclaration>(d));
      break;
    case K::ExportAllDeclaration: {
      auto& node = node_of<ast::ExportAllDeclaration>(d);
      enter(node);
      // Present for `export * as ns from "m"` and absent for `export * from "m"`.
      if (node.exported.is_some()) module_export_name(node.exported);
      string_literal(node.source, true);
      if (node.with_clause) with_clause(*node.with_clause);
      leave();
      break;
    }
    case K::ExportDefaultDeclaration:
      export_default(node_of<ast::ExportDefaultDeclaration>(d));
      break;
    case K::ExportNamedDeclaration: {
      auto& node = node_of<ast::ExportNamedDeclaration>(d);
      enter(node);
      declaration(node.declaration);
      leave();
      break;
    }
    case K::ExportSpecifiersDeclaration: {
      auto& node = node_of<ast::ExportSpecifiersDeclaration>(d);
      enter(node);
      for (ast::ExportSpecifier& specifier : node.specifiers) {
        enter(specifier);
        // Flags are left in pending() only when an identifier reference follows to use them; set
        // for another kind of name, they would stay behind for some later reference.
        if (specifier.local.kind() == ast::ModuleExportNameKind::IdentifierReference) {
          // `type` may stand on the whole list or on one name. `export type { T }` and `export {
          // type T }` both give Type, while `export { a }` gives Read | Type, because `a` may name
          // a value, a type or both.
          const bool type_only = node.export_kind == ast::ImportOrExportKind::Type ||
                                 specifier.export_kind == ast::ImportOrExportKind::Type;
          pending() =
              type_only ? ReferenceFlags::Type : ReferenceFlags::Read | ReferenceFlags::Type;
        }
        module_export_name(specifier.local);
        module_export_name(specifier.exported);
        leave();
      }
      leave();
      break;
    }
    case K::ExportFromDeclaration: {
      auto& node = node_of<ast::ExportFromDeclaration>(d);
      enter(node);
      // In `export { a } from "m"` the name `a` belongs to the other module, so no reference flags
      // are prepared, unlike in the list without a source above.
      for (ast::ExportSpecifier& specifier : node.specifiers) {
        enter(specifier);
        module_export_name(specifier.local);
        module_export_name(specifier.exported);
        leave();
      }
      string_literal(node.source, true);
      if (node.with_clause) with_clause(*node.with_clause);
      leave();
      break;
    }
    case K::TSExportAssignment: {
      auto& node = node_of<ast::TSExportAssignment>(d);
      enter(node);
      // `export = A` can export a type as well as a value, so a bare identifier gets both flags.
      // For anything longer, such as `export = a.b`, the flags are not set and the expression is
      // walked as an ordinary one.
      if (node.expression.tag() == kIdentifierReferenceTag) {
        pending() = ReferenceFlags::Read | ReferenceFlags::Type;
      }
      expression(node.expression);
      leave();
      break;
    }
    case K::TSNamespaceExportDeclaration: {
      auto& node = node_of<ast::TSNamespaceExportDeclaration>(d);
      enter(node);
      identifier_name(node.id);
      leave();
      break;
    }
  }
}

// Each specifier is bound before its local name is visited. In `import { a as b } from "m"`, `a`
// is walked as a name of the other module and only `b` as a binding of this one.
template <WalkMode kMode>
void Walk<kMode>::import_declaration(ast::ImportDeclaration& node) {
  enter(node);
  // May be null, in which case only the source and the attributes are walked.
  if (node.specifiers) {
    for (ast::ImportDeclarationSpecifier specifier : *node.specifiers) {
      using K = ast::ImportDeclarationSpecifierKind;
      switch (specifier.kind()) {
        case K::ImportSpecifier: {
          auto& named = node_of<ast::ImportSpecifier>(specifier);
          enter(named);
          if constexpr (kBuild) b_->bind_import_specifier(node, specifier);
          module_export_name(named.imported);
          binding_identifier(named.local);
          leave();
          break;
        }
        case K::ImportDefaultSpecifier: {
          auto& default_ = node_of<ast::ImportDefaultSpecifier>(specifier);
          enter(default_);
          if constexpr (kBuild) b_->bind_import_specifier(node, specifier);
          binding_identifier(default_.local);
          leave();
          break;
        }
        case K::ImportNamespaceSpecifier: {
          auto& namespace_ = node_of<ast::ImportNamespaceSpecifier>(specifier);
          enter(namespace_);
          if constexpr (kBuild) b_->bind_import_specifier(node, specifier);
          binding_identifier(namespace_.local);
          leave();
          break;
        }
      }
    }
  }
  string_literal(node.source, true);
  if (node.with_clause) with_clause(*node.with_clause);
  leave();
}

template <WalkMode kMode>
void Walk<kMode>::with_clause(ast::WithClause& clause) {
  enter(clause);
  for (ast::ImportAttribute& attribute : clause.with_entries) {
    enter(attribute);
    if (ast::IdentifierName* name = attribute.key.as_identifier_name()) {
      identifier_name(*name);
    } else {
      // Dereferenced without a test: a key is taken to be a string literal whenever it is not an
      // identifier name, so a further kind of key would need its own branch.
      string_literal(*attribute.key.as_string_literal(), false);
    }
    string_literal(attribute.value, false);
    leave();
  }
  leave();
}

template <WalkMode kMode>
void Walk<kMode>::module_export_name(ast::ModuleExportName& name) {
  using K = ast::ModuleExportNameKind;
  switch (name.kind()) {
    case K::IdentifierName:
      identifier_name(*name.as_identifier_name());
      break;
    case K::IdentifierReference:
      identifier_reference(*name.as_identifier_reference());
      break;
    case K::StringLiteral:
      string_literal(*name.as_string_literal(), true);
      break;
  }
}

template <WalkMode kMode>
void Walk<kMode>::export_default(ast::ExportDefaultDeclaration& node) {
  enter(node);
  ast::ExportDefaultDeclarationKind d = node.declaration;
  using K = ast::ExportDefaultDeclarationKindKind;
  // Switches on the raw tag because the union also holds every expression kind, and those have no
  // enumerator in K; they all arrive at `default`.
  switch (d.tag()) {
    case uint8_t(K::FunctionDeclaration):
      function(node_of<ast::Function>(d), ScopeFlags::Function);
      break;
    case uint8_t(K::ClassDeclaration):
      class_(node_of<ast::Class>(d));
      break;
    case uint8_t(K::TSInterfaceDeclaration):
      interface(node_of<ast::TSInterfaceDeclaration>(d));
      break;
    default:
      // As with `export =`, `export default A` may export a type named `A`, so a bare identifier
      // is marked as both read and type. `export default A + 1` gets no such flags.
      if (d.tag() == kIdentifierReferenceTag) {
        pending() = ReferenceFlags::Read | ReferenceFlags::Type;
      }
      expression(as_expression(d));
      break;
  }
  leave();
}

}  // namespace nuv::semantic
