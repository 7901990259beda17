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

bool identifier_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$';
}

// Whether the "use" at `at` could start a hook name or a directive other
// than "use strict".
bool hook_or_directive_at(std::string_view text, size_t at) {
  const char before = at == 0 ? ' ' : text[at - 1];
  if (identifier_byte(before)) return false;
  if (at + 3 >= text.size()) return false;
  const char next = text[at + 3];
  // A capital or a digit starts a hook name; an escape may spell one.
  if ((next >= 'A' && next <= 'Z') || (next >= '0' && next <= '9') || next == '\\') return true;
  if (next != ' ' || (before != '"' && before != '\'')) return false;
  return text.substr(at + 4, 6) != "strict";
}

constexpr uint8_t kCompileAll = 3;

}  // namespace

bool vavuv_may_compile(const VavuvCompilerSettings& settings, SourceType source_type,
                       std::string_view source_text) {
  if (source_type.variant == LanguageVariant::Jsx) return true;
  if (settings.compilation_mode == kCompileAll) return true;
  // Blocklisted imports are reported before any function is looked for.
  if (settings.environment && settings.environment->validate_blocklisted_imports &&
      !settings.environment->validate_blocklisted_imports->empty()) {
    return true;
  }
  if (source_text.find("\\u") != std::string_view::npos) return true;
  for (size_t at = source_text.find("use"); at != std::string_view::npos;
       at = source_text.find("use", at + 1)) {
    if (hook_or_directive_at(source_text, at)) return true;
  }
  return false;
}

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
