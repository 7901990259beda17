#include "nuv_pipeline/driver/driver.h"
#include "nuv_pipeline/driver/stage_clock.h"

#include <ctime>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_codegen/codegen/codegen.h"
#include "nuv_diagnostics/graphical/graphical.h"
#include "nuv_parser/parser/parser.h"
#include "nuv_pipeline/driver/option_diagnostics.h"
#include "nuv_pipeline/driver/vavuv_stage.h"
#include "nuv_pipeline/stage_options/stage_options.h"
#include "nuv_semantic/builder/builder.h"
#include "nuv_syntax/member_path/member_path.h"
#include "nuv_transformer/transformer.h"

namespace nuv::pipeline {
namespace {

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

constexpr std::string_view kNodeModules = "node_modules";

// A fatal result carrying exactly the given errors.
TransformResult fatal_result(std::vector<TransformError> errors) {
  TransformResult result;
  result.errors = std::move(errors);
  result.fatal = true;
  return result;
}

// A stage ended the call: every diagnostic so far, converted.
TransformResult stage_failed(std::string_view file_name, std::string_view source_text,
                             std::vector<NuvDiagnostic> diagnostics) {
  return fatal_result(to_transform_errors(file_name, source_text, std::move(diagnostics)));
}

// A rejected option value ends the call before anything is parsed.
TransformResult option_rejected(std::string_view file_name, std::string_view source_text,
                                NuvDiagnostic diagnostic) {
  const auto source = NamedSource::shared(std::string(file_name), std::string(source_text));
  std::vector<TransformError> errors;
  errors.push_back(to_transform_error(source, std::move(diagnostic)));
  return fatal_result(std::move(errors));
}

template <size_t N>
struct TextTable {
  std::string_view texts[N];
  // The index of `text`, or none.
  std::optional<uint8_t> find(std::string_view text) const {
    for (size_t i = 0; i < N; ++i) {
      if (texts[i] == text) return uint8_t(i);
    }
    return std::nullopt;
  }
};

constexpr TextTable<4> kCompilationModes = {{"infer", "syntax", "annotation", "all"}};
constexpr TextTable<3> kPanicThresholds = {{"none", "critical_errors", "all_errors"}};
constexpr TextTable<3> kTargets = {{"17", "18", "19"}};
constexpr TextTable<3> kOutputModes = {{"ssr", "client", "lint"}};
constexpr TextTable<4> kEffectDependencyModes = {{"off", "all", "missing-only", "extra-only"}};

constexpr std::string_view kMetaInternalKind = "donotuse_meta_internal";
constexpr std::string_view kDefaultRuntimeModule = "vavuv";

// Decodes a present text option through `table`, or rejects it under `name`.
template <size_t N>
std::optional<NuvDiagnostic> decode(const OptionalText& text, const TextTable<N>& table,
                                    std::string_view name, std::optional<uint8_t>& out) {
  if (!text.has_value()) return std::nullopt;
  out = table.find(*text);
  if (!out.has_value()) return vavuv_compiler_option_error(name, *text);
  return std::nullopt;
}

// Lays the values of an options object over the defaults, in the fixed order;
// the first rejected value is the result.
std::optional<NuvDiagnostic> read_vavuv_settings(VavuvCompilerOptions& options,
                                                 VavuvCompilerSettings& out) {
  if (auto error = decode(options.compilation_mode, kCompilationModes, "compilationMode",
                          out.compilation_mode)) {
    return error;
  }
  if (auto error = decode(options.panic_threshold, kPanicThresholds, "panicThreshold",
                          out.panic_threshold)) {
    return error;
  }
  if (options.target.has_value()) {
    if (auto* version = std::get_if<std::string>(&*options.target)) {
      if (!kTargets.find(*version)) return vavuv_compiler_option_error("target", *version);
      out.target = VavuvCompilerTarget{VavuvCompilerTarget::Kind::Version, std::move(*version)};
    } else {
      auto& meta = std::get<VavuvCompilerMetaTarget>(*options.target);
      if (meta.kind != kMetaInternalKind)
        return vavuv_compiler_option_error("target.kind", meta.kind);
      out.target = VavuvCompilerTarget{
          VavuvCompilerTarget::Kind::MetaInternal,
          std::move(meta.runtime_module).value_or(std::string(kDefaultRuntimeModule))};
    }
  }
  out.no_emit = options.no_emit;
  if (auto error = decode(options.output_mode, kOutputModes, "outputMode", out.output_mode)) {
    return error;
  }
  out.flow_suppressions = options.flow_suppressions;
  out.ignore_use_no_vevari = options.ignore_use_no_vevari;
  out.eslint_suppression_rules = std::move(options.eslint_suppression_rules);
  out.custom_opt_out_directives = std::move(options.custom_opt_out_directives);
  // The gating function is imported under this name, and then called.
  if (options.gating.has_value() &&
      !is_strict_binding_name(options.gating->import_specifier_name)) {
    return option_error(OptionMessage::VavuvCompiler, "gating.importSpecifierName",
                        options.gating->import_specifier_name, OptionHelp::BindingName);
  }
  out.gating = std::move(options.gating);
  out.dynamic_gating = std::move(options.dynamic_gating);
  if (options.environment.has_value()) {
    if (auto error =
            decode(options.environment->validate_exhaustive_effect_dependencies,
                   kEffectDependencyModes, "environment.validateExhaustiveEffectDependencies",
                   out.validate_exhaustive_effect_dependencies)) {
      return error;
    }
    out.environment = std::move(options.environment);
  }
  return std::nullopt;
}

// The texts of a `jsx` record that the output spells as code, in reading
// order; the first one that is no such code is the result.
std::optional<NuvDiagnostic> check_jsx_code_texts(const JsxOptions& options) {
  struct Text {
    const OptionalText& value;
    std::string_view name;
    bool (*valid)(std::string_view);
    OptionHelp help;
  };
  const OptionalText none;
  const VavuvRefreshOptions* refresh =
      options.refresh.has_value() ? std::get_if<VavuvRefreshOptions>(&*options.refresh) : nullptr;
  const Text texts[] = {
      {options.pragma, "jsx.pragma", is_jsx_pragma_text, OptionHelp::PragmaPath},
      {options.pragma_frag, "jsx.pragmaFrag", is_jsx_pragma_text, OptionHelp::PragmaPath},
      {refresh ? refresh->refresh_reg : none, "jsx.refresh.refreshReg", is_refresh_callee_text,
       OptionHelp::RefreshCallee},
      {refresh ? refresh->refresh_sig : none, "jsx.refresh.refreshSig", is_refresh_callee_text,
       OptionHelp::RefreshCallee},
  };
  for (const Text& text : texts) {
    if (text.value.has_value() && !text.valid(*text.value)) {
      return option_error(OptionMessage::Jsx, text.name, *text.value, text.help);
    }
  }
  return std::nullopt;
}

}  // namespace

SourceType resolve_source_type(std::string_view file_name, const std::optional<std::string>& lang,
                               const std::optional<std::string>& source_type) {
  SourceType result;
  bool from_lang = false;
  if (lang.has_value()) {
    struct LangRow {
      std::string_view text;
      Language language;
      ModuleKind module_kind;
      LanguageVariant variant;
    };
    static constexpr LangRow kLangs[] = {
        {"js", Language::JavaScript, ModuleKind::Unambiguous, LanguageVariant::Standard},
        {"jsx", Language::JavaScript, ModuleKind::Unambiguous, LanguageVariant::Jsx},
        {"ts", Language::TypeScript, ModuleKind::Unambiguous, LanguageVariant::Standard},
        {"tsx", Language::TypeScript, ModuleKind::Unambiguous, LanguageVariant::Jsx},
        {"dts", Language::TypeScriptDeclaration, ModuleKind::Module, LanguageVariant::Standard},
    };
    for (const LangRow& row : kLangs) {
      if (*lang == row.text) {
        result = SourceType{row.language, row.module_kind, row.variant, std::nullopt};
        from_lang = true;
        break;
      }
    }
  }
  if (!from_lang) {
    const auto from_path = SourceType::from_path(file_name);
    result = from_path ? *from_path : SourceType::default_();
  }
  if (source_type.has_value()) {
    const std::string_view text = *source_type;
    if (text == "script") {
      result.module_kind = ModuleKind::Script;
    } else if (text == "module") {
      result.module_kind = ModuleKind::Module;
    } else if (text == "unambiguous") {
      result.module_kind = ModuleKind::Unambiguous;
    } else if (text == "commonjs") {
      result.module_kind = ModuleKind::CommonJS;
    }
  }
  return result;
}

NuvDiagnostic vavuv_compiler_option_error(std::string_view name, std::string_view value) {
  return option_error(OptionMessage::VavuvCompiler, name, value);
}

NuvDiagnostic jsx_option_error(std::string_view value) {
  return option_error(OptionMessage::Jsx, "jsx", value);
}

std::variant<VavuvCompilerDecision, NuvDiagnostic> resolve_vavuv_compiler(
    std::string_view file_name, std::optional<VavuvCompilerChoice> choice) {
  VavuvCompilerDecision decision;
  if (!choice.has_value()) {
    decision.enabled = !contains(file_name, kNodeModules);
    return decision;
  }
  if (const bool* on = std::get_if<bool>(&*choice)) {
    decision.enabled = *on && !contains(file_name, kNodeModules);
    return decision;
  }
  auto& options = std::get<VavuvCompilerOptions>(*choice);
  if (options.sources.has_value()) {
    const auto& sources = *options.sources;
    decision.enabled = std::any_of(sources.begin(), sources.end(), [&](const std::string& entry) {
      return contains(file_name, entry);
    });
  } else {
    decision.enabled = !contains(file_name, kNodeModules);
  }
  if (!decision.enabled) return decision;
  decision.report_diagnostics = options.report_diagnostics.value_or(false);
  if (auto error = read_vavuv_settings(options, decision.settings)) return std::move(*error);
  return decision;
}

std::variant<TransformerJsxOptions, NuvDiagnostic> resolve_jsx_options(
    std::optional<JsxChoice> jsx) {
  if (!jsx.has_value()) return TransformerJsxOptions{};
  if (auto* text = std::get_if<std::string>(&*jsx)) {
    if (*text != "preserve") return jsx_option_error(*text);
    TransformerJsxOptions preserve;
    preserve.jsx_lowering = false;
    preserve.display_name = false;
    preserve.self_attribute = false;
    preserve.source_attribute = false;
    preserve.runtime = JsxRuntime::Automatic;
    preserve.development = false;
    preserve.throw_if_namespace = false;
    preserve.pure = false;
    return preserve;
  }
  JsxOptions& options = std::get<JsxOptions>(*jsx);
  if (auto error = check_jsx_code_texts(options)) return std::move(*error);
  return to_transformer_jsx_options(std::move(options));
}

namespace {

TransformResult run_stages(std::string_view file_name, std::string_view source_text,
                           std::optional<TransformOptions> options, StageTimings* timings) {
  TransformOptions opts = options.has_value() ? std::move(*options) : TransformOptions{};

  const SourceType source_type = resolve_source_type(file_name, opts.lang, opts.source_type);

  auto vavuv = resolve_vavuv_compiler(file_name, std::move(opts.vavuv_compiler));
  if (auto* rejected = std::get_if<NuvDiagnostic>(&vavuv)) {
    return option_rejected(file_name, source_text, std::move(*rejected));
  }
  // The Vavuv-compiler values are judged before the JSX text, so when both
  // are wrong only the compiler's is reported.
  auto jsx = resolve_jsx_options(std::move(opts.jsx));
  if (auto* rejected = std::get_if<NuvDiagnostic>(&jsx)) {
    return option_rejected(file_name, source_text, std::move(*rejected));
  }

  // The arena of this call: released on every path, exceptions included.
  Allocator arena;

  parser::ParserReturn parsed = [&] {
    StageClock clock(cell(timings, &StageTimings::parse));
    return parser::parse_source(arena, source_text, source_type, parse_options());
  }();
  std::vector<NuvDiagnostic> diagnostics = std::move(parsed.errors);
  if (has_error_diagnostic(diagnostics)) {
    return stage_failed(file_name, source_text, std::move(diagnostics));
  }

  // Semantic analysis with the early-error checks. Full node tables only
  // when the Vavuv compiler will walk them.
  const bool vavuv_enabled =
      std::get<VavuvCompilerDecision>(vavuv).enabled &&
      vavuv_may_compile(std::get<VavuvCompilerDecision>(vavuv).settings,
                        parsed.program->source_type, source_text);
  semantic::SemanticBuilderReturn analysed = [&] {
    StageClock clock(cell(timings, &StageTimings::semantic));
    return semantic_builder(vavuv_enabled, source_text.size()).build(*parsed.program);
  }();
  if (!analysed.errors.empty()) {
    for (NuvDiagnostic& error : analysed.errors) diagnostics.push_back(std::move(error));
    return stage_failed(file_name, source_text, std::move(diagnostics));
  }
  std::optional<semantic::Scoping> rebuilt;
  if (vavuv_enabled &&
      run_vavuv_stage(*parsed.program, analysed.semantic, rebuilt, arena,
                      std::move(std::get<VavuvCompilerDecision>(vavuv)), diagnostics)) {
    return stage_failed(file_name, source_text, std::move(diagnostics));
  }
  // The transformer takes these tables.
  semantic::Scoping scoping =
      rebuilt ? std::move(*rebuilt) : std::move(analysed.semantic).into_scoping();

  {
    StageClock clock(cell(timings, &StageTimings::transform));
    transformer::TransformerReturn transformed =
        transformer::Transformer::new_(arena, file_name,
                                       transformer_options(std::move(std::get<TransformerJsxOptions>(jsx))))
            .build_with_scoping(std::move(scoping), *parsed.program);
    const bool failed = has_error_diagnostic(transformed.errors);
    for (NuvDiagnostic& error : transformed.errors) diagnostics.push_back(std::move(error));
    if (failed) return stage_failed(file_name, source_text, std::move(diagnostics));
  }

  TransformResult result;
  {
    StageClock clock(cell(timings, &StageTimings::print));
    codegen::CodegenReturn printed =
        codegen::Codegen::new_()
            .with_options(codegen_options(file_name, parsed.program->source_type,
                                          opts.sourcemap.value_or(false)))
            .build(*parsed.program);
    if (!printed.errors.empty()) {
      for (NuvDiagnostic& error : printed.errors) diagnostics.push_back(std::move(error));
      return stage_failed(file_name, source_text, std::move(diagnostics));
    }
    result.code = std::move(printed.code);
    if (printed.map.has_value()) result.map = to_source_map_object(std::move(*printed.map));
  }
  result.errors = to_transform_errors(file_name, source_text, std::move(diagnostics));
  return result;
}

}  // namespace

TransformResult run_transform(std::string_view file_name, std::string_view source_text,
                              std::optional<TransformOptions> options) {
  return run_stages(file_name, source_text, std::move(options), nullptr);
}

TransformResult run_transform(std::string_view file_name, std::string_view source_text,
                              std::optional<TransformOptions> options, StageTimings& timings) {
  return run_stages(file_name, source_text, std::move(options), &timings);
}

}  // namespace nuv::pipeline
