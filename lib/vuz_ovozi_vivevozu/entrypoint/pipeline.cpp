#include "vuz_ovozi_vivevozu/entrypoint/pipeline.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <type_traits>
#include <utility>

#include "nuv_allocator/check/internal_error.h"
#include "vuz_ovozi_vivevozu/build_hir/build_hir.h"
#include "vuz_ovozi_vivevozu/codegen/codegen_function.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/entrypoint/output_check.h"
#include "vuz_ovozi_vivevozu/hir/assertions.h"
#include "vuz_ovozi_vivevozu/hir/printer.h"
#include "vuz_ovozi_vivevozu/inference/align_method_call_scopes.h"
#include "vuz_ovozi_vivevozu/inference/align_object_method_scopes.h"
#include "vuz_ovozi_vivevozu/inference/align_reactive_scopes_to_block_scopes_hir.h"
#include "vuz_ovozi_vivevozu/inference/analyse_functions.h"
#include "vuz_ovozi_vivevozu/inference/build_reactive_scope_terminals_hir.h"
#include "vuz_ovozi_vivevozu/inference/flatten_reactive_loops_hir.h"
#include "vuz_ovozi_vivevozu/inference/flatten_scopes_with_hooks_or_use_hir.h"
#include "vuz_ovozi_vivevozu/inference/infer_mutation_aliasing_effects.h"
#include "vuz_ovozi_vivevozu/inference/infer_mutation_aliasing_ranges.h"
#include "vuz_ovozi_vivevozu/inference/infer_reactive_places.h"
#include "vuz_ovozi_vivevozu/inference/infer_reactive_scope_variables.h"
#include "vuz_ovozi_vivevozu/inference/memoize_fbt_and_macro_operands_in_same_scope.h"
#include "vuz_ovozi_vivevozu/inference/merge_overlapping_reactive_scopes_hir.h"
#include "vuz_ovozi_vivevozu/inference/propagate_scope_dependencies_hir.h"
#include "vuz_ovozi_vivevozu/optimization/constant_propagation.h"
#include "vuz_ovozi_vivevozu/optimization/dead_code_elimination.h"
#include "vuz_ovozi_vivevozu/optimization/drop_manual_memoization.h"
#include "vuz_ovozi_vivevozu/optimization/inline_iifes.h"
#include "vuz_ovozi_vivevozu/optimization/merge_consecutive_blocks.h"
#include "vuz_ovozi_vivevozu/optimization/name_anonymous_functions.h"
#include "vuz_ovozi_vivevozu/optimization/optimize_for_ssr.h"
#include "vuz_ovozi_vivevozu/optimization/optimize_props_method_calls.h"
#include "vuz_ovozi_vivevozu/optimization/outline_functions.h"
#include "vuz_ovozi_vivevozu/optimization/outline_jsx.h"
#include "vuz_ovozi_vivevozu/optimization/prune_maybe_throws.h"
#include "vuz_ovozi_vivevozu/optimization/prune_unused_labels_hir.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/build_reactive_function.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/clear_unused_lvalues.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/extract_scope_declarations_from_destructuring.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/label_passes.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/merge_reactive_scopes_that_invalidate_together.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/promote_used_temporaries.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/propagate_early_returns.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/prune_hoisted_contexts.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/prune_non_escaping_scopes.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/prune_non_reactive_dependencies.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/reactive_printer.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/rename_variables.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/scope_checks.h"
#include "vuz_ovozi_vivevozu/ssa/enter_ssa.h"
#include "vuz_ovozi_vivevozu/ssa/rewrite_instruction_kinds.h"
#include "vuz_ovozi_vivevozu/type_inference/infer_types.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"
#include "vuz_ovozi_vivevozu/validation/validate_context_variable_lvalues.h"
#include "vuz_ovozi_vivevozu/validation/validate_exhaustive_dependencies.h"
#include "vuz_ovozi_vivevozu/validation/validate_hooks_usage.h"
#include "vuz_ovozi_vivevozu/validation/validate_locals_not_reassigned_after_render.h"
#include "vuz_ovozi_vivevozu/validation/validate_no_capitalized_calls.h"
#include "vuz_ovozi_vivevozu/validation/validate_no_derived_computations_in_effects.h"
#include "vuz_ovozi_vivevozu/validation/validate_no_freezing_known_mutable_functions.h"
#include "vuz_ovozi_vivevozu/validation/validate_no_jsx_in_try_statement.h"
#include "vuz_ovozi_vivevozu/validation/validate_no_ref_access_in_render.h"
#include "vuz_ovozi_vivevozu/validation/validate_no_set_state_in_effects.h"
#include "vuz_ovozi_vivevozu/validation/validate_no_set_state_in_render.h"
#include "vuz_ovozi_vivevozu/validation/validate_preserved_manual_memoization.h"
#include "vuz_ovozi_vivevozu/validation/validate_static_components.h"
#include "vuz_ovozi_vivevozu/validation/validate_use_memo.h"

