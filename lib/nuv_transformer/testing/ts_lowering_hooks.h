// Test support: a hook implementor over the generated walk that calls the
// enum, namespace and class lowerings where the transformer's hooks call
// them, with just enough annotation stripping and statement-list upkeep
// for the printed result to be JavaScript. Header only, not part of the
// library.
#pragma once

#include <string>
#include <string_view>

#include "nuv_ast/ast_util/ast_util.h"
#include "nuv_transformer/testing/transform_fixture.h"
#include "nuv_transformer/typescript/class.h"
#include "nuv_transformer/typescript/enum.h"
#include "nuv_transformer/typescript/namespace.h"
#include "nuv_traverse/generated/walk.h"

namespace nuv::transformer::testing {

// The members lower enums, namespaces and classes; the hooks around them erase annotations in
// place and move pending declarations from `ctx.state` into the statement lists. Hooks that erase
// something others need have to run after those others.
class TsLoweringHooks : public traverse::WalkHooks {
 public:
  // `context` has to be the same state that the walk's TraverseCtx points to; `lower` passes the
  // fixture's `state` for both.
  TsLoweringHooks(const TransformerOptions& options, const TransformCtx& context)
      : enums(options.typescript),
        namespaces(options.typescript),
        classes(options.typescript, context) {}

  TypeScriptEnum enums;
  TypeScriptNamespace namespaces;
  TypeScriptClass classes;

  void enter_program(ast::Program& program, TraverseCtx& ctx) {
    namespaces.enter_program(program, ctx);
  }
  void exit_program(ast::Program& program, TraverseCtx& ctx) {
    // The program's level is taken here and not in exit_statements, which skips it. The injector
    // runs once more for the program's list, so statements queued since exit_statements are placed
    // too.
    place_declarations(program.body, ctx);
    ctx.state->statement_injector.apply(program.body, ctx.ast.allocator());
  }
  void enter_statements(ArenaVec<ast::Statement>& statements, TraverseCtx& ctx) {
    ctx.state->var_declarations.push_level();
    // Compacts in place before the walk goes into the list, so later hooks do not meet the dropped
    // statements. `kept` cannot pass `i`, so no unread slot is overwritten: for a type alias, a
    // call, an interface and a loop, the call moves to 0, the loop to 1, and the list is cut to 2.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < statements.len(); ++i) {
      if (!is_type_only(statements[i])) statements[kept++] = statements[i];
    }
    statements.truncate(kept);
  }
  void typescript_exit_statements(ArenaVec<ast::Statement>& statements, TraverseCtx& ctx) {
    enums.exit_statements(statements, ctx);
  }
  void exit_statements(ArenaVec<ast::Statement>& statements, TraverseCtx& ctx) {
    if (ctx.ancestry.parent().type != traverse::AncestorType::ProgramBody) {
      place_declarations(statements, ctx);
    }
    ctx.state->statement_injector.apply(statements, ctx.ast.allocator());
  }
  void enter_statement(ast::Statement& statement, TraverseCtx& ctx) {
    enums.enter_statement(statement, ctx);
  }
  void typescript_enter_expression(ast::Expression& expression, TraverseCtx& ctx) {
    enums.enter_expression(expression, ctx);
  }
  void enter_class(ast::Class& cls, TraverseCtx& ctx) {
    // Erases the parts of the class head that JavaScript lacks: `abstract class A<T> implements I
    // {}` prints as `class A {}`. The members are handled by the hooks that follow.
    cls.implements.clear();
    cls.type_parameters = nullptr;
    cls.abstract = false;
    classes.transform_class(cls, ctx);
  }
  void typescript_enter_class_element(ast::MethodDefinition& method, TraverseCtx& ctx) {
    classes.enter_class_element(method, ctx);
  }
  void exit_class(ast::Class& cls, TraverseCtx& ctx) { classes.exit_class(cls, ctx); }
  // A parameter is walked after the method that holds it, so typescript_enter_class_element has
  // already seen the modifiers that are cleared here. Clearing them earlier would hide
  // `constructor(private x)` from the class lowering.
  void typescript_strip_formal_parameter(ast::FormalParameter& param, TraverseCtx&) {
    param.type_annotation = nullptr;
    param.accessibility = {};
    param.readonly = false;
    param.override = false;
  }
  void typescript_strip_variable_declarator(ast::VariableDeclarator& declarator, TraverseCtx&) {
    declarator.type_annotation = nullptr;
    declarator.definite = false;
  }
  void enter_property_definition(ast::PropertyDefinition& property, TraverseCtx&) {
    property.type_annotation = nullptr;
    property.accessibility = {};
    property.definite = false;
    property.readonly = false;
  }

 private:
  static bool is_type_only(const ast::Statement& statement) {
    if (statement.as_ts_type_alias_declaration() || statement.as_ts_interface_declaration()) {
      return true;
    }
    // An enum without `declare` has a runtime object and must stay for `enums` to lower; with
    // `declare` it yields no code. The same split holds for variables.
    if (const ast::TSEnumDeclaration* e = statement.as_ts_enum_declaration()) return e->declare;
    if (const ast::VariableDeclaration* v = statement.as_variable_declaration()) return v->declare;
    return false;
  }
  static void place_declarations(ArenaVec<ast::Statement>& statements, TraverseCtx& ctx) {
    auto taken = ctx.state->var_declarations.take_statements(ctx.ast.allocator());
    if (!taken) return;
    // Both go to index 0, the `let` first, so the `var` ends up on top: `[s]` becomes `[let, s]`
    // and then `[var, let, s]`.
    if (taken->let_statement.is_some()) statements.insert(0, taken->let_statement);
    if (taken->var_statement.is_some()) statements.insert(0, taken->var_statement);
  }
};

// Parses and analyses `source` as a TypeScript module, lowers it with the
// hooks above and prints it; also keeps the diagnostics the run raised.
struct Lowered {
  // Both members own their text, so the result outlives the fixture and its arena.
  std::string code;
  std::vector<std::string> messages;
};

// Diagnostics are not checked here; a caller that expects none has to look at `messages` itself.
inline Lowered lower(std::string_view source, const TransformerOptions& options = {},
                     SourceType type = kTsModule) {
  TransformFixture f(source, type, options);
  // Declared after the fixture, whose `state` it is built with, and so destroyed before it.
  TsLoweringHooks hooks(options, f.state);
  const ScopeId root = f.program().scope_id;
  f.ctx.scoping.set_current_scope_id(root);
  f.ctx.scoping.set_current_hoist_scope_id(root);
  f.ctx.scoping.set_current_block_scope_id(root);
  traverse::walk_program(hooks, f.program(), f.ctx);
  Lowered out;
  out.code = f.printed();
  for (const NuvDiagnostic& d : f.state.errors) out.messages.emplace_back(d.message());
  return out;
}

// The printed code on one line: line breaks and the indentation after them
// become single spaces.
inline std::string one_line(std::string_view code) {
  std::string out;
  bool pending_space = false;
  for (const char c : code) {
    if (c == '\n' || c == '\t') {
      pending_space = !out.empty();
      continue;
    }
    if (pending_space && c != ' ') out += ' ';
    pending_space = false;
    out += c;
  }
  return out;
}

inline std::string lower_line(std::string_view source, const TransformerOptions& options = {}) {
  return one_line(lower(source, options).code);
}

}  // namespace nuv::transformer::testing
