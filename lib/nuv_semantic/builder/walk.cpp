// The semantic walk's two instances: the counting pre-pass and the build,
// entered at the program.
#include "nuv_semantic/builder/walk.h"

#include "nuv_semantic/builder/walk_expressions_inl.h"
#include "nuv_semantic/builder/walk_functions_inl.h"
#include "nuv_semantic/builder/walk_jsx_inl.h"
#include "nuv_semantic/builder/walk_statements_inl.h"
#include "nuv_semantic/builder/walk_typescript_inl.h"

namespace nuv::semantic {

// The counting instance is handed a null builder and the stats alone, while the building instance
// in visit_program is handed the reverse.
void count_semantic_stats(ast::Statement statement, Stats& stats) {
  Walk<false>(nullptr, &stats).statement(statement);
}

void SemanticBuilder::visit_program(ast::Program& program) {
  if (node_tables_ && !nodes_.empty()) {
    internal_error("Program node must be the first node in the AST.");
  }
  create_node(program);
  const bool definition_file = source_type_.is_typescript_definition();
  // A definition file counts as ambient until its last check has run, so checks that test the
  // ambient depth see all of its code as ambient. The decrement at the end must match.
  if (definition_file) ++ambient_depth_;

  ScopeFlags flags = ScopeFlags::Top;
  if (source_type_.is_module() || ast::has_use_strict_directive(program)) {
    flags |= ScopeFlags::StrictMode;
  }
  // The root scope has no parent. Its row and its binding map are pushed before the walk starts.
  const ScopeId root = scoping_.push_scope_row(ScopeId::none(), current_node_id_, flags);
  scoping_.push_binding_map();
  current_scope_id_ = root;
  program.scope_id = root;

  if (program.hashbang) {
    create_node(*program.hashbang);
    leave_node();
  }
  Walk<true> walk(this, nullptr);
  walk.directives(program.directives);
  walk.statements(program.body);

  // Resolution waits for the whole body, since a use may precede its declaration, as in `f();
  // function f() {}`.
  resolve_all_references();
  if (check_early_errors_) {
    check_class_elements(class_table_builder_.classes, source_type_, source_text_, errors_);
    check_undefined_exports(*this, program);
    check_import_redeclarations(*this, program);
    if (source_type_.is_typescript()) check_export_assignment(*this, program.body);
  }
  leave_node();
  if (definition_file) --ambient_depth_;
}

}  // namespace nuv::semantic
