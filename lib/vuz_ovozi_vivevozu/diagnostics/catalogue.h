// The catalogue of compiler diagnostics: one constructor per message, so that
// a pass tests its condition and calls the constructor, which builds the
// whole diagnostic (category, message, description, note and details).
//
// Every text lives in catalogue.def. Conventions of the arguments:
//   - `std::optional<Span> loc`: a detail at the location is added only when
//     it is known; a plain `Span` is always given and always gets its detail.
//   - a second detail "unless it coincides" is left out when the first detail
//     lies at exactly its span, one "unless they overlap" when the two spans
//     overlap.
//   - names and other inserted texts are copied; nothing keeps a view of them.
//   - blocks, scopes and identifiers are passed as their numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "nuv_diagnostics/placeholder/row_macros.h"
#include "nuv_span/span/span.h"
#include "vuz_ovozi_vivevozu/diagnostics/compiler_diagnostic.h"

namespace nuv::vavuv {

// The long texts that several messages share.
enum class LongText : uint8_t {
#define VAVUV_LONG_TEXT(name, text) name,
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.def"
#undef VAVUV_LONG_TEXT
};
std::string_view long_text(LongText which);

// Debug forms inserted into some messages: "BlockId(3)", "ScopeId(3)",
// "EvaluationOrder(3)", "Discriminant(3)".
std::string debug_block_id(uint32_t n);
std::string debug_scope_id(uint32_t n);
std::string debug_evaluation_order(uint32_t n);
std::string debug_discriminant(uint32_t n);

// Values that rows insert as their words: "local", "context", "destructure";
// "for..in", "for..of".
enum class ReferenceKind : uint8_t { Local, Context, Destructure };
enum class CollectionKind : uint8_t { ForIn, ForOf };

// The constructors expanded from their rows. The parameter macros stay
// defined: catalogue.cpp expands the same rows.
#define VAVUV_PARAMS_NO_DETAILS
#define VAVUV_PARAMS_LOCATION_ONLY std::optional<Span> loc
#define VAVUV_PARAMS_MARKED_SPAN Span span
#define VAVUV_PARAMS_REPEAT std::optional<Span> loc
#define VAVUV_PARAMS_REPEAT_AT Span span
#define VAVUV_PARAMS_DETAIL(text) std::optional<Span> loc
#define VAVUV_PARAMS_DETAIL_AT(text) Span span
#define VAVUV_PARAMS_DETAIL_AND_NOTE(text, note) std::optional<Span> loc
// The comma between the inserted values and the details' parameters.
#define VAVUV_SEPARATOR_NO_DETAILS
#define VAVUV_SEPARATOR_LOCATION_ONLY ,
#define VAVUV_SEPARATOR_MARKED_SPAN ,
#define VAVUV_SEPARATOR_REPEAT ,
#define VAVUV_SEPARATOR_REPEAT_AT ,
#define VAVUV_SEPARATOR_DETAIL(text) ,
#define VAVUV_SEPARATOR_DETAIL_AT(text) ,
#define VAVUV_SEPARATOR_DETAIL_AND_NOTE(text, note) ,
#define VAVUV_VALUE_PARAM_TEXT(x) std::string_view x
#define VAVUV_VALUE_PARAM_NUM(x) uint32_t x
#define VAVUV_VALUE_PARAM_BLOCK(x) uint32_t x
#define VAVUV_VALUE_PARAM_SCOPE(x) uint32_t x
#define VAVUV_VALUE_PARAM_EVALUATION_ORDER(x) uint32_t x
#define VAVUV_VALUE_PARAM_DISCRIMINANT(x) uint32_t x
#define VAVUV_VALUE_PARAM_CATEGORY(x) ErrorCategory x
#define VAVUV_VALUE_PARAM_REFERENCE_KIND(x) ReferenceKind x
#define VAVUV_VALUE_PARAM_COLLECTION(x) CollectionKind x
// The parameter list of a row. The values are unwrapped one call early so
// that an empty list is seen as empty.
#define VAVUV_SIGNATURE(details, values) VAVUV_SIGNATURE_(details, NUV_ROW_UNPAREN values)
#define VAVUV_SIGNATURE_(details, ...) VAVUV_SIGNATURE__(details, __VA_ARGS__)
#define VAVUV_SIGNATURE__(details, ...)                                                \
  (NUV_ROW_EACH(VAVUV_VALUE_PARAM_, __VA_ARGS__) __VA_OPT__(VAVUV_SEPARATOR_##details) \
       VAVUV_PARAMS_##details)
#define VAVUV_DIAGNOSTIC(name, category, values, message, help, details) \
  NuvDiagnostic name VAVUV_SIGNATURE(details, values);
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.def"
#undef VAVUV_DIAGNOSTIC

// --- Lowering

// One not-primary detail per location of a repeated sub-tag.
NuvDiagnostic todo_lower_duplicate_fbt_tags(std::string_view tag, std::string_view sub_tag,
                                            std::span<const Span> sub_tag_locations);
NuvDiagnostic todo_lower_try_finally_without_catch(std::optional<Span> try_statement,
                                                   std::optional<Span> finally_block);
NuvDiagnostic err_lower_const_reassignment(std::string_view name, Span span,
                                           std::optional<Span> declaration);

// --- Program entry, environment and HIR checks

struct GatingDirective {
  std::string_view text;
  Span span;
};
// `directives` in source order.
NuvDiagnostic err_multiple_dynamic_gating_directives(std::span<const GatingDirective> directives);
// `flow`: the suppression is of the Flow kind; `comment`: its text.
NuvDiagnostic err_rule_suppression(bool flow, std::string_view comment, Span span);
NuvDiagnostic err_invalid_module_type_config_for(std::string_view module, bool expected_hook,
                                                 std::optional<Span> loc);

// --- SSA and HIR optimisations

// `hook`: the hook's name as written; `is_use_callback` picks the texts.
NuvDiagnostic err_memo_callback_expected(std::string_view hook, bool is_use_callback,
                                         std::optional<Span> loc);

// --- Mutation, aliasing and reactive-scope inference

NuvDiagnostic err_value_cannot_be_modified(CowStr description, std::string_view value_name,
                                           std::optional<Span> mutation,
                                           std::optional<Span> origin);
NuvDiagnostic err_impure_function_call(std::optional<std::string_view> function_name,
                                       std::optional<Span> loc);
NuvDiagnostic err_read_during_own_initialization(std::optional<std::string_view> name,
                                                 std::optional<Span> read,
                                                 std::optional<Span> initialization);
// `location`: the place's location, printed as None or Some(<span>).
NuvDiagnostic invariant_unexpected_unknown_effect(std::optional<Span> location);

// --- Validation passes

NuvDiagnostic err_ref_update_during_render(std::optional<Span> update,
                                           std::optional<Span> ref_value);
NuvDiagnostic err_function_accesses_ref(std::optional<Span> function, std::optional<Span> access);
NuvDiagnostic err_hooks_dynamic(std::optional<Span> call, std::optional<Span> origin);
NuvDiagnostic err_hooks_in_nested_function(CowStr description, std::optional<Span> call,
                                           std::optional<Span> function);
// The same with the help naming the hook: `hook` is the name of a built-in
// hook kind, none for a custom hook (named "hook").
NuvDiagnostic err_named_hook_in_nested_function(std::optional<std::string_view> hook,
                                                std::optional<Span> call,
                                                std::optional<Span> function);
NuvDiagnostic err_use_memo_reassigns_outer(std::optional<Span> reassignment,
                                           std::optional<Span> variable);
// `verbose` selects the long description.
NuvDiagnostic err_set_state_in_effect(bool verbose, std::optional<Span> set_state_call,
                                      std::optional<Span> effect);
NuvDiagnostic err_derived_state_in_effect(CowStr description, std::optional<Span> state_update,
                                          std::span<const Span> contributing);
NuvDiagnostic err_mutable_function_frozen(std::string_view name, std::optional<Span> modification,
                                          std::optional<Span> function);
NuvDiagnostic err_reassign_after_render(std::string_view name, std::optional<Span> reassignment,
                                        std::optional<Span> declaration);
NuvDiagnostic err_reassign_in_async_function(std::string_view name,
                                             std::optional<Span> reassignment,
                                             std::optional<Span> declaration);
NuvDiagnostic err_memoization_not_preserved(std::optional<Span> loc,
                                            std::optional<Span> callback_start);
NuvDiagnostic err_memo_dependencies_mismatch(CowStr description,
                                             std::optional<Span> dependency_list,
                                             std::optional<Span> inferred_dependency,
                                             std::optional<Span> fallback);
NuvDiagnostic err_component_created_in_render(std::optional<Span> use,
                                              std::optional<Span> creation);

// The labels of a dependency-list report; `instead` only for OverlyPrecise.
enum class DependencyLabelKind : uint8_t {
  Missing,
  MissingStable,  // with the hint that stable values may still change
  UnnecessaryGlobal,
  Unnecessary,
  EffectEvent,
  OverlyPrecise,
};
struct DependencyLabel {
  DependencyLabelKind kind = DependencyLabelKind::Missing;
  std::string dependency;
  std::string instead;
  Span span{};
};
// `category` is MemoDependencies or EffectExhaustiveDependencies; the list
// label at `missing_list` stands first when given.
NuvDiagnostic err_dependency_report(ErrorCategory category, bool missing, bool extra,
                                    std::optional<Span> missing_list,
                                    std::span<const DependencyLabel> labels);

// How an inferred memoization dependency differs from the written ones.
enum class MemoDependencyComparison : uint8_t { NotInSource, Different, LessSpecific, RefAccess };
// The description of err_memo_dependencies_mismatch: the lead, then the
// explanation when the inferred dependency has a printable text.
std::string memo_dependencies_mismatch_description(const std::optional<std::string>& inferred,
                                                   std::string_view written,
                                                   MemoDependencyComparison comparison);

// The help of err_derived_state_in_effect, naming the dependencies.
std::string derived_state_description(std::span<const std::string_view> names);
// The help of err_derived_computation_in_effect from the sources' names and
// the drawn trees; `origin` 1 props, 2 state, 3 both names a tree line's kind.
std::string derived_computation_description(std::span<const std::string_view> props,
                                            std::span<const std::string_view> state,
                                            std::string_view trees);
std::string_view derived_origin_kind(uint8_t origin);

// --- Reactive functions and code generation

}  // namespace nuv::vavuv