namespace nuv::vavuv {
namespace {

using OptionalDiagnostic = std::optional<NuvDiagnostic>;
// The identifiers of macros and their operands, from their row to code
// generation.
using IdentifierSet = absl::flat_hash_set<uint32_t>;
using Failure = std::optional<std::vector<NuvDiagnostic>>;

// The scopes `collect_reactive_scopes` gives for the function, kept from
// the merging row through the nesting checks around the terminals row:
// none of those rows changes which places the function has, so the list
// is made once instead of by a walk in each.
struct NestingScopes {
  std::vector<ReactiveScopeId> list;
  // Whether `list` is that of the function as it stands.
  bool collected = false;
  size_t kept_size() const { return list.capacity(); }
};

struct PassState {
  HIRFunction& fn;
  Environment& env;
  ProgramContext& context;
  OutputMode mode;
  IdentifierSet fbt_operands{};
  std::optional<ReactiveFunction> reactive{};
  Renaming renamed{};
  std::optional<CodegenFunction> code{};
  // Inferred scope ranges cross block constructs until alignment and
  // merging make them nest; the nesting check waits for that.
  bool scopes_nest = true;
  // Both lists in one record, so that taking the thread's storage costs
  // one thread-local access for the function, not one per list.
  struct Lists {
    NestingScopes nesting;
    ScopedPlaces places;
    size_t kept_size() const { return std::max(nesting.kept_size(), places.kept_size()); }
  };
  Kept<Lists> lists{};
  NestingScopes& nesting_scopes = lists->nesting;
  // The places alignment listed for the merging row right after it; only
  // scope ranges change in between.
  ScopedPlaces& scoped_places = lists->places;
  bool places_listed = false;
};

Failure stop(OptionalDiagnostic diagnostic) {
  if (!diagnostic) return std::nullopt;
  std::vector<NuvDiagnostic> list;
  list.push_back(std::move(*diagnostic));
  return list;
}

ReactiveFunction& reactive(PassState& s) {
  NUV_CHECK(s.reactive.has_value(), "the reactive function is built before its passes");
  return *s.reactive;
}

// What each parameter type of a pass is bound to in the state of the run.
template <class T>
struct Bind;
template <>
struct Bind<HIRFunction&> {
  static HIRFunction& get(PassState& s) { return s.fn; }
};
template <>
struct Bind<const HIRFunction&> {
  static const HIRFunction& get(PassState& s) { return s.fn; }
};
template <>
struct Bind<Environment&> {
  static Environment& get(PassState& s) { return s.env; }
};
template <>
struct Bind<HirTables&> {
  static HirTables& get(PassState& s) { return s.env.tables; }
};
template <>
struct Bind<const HirTables&> {
  static const HirTables& get(PassState& s) { return s.env.tables; }
};
template <>
struct Bind<const IndexVec<IdentifierId, Identifier>&> {
  static const IndexVec<IdentifierId, Identifier>& get(PassState& s) {
    return s.env.tables.identifiers;
  }
};
template <>
struct Bind<ReactiveFunction&> {
  static ReactiveFunction& get(PassState& s) { return reactive(s); }
};
template <>
struct Bind<const IdentifierSet&> {
  static const IdentifierSet& get(PassState& s) { return s.fbt_operands; }
};
template <>
struct Bind<Allocator&> {
  static Allocator& get(PassState& s) { return *s.env.arena; }
};
template <>
struct Bind<const Renaming&> {
  static const Renaming& get(PassState& s) { return s.renamed; }
};
// `is_function_expression`: the pipeline runs on the selected functions,
// never on a nested function expression.
template <>
struct Bind<bool> {
  static bool get(PassState&) { return false; }
};

// What each result type of a pass means for the run: a diagnostic stops the
// function, lint findings go to the program, built state is kept.
Failure take(PassState&, OptionalDiagnostic result) { return stop(std::move(result)); }
Failure take(PassState& s, std::vector<NuvDiagnostic> findings) {
  push_lint_findings(findings, s.context);
  return std::nullopt;
}
Failure take(PassState& s, FindingsOrDiagnostic result) {
  if (auto* d = std::get_if<NuvDiagnostic>(&result)) return stop(std::move(*d));
  return take(s, std::get<std::vector<NuvDiagnostic>>(std::move(result)));
}
// The function's own effects are not needed at the top.
Failure take(PassState&, std::variant<AliasingEffects, NuvDiagnostic> result) {
  if (auto* d = std::get_if<NuvDiagnostic>(&result)) return stop(std::move(*d));
  return std::nullopt;
}
Failure take(PassState& s, std::variant<ReactiveFunction, NuvDiagnostic> result) {
  if (auto* d = std::get_if<NuvDiagnostic>(&result)) return stop(std::move(*d));
  s.reactive = std::get<ReactiveFunction>(std::move(result));
  return std::nullopt;
}
Failure take(PassState& s, IdentifierSet fbt_operands) {
  s.fbt_operands = std::move(fbt_operands);
  return std::nullopt;
}
Failure take(PassState& s, Renaming renamed) {
  s.renamed = std::move(renamed);
  for (std::string_view name : s.renamed.names) s.context.add_known_name(name);
  return std::nullopt;
}
Failure take(PassState& s, CodegenResult result) {
  if (result.error) return stop(std::move(result.error));
  s.code = std::move(result.code);
  return std::nullopt;
}

template <class R, class... A>
Failure call_pass(PassState& s, R (*pass)(A...)) {
  if constexpr (std::is_void_v<R>) {
    pass(Bind<A>::get(s)...);
    return std::nullopt;
  } else {
    return take(s, pass(Bind<A>::get(s)...));
  }
}

// A row's run: the pass called with its parameters bound from the state.
template <auto Pass>
Failure pass(PassState& s) {
  return call_pass(s, Pass);
}

// The rows whose work is more than one pass call.
Failure recorded_invariant_check(PassState& s) {
  if (!has_invariant_error(s.env.errors.list)) return std::nullopt;
  return take_invariant_errors(s.env);
}

// Renaming keeps the names it replaces for the final output checks.
Failure rename_variables_row(PassState& s) {
  return take(s, rename_variables(reactive(s), s.env));
}

// The lowering leaves every predecessor set exact, and the rows before
// this one either leave the graph alone or end by merging (which makes the
// sets exact), so a function in which nothing merges keeps its sets.
Failure merge_consecutive_blocks_row(PassState& s) {
  merge_consecutive_blocks(s.fn, s.env.tables, Predecessors::Exact);
  return std::nullopt;
}

// Alignment lists the places with a scope for the merging row.
Failure align_to_block_scopes_row(PassState& s) {
  align_reactive_scopes_to_block_scopes_hir(s.fn, s.env, s.scoped_places);
  s.places_listed = true;
  return std::nullopt;
}

// Merging leaves the list of the scopes the places name for the rows after.
Failure merge_overlapping_row(PassState& s) {
  NestingScopes& scopes = s.nesting_scopes;
  if (s.places_listed) {
    s.places_listed = false;
    merge_overlapping_reactive_scopes_hir(s.fn, s.env, scopes.list, s.scoped_places);
  } else {
    merge_overlapping_reactive_scopes_hir(s.fn, s.env, scopes.list);
  }
  scopes.collected = true;
  return std::nullopt;
}

// The nesting check that precedes the terminals row keeps its scopes for it.
Failure nesting_before_terminals_row(PassState& s) {
  NestingScopes& scopes = s.nesting_scopes;
  if (!scopes.collected) {
    collect_reactive_scopes_into(s.fn, s.env.tables, scopes.list);
    scopes.collected = true;
  }
  return stop(assert_valid_block_nesting(s.fn, s.env.tables, scopes.list));
}

// The list stays right after the terminals are built when every place is
// still in the graph; the ranges changed, so the check after filters it.
Failure scope_terminals_row(PassState& s) {
  NestingScopes& scopes = s.nesting_scopes;
  if (!scopes.collected) return take(s, build_reactive_scope_terminals_hir(s.fn, s.env));
  bool places_kept = false;
  OptionalDiagnostic result =
      build_reactive_scope_terminals_hir(s.fn, s.env, scopes.list, &places_kept);
  scopes.collected = !result && places_kept;
  return take(s, std::move(result));
}

Failure nesting_row(PassState& s) {
  NestingScopes& scopes = s.nesting_scopes;
  if (!scopes.collected) return stop(assert_valid_block_nesting(s.fn, s.env.tables));
  scopes.collected = false;
  // A collection now would drop the scopes whose range became empty.
  std::erase_if(scopes.list, [&](ReactiveScopeId scope) {
    const MutableRange& range = s.env.tables.scopes[scope].range;
    return range.start == range.end;
  });
  return stop(assert_valid_block_nesting(s.fn, s.env.tables, scopes.list));
}

// When a row runs.
bool always(const PassState&) { return true; }
bool lint(const PassState& s) { return s.mode == OutputMode::Lint; }
bool ssr(const PassState& s) { return s.mode == OutputMode::Ssr; }
bool not_ssr(const PassState& s) { return s.mode != OutputMode::Ssr; }
const EnvironmentConfig& cfg(const PassState& s) { return s.env.config; }
template <bool EnvironmentConfig::*Flag>
bool when(const PassState& s) {
  return cfg(s).*Flag;
}
template <bool EnvironmentConfig::*Flag>
bool when_lint(const PassState& s) {
  return cfg(s).*Flag && lint(s);
}
bool capitalized_calls(const PassState& s) {
  return cfg(s).validate_no_capitalized_calls.has_value();
}
// The plain check of derived computations runs where the experimental one
// does not.
bool derived_computations(const PassState& s) {
  return cfg(s).validate_no_derived_computations_in_effects &&
         !when_lint<&EnvironmentConfig::validate_no_derived_computations_in_effects_exp>(s);
}
bool exhaustive_dependencies(const PassState& s) {
  return cfg(s).validate_exhaustive_memoization_dependencies ||
         cfg(s).validate_exhaustive_effect_dependencies != ExhaustiveEffectDependencies::Off;
}
bool preserved_memoization(const PassState& s) {
  return cfg(s).enable_preserve_existing_memoization_guarantees ||
         cfg(s).validate_preserve_existing_memoization_guarantees;
}

struct PassRow {
  std::string_view name;
  bool (*runs)(const PassState&);
  Failure (*run)(PassState&);
  // From this row on the function is the reactive tree.
  bool reactive = false;
};

using EC = EnvironmentConfig;

// clang-format off
// The pass table, in order; rows 1 to 71 after the lowering.
const PassRow kPassTable[] = {
    {"prune_maybe_throws", always, pass<&prune_maybe_throws>},
    {"validate_context_variable_lvalues", always, pass<&validate_context_variable_lvalues>},
    {"validate_use_memo", always, pass<&validate_use_memo>},
    {"drop_manual_memoization", always, pass<&drop_manual_memoization>},
    {"inline_iifes", always, pass<&inline_iifes>},
    {"merge_consecutive_blocks", always, merge_consecutive_blocks_row},
    {"assert_consistent_identifiers", always, pass<&assert_consistent_identifiers>},
    {"assert_terminal_successors_exist", always, pass<&assert_terminal_successors_exist>},
    {"enter_ssa", always, pass<&enter_ssa>},
    {"eliminate_redundant_phi", always, pass<&eliminate_redundant_phi>},
    {"assert_consistent_identifiers", always, pass<&assert_consistent_identifiers>},
    {"constant_propagation", always, pass<&constant_propagation>},
    {"infer_types", always, pass<&infer_types>},
    {"validate_hooks_usage", when<&EC::validate_hooks_usage>, pass<&validate_hooks_usage>},
    {"validate_no_capitalized_calls", capitalized_calls, pass<&validate_no_capitalized_calls>},
    {"optimize_props_method_calls", always, pass<&optimize_props_method_calls>},
    {"analyse_functions", always, pass<&analyse_functions>},
    {"recorded_invariant_check", always, recorded_invariant_check},
    {"infer_mutation_aliasing_effects", always, pass<&infer_mutation_aliasing_effects>},
    {"optimize_for_ssr", ssr, pass<&optimize_for_ssr>},
    {"dead_code_elimination", always, pass<&dead_code_elimination>},
    {"prune_maybe_throws", always, pass<&prune_maybe_throws>},
    {"infer_mutation_aliasing_ranges", always, pass<&infer_mutation_aliasing_ranges>},
    {"validate_locals_not_reassigned_after_render", always, pass<&validate_locals_not_reassigned_after_render>},
    {"validate_no_ref_access_in_render", when<&EC::validate_ref_access_during_render>, pass<&validate_no_ref_access_in_render>},
    {"validate_no_set_state_in_render", when<&EC::validate_no_set_state_in_render>, pass<&validate_no_set_state_in_render>},
    {"validate_no_derived_computations_in_effects_exp", when_lint<&EC::validate_no_derived_computations_in_effects_exp>, pass<&validate_no_derived_computations_in_effects_exp>},
    {"validate_no_derived_computations_in_effects", derived_computations, pass<&validate_no_derived_computations_in_effects>},
    {"validate_no_set_state_in_effects", when_lint<&EC::validate_no_set_state_in_effects>, pass<&validate_no_set_state_in_effects>},
    {"validate_no_jsx_in_try_statement", when_lint<&EC::validate_no_jsx_in_try_statements>, pass<&validate_no_jsx_in_try_statement>},
    {"validate_no_freezing_known_mutable_functions", always, pass<&validate_no_freezing_known_mutable_functions>},
    {"infer_reactive_places", always, pass<&infer_reactive_places>},
    {"validate_exhaustive_dependencies", exhaustive_dependencies, pass<&validate_exhaustive_dependencies>},
    {"rewrite_instruction_kinds_based_on_reassignment", always, pass<&rewrite_instruction_kinds_based_on_reassignment>},
    {"validate_static_components", when_lint<&EC::validate_static_components>, pass<&validate_static_components>},
    {"infer_reactive_scope_variables", not_ssr, pass<&infer_reactive_scope_variables>},
    {"memoize_fbt_and_macro_operands_in_same_scope", always, pass<&memoize_fbt_and_macro_operands_in_same_scope>},
    {"outline_jsx", when<&EC::enable_jsx_outlining>, pass<&outline_jsx>},
    {"name_anonymous_functions", when<&EC::enable_name_anonymous_functions>, pass<&name_anonymous_functions>},
    {"outline_functions", when<&EC::enable_function_outlining>, pass<&outline_functions>},
    {"align_method_call_scopes", always, pass<&align_method_call_scopes>},
    {"align_object_method_scopes", always, pass<&align_object_method_scopes>},
    {"prune_unused_labels_hir", always, pass<&prune_unused_labels_hir>},
    {"align_reactive_scopes_to_block_scopes_hir", always, align_to_block_scopes_row},
    {"merge_overlapping_reactive_scopes_hir", always, merge_overlapping_row},
    {"assert_valid_block_nesting", always, nesting_before_terminals_row},
    {"build_reactive_scope_terminals_hir", always, scope_terminals_row},
    {"assert_valid_block_nesting", always, nesting_row},
    {"flatten_reactive_loops_hir", always, pass<&flatten_reactive_loops_hir>},
    {"flatten_scopes_with_hooks_or_use_hir", always, pass<&flatten_scopes_with_hooks_or_use_hir>},
    {"assert_terminal_successors_exist", always, pass<&assert_terminal_successors_exist>},
    {"assert_terminal_preds_exist", always, pass<&assert_terminal_preds_exist>},
    {"propagate_scope_dependencies_hir", always, pass<&propagate_scope_dependencies_hir>},
    {"build_reactive_function", always, pass<&build_reactive_function>, true},
    {"assert_well_formed_break_targets", always, pass<&assert_well_formed_break_targets>, true},
    {"prune_unused_labels", always, pass<&prune_unused_labels>, true},
    {"assert_instructions_within_scope_ranges", always, pass<&assert_instructions_within_scope_ranges>, true},
    {"prune_non_escaping_scopes", always, pass<&prune_non_escaping_scopes>, true},
    {"prune_non_reactive_dependencies", always, pass<&prune_non_reactive_dependencies>, true},
    {"prune_scopes_without_outputs", always, pass<&prune_scopes_without_outputs>, true},
    {"merge_reactive_scopes_that_invalidate_together", always, pass<&merge_reactive_scopes_that_invalidate_together>, true},
    {"prune_scopes_invalidated_every_render", always, pass<&prune_scopes_invalidated_every_render>, true},
    {"propagate_early_returns", always, pass<&propagate_early_returns>, true},
    {"clear_unused_lvalues", always, pass<&clear_unused_lvalues>, true},
    {"promote_used_temporaries", always, pass<&promote_used_temporaries>, true},
    {"extract_scope_declarations_from_destructuring", always, pass<&extract_scope_declarations_from_destructuring>, true},
    {"renumber_block_labels", always, pass<&renumber_block_labels>, true},
    {"rename_variables", always, rename_variables_row, true},
    {"prune_hoisted_contexts", always, pass<&prune_hoisted_contexts>, true},
    {"validate_preserved_manual_memoization", preserved_memoization, pass<&validate_preserved_manual_memoization>, true},
    {"codegen_reactive_function", always, pass<&codegen_reactive_function>, true},
};
// clang-format on
static_assert(std::size(kPassTable) == 71);

constexpr std::string_view kLoweringRow = "build_hir";

// Which row needs which earlier one: each row named `later` runs only after
// a row named `earlier`, because it reads what that row builds.
struct OrderRule {
  std::string_view earlier;
  std::string_view later;
};
const OrderRule kOrderRules[] = {
    {"build_hir", "prune_maybe_throws"},
    {"merge_consecutive_blocks", "enter_ssa"},
    {"enter_ssa", "eliminate_redundant_phi"},
    {"eliminate_redundant_phi", "constant_propagation"},
    {"enter_ssa", "infer_types"},
    {"constant_propagation", "infer_types"},
    {"infer_types", "validate_hooks_usage"},
    {"infer_types", "optimize_props_method_calls"},
    {"infer_types", "analyse_functions"},
    {"analyse_functions", "recorded_invariant_check"},
    {"analyse_functions", "infer_mutation_aliasing_effects"},
    {"infer_mutation_aliasing_effects", "dead_code_elimination"},
    {"infer_mutation_aliasing_effects", "infer_mutation_aliasing_ranges"},
    {"infer_mutation_aliasing_ranges", "validate_locals_not_reassigned_after_render"},
    {"infer_mutation_aliasing_ranges", "validate_no_freezing_known_mutable_functions"},
    {"infer_mutation_aliasing_ranges", "infer_reactive_places"},
    {"infer_reactive_places", "validate_exhaustive_dependencies"},
    {"infer_reactive_places", "infer_reactive_scope_variables"},
    {"enter_ssa", "rewrite_instruction_kinds_based_on_reassignment"},
    {"infer_reactive_scope_variables", "memoize_fbt_and_macro_operands_in_same_scope"},
    {"memoize_fbt_and_macro_operands_in_same_scope", "outline_functions"},
    {"infer_reactive_scope_variables", "align_method_call_scopes"},
    {"infer_reactive_scope_variables", "align_object_method_scopes"},
    {"infer_reactive_scope_variables", "align_reactive_scopes_to_block_scopes_hir"},
    {"align_reactive_scopes_to_block_scopes_hir", "merge_overlapping_reactive_scopes_hir"},
    {"merge_overlapping_reactive_scopes_hir", "build_reactive_scope_terminals_hir"},
    {"build_reactive_scope_terminals_hir", "flatten_reactive_loops_hir"},
    {"build_reactive_scope_terminals_hir", "flatten_scopes_with_hooks_or_use_hir"},
    {"build_reactive_scope_terminals_hir", "propagate_scope_dependencies_hir"},
    {"propagate_scope_dependencies_hir", "build_reactive_function"},
    {"build_reactive_function", "assert_well_formed_break_targets"},
    {"build_reactive_function", "prune_unused_labels"},
    {"build_reactive_function", "assert_instructions_within_scope_ranges"},
    {"build_reactive_function", "prune_non_escaping_scopes"},
    {"prune_non_escaping_scopes", "prune_non_reactive_dependencies"},
    {"prune_non_reactive_dependencies", "prune_scopes_without_outputs"},
    {"prune_scopes_without_outputs", "merge_reactive_scopes_that_invalidate_together"},
    {"merge_reactive_scopes_that_invalidate_together", "prune_scopes_invalidated_every_render"},
    {"prune_scopes_invalidated_every_render", "propagate_early_returns"},
    {"propagate_early_returns", "clear_unused_lvalues"},
    {"build_reactive_function", "promote_used_temporaries"},
    {"build_reactive_function", "extract_scope_declarations_from_destructuring"},
    {"build_reactive_function", "renumber_block_labels"},
    {"promote_used_temporaries", "rename_variables"},
    {"rename_variables", "prune_hoisted_contexts"},
    {"build_reactive_function", "validate_preserved_manual_memoization"},
    {"rename_variables", "codegen_reactive_function"},
    {"memoize_fbt_and_macro_operands_in_same_scope", "codegen_reactive_function"},
};

// A function whose error list is not empty fails however its remaining rows
// go. When its caller drops the diagnostics of functions that fail without
// ending the run, the one thing those rows still do that anyone sees is add
// names to the program's known names: the outlining rows through the
// environment's names, renaming directly. The names other functions ask for
// later are those of outlined functions, "_" and a base: no gating import is
// placed afterwards. So the rows may stay unrun when none of their names can
// be asked for:
// - no outlining row is left that could outline a function (one without
//   captures or a name; the captures are final once the nested functions
//   are analysed, and nothing sets a name back);
// - renaming, if still to come, keeps or numbers the names of the
//   compilation's identifiers and numbers promoted temporaries as "t" or
//   "T" and a number: none of those starts with "_" unless an identifier's
//   name does.
// Nor can the diagnostics end the run, which would show them all: there is
// no panic threshold, and the configuration errors that end it regardless
// come only from the module types the caller configures (the built-in ones
// are well-formed and fit their modules' names), read by type inference,
// which runs before the nested functions are analysed.
struct StopRows {
  size_t analyse_functions;
  size_t outline_jsx;
  size_t outline_functions;
  size_t rename_variables;
};

const StopRows& stop_rows() {
  static const StopRows rows = [] {
    auto find = [](std::string_view name) {
      for (size_t i = 0; i < std::size(kPassTable); ++i) {
        if (kPassTable[i].name == name) return i;
      }
      return std::size(kPassTable);
    };
    return StopRows{find("analyse_functions"), find("outline_jsx"), find("outline_functions"),
                    find("rename_variables")};
  }();
  return rows;
}

// For a function that has recorded an error and whose nested functions are
// analysed, the first row after which the remaining rows may stay unrun
// (see above); the table's size when none.
size_t first_stop_row(const Environment& env) {
  const StopRows& rows = stop_rows();
  if (exceeds_panic_threshold(env.errors.list, PanicThreshold::None)) return std::size(kPassTable);
  size_t first = rows.analyse_functions + 1;
  const EnvironmentConfig& config = env.config;
  if (config.enable_jsx_outlining) first = std::max(first, rows.outline_jsx);
  if (config.enable_function_outlining) {
    for (const HIRFunction& nested : env.tables.functions) {
      if (nested.context.is_empty() && !nested.id) {
        first = std::max(first, rows.outline_functions);
        break;
      }
    }
  }
  for (const Identifier& identifier : env.tables.identifiers) {
    if (identifier.name && identifier.name->value.starts_with('_')) {
      first = std::max(first, rows.rename_variables);
      break;
    }
  }
  return first;
}

const std::vector<std::string_view>& row_names() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> list{kLoweringRow};
    for (const PassRow& row : kPassTable) list.push_back(row.name);
    return list;
  }();
  return names;
}

