/*
 * Takes a snippet through parsing, semantic analysis and the candidate finder, then compiles one
 * function with a probe that captures its state at a named row. The `run_pipeline_to` helpers
 * build on that probe to hand tests mutable HIR or a reactive tree. A failure in the snippet ends
 * the run early with messages in `diagnostics`, while an unknown row name fails a check. The
 * arena, the semantic tables and the environment last only for the call, so results leave as
 * strings and callbacks must not keep references to what they are given.
 */
#include "vuz_ovozi_vivevozu/testing/pipeline_runner.h"

#include <algorithm>
#include <string>
#include <utility>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_parser/parser/parser.h"
#include "nuv_semantic/builder/builder.h"
#include "vuz_ovozi_vivevozu/entrypoint/finder.h"
#include "vuz_ovozi_vivevozu/entrypoint/pipeline.h"
#include "vuz_ovozi_vivevozu/entrypoint/program.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/build_reactive_function.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/clear_unused_lvalues.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/label_passes.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/merge_reactive_scopes_that_invalidate_together.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/propagate_early_returns.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/prune_non_escaping_scopes.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/prune_non_reactive_dependencies.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/reactive_function.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/scope_checks.h"
#include "vuz_ovozi_vivevozu/testing/printer.h"
#include "vuz_ovozi_vivevozu/testing/reactive_printer.h"

namespace nuv::vavuv::hir_testing {

PipelineRun run_pipeline_until(std::string_view source, std::string_view row,
                               std::string_view function_name, PluginOptions options,
                               bool typescript) {
  // The null observer becomes an empty `std::function`, which the probe tests before calling.
  return run_pipeline_until_observed(source, row, nullptr, function_name, std::move(options),
                                     typescript);
}

PipelineRun run_pipeline_until_observed(std::string_view source, std::string_view row,
                                        const PipelineObserver& observe,
                                        std::string_view function_name, PluginOptions options,
                                        bool typescript) {
  const auto rows = pipeline_row_names();
  // Checked before any work, since a misspelt row would otherwise look like a function that
  // stopped before reaching it.
  NUV_CHECK(std::find(rows.begin(), rows.end(), row) != rows.end(), "no pipeline row of that name");
  Allocator arena;
  SourceType type;
  type.language = typescript ? Language::TypeScript : Language::JavaScript;
  type.module_kind = ModuleKind::Module;
  type.variant = LanguageVariant::Jsx;
  parser::ParserReturn parsed = parser::parse_source(arena, source, type);
  PipelineRun run;
  for (const NuvDiagnostic& d : parsed.errors) run.diagnostics.emplace_back(d.message());
  // Semantic analysis runs only on a program that parsed without errors.
  if (!parsed.errors.empty()) return run;
  semantic::SemanticBuilderReturn built =
      semantic::SemanticBuilder::new_().with_node_tables(true).build(*parsed.program);
  for (const NuvDiagnostic& d : built.errors) run.diagnostics.emplace_back(d.message());
  if (!built.errors.empty()) return run;

  std::vector<FunctionCandidate> candidates = find_functions_to_compile(*parsed.program, options);
  const FunctionCandidate* chosen = nullptr;
  for (const FunctionCandidate& c : candidates) {
    const ast::Function* fn = c.node.function;
    // An empty name takes the first candidate. A given name is compared with a function's own
    // identifier, so an arrow function, which has none, is not found by the variable it is
    // assigned to.
    if (function_name.empty() ||
        (fn != nullptr && fn->id && fn->id->name.as_str() == function_name)) {
      chosen = &c;
      break;
    }
  }
  if (chosen == nullptr) {
    run.diagnostics.emplace_back("no such candidate");
    return run;
  }
  ProgramContext context = make_program_context(*parsed.program, built.semantic, arena, options);
  PipelineProbe probe;
  probe.stop_after = row;
  probe.observe = [&](const HIRFunction& fn, const Environment& env) {
    // Set only from inside the callback, so `reached` stays false when compilation ends before the
    // row.
    run.reached = true;
    // Printed before the observer runs, so edits made through `run_pipeline_to` do not show in
    // `hir`. The nested and outlined functions and the recorded messages are gathered after it and
    // do reflect such edits.
    run.hir = print_function(fn, env.tables);
    if (observe) observe(fn, env);
    for (const HIRFunction& nested : env.tables.functions) {
      // An inlined function is left empty in the table.
      if (nested.body.blocks.is_empty()) continue;
      run.nested.push_back(print_function(nested, env.tables));
    }
    for (const OutlinedHirFunction& outlined : env.outlined_functions) {
      run.outlined.push_back(print_function(outlined.function, env.tables));
    }
    for (const NuvDiagnostic& d : env.errors.list) run.recorded.emplace_back(d.message());
  };
  probe.observe_reactive = [&](const ReactiveFunction& fn, const Environment& env) {
    run.reactive = print_reactive_function(fn, env.tables);
  };
  compile_function(*chosen, built.semantic, effective_output_mode(options),
                   options.environment, context, &probe);
  // Read once compilation has returned, so messages reported on the way to an early stop are
  // included.
  for (const NuvDiagnostic& d : context.diagnostics) run.diagnostics.emplace_back(d.message());
  return run;
}

bool run_pipeline_to(std::string_view source, std::string_view row,
                     const std::function<void(HIRFunction&, Environment&)>& at_row,
                     PluginOptions options) {
  // The pipeline owns both as mutable objects; the probe only hands them on
  // as const.
  const PipelineObserver edit = [&](const HIRFunction& fn, const Environment& env) {
    at_row(const_cast<HIRFunction&>(fn), const_cast<Environment&>(env));
  };
  // Only `reached` survives from the run: a caller that gets false has no access to the
  // diagnostics explaining it.
  return run_pipeline_until_observed(source, row, edit, {}, std::move(options)).reached;
}

bool run_pipeline_to_reactive_function(
    std::string_view source, const std::function<void(ReactiveFunction&, Environment&)>& at_tree,
    PluginOptions options) {
  // Kept apart from `reached` because the row can be reached and the build still fail; the
  // function returns true only when both succeeded.
  bool built = false;
  const bool reached = run_pipeline_to(
      source, "propagate_scope_dependencies_hir",
      [&](HIRFunction& hir, Environment& env) {
        // The tree is a local of this callback, so `at_tree` has to finish its work on it before
        // returning. When the build yields the other alternative, `at_tree` is not called.
        auto tree = build_reactive_function(hir, env);
        if (!std::holds_alternative<ReactiveFunction>(tree)) return;
        built = true;
        at_tree(std::get<ReactiveFunction>(tree), env);
      },
      std::move(options));
  return reached && built;
}

bool run_reactive_rows_through_clearing(ReactiveFunction& fn, Environment& env) {
  // A pass that returns a value here reports a failure, and `||` stops at the first one. The
  // passes edit the tree in place, so after a false result it holds the changes of those that
  // already ran.
  if (prune_unused_labels(fn, env) || prune_non_escaping_scopes(fn, env)) return false;
  prune_non_reactive_dependencies(fn, env);
  if (prune_scopes_without_outputs(fn, env) ||
      merge_reactive_scopes_that_invalidate_together(fn, env) ||
      prune_scopes_invalidated_every_render(fn, env)) {
    return false;
  }
  propagate_early_returns(fn, env);
  clear_unused_lvalues(fn, env);
  return true;
}

}  // namespace nuv::vavuv::hir_testing
