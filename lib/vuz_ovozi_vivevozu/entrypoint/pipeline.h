// The per-function pipeline: directives, suppressions, a fresh environment,
// the lowering, the fixed table of passes and code generation, then the
// decision whether the result is emitted. Every failure becomes program
// diagnostics, judged by the panic threshold.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_semantic/builder/builder.h"
#include "vuz_ovozi_vivevozu/codegen/codegen_function.h"
#include "vuz_ovozi_vivevozu/entrypoint/finder.h"
#include "vuz_ovozi_vivevozu/entrypoint/program_context.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"

namespace nuv::vavuv {

struct ReactiveFunction;

struct CompileFunctionOutcome {
  enum class Kind : uint8_t { NotCompiled, Fatal, Compiled };
  Kind kind = Kind::NotCompiled;
  std::vector<NuvDiagnostic> fatal_diagnostics{};  // the program's whole list
  std::optional<CodegenFunction> code{};
};

// The names of the pipeline's rows, in table order ("build_hir" first, then
// the 71 rows of the pass table; a row run twice has its name twice).
std::span<const std::string_view> pipeline_row_names();

// The first broken order rule of `rows` (a row that runs before a row it
// needs, or a rule naming no row); none for a sound order. The pipeline
// checks its own table once, before the first function.
std::optional<std::string> pipeline_order_violation(std::span<const std::string_view> rows);

// Developer aids over the rows, off by default and no module option.
struct PipelineAids {
  // After every row up to the reactive tree's build, the HIR self-checks
  // (block nesting once scopes are aligned and merged). A failed check
  // stops the function with its diagnostic, after telling `verify_failed`.
  bool verify_each = false;
  std::function<void(std::string_view row, const NuvDiagnostic&)> verify_failed{};
  // The HIR or reactive tree printed after each row of this name, to `dump`
  // (stderr without one).
  std::string_view dump_after{};
  std::function<void(std::string_view row, std::string_view text)> dump{};
  // Adds the time each row took to its entry, indexed as
  // `pipeline_row_names()`; grown to that size when shorter.
  std::vector<uint64_t>* row_nanoseconds = nullptr;
};

// The aids of runs whose probe sets none. Set before the first call, not
// while calls run.
void set_pipeline_aids(PipelineAids aids);

// For tests: stop after the first row named `stop_after` and show the
// function to `observe`; raise an internal error with `fault_text` when the
// row named `fault_row` runs, or with `program_fault_text` in the program
// entry once the candidates are known (outside any function).
struct PipelineProbe {
  std::string_view stop_after{};
  std::function<void(const HIRFunction&, const Environment&)> observe{};
  // At a row from `build_reactive_function` on: the reactive function too.
  std::function<void(const ReactiveFunction&, const Environment&)> observe_reactive{};
  std::string_view fault_row{};
  std::string_view fault_text{};
  std::string_view program_fault_text{};
  // Used instead of the process's aids when any is set.
  PipelineAids aids{};
  // Changes the finished tree and code before the final output checks, so
  // that a test can show each check catching the fault it exists for.
  std::function<void(ReactiveFunction&, Environment&, CodegenFunction&)> break_output{};
  // Told of each function the program entry selects, once its pipeline
  // has run: whether it was compiled, and the diagnostics its run recorded.
  std::function<void(const FunctionCandidate&, bool compiled, std::span<const NuvDiagnostic>)>
      outcome{};
};

CompileFunctionOutcome compile_function(const FunctionCandidate& candidate,
                                        const semantic::Semantic& semantic,
                                        OutputMode output_mode, const EnvironmentConfig& config,
                                        ProgramContext& context,
                                        const PipelineProbe* probe = nullptr);

// Where a function's diagnostics fall back to: its name, else its head.
std::optional<Span> function_location(const FunctionNode& node);

// Converts each diagnostic for the program's list, at `loc` where it has no
// primary detail. The lone Invariant "unexpected error" becomes the
// pipeline-failure diagnostic.
void record_function_errors(std::vector<NuvDiagnostic> diagnostics, std::optional<Span> loc,
                            ProgramContext& context);
void push_lint_findings(std::span<const NuvDiagnostic> findings, ProgramContext& context);
bool has_invariant_error(std::span<const NuvDiagnostic> recorded);
// Moves the Invariant diagnostics out of the environment's list, in order.
std::vector<NuvDiagnostic> take_invariant_errors(Environment& env);

}  // namespace nuv::vavuv