// The order of the table is checked once, on the first compiled function;
// a broken order stops every function with the same internal error.
const std::optional<std::string>& table_order_fault() {
  static const std::optional<std::string> fault = pipeline_order_violation(row_names());
  return fault;
}

// A function's static, so that a setter in another file's static
// initializer finds it built.
PipelineAids& process_aids() {
  static PipelineAids aids{};
  return aids;
}

bool aids_active(const PipelineAids& aids) {
  return aids.verify_each || !aids.dump_after.empty() || aids.row_nanoseconds != nullptr;
}

// The HIR self-checks. The reactive tree's own check holds only as it is
// built (labels are pruned and renumbered after), so the tree is checked
// by its row alone.
OptionalDiagnostic verify(PassState& s) {
  if (auto d = assert_terminal_successors_exist(s.fn)) return d;
  if (auto d = assert_terminal_preds_exist(s.fn)) return d;
  if (auto d = assert_consistent_identifiers(s.fn, s.env.tables.identifiers)) return d;
  if (s.scopes_nest) {
    if (auto d = assert_valid_block_nesting(s.fn, s.env.tables)) return d;
  }
  return std::nullopt;
}

void dump(const PipelineAids& aids, std::string_view row, const PassState& s) {
  const HirTables& tables = s.env.tables;
  std::string text = s.reactive ? print_reactive_function(*s.reactive, tables)
                                : print_function(s.fn, tables);
  if (aids.dump) {
    aids.dump(row, text);
  } else {
    std::fprintf(stderr, "--- after %.*s ---\n%s\n", int(row.size()), row.data(), text.c_str());
  }
}

