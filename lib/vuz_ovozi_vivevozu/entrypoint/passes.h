// The entry points of the passes the per-function pipeline runs, in the
// order of its table. Each edits the HIR in place.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "nuv_allocator/arena/allocator.h"
#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "vuz_ovozi_vivevozu/entrypoint/compiled_function.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"
#include "vuz_ovozi_vivevozu/optimization/optimize_for_ssr.h"
#include "vuz_ovozi_vivevozu/optimization/optimize_props_method_calls.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/build_reactive_function.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/clear_unused_lvalues.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/extract_scope_declarations_from_destructuring.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/label_passes.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/promote_used_temporaries.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/prune_hoisted_contexts.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/reactive_function.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/rename_variables.h"
#include "vuz_ovozi_vivevozu/ssa/enter_ssa.h"
#include "vuz_ovozi_vivevozu/ssa/rewrite_instruction_kinds.h"
#include "vuz_ovozi_vivevozu/type_inference/infer_types.h"

namespace nuv::vavuv {

using OptionalDiagnostic = std::optional<NuvDiagnostic>;
// The findings of a lint-only validation, or the diagnostic that stops it.
using FindingsOrDiagnostic = std::variant<std::vector<NuvDiagnostic>, NuvDiagnostic>;
// The identifiers of fbt and macro operands.
using IdentifierSet = absl::flat_hash_set<uint32_t>;

// SSA, types and HIR optimizations.
OptionalDiagnostic prune_maybe_throws(HIRFunction& fn, HirTables& tables);
// A returned diagnostic ends the function at this row, since `stop` turns it into a failure; an
// empty result lets the next row run.
OptionalDiagnostic drop_manual_memoization(HIRFunction& fn, Environment& env);
void inline_iifes(HIRFunction& fn, Environment& env);
// The pipeline's row calls the form with a third argument, `Predecessors::Exact`, instead of this
// one. An order rule keeps the row before `enter_ssa`.
void merge_consecutive_blocks(HIRFunction& fn, HirTables& tables);
OptionalDiagnostic constant_propagation(HIRFunction& fn, Environment& env);
void dead_code_elimination(HIRFunction& fn, Environment& env);
// With `enable_jsx_outlining` on, a function that has already failed still runs up to this row,
// because the names added here can be asked for by other functions.
void outline_jsx(HIRFunction& fn, Environment& env);
void name_anonymous_functions(HIRFunction& fn, Environment& env);
// `fbt_operands` is the set kept in the run's state. It stays empty until
// `memoize_fbt_and_macro_operands_in_same_scope` has run, so an order rule puts that row first.
void outline_functions(HIRFunction& fn, Environment& env, const IdentifierSet& fbt_operands);
void prune_unused_labels_hir(HIRFunction& fn);

// Mutation, aliasing and reactive-scope inference.
OptionalDiagnostic analyse_functions(HIRFunction& fn, Environment& env);
// The pass table binds every `bool` parameter to false through `Bind<bool>`, so a second flag
// added here would also get false without a compile error.
OptionalDiagnostic infer_mutation_aliasing_effects(HIRFunction& fn, Environment& env,
                                                   bool is_function_expression);
// The function's externally visible effects, or the diagnostic that stops it.
std::variant<AliasingEffects, NuvDiagnostic> infer_mutation_aliasing_ranges(
    HIRFunction& fn, Environment& env, bool is_function_expression);
OptionalDiagnostic infer_reactive_places(HIRFunction& fn, Environment& env);
// Skipped in `Ssr` mode, while the scope rows after it still run. With `verify_each` on, the
// nesting check is suspended from this row until overlapping scopes are merged, as the ranges may
// cross blocks in between.
OptionalDiagnostic infer_reactive_scope_variables(HIRFunction& fn, Environment& env);
// The returned set is moved into the run's state, where outlining and code generation read it.
IdentifierSet memoize_fbt_and_macro_operands_in_same_scope(HIRFunction& fn, Environment& env);
void align_method_call_scopes(HIRFunction& fn, Environment& env);
void align_object_method_scopes(HIRFunction& fn, Environment& env);
void align_reactive_scopes_to_block_scopes_hir(HIRFunction& fn, Environment& env);
// The pipeline's row uses forms that also fill a list of scopes, and reuses the places listed by
// alignment. A row put between the two that changes more than scope ranges would make those places
// stale.
void merge_overlapping_reactive_scopes_hir(HIRFunction& fn, Environment& env);
// The row calls this form just when no scope list is held; otherwise it passes the list and learns
// whether every place was kept, which decides if the next nesting check may reuse it.
OptionalDiagnostic build_reactive_scope_terminals_hir(HIRFunction& fn, Environment& env);
void flatten_reactive_loops_hir(HIRFunction& fn);
OptionalDiagnostic flatten_scopes_with_hooks_or_use_hir(HIRFunction& fn, Environment& env);
void propagate_scope_dependencies_hir(HIRFunction& fn, Environment& env);

// Validations.
OptionalDiagnostic validate_context_variable_lvalues(HIRFunction& fn, Environment& env);
// Findings returned as a vector go to the program's diagnostics and do not stop the function,
// unlike an `OptionalDiagnostic`.
std::vector<NuvDiagnostic> validate_use_memo(HIRFunction& fn, Environment& env);
OptionalDiagnostic validate_hooks_usage(HIRFunction& fn, Environment& env);
OptionalDiagnostic validate_no_capitalized_calls(HIRFunction& fn, Environment& env);
// With no result, this cannot stop the run at its own row; errors left in `env.errors` fail the
// function once the rows are done.
void validate_locals_not_reassigned_after_render(HIRFunction& fn, Environment& env);
void validate_no_ref_access_in_render(HIRFunction& fn, Environment& env);
OptionalDiagnostic validate_no_set_state_in_render(HIRFunction& fn, Environment& env);
FindingsOrDiagnostic validate_no_derived_computations_in_effects_exp(HIRFunction& fn,
                                                                     Environment& env);
// Gives way to the `_exp` check. With both flags on, `Lint` mode runs that one, and the other
// modes run this one.
OptionalDiagnostic validate_no_derived_computations_in_effects(HIRFunction& fn, Environment& env);
FindingsOrDiagnostic validate_no_set_state_in_effects(HIRFunction& fn, Environment& env);
std::vector<NuvDiagnostic> validate_no_jsx_in_try_statement(HIRFunction& fn);
void validate_no_freezing_known_mutable_functions(HIRFunction& fn, Environment& env);
// Runs when memoization dependencies are validated or the effect setting is anything but `Off`, so
// either setting alone is enough.
OptionalDiagnostic validate_exhaustive_dependencies(HIRFunction& fn, Environment& env);
std::vector<NuvDiagnostic> validate_static_components(HIRFunction& fn, HirTables& tables);
void validate_preserved_manual_memoization(ReactiveFunction& fn, Environment& env);

// Reactive functions and code generation.
std::variant<ReactiveFunction, NuvDiagnostic> build_reactive_function(HIRFunction& fn,
                                                                      Environment& env);
void assert_well_formed_break_targets(ReactiveFunction& fn);
OptionalDiagnostic prune_unused_labels(ReactiveFunction& fn, Environment& env);
OptionalDiagnostic assert_instructions_within_scope_ranges(ReactiveFunction& fn,
                                                           Environment& env);
// Order rules chain the scope rows from here through `clear_unused_lvalues`; moving one means
// changing `kOrderRules` too, or every function stops with an internal error.
OptionalDiagnostic prune_non_escaping_scopes(ReactiveFunction& fn, Environment& env);
void prune_non_reactive_dependencies(ReactiveFunction& fn, Environment& env);
OptionalDiagnostic prune_scopes_without_outputs(ReactiveFunction& fn, Environment& env);
OptionalDiagnostic merge_reactive_scopes_that_invalidate_together(ReactiveFunction& fn,
                                                                  Environment& env);
OptionalDiagnostic prune_scopes_invalidated_every_render(ReactiveFunction& fn, Environment& env);
void propagate_early_returns(ReactiveFunction& fn, Environment& env);
void clear_unused_lvalues(ReactiveFunction& fn, Environment& env);
void promote_used_temporaries(ReactiveFunction& fn, Environment& env);
OptionalDiagnostic extract_scope_declarations_from_destructuring(ReactiveFunction& fn,
                                                                 Environment& env);
void renumber_block_labels(ReactiveFunction& fn, Environment& env);
// The names it gave, in the arena.
std::vector<std::string_view> rename_variables(ReactiveFunction& fn, Environment& env);
OptionalDiagnostic prune_hoisted_contexts(ReactiveFunction& fn, Environment& env);

// The generated function, or the error that stopped code generation (the
// function then stays uncompiled); exactly one of the two is present.
struct CodegenResult {
  // Read only when `error` is empty.
  std::optional<CodegenFunction> code{};
  OptionalDiagnostic error{};
};
// The code returned is not yet final: `compile_function` drops it if an error was recorded or a
// check of the tree or of unbound names fails.
CodegenResult codegen_reactive_function(Allocator& allocator, ReactiveFunction& fn,
                                        Environment& env,
                                        const std::vector<std::string_view>& renamed,
                                        const IdentifierSet& fbt_operands);

}  // namespace nuv::vavuv
