#include "vuz_ovozi_vivevozu/entrypoint/pipeline.h"

#include <algorithm>
#include <string>
#include <utility>

#include "nuv_allocator/check/internal_error.h"
#include "vuz_ovozi_vivevozu/build_hir/build_hir.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/entrypoint/output_check.h"
#include "vuz_ovozi_vivevozu/entrypoint/passes.h"
#include "vuz_ovozi_vivevozu/hir/assertions.h"

namespace nuv::vavuv {
namespace {

using Failure = std::optional<std::vector<NuvDiagnostic>>;

struct PassState {
  HIRFunction& fn;
  Environment& env;
  ProgramContext& context;
  OutputMode mode;
  IdentifierSet fbt_operands{};
  std::optional<ReactiveFunction> reactive{};
  std::vector<std::string_view> renamed{};
  std::optional<CodegenFunction> code{};
  bool derived_exp_ran = false;
};

Failure stop(OptionalDiagnostic diagnostic) {
  if (!diagnostic) return std::nullopt;
  std::vector<NuvDiagnostic> list;
  list.push_back(std::move(*diagnostic));
  return list;
}

Failure findings_or_stop(PassState& s, FindingsOrDiagnostic result) {
  if (auto* d = std::get_if<NuvDiagnostic>(&result)) return stop(std::move(*d));
  push_lint_findings(std::get<std::vector<NuvDiagnostic>>(result), s.context);
  return std::nullopt;
}

Failure findings(PassState& s, const std::vector<NuvDiagnostic>& list) {
  push_lint_findings(list, s.context);
  return std::nullopt;
}

bool always(const PassState&) { return true; }
bool lint(const PassState& s) { return s.mode == OutputMode::Lint; }
const EnvironmentConfig& cfg(const PassState& s) { return s.env.config; }

ReactiveFunction& reactive(PassState& s) {
  NUV_CHECK(s.reactive.has_value(), "the reactive function is built before its passes");
  return *s.reactive;
}

struct PassRow {
  std::string_view name;
  bool (*runs)(const PassState&);
  Failure (*run)(PassState&);
};

// The pass table, in order; rows 1 to 71 after the lowering.
const PassRow kPassTable[] = {
    {"prune_maybe_throws", always,
     [](PassState& s) { return stop(prune_maybe_throws(s.fn, s.env.tables)); }},
    {"validate_context_variable_lvalues", always,
     [](PassState& s) { return stop(validate_context_variable_lvalues(s.fn, s.env)); }},
    {"validate_use_memo", always,
     [](PassState& s) { return findings(s, validate_use_memo(s.fn, s.env)); }},
    {"drop_manual_memoization", always,
     [](PassState& s) { return stop(drop_manual_memoization(s.fn, s.env)); }},
    {"inline_iifes", always,
     [](PassState& s) -> Failure {
       inline_iifes(s.fn, s.env);
       return std::nullopt;
     }},
    {"merge_consecutive_blocks", always,
     [](PassState& s) -> Failure {
       merge_consecutive_blocks(s.fn, s.env.tables);
       return std::nullopt;
     }},
    {"assert_consistent_identifiers", always,
     [](PassState& s) {
       return stop(assert_consistent_identifiers(s.fn, s.env.tables.identifiers));
     }},
    {"assert_terminal_successors_exist", always,
     [](PassState& s) { return stop(assert_terminal_successors_exist(s.fn)); }},
    {"enter_ssa", always, [](PassState& s) { return stop(enter_ssa(s.fn, s.env)); }},
    {"eliminate_redundant_phi", always,
     [](PassState& s) -> Failure {
       eliminate_redundant_phi(s.fn, s.env);
       return std::nullopt;
     }},
    {"assert_consistent_identifiers", always,
     [](PassState& s) {
       return stop(assert_consistent_identifiers(s.fn, s.env.tables.identifiers));
     }},
    {"constant_propagation", always,
     [](PassState& s) { return stop(constant_propagation(s.fn, s.env)); }},
    {"infer_types", always, [](PassState& s) { return stop(infer_types(s.fn, s.env)); }},
    {"validate_hooks_usage", [](const PassState& s) { return cfg(s).validate_hooks_usage; },
     [](PassState& s) { return stop(validate_hooks_usage(s.fn, s.env)); }},
    {"validate_no_capitalized_calls",
     [](const PassState& s) { return cfg(s).validate_no_capitalized_calls.has_value(); },
     [](PassState& s) { return stop(validate_no_capitalized_calls(s.fn, s.env)); }},
    {"optimize_props_method_calls", always,
     [](PassState& s) -> Failure {
       optimize_props_method_calls(s.fn, s.env);
       return std::nullopt;
     }},
    {"analyse_functions", always,
     [](PassState& s) { return stop(analyse_functions(s.fn, s.env)); }},
    {"recorded_invariant_check", always,
     [](PassState& s) -> Failure {
       if (!has_invariant_error(s.env.errors.list)) return std::nullopt;
       return take_invariant_errors(s.env);
     }},
    {"infer_mutation_aliasing_effects", always,
     [](PassState& s) { return stop(infer_mutation_aliasing_effects(s.fn, s.env, false)); }},
    {"optimize_for_ssr", [](const PassState& s) { return s.mode == OutputMode::Ssr; },
     [](PassState& s) -> Failure {
       optimize_for_ssr(s.fn, s.env);
       return std::nullopt;
     }},
    {"dead_code_elimination", always,
     [](PassState& s) -> Failure {
       dead_code_elimination(s.fn, s.env);
       return std::nullopt;
     }},
    {"prune_maybe_throws", always,
     [](PassState& s) { return stop(prune_maybe_throws(s.fn, s.env.tables)); }},
    {"infer_mutation_aliasing_ranges", always,
     [](PassState& s) -> Failure {
       auto result = infer_mutation_aliasing_ranges(s.fn, s.env, false);
       if (auto* d = std::get_if<NuvDiagnostic>(&result)) return stop(std::move(*d));
       return std::nullopt;  // the function's own effects are not needed at the top
     }},
    {"validate_locals_not_reassigned_after_render", always,
     [](PassState& s) -> Failure {
       validate_locals_not_reassigned_after_render(s.fn, s.env);
       return std::nullopt;
     }},
    {"validate_no_ref_access_in_render",
     [](const PassState& s) { return cfg(s).validate_ref_access_during_render; },
     [](PassState& s) -> Failure {
       validate_no_ref_access_in_render(s.fn, s.env);
       return std::nullopt;
     }},
    {"validate_no_set_state_in_render",
     [](const PassState& s) { return cfg(s).validate_no_set_state_in_render; },
     [](PassState& s) { return stop(validate_no_set_state_in_render(s.fn, s.env)); }},
    {"validate_no_derived_computations_in_effects_exp",
     [](const PassState& s) {
       return cfg(s).validate_no_derived_computations_in_effects_exp && lint(s);
     },
     [](PassState& s) {
       s.derived_exp_ran = true;
       return findings_or_stop(s, validate_no_derived_computations_in_effects_exp(s.fn, s.env));
     }},
    {"validate_no_derived_computations_in_effects",
     [](const PassState& s) {
       return !s.derived_exp_ran && cfg(s).validate_no_derived_computations_in_effects;
     },
     [](PassState& s) { return stop(validate_no_derived_computations_in_effects(s.fn, s.env)); }},
    {"validate_no_set_state_in_effects",
     [](const PassState& s) { return cfg(s).validate_no_set_state_in_effects && lint(s); },
     [](PassState& s) {
       return findings_or_stop(s, validate_no_set_state_in_effects(s.fn, s.env));
     }},
    {"validate_no_jsx_in_try_statement",
     [](const PassState& s) { return cfg(s).validate_no_jsx_in_try_statements && lint(s); },
     [](PassState& s) { return findings(s, validate_no_jsx_in_try_statement(s.fn)); }},
    {"validate_no_freezing_known_mutable_functions", always,
     [](PassState& s) -> Failure {
       validate_no_freezing_known_mutable_functions(s.fn, s.env);
       return std::nullopt;
     }},
    {"infer_reactive_places", always,
     [](PassState& s) { return stop(infer_reactive_places(s.fn, s.env)); }},
    {"validate_exhaustive_dependencies",
     [](const PassState& s) {
       return cfg(s).validate_exhaustive_memoization_dependencies ||
              cfg(s).validate_exhaustive_effect_dependencies != ExhaustiveEffectDependencies::Off;
     },
     [](PassState& s) { return stop(validate_exhaustive_dependencies(s.fn, s.env)); }},
    {"rewrite_instruction_kinds_based_on_reassignment", always,
     [](PassState& s) {
       return stop(rewrite_instruction_kinds_based_on_reassignment(s.fn, s.env));
     }},
    {"validate_static_components",
     [](const PassState& s) { return cfg(s).validate_static_components && lint(s); },
     [](PassState& s) { return findings(s, validate_static_components(s.fn, s.env.tables)); }},
    {"infer_reactive_scope_variables", [](const PassState& s) { return s.mode != OutputMode::Ssr; },
     [](PassState& s) { return stop(infer_reactive_scope_variables(s.fn, s.env)); }},
    {"memoize_fbt_and_macro_operands_in_same_scope", always,
     [](PassState& s) -> Failure {
       s.fbt_operands = memoize_fbt_and_macro_operands_in_same_scope(s.fn, s.env);
       return std::nullopt;
     }},
    {"outline_jsx", [](const PassState& s) { return cfg(s).enable_jsx_outlining; },
     [](PassState& s) -> Failure {
       outline_jsx(s.fn, s.env);
       return std::nullopt;
     }},
    {"name_anonymous_functions",
     [](const PassState& s) { return cfg(s).enable_name_anonymous_functions; },
     [](PassState& s) -> Failure {
       name_anonymous_functions(s.fn, s.env);
       return std::nullopt;
     }},
    {"outline_functions", [](const PassState& s) { return cfg(s).enable_function_outlining; },
     [](PassState& s) -> Failure {
       outline_functions(s.fn, s.env, s.fbt_operands);
       return std::nullopt;
     }},
    {"align_method_call_scopes", always,
     [](PassState& s) -> Failure {
       align_method_call_scopes(s.fn, s.env);
       return std::nullopt;
     }},
    {"align_object_method_scopes", always,
     [](PassState& s) -> Failure {
       align_object_method_scopes(s.fn, s.env);
       return std::nullopt;
     }},
    {"prune_unused_labels_hir", always,
     [](PassState& s) -> Failure {
       prune_unused_labels_hir(s.fn);
       return std::nullopt;
     }},
    {"align_reactive_scopes_to_block_scopes_hir", always,
     [](PassState& s) -> Failure {
       align_reactive_scopes_to_block_scopes_hir(s.fn, s.env);
       return std::nullopt;
     }},
    {"merge_overlapping_reactive_scopes_hir", always,
     [](PassState& s) -> Failure {
       merge_overlapping_reactive_scopes_hir(s.fn, s.env);
       return std::nullopt;
     }},
    {"assert_valid_block_nesting", always,
     [](PassState& s) { return stop(assert_valid_block_nesting(s.fn, s.env.tables)); }},
    {"build_reactive_scope_terminals_hir", always,
     [](PassState& s) { return stop(build_reactive_scope_terminals_hir(s.fn, s.env)); }},
    {"assert_valid_block_nesting", always,
     [](PassState& s) { return stop(assert_valid_block_nesting(s.fn, s.env.tables)); }},
    {"flatten_reactive_loops_hir", always,
     [](PassState& s) -> Failure {
       flatten_reactive_loops_hir(s.fn);
       return std::nullopt;
     }},
    {"flatten_scopes_with_hooks_or_use_hir", always,
     [](PassState& s) { return stop(flatten_scopes_with_hooks_or_use_hir(s.fn, s.env)); }},
    {"assert_terminal_successors_exist", always,
     [](PassState& s) { return stop(assert_terminal_successors_exist(s.fn)); }},
    {"assert_terminal_preds_exist", always,
     [](PassState& s) { return stop(assert_terminal_preds_exist(s.fn)); }},
    {"propagate_scope_dependencies_hir", always,
     [](PassState& s) -> Failure {
       propagate_scope_dependencies_hir(s.fn, s.env);
       return std::nullopt;
     }},
    {"build_reactive_function", always,
     [](PassState& s) -> Failure {
       auto result = build_reactive_function(s.fn, s.env);
       if (auto* d = std::get_if<NuvDiagnostic>(&result)) return stop(std::move(*d));
       s.reactive = std::get<ReactiveFunction>(std::move(result));
       return std::nullopt;
     }},
    {"assert_well_formed_break_targets", always,
     [](PassState& s) -> Failure {
       assert_well_formed_break_targets(reactive(s));
       return std::nullopt;
     }},
    {"prune_unused_labels", always,
     [](PassState& s) { return stop(prune_unused_labels(reactive(s), s.env)); }},
    {"assert_instructions_within_scope_ranges", always,
     [](PassState& s) {
       return stop(assert_instructions_within_scope_ranges(reactive(s), s.env));
     }},
    {"prune_non_escaping_scopes", always,
     [](PassState& s) { return stop(prune_non_escaping_scopes(reactive(s), s.env)); }},
    {"prune_non_reactive_dependencies", always,
     [](PassState& s) -> Failure {
       prune_non_reactive_dependencies(reactive(s), s.env);
       return std::nullopt;
     }},
    {"prune_scopes_without_outputs", always,
     [](PassState& s) { return stop(prune_scopes_without_outputs(reactive(s), s.env)); }},
    {"merge_reactive_scopes_that_invalidate_together", always,
     [](PassState& s) {
       return stop(merge_reactive_scopes_that_invalidate_together(reactive(s), s.env));
     }},
    {"prune_scopes_invalidated_every_render", always,
     [](PassState& s) { return stop(prune_scopes_invalidated_every_render(reactive(s), s.env)); }},
    {"propagate_early_returns", always,
     [](PassState& s) -> Failure {
       propagate_early_returns(reactive(s), s.env);
       return std::nullopt;
     }},
    {"clear_unused_lvalues", always,
     [](PassState& s) -> Failure {
       clear_unused_lvalues(reactive(s), s.env);
       return std::nullopt;
     }},
    {"promote_used_temporaries", always,
     [](PassState& s) -> Failure {
       promote_used_temporaries(reactive(s), s.env);
       return std::nullopt;
     }},
    {"extract_scope_declarations_from_destructuring", always,
     [](PassState& s) {
       return stop(extract_scope_declarations_from_destructuring(reactive(s), s.env));
     }},
    {"renumber_block_labels", always,
     [](PassState& s) -> Failure {
       renumber_block_labels(reactive(s), s.env);
       return std::nullopt;
     }},
    {"rename_variables", always,
     [](PassState& s) -> Failure {
       s.env.names_before_renaming.clear();
       for (const Identifier& identifier : s.env.tables.identifiers.raw()) {
         s.env.names_before_renaming.push_back(
             identifier.name ? std::optional(identifier.name->value) : std::nullopt);
       }
       s.renamed = rename_variables(reactive(s), s.env);
       for (std::string_view name : s.renamed) s.context.add_known_name(name);
       return std::nullopt;
     }},
    {"prune_hoisted_contexts", always,
     [](PassState& s) { return stop(prune_hoisted_contexts(reactive(s), s.env)); }},
    {"validate_preserved_manual_memoization",
     [](const PassState& s) {
       return cfg(s).enable_preserve_existing_memoization_guarantees ||
              cfg(s).validate_preserve_existing_memoization_guarantees;
     },
     [](PassState& s) -> Failure {
       validate_preserved_manual_memoization(reactive(s), s.env);
       return std::nullopt;
     }},
    {"codegen_reactive_function", always,
     [](PassState& s) -> Failure {
       CodegenResult result = codegen_reactive_function(*s.env.arena, reactive(s), s.env,
                                                        s.renamed, s.fbt_operands);
       if (result.error) return stop(std::move(result.error));
       s.code = std::move(result.code);
       return std::nullopt;
     }},
};
static_assert(std::size(kPassTable) == 71);

constexpr std::string_view kLoweringRow = "build_hir";

const std::vector<std::string_view>& row_names() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> list{kLoweringRow};
    for (const PassRow& row : kPassTable) list.push_back(row.name);
    return list;
  }();
  return names;
}