// Runs the aids after a row: the dump, then the checks. A failed check
// stops the function.
Failure after_row(const PipelineAids& aids, std::string_view row, PassState& s,
                  bool reactive_form) {
  if (aids.dump_after == row) dump(aids, row, s);
  if (!aids.verify_each || reactive_form) return std::nullopt;
  if (row == "infer_reactive_scope_variables") s.scopes_nest = false;
  if (row == "merge_overlapping_reactive_scopes_hir") s.scopes_nest = true;
  OptionalDiagnostic failed = verify(s);
  if (!failed) return std::nullopt;
  if (aids.verify_failed) aids.verify_failed(row, *failed);
  return stop(std::move(failed));
}

uint32_t saturating_add_one(uint32_t value) { return value == UINT32_MAX ? value : value + 1; }

// The storage of the environment's largest tables (identifiers, their
// types, reactive scopes), kept per thread from one function's environment
// to the next instead of grown from nothing in each: a large function's
// tables are hundreds of kilobytes, which the C library would otherwise hand
// back to the system between calls and fault in afresh. The environment
// takes the kept (empty) storage on construction of the lender and hands it
// back emptied when the function is done.
struct TableStorage {
  std::vector<Identifier> identifiers{};
  std::vector<Type> types{};
  std::vector<ReactiveScope> scopes{};
  size_t kept_size() const {
    return identifiers.capacity() * sizeof(Identifier) + types.capacity() * sizeof(Type) +
           scopes.capacity() * sizeof(ReactiveScope);
  }
};
class TableStorageLender {
 public:
  explicit TableStorageLender(Environment& env) : env_(env) {
    lend(env_.tables.identifiers.raw(), kept_->identifiers);
    lend(env_.tables.types.raw(), kept_->types);
    lend(env_.tables.scopes.raw(), kept_->scopes);
  }
  ~TableStorageLender() {
    give_back(env_.tables.scopes.raw(), kept_->scopes);
    give_back(env_.tables.types.raw(), kept_->types);
    give_back(env_.tables.identifiers.raw(), kept_->identifiers);
  }
  TableStorageLender(const TableStorageLender&) = delete;
  TableStorageLender& operator=(const TableStorageLender&) = delete;

