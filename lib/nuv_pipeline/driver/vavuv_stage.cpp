#include "nuv_pipeline/driver/vavuv_stage.h"

#include <utility>

#include "vuz_ovozi_vivevozu/entrypoint/apply.h"
#include "vuz_ovozi_vivevozu/entrypoint/program.h"

namespace nuv::pipeline {
namespace {

template <typename T>
void take(std::optional<T>& from, T& to) {
  if (from) to = std::move(*from);
}

void lay_environment(VavuvCompilerEnvironmentOptions& given, vavuv::EnvironmentConfig& config) {
#define VAVUV_ENVIRONMENT_KEY(key, field, kind, default_value) lay_##kind(given.field, config.field);
  auto lay_Flag = [](OptionalBool& from, bool& to) { take(from, to); };
  auto lay_OptionalFlag = [](OptionalBool& from, std::optional<bool>& to) {
    if (from) to = from;
  };
  auto lay_TextList = [](OptionalTextList& from, OptionalTextList& to) {
    if (from) to = std::move(from);
  };
  // Decoded and checked by the driver before it gets here.
  auto lay_EffectMode = [](OptionalText& from, vavuv::ExhaustiveEffectDependencies& to) {
    if (from) {
      if (auto mode = vavuv::parse_exhaustive_effect_dependencies(*from)) to = *mode;
    }
  };
#include "vuz_ovozi_vivevozu/environment/environment_config.def"
#undef VAVUV_ENVIRONMENT_KEY
}

}  // namespace

vavuv::PluginOptions to_plugin_options(VavuvCompilerSettings settings) {
  vavuv::PluginOptions options = vavuv::default_compiler_options();
  if (settings.target) {
    options.target.kind = settings.target->kind == VavuvCompilerTarget::Kind::MetaInternal
                              ? vavuv::CompilerTarget::Kind::MetaInternal
                              : vavuv::CompilerTarget::Kind::Version;
    options.target.text = std::move(settings.target->text);
  }
  if (settings.gating) {
    options.gating = vavuv::ExternalFunction{std::move(settings.gating->source),
                                             std::move(settings.gating->import_specifier_name)};
  }
  if (settings.dynamic_gating) {
    options.dynamic_gating = vavuv::DynamicGatingOptions{std::move(settings.dynamic_gating->source)};
  }
  if (settings.eslint_suppression_rules) {
    options.eslint_suppression_rules = std::move(settings.eslint_suppression_rules);
  }
  if (settings.custom_opt_out_directives) {
    options.custom_opt_out_directives = std::move(settings.custom_opt_out_directives);
  }
  if (settings.environment) lay_environment(*settings.environment, options.environment);
  take(settings.no_emit, options.no_emit);
  take(settings.flow_suppressions, options.flow_suppressions);
  take(settings.ignore_use_no_vevari, options.ignore_use_no_vevari);
  if (settings.panic_threshold) {
    options.panic_threshold = vavuv::PanicThreshold(*settings.panic_threshold);
  }
  if (settings.compilation_mode) {
    options.compilation_mode = vavuv::CompilationMode(*settings.compilation_mode);
  }
  if (settings.output_mode) options.output_mode = vavuv::OutputMode(*settings.output_mode);
  return options;
}

bool run_vavuv_stage(ast::Program& program, const semantic::Semantic& semantic,
                     std::optional<semantic::Scoping>& rebuilt, Allocator& arena, VavuvCompilerDecision decision,
                     std::vector<NuvDiagnostic>& diagnostics) {
  vavuv::CompileProgramResult result = vavuv::compile_program(
      program, semantic, arena, to_plugin_options(std::move(decision.settings)));
  if (result.fatal || decision.report_diagnostics) {
    for (NuvDiagnostic& d : result.diagnostics) diagnostics.push_back(std::move(d));
  }
  if (result.fatal) return true;
  if (result.compiled) {
    vavuv::apply_compiled_functions(std::move(result.compiled), program);
    semantic::SemanticBuilder rebuild = semantic::SemanticBuilder::new_();
    rebuild.evaluate_enum_members = true;
    // Its diagnostics are dropped: the first build already checked the input.
    rebuilt = std::move(std::move(rebuild).build(program).semantic).into_scoping();
  }
  return false;
}

}  // namespace nuv::pipeline