uint32_t saturating_add_one(uint32_t value) { return value == UINT32_MAX ? value : value + 1; }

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
  env.external_function_name = context.external_function_name;
  env.external_function_pair_name = context.external_function_pair_name;
  env.external_function_pair_second_name = context.external_function_pair_second_name;
  if (context.memo_cache_name) env.memo_cache_name = context.memo_cache_name->as_str();
  env.fn_type = FunctionKind(uint8_t(candidate.type));
  env.output_mode = output_mode;
  env.used_names.emplace();
  for (std::string_view name : context.known_names) env.used_names->emplace(name);

  std::optional<CodegenFunction> code;
  // Why a final check of the generated code left the function as written.
  std::optional<NuvDiagnostic> discarded;
  try {
    probe_fault(probe, kLoweringRow);
    if (context.scope_info_of != &semantic) {
      context.scope_info = ScopeInfo::new_(semantic, *context.allocator);
      context.scope_info_of = &semantic;
    }
    auto lowered =
        build_hir(FunctionSyntax{candidate.node.function, candidate.node.arrow},
                  *context.scope_info, env);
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
    if (probe_stops(probe, kLoweringRow, fn, env)) return run.not_compiled();

    PassState state{fn, env, context, output_mode};
    for (const PassRow& row : kPassTable) {
      if (!row.runs(state)) continue;
      probe_fault(probe, row.name);
      if (Failure failure = row.run(state)) return run.fail(std::move(*failure));
      const ReactiveFunction* tree = state.reactive ? &*state.reactive : nullptr;
      if (probe_stops(probe, row.name, fn, env, tree)) return run.not_compiled();
    }
    code = std::move(state.code);
    if (code && state.reactive && probe != nullptr && probe->break_output) {
      probe->break_output(*state.reactive, env, *code);
    }
    if (code && state.reactive) {
      if (!memoization_has_inputs(*state.reactive, env)) {
        discarded = invariant_output_memoization_without_inputs(run.loc);
      } else if (!manual_memoization_kept(*state.reactive, env)) {
        discarded = invariant_output_manual_memoization_lost(run.loc);
      } else if (!temporaries_defined(*state.reactive, env)) {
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