 private:
  // A table the new environment already filled keeps its own storage.
  template <typename T>
  static void lend(std::vector<T>& table, std::vector<T>& kept) {
    if (table.empty()) table.swap(kept);
  }
  template <typename T>
  static void give_back(std::vector<T>& table, std::vector<T>& kept) {
    table.clear();
    if (table.capacity() > kept.capacity()) table.swap(kept);
  }

  Environment& env_;
  Kept<TableStorage, size_t{8} << 20> kept_;
};

struct Run {
  const FunctionCandidate& candidate;
  ProgramContext& context;
  std::optional<Span> loc;
  bool opted_out = false;

  CompileFunctionOutcome not_compiled() const { return {}; }

  CompileFunctionOutcome fail(std::vector<NuvDiagnostic> diagnostics) {
    const bool fatal =
        !opted_out && exceeds_panic_threshold(diagnostics, context.options.panic_threshold);
    record_function_errors(std::move(diagnostics), loc, context);
    if (!fatal) return not_compiled();
    CompileFunctionOutcome outcome;
    outcome.kind = CompileFunctionOutcome::Kind::Fatal;
    outcome.fatal_diagnostics = std::move(context.diagnostics);
    context.diagnostics.clear();
    return outcome;
  }
};

bool probe_stops(const PipelineProbe* probe, std::string_view row, const HIRFunction& fn,
                 const Environment& env, const ReactiveFunction* reactive = nullptr) {
  if (probe == nullptr || probe->stop_after != row) return false;
  if (probe->observe) probe->observe(fn, env);
  if (reactive != nullptr && probe->observe_reactive) probe->observe_reactive(*reactive, env);
  return true;
}

