// The configuration of one compilation: every key of the environment
// options with its default, plus the tables that no option fills.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vuz_ovozi_vivevozu/environment/object_shape.h"
#include "vuz_ovozi_vivevozu/environment/type_config.h"

namespace nuv::vavuv {

enum class ExhaustiveEffectDependencies : uint8_t { Off = 0, All = 1, MissingOnly = 2, ExtraOnly = 3 };

// A configured custom hook.
struct CustomHookConfig {
  bool no_alias = false;
  bool returns_mixed_data = false;  // returns `Object` "BuiltInMixedReadonly", else Poly
  MutabilityKind return_value_kind = MutabilityKind::Frozen;
  std::optional<Effect> rest_param{};
};

// A function the program imports for the compiled code.
struct ExternalFunctionConfig {
  std::string source{};
  std::string import_name{};
};

struct EnvironmentConfig {
  std::optional<std::vector<std::string>> custom_macros{};
  std::optional<bool> enable_reset_cache_on_source_file_changes{};
  bool enable_preserve_existing_memoization_guarantees = true;
  bool validate_preserve_existing_memoization_guarantees = true;
  bool validate_exhaustive_memoization_dependencies = false;
  ExhaustiveEffectDependencies validate_exhaustive_effect_dependencies =
      ExhaustiveEffectDependencies::Off;
  bool enable_optional_dependencies = true;
  bool enable_name_anonymous_functions = false;
  bool validate_hooks_usage = true;
  bool validate_ref_access_during_render = true;
  bool validate_no_set_state_in_render = true;
  bool enable_use_keyed_state = false;
  bool validate_no_set_state_in_effects = false;
  bool validate_no_derived_computations_in_effects = false;
  bool validate_no_derived_computations_in_effects_exp = false;
  bool validate_no_jsx_in_try_statements = false;
  bool validate_static_components = false;
  std::optional<std::vector<std::string>> validate_no_capitalized_calls{};
  std::optional<std::vector<std::string>> validate_blocklisted_imports{};
  bool validate_source_locations = false;
  bool validate_no_impure_functions_in_render = false;
  // Accepted and stored; no pass reads it.
  bool validate_no_freezing_known_mutable_functions = false;
  bool enable_assume_hooks_follow_rules_of_vavuv = true;
  bool enable_transitively_freeze_function_expressions = true;
  bool enable_function_outlining = true;
  bool enable_jsx_outlining = false;
  bool assert_valid_mutable_ranges = false;
  bool enable_custom_type_definition_for_reanimated = false;
  bool enable_treat_ref_like_identifiers_as_refs = true;
  bool enable_treat_set_identifiers_as_state_setters = false;
  bool validate_no_void_use_memo = false;
  bool enable_allow_set_state_from_refs_in_effects = true;
  bool enable_verbose_no_set_state_in_effect = false;
  bool enable_forest = false;

  // Filled by no option.
  std::optional<std::vector<std::pair<std::string, TypeConfig>>> module_type_config{};
  std::vector<std::pair<std::string, CustomHookConfig>> custom_hooks{};
  std::optional<ExternalFunctionConfig> external_function{};
  std::optional<std::pair<ExternalFunctionConfig, std::optional<ExternalFunctionConfig>>>
      external_function_pair{};
};

// "off", "all", "missing-only", "extra-only"; anything else is none.
std::optional<ExhaustiveEffectDependencies> parse_exhaustive_effect_dependencies(
    std::string_view text);

}  // namespace nuv::vavuv
