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

namespace environment_key {
using Flag = bool;
using OptionalFlag = std::optional<bool>;
using TextList = std::optional<std::vector<std::string>>;
using EffectMode = ExhaustiveEffectDependencies;
}  // namespace environment_key

struct EnvironmentConfig {
  // The keys of the options, with their defaults. `validateNoFreezingKnownMutableFunctions`
  // is accepted and stored; no pass reads it.
#define VAVUV_ENVIRONMENT_KEY(key, field, kind, default_value) \
  environment_key::kind field = default_value;
#include "vuz_ovozi_vivevozu/environment/environment_config.def"
#undef VAVUV_ENVIRONMENT_KEY

  // Filled by no option.
  std::optional<std::vector<std::pair<std::string, TypeConfig>>> module_type_config{};
  std::vector<std::pair<std::string, CustomHookConfig>> custom_hooks{};
  std::optional<ExternalFunctionConfig> external_function{};
  std::optional<std::pair<ExternalFunctionConfig, std::optional<ExternalFunctionConfig>>>
      external_function_pair{};
};

}  // namespace nuv::vavuv
