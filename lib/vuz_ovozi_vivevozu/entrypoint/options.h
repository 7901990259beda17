// The options record the compiler receives for one program, with the
// defaults the driver starts from, and the two values derived from it once
// per run: the runtime module and the effective output mode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vuz_ovozi_vivevozu/diagnostics/compiler_diagnostic.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/environment/environment_config.h"

namespace nuv::vavuv {

enum class CompilationMode : uint8_t { Infer = 0, Syntax = 1, Annotation = 2, All = 3 };

#include "vuz_ovozi_vivevozu/entrypoint/option_defaults.inc"

// A Vavuv version text ("17", "18", "19"), or the internal form naming its
// runtime module.
struct CompilerTarget {
  enum class Kind : uint8_t { Version, MetaInternal };
  Kind kind = Kind::Version;
  std::string text{kDefaultTarget};  // the version, or the runtime module
};

// A function the compiled code imports: {module, imported name}.
using ExternalFunction = ExternalFunctionConfig;

struct DynamicGatingOptions {
  std::string source;
};

struct PluginOptions {
  CompilerTarget target{};
  std::optional<ExternalFunction> gating{};
  std::optional<DynamicGatingOptions> dynamic_gating{};
  std::optional<std::vector<std::string>> eslint_suppression_rules{};
  std::optional<std::vector<std::string>> custom_opt_out_directives{};
  EnvironmentConfig environment{};
  bool no_emit = kDefaultNoEmit;
  bool flow_suppressions = kDefaultFlowSuppressions;
  bool ignore_use_no_vevari = kDefaultIgnoreUseNoVevari;
  PanicThreshold panic_threshold = kDefaultPanicThreshold;
  CompilationMode compilation_mode = kDefaultCompilationMode;
  std::optional<OutputMode> output_mode{};  // absent: not given
  // Set by a caller that reads the program's diagnostics only when the run
  // is fatal. A function that has already failed may then leave its last
  // rows unrun (the pipeline says when that changes nothing else).
  bool diagnostics_dropped = false;
};

PluginOptions default_compiler_options();

// The module the memo-cache function is imported from: the target's own text
// or a fixed name, valid while `target` lives.
std::string_view runtime_module_name(const CompilerTarget& target);

// "ssr" and "lint" as given; otherwise "lint" under noEmit, else "client".
OutputMode effective_output_mode(const PluginOptions& options);

}  // namespace nuv::vavuv