void probe_fault(const PipelineProbe* probe, std::string_view row) {
  if (probe != nullptr && probe->fault_row == row) internal_error(std::string(probe->fault_text));
}

}  // namespace

std::span<const std::string_view> pipeline_row_names() { return row_names(); }

std::optional<std::string> pipeline_order_violation(std::span<const std::string_view> rows) {
  for (const OrderRule& rule : kOrderRules) {
    const auto first_earlier = std::find(rows.begin(), rows.end(), rule.earlier);
    const auto first_later = std::find(rows.begin(), rows.end(), rule.later);
    if (first_earlier == rows.end() || first_later == rows.end()) {
      return "the order rule " + std::string(rule.earlier) + " before " + std::string(rule.later) +
             " names no row of the table";
    }
    if (first_later < first_earlier) {
      return std::string(rule.later) + " runs before " + std::string(rule.earlier);
    }
  }
  return std::nullopt;
}

void set_pipeline_aids(PipelineAids aids) { process_aids() = std::move(aids); }

std::optional<Span> function_location(const FunctionNode& node) {
  const Span span = node.span();
  if (node.function != nullptr) {
    if (node.function->id) return node.function->id->span;
    const uint32_t head = node.function->body != nullptr
                              ? saturating_add_one(node.function->body->span.start)
                              : node.function->params->span.end;
    return Span(span.start, std::min(span.end, head));
  }
  if (const ast::FunctionBody* body = node.arrow->body.as_function_body()) {
    return Span(span.start, std::min(span.end, saturating_add_one(body->span.start)));
  }
  const Span expression = *static_cast<const Span*>(node.arrow->body.address());
  return Span(span.start, std::min(span.end, expression.start));
}

