// The semantic walk's instances, the counting pre-pass and the two builds,
// and the builder's entry that runs them over a program.
#include "nuv_semantic/walk/walk.h"

#include <span>
#include <utility>

#include "nuv_semantic/walk/walk_expressions_inl.h"
#include "nuv_semantic/walk/walk_functions_inl.h"
#include "nuv_semantic/walk/walk_jsx_inl.h"
#include "nuv_semantic/walk/walk_statements_inl.h"
#include "nuv_semantic/walk/walk_typescript_inl.h"

namespace nuv::semantic {

namespace {

// A count grown by the excess factor: truncated toward zero, saturating.
uint32_t with_excess(uint32_t count, double excess) {
  // The product is taken in double, which holds every 32-bit count exactly and cannot wrap. A
  // count of 10 with an excess of 0.25 gives 12.5, which becomes 12.
  const double grown = double(count) * (1.0 + excess);
  // Written as a negation so that NaN also ends here, along with zero and the negative results of
  // an excess below -1. Converting NaN or a value of -1 or less to an unsigned integer is
  // undefined.
  if (!(grown > 0.0)) return 0;
  if (grown >= 4294967295.0) return UINT32_MAX;
  return uint32_t(grown);
}

// The program's directives and statements, in the build instance for the
// builder's way of keeping nodes.
template <WalkMode kMode>
void walk_body(SemanticBuilder* builder, ast::Program& program) {
  Walk<kMode> walk(builder, nullptr);
  walk.directives(program.directives);
  walk.statements(program.body);
}

}  // namespace

Stats count_program_stats(const ast::Program& program) {
  // Starts with the Program node and the root scope, which `visit_program` creates outside the
  // walk that does the counting.
  Stats counts{1, 1, 0, 0};
  if (program.hashbang) counts.nodes += 1;
  counts.nodes += 2 * program.directives.len();  // a directive and its string
  for (const ast::Statement& statement : program.body) count_semantic_stats(statement, counts);
  return counts;
}

// Callable only on an rvalue, because the tables are moved out into the result. The result keeps a
// span over the program's comments, so the program's storage must outlive it.
SemanticBuilderReturn SemanticBuilder::build(ast::Program& program) && {
  source_text_ = program.source_text.as_str();
  source_type_ = program.source_type;

  Stats counts;
  // Counts given by the caller are used as they are, without the excess. For counted ones the
  // excess leaves `nodes` alone, since that number is already exact.
  if (stats) {
    counts = *stats;
  } else {
    counts = count_program_stats(program);
    if (excess_capacity != 0.0) {
      counts.scopes = with_excess(counts.scopes, excess_capacity);
      counts.symbols = with_excess(counts.symbols, excess_capacity);
      counts.references = with_excess(counts.references, excess_capacity);
    }
  }
  if (node_tables_) nodes_.reserve(counts.nodes);
  scoping_.reserve(counts.symbols, counts.references, counts.scopes);
  unresolved_references_.reserve(unresolved_references_.size() + counts.references);
  // The early-error checks read the class table afterwards, so turning them on forces it to be
  // built.
  class_table_builder_.build_class_table = build_class_table || check_early_errors_;

  visit_program(program);

  SemanticBuilderReturn result{
      Semantic{
          source_text_,
          source_type_,
          std::span<const ast::Comment>(program.comments.data(), program.comments.len()),
          std::move(nodes_),
          std::move(scoping_),
          std::move(class_table_builder_.classes),
          std::move(unused_labels_),
          next_node_id_,
      },
      std::move(errors_),
  };
  return result;
}

void count_semantic_stats(ast::Statement statement, Stats& stats) {
  Walk<WalkMode::Count>(nullptr, &stats).statement(statement);
}

void SemanticBuilder::visit_program(ast::Program& program) {
  if (node_tables_ && !nodes_.empty()) {
    internal_error("Program node must be the first node in the AST.");
  }
  // Must come before the root scope is pushed, because the scope row records `current_node_id_`.
  create_node(program);
  const bool definition_file = source_type_.is_typescript_definition();
  if (definition_file) ++ambient_depth_;

  ScopeFlags flags = ScopeFlags::Top;
  if (source_type_.is_module() || ast::has_use_strict_directive(program)) {
    flags |= ScopeFlags::StrictMode;
  }
  const ScopeId root = scoping_.push_scope_row(ScopeId::none(), current_node_id_, flags);
  scoping_.push_binding_map();
  current_scope_id_ = root;
  program.scope_id = root;

  if (program.hashbang) {
    create_node(*program.hashbang);
    leave_node();
  }
  if (node_tables_) {
    walk_body<WalkMode::Tables>(this, program);
  } else {
    walk_body<WalkMode::Stack>(this, program);
  }

  // Runs after the whole body because a name may be used before its declaration, as with a hoisted
  // function. The checks below follow it while the Program is still the current node.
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
