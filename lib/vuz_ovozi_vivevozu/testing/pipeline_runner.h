// Runs the per-function pipeline on one function of a snippet, up to a named
// row, and prints the HIR there (printer.h's layout):
//
//   PipelineRun run = run_pipeline_until("function Foo() { return <div/>; }",
//                                        "build_hir");
//   EXPECT_EQ(run.hir, "function Foo(): ...");
//
// The snippet is a JSX module (TypeScript with `typescript`). The function
// is the first candidate of the finder under `options`, or the candidate
// declared with the name `function_name`. When the function stops before
// the row, `hir` is empty and `diagnostics` holds the messages reported.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vuz_ovozi_vivevozu/entrypoint/options.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/reactive_function.h"

namespace nuv::vavuv::hir_testing {

struct PipelineRun {
  bool reached = false;
  std::string hir;
  // At a row from `build_reactive_function` on, the reactive function in
  // reactive_printer.h's layout; empty before.
  std::string reactive;
  std::vector<std::string> diagnostics;
  // The non-empty nested functions of the compilation's table, in id
  // order, and the functions outlined so far, as they stand at the row.
  std::vector<std::string> nested;
  std::vector<std::string> outlined;
  // The messages recorded in the environment by the row, not yet reported.
  std::vector<std::string> recorded;
};

PipelineRun run_pipeline_until(std::string_view source, std::string_view row,
                               std::string_view function_name = {}, PluginOptions options = {},
                               bool typescript = false);

// The same run, handing the function and its environment at the row to
// `observe` too, for checks the printout does not show.
using PipelineObserver = std::function<void(const HIRFunction&, const Environment&)>;
PipelineRun run_pipeline_until_observed(std::string_view source, std::string_view row,
                                        const PipelineObserver& observe,
                                        std::string_view function_name = {},
                                        PluginOptions options = {}, bool typescript = false);
// Runs the pipeline on the snippet's first candidate up to `row` and hands
// the function and its environment to `at_row`, which may edit them (set
// what an earlier pass would, to test one pass alone) and run passes on
// them. Whether the row was reached.
bool run_pipeline_to(std::string_view source, std::string_view row,
                     const std::function<void(HIRFunction&, Environment&)>& at_row,
                     PluginOptions options = {});
// The same up to the reactive tree: the snippet's first candidate runs its
// HIR rows, its reactive function is built, and the tree goes to `at_tree`,
// which may run the reactive passes on it. Whether the tree was built.
bool run_pipeline_to_reactive_function(
    std::string_view source, const std::function<void(ReactiveFunction&, Environment&)>& at_tree,
    PluginOptions options = {});

// Runs the reactive rows on a built tree in the pipeline's order, from the
// pruning of unused labels through the clearing of unused lvalues, for tests
// of the rows after them. False, with the rest unrun, when one fails.
bool run_reactive_rows_through_clearing(ReactiveFunction& fn, Environment& env);

}  // namespace nuv::vavuv::hir_testing