void record_function_errors(std::vector<NuvDiagnostic> diagnostics, std::optional<Span> loc,
                            ProgramContext& context) {
  if (diagnostics.size() == 1 && has_category(diagnostics[0], ErrorCategory::Invariant) &&
      diagnostics[0].message() == "unexpected error") {
    context.diagnostics.push_back(invariant_unexpected_pipeline_error(loc));
    return;
  }
  for (const NuvDiagnostic& d : diagnostics) {
    context.diagnostics.push_back(to_program_diagnostic(d, loc));
  }
}

void push_lint_findings(std::span<const NuvDiagnostic> findings, ProgramContext& context) {
  for (const NuvDiagnostic& d : findings) context.diagnostics.push_back(d.clone());
}

bool has_invariant_error(std::span<const NuvDiagnostic> recorded) {
  return std::any_of(recorded.begin(), recorded.end(), [](const NuvDiagnostic& d) {
    return has_category(d, ErrorCategory::Invariant);
  });
}

std::vector<NuvDiagnostic> take_invariant_errors(Environment& env) {
  std::vector<NuvDiagnostic> invariants;
  std::vector<NuvDiagnostic> rest;
  for (NuvDiagnostic& d : env.errors.list) {
    (has_category(d, ErrorCategory::Invariant) ? invariants : rest).push_back(std::move(d));
  }
  env.errors.list = std::move(rest);
  return invariants;
}

