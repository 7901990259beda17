// The records read from the options argument of `transform` and
// `transformSync`.
//
// The Node-API readers test JavaScript types only and copy every text out of
// the host, so these records hold no host value: the asynchronous `transform`
// moves them to a worker thread as they are. What the values mean is decided
// by the driver (nuv_pipeline/driver).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace nuv::pipeline {

using OptionalText = std::optional<std::string>;
using OptionalBool = std::optional<bool>;
using OptionalTextList = std::optional<std::vector<std::string>>;

struct VavuvRefreshOptions {
  OptionalText refresh_reg;
  OptionalText refresh_sig;
  OptionalBool emit_full_signatures;
};

// `refresh`: a boolean or a `VavuvRefreshOptions` object.
using RefreshChoice = std::variant<bool, VavuvRefreshOptions>;

struct JsxOptions {
  OptionalText runtime;
  OptionalBool development;
  OptionalBool throw_if_namespace;
  OptionalBool pure;
  OptionalText import_source;
  OptionalText pragma;
  OptionalText pragma_frag;
  std::optional<RefreshChoice> refresh;
};

// `jsx`: a text or a `JsxOptions` object.
using JsxChoice = std::variant<std::string, JsxOptions>;

struct VavuvCompilerGating {
  std::string source;
  std::string import_specifier_name;
};

struct VavuvCompilerDynamicGating {
  std::string source;
};

struct VavuvCompilerMetaTarget {
  std::string kind;
  OptionalText runtime_module;
};

// `target`: a text or a `VavuvCompilerMetaTarget` object.
using TargetChoice = std::variant<std::string, VavuvCompilerMetaTarget>;

namespace detail {
// What each kind of environment key reads as: absent keeps the default.
using EnvironmentFlag = OptionalBool;
using EnvironmentOptionalFlag = OptionalBool;
using EnvironmentTextList = OptionalTextList;
using EnvironmentEffectMode = OptionalText;  // decoded by the driver
}  // namespace detail

struct VavuvCompilerEnvironmentOptions {
#define VAVUV_ENVIRONMENT_KEY(key, field, kind, default_value) detail::Environment##kind field;
#include "vuz_ovozi_vivevozu/environment/environment_config.def"
#undef VAVUV_ENVIRONMENT_KEY
};

struct VavuvCompilerOptions {
  OptionalText compilation_mode;
  OptionalText panic_threshold;
  OptionalBool report_diagnostics;
  std::optional<TargetChoice> target;
  std::optional<VavuvCompilerGating> gating;
  std::optional<VavuvCompilerDynamicGating> dynamic_gating;
  OptionalBool no_emit;
  OptionalText output_mode;
  OptionalTextList eslint_suppression_rules;
  OptionalBool flow_suppressions;
  OptionalBool ignore_use_no_vevari;
  OptionalTextList custom_opt_out_directives;
  OptionalTextList sources;
  std::optional<VavuvCompilerEnvironmentOptions> environment;
};

// `vavuvCompiler`: a boolean or a `VavuvCompilerOptions` object.
using VavuvCompilerChoice = std::variant<bool, VavuvCompilerOptions>;

struct TransformOptions {
  OptionalText lang;
  OptionalText source_type;
  OptionalBool sourcemap;
  std::optional<JsxChoice> jsx;
  std::optional<VavuvCompilerChoice> vavuv_compiler;
};

}  // namespace nuv::pipeline