CompileFunctionOutcome compile_function(const FunctionCandidate& candidate,
                                        const semantic::Semantic& semantic,
                                        OutputMode output_mode, const EnvironmentConfig& config,
                                        ProgramContext& context, const PipelineProbe* probe) {
  Run run{candidate, context, function_location(candidate.node)};
  const PluginOptions& options = context.options;

  OptInResult opt_in = find_opt_in_directive(candidate.directives, options);
  if (auto* errors = std::get_if<std::vector<NuvDiagnostic>>(&opt_in)) {
    return run.fail(std::move(*errors));
  }
  std::vector<std::string_view> texts;
  for (const FunctionDirective& d : candidate.directives) texts.push_back(d.text);
  run.opted_out = has_opt_out_directive(texts, options);

  if (candidate.start && candidate.end) {
    const auto affecting =
        suppressions_affecting(context.suppressions, *candidate.start, *candidate.end);
    if (!affecting.empty()) return run.fail(suppression_diagnostics(affecting, context.source_text));
  }

  Environment env = Environment::new_(context.allocator, config);
  TableStorageLender table_storage(env);
  env.external_function_name = context.external_function_name;
  env.external_function_pair_name = context.external_function_pair_name;
  env.external_function_pair_second_name = context.external_function_pair_second_name;
  if (context.memo_cache_name) env.memo_cache_name = context.memo_cache_name->as_str();
  env.fn_type = FunctionKind(uint8_t(candidate.type));
  env.output_mode = output_mode;
  // The generated names run before renaming, the only row that adds to the
  // program's names while the function runs.
  env.program_names = &context.known_names;
  env.used_names.emplace();

  std::optional<CodegenFunction> code;
  // Why a final check of the generated code left the function as written.
  std::optional<NuvDiagnostic> discarded;
  const PipelineAids& aids =
      probe != nullptr && aids_active(probe->aids) ? probe->aids : process_aids();
  using Clock = std::chrono::steady_clock;
  auto add_time = [&](size_t row, Clock::time_point start) {
    std::vector<uint64_t>& times = *aids.row_nanoseconds;
    if (times.size() <= row) times.resize(row_names().size());
    times[row] += uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
  };
  try {
    if (const auto& fault = table_order_fault()) internal_error(*fault);
    probe_fault(probe, kLoweringRow);
    const Clock::time_point lowering_start =
        aids.row_nanoseconds != nullptr ? Clock::now() : Clock::time_point{};
    if (context.scope_info_of != &semantic) {
      context.scope_info = ScopeInfo::new_(semantic, *context.allocator);
      context.scope_info_of = &semantic;
    }
    auto lowered =
        build_hir(FunctionSyntax{candidate.node.function, candidate.node.arrow},
                  *context.scope_info, env);
    if (aids.row_nanoseconds != nullptr) add_time(0, lowering_start);
    if (auto* d = std::get_if<NuvDiagnostic>(&lowered)) {
      std::vector<NuvDiagnostic> list;
      list.push_back(std::move(*d));
      return run.fail(std::move(list));
    }
    HIRFunction& fn = std::get<HIRFunction>(lowered);
    if (has_invariant_error(env.errors.list)) return run.fail(take_invariant_errors(env));
    if (env.skip) {
      std::vector<NuvDiagnostic> list;
      list.push_back(todo_skipped_construct(run.loc));
      return run.fail(std::move(list));
    }
    PassState state{fn, env, context, output_mode};
    // The kept list may be a list of the thread's last function.
    state.nesting_scopes.collected = false;
    if (Failure failure = after_row(aids, kLoweringRow, state, false)) {
      return run.fail(std::move(*failure));
    }
    if (probe_stops(probe, kLoweringRow, fn, env)) return run.not_compiled();

    // The call's part of whether a failing function may leave its last rows
    // unrun; the function's part is settled at the first row after the
    // nested functions' analysis that finds an error recorded.
    std::optional<size_t> stop_row;
    const bool may_stop = options.diagnostics_dropped &&
                          options.panic_threshold == PanicThreshold::None &&
                          output_mode != OutputMode::Lint && !options.gating &&
                          !options.dynamic_gating && !config.module_type_config &&
                          probe == nullptr && !aids.verify_each && aids.dump_after.empty();
    for (size_t i = 0; i < std::size(kPassTable); ++i) {
      const PassRow& row = kPassTable[i];
      if (!row.runs(state)) continue;
      probe_fault(probe, row.name);
      if (aids.row_nanoseconds == nullptr) {
        if (Failure failure = row.run(state)) return run.fail(std::move(*failure));
      } else {
        const Clock::time_point start = Clock::now();
        Failure failure = row.run(state);
        add_time(i + 1, start);
        if (failure) return run.fail(std::move(*failure));
      }
      if (Failure failure = after_row(aids, row.name, state, row.reactive)) {
        return run.fail(std::move(*failure));
      }
      const ReactiveFunction* tree = state.reactive ? &*state.reactive : nullptr;
      if (probe_stops(probe, row.name, fn, env, tree)) return run.not_compiled();
      if (may_stop && i > stop_rows().analyse_functions && !env.errors.list.empty()) {
        if (!stop_row) stop_row = first_stop_row(env);
        if (i >= *stop_row) break;
      }
    }
    code = std::move(state.code);
    if (code && state.reactive && probe != nullptr && probe->break_output) {
      probe->break_output(*state.reactive, env, *code);
      state.reactive->output_checks.reset();
    }
    if (code && state.reactive) {
      if (!memoization_has_inputs(*state.reactive, env)) {
        discarded = invariant_output_memoization_without_inputs(run.loc);
      } else if (const OutputTreeChecks tree = check_output_tree(*state.reactive, env);
                 !tree.manual_memoization_kept) {
        discarded = invariant_output_manual_memoization_lost(run.loc);
      } else if (!tree.temporaries_defined) {
        discarded = invariant_output_unwritten_temporary(run.loc);
      }
    }
  } catch (const InternalError& error) {
    std::vector<NuvDiagnostic> list;
    list.push_back(CompilerDiagnostic::new_(ErrorCategory::Invariant, CowStr(std::string(error.what()))));
    return run.fail(std::move(list));
  }

  if (env.used_names) {
    for (const std::string& name : *env.used_names) context.add_known_name(name);
  }
  if (!env.errors.list.empty()) return run.fail(std::move(env.errors.list));
  if (!code) return run.not_compiled();
  if (!discarded) {
    std::vector<std::string_view> provided;
    if (env.memo_cache_name) provided.push_back(*env.memo_cache_name);
    if (env.hook_guard_name) provided.push_back(*env.hook_guard_name);
    if (auto name = unbound_generated_name(candidate.node, *code, provided)) {
      discarded = invariant_output_unbound_name(*name, run.loc);
    }
  }
  if (discarded) {
    std::vector<NuvDiagnostic> list;
    list.push_back(std::move(*discarded));
    return run.fail(std::move(list));
  }

  if (run.opted_out && !options.ignore_use_no_vevari) return run.not_compiled();
  if (output_mode == OutputMode::Lint) return run.not_compiled();
  if (context.module_opt_out) return run.not_compiled();
  if (!std::holds_alternative<OptInDirective>(opt_in) &&
      options.compilation_mode == CompilationMode::Annotation) {
    return run.not_compiled();
  }
  CompileFunctionOutcome outcome;
  outcome.kind = CompileFunctionOutcome::Kind::Compiled;
  outcome.code = std::move(code);
  return outcome;
}

}  // namespace nuv::vavuv
