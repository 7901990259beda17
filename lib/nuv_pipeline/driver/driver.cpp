/*
 * Turns one source text into printed code by resolving the options, parsing, analysing, optionally
 * running the Vavuv compiler, transforming and printing, in that order. Options are judged first,
 * so a rejected value ends the call before an arena or syntax tree exists. The later stages work
 * on one program held in an arena that lives as long as the call, and the scoping tables pass from
 * analysis, or from the Vavuv stage, into the transformer. Diagnostics gather in one list as the
 * stages run. A stage that fails returns that whole list as a fatal result without code, while
 * milder diagnostics travel on and are returned beside the printed code.
 */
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
#include "nuv_pipeline/options/option_texts.h"
#include "nuv_pipeline/stage_options/stage_options.h"
#include "nuv_semantic/builder/builder.h"
#include "nuv_syntax/member_path/member_path.h"
#include "nuv_transformer/transformer.h"
#include "vuz_ovozi_vivevozu/entrypoint/finder.h"

namespace nuv::pipeline {
namespace {

// An empty needle is found in every haystack, so an empty entry in `sources` matches every file
// name.
bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

// Searched for as plain text anywhere in the file name, not as a whole path segment, so the folder
// counts at any depth.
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
  // Both views are copied into strings that the shared source owns, so the error does not depend
  // on the caller's buffers.
  const auto source = NamedSource::shared(std::string(file_name), std::string(source_text));
  std::vector<TransformError> errors;
  errors.push_back(to_transform_error(source, std::move(diagnostic)));
  return fatal_result(std::move(errors));
}

// Lays a present text over `out` through its row: a known text gives its
// value; an unknown one is the option's error, or leaves `out` as it was,
// as the row says.
template <typename T, size_t N, typename Out>
std::optional<NuvDiagnostic> lay_text(const OptionalText& text, const TextOption<T, N>& option,
                                      Out& out) {
  // An absent text is a success that keeps the value already in `out`, which is how defaults
  // survive. An empty result therefore means "no error", not "a value was laid".
  if (!text.has_value()) return std::nullopt;
  if (std::optional<T> value = option.find(*text)) {
    out = *value;
    return std::nullopt;
  }
  // Each listed case returns, so the return after the switch is reached only by a value outside
  // these enumerators.
  switch (option.unknown) {
    case UnknownText::Ignore:
      return std::nullopt;
    case UnknownText::RejectCompiler:
      return option_error(OptionMessage::VavuvCompiler, option.name, *text);
    case UnknownText::RejectJsx:
      return option_error(OptionMessage::Jsx, option.name, *text);
  }
  return std::nullopt;
}

// Moves the value out but leaves `from` engaged, so a later has_value() is still true over a
// moved-from value. Read each option once.
template <typename T>
void take(std::optional<T>& from, T& to) {
  if (from) to = std::move(*from);
}

// Every present environment key replaces the entry of the same name; the
// first rejected text is the result.
std::optional<NuvDiagnostic> lay_environment(VavuvCompilerEnvironmentOptions& given,
                                             vavuv::EnvironmentConfig& config) {
  // Holds the first rejection while the expansion below runs on through the remaining keys. Flags
  // and lists after a bad text are still laid, but the caller gets the error and drops the config.
  std::optional<NuvDiagnostic> error;
  // The names of these lambdas are half of a contract: the macro below pastes the `kind` of a key
  // onto `lay_` to choose one. A new kind in the key list needs a lambda of that name here, or the
  // expansion does not compile.
  auto lay_Flag = [](OptionalBool& from, bool& to) { take(from, to); };
  auto lay_OptionalFlag = [](OptionalBool& from, std::optional<bool>& to) {
    // Tests for presence, not truth, so an explicit false still replaces the default.
    if (from) to = from;
  };
  auto lay_TextList = [](OptionalTextList& from, OptionalTextList& to) {
    if (from) to = std::move(from);
  };
  // Once an error is held, further texts are not looked up, which keeps the first one from being
  // overwritten.
  auto lay_EffectMode = [&](OptionalText& from, vavuv::ExhaustiveEffectDependencies& to) {
    if (!error) error = lay_text(from, kEffectDependenciesOption, to);
  };
// A row such as (k, f, Flag, false) becomes `lay_Flag(given.f, config.f);`. The field must
// therefore have the same name in both structs, and the key text and default value play no part
// here.
#define VAVUV_ENVIRONMENT_KEY(key, field, kind, default_value) lay_##kind(given.field, config.field);
#include "vuz_ovozi_vivevozu/environment/environment_config.def"
#undef VAVUV_ENVIRONMENT_KEY
  return error;
}

// Lays the values of an options object over the compiler's defaults, in the
// fixed order; the first rejected value is the result.
std::optional<NuvDiagnostic> read_vavuv_settings(VavuvCompilerOptions& options,
                                                 vavuv::PluginOptions& out) {
  // An early return leaves `out` partly filled, so it must be discarded on error. The order of the
  // checks is visible to users: with a bad panic threshold and a bad output mode, only the panic
  // threshold is reported.
  if (auto error = lay_text(options.compilation_mode, kCompilationModeOption,
                            out.compilation_mode)) {
    return error;
  }
  if (auto error = lay_text(options.panic_threshold, kPanicThresholdOption,
                            out.panic_threshold)) {
    return error;
  }
  // A target is either a plain string, read as a version, or a record with a kind and a runtime
  // module. Both end up in the same kind and text pair.
  if (options.target.has_value()) {
    if (auto* version = std::get_if<std::string>(&*options.target)) {
      const OptionalText given = std::move(*version);
      if (auto error = lay_text(given, kTargetOption, out.target.text)) return error;
      // Set only after the version text has been accepted.
      out.target.kind = vavuv::CompilerTarget::Kind::Version;
    } else {
      auto& meta = std::get<VavuvCompilerMetaTarget>(*options.target);
      const OptionalText kind = std::move(meta.kind);
      if (auto error = lay_text(kind, kTargetKindOption, out.target.kind)) return error;
      out.target.text =
          std::move(meta.runtime_module).value_or(std::string(vavuv::kDefaultMetaRuntimeModule));
    }
  }
  take(options.no_emit, out.no_emit);
  if (auto error = lay_text(options.output_mode, kOutputModeOption, out.output_mode)) {
    return error;
  }
  take(options.flow_suppressions, out.flow_suppressions);
  take(options.ignore_use_no_vevari, out.ignore_use_no_vevari);
  // A given list replaces the default list as a whole; entries are not merged.
  if (options.eslint_suppression_rules) {
    out.eslint_suppression_rules = std::move(options.eslint_suppression_rules);
  }
  if (options.custom_opt_out_directives) {
    out.custom_opt_out_directives = std::move(options.custom_opt_out_directives);
  }
  // The gating function is imported under this name, and then called.
  if (options.gating.has_value()) {
    // Must come before the moves below, because the error quotes the name that they take away.
    if (!is_strict_binding_name(options.gating->import_specifier_name)) {
      return option_error(OptionMessage::VavuvCompiler, "gating.importSpecifierName",
                          options.gating->import_specifier_name, OptionHelp::BindingName);
    }
    out.gating = vavuv::ExternalFunction{std::move(options.gating->source),
                                         std::move(options.gating->import_specifier_name)};
  }
  if (options.dynamic_gating.has_value()) {
    out.dynamic_gating = vavuv::DynamicGatingOptions{std::move(options.dynamic_gating->source)};
  }
  if (options.environment.has_value()) {
    if (auto error = lay_environment(*options.environment, out.environment)) return error;
  }
  return std::nullopt;
}

// The texts of a `jsx` record that the output spells as code, in reading
// order; the first one that is no such code is the result.
std::optional<NuvDiagnostic> check_jsx_code_texts(const JsxOptions& options) {
  // The entries refer to the option texts rather than copying them, so the table must not outlive
  // `options` or `none`.
  struct Text {
    const OptionalText& value;
    std::string_view name;
    bool (*valid)(std::string_view);
    OptionHelp help;
  };
  // Stands in for the refresh texts when there is no refresh record. It is a named local because
  // the table keeps references to it.
  const OptionalText none;
  // Null both when refresh is absent and when it holds another alternative; in either case there
  // are no callee texts to check.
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

// A known `lang` wins over the file name, and the file name over the built-in default.
// `source_type` is laid last and changes only the module kind, so it can override what either of
// them chose while language and variant stay.
SourceType resolve_source_type(std::string_view file_name, const std::optional<std::string>& lang,
                               const std::optional<std::string>& source_type) {
  // The source type has no way to fail, so these rows may only ignore.
  static_assert(kLangOption.unknown == UnknownText::Ignore);
  static_assert(kSourceTypeOption.unknown == UnknownText::Ignore);
  // Stays empty for an absent and for an unknown `lang` alike, and both then fall back to the file
  // name. The discarded results of lay_text lose nothing because the assertions above rule out
  // rejecting rows.
  std::optional<LangChoice> chosen;
  (void)lay_text(lang, kLangOption, chosen);
  SourceType result;
  if (chosen.has_value()) {
    result = SourceType{chosen->language, chosen->module_kind, chosen->variant, std::nullopt};
  } else {
    const auto from_path = SourceType::from_path(file_name);
    result = from_path ? *from_path : SourceType::default_();
  }
  (void)lay_text(source_type, kSourceTypeOption, result.module_kind);
  return result;
}

NuvDiagnostic vavuv_compiler_option_error(std::string_view name, std::string_view value) {
  return option_error(OptionMessage::VavuvCompiler, name, value);
}

// Takes the option name from the same row that resolve_jsx_options reads, so both spell it alike.
NuvDiagnostic jsx_option_error(std::string_view value) {
  return option_error(OptionMessage::Jsx, kJsxTextOption.name, value);
}

// Decides whether the compiler applies to this file and, only if so, reads its settings. `choice`
// is taken by value because its strings are moved into the decision.
std::variant<VavuvCompilerDecision, NuvDiagnostic> resolve_vavuv_compiler(
    std::string_view file_name, std::optional<VavuvCompilerChoice> choice) {
  VavuvCompilerDecision decision;
  if (!choice.has_value()) {
    decision.enabled = !contains(file_name, kNodeModules);
    return decision;
  }
  if (const bool* on = std::get_if<bool>(&*choice)) {
    // An explicit true does not reach into node_modules; only a `sources` list can do that.
    decision.enabled = *on && !contains(file_name, kNodeModules);
    return decision;
  }
  auto& options = std::get<VavuvCompilerOptions>(*choice);
  if (options.sources.has_value()) {
    const auto& sources = *options.sources;
    // A given list replaces the node_modules rule entirely. With the entry "node_modules/foo", the
    // file "node_modules/foo/a.js" is enabled and "src/a.js" is not. An empty list enables
    // nothing.
    decision.enabled = std::any_of(sources.begin(), sources.end(), [&](const std::string& entry) {
      return contains(file_name, entry);
    });
  } else {
    decision.enabled = !contains(file_name, kNodeModules);
  }
  // Returns before any setting is read, so a bad value goes unreported for files the compiler
  // skips.
  if (!decision.enabled) return decision;
  decision.report_diagnostics =
      options.report_diagnostics.value_or(vavuv::kDefaultReportDiagnostics);
  if (auto error = read_vavuv_settings(options, decision.options)) return std::move(*error);
  return decision;
}

std::variant<TransformerJsxOptions, NuvDiagnostic> resolve_jsx_options(
    std::optional<JsxChoice> jsx) {
  if (!jsx.has_value()) return TransformerJsxOptions{};
  if (auto* text = std::get_if<std::string>(&*jsx)) {
    // Only receives the looked-up value, which is never read: the lookup serves to reject, and any
    // text that gets past it leads to the same preserving options.
    std::optional<JsxText> preserved;
    if (auto error = lay_text(OptionalText(std::move(*text)), kJsxTextOption, preserved)) {
      return std::move(*error);
    }
    // JSX stays as written: the defaults with nothing lowered or added.
    TransformerJsxOptions preserve;
    preserve.jsx_lowering = false;
    preserve.display_name = false;
    preserve.throw_if_namespace = false;
    preserve.pure = false;
    return preserve;
  }
  JsxOptions& options = std::get<JsxOptions>(*jsx);
  // Has to run before the conversion, which is given the record by move.
  if (auto error = check_jsx_code_texts(options)) return std::move(*error);
  return to_transformer_jsx_options(std::move(options));
}

namespace {

// `timings` is null when the caller wants no measurements.
TransformResult run_stages(std::string_view file_name, std::string_view source_text,
                           std::optional<TransformOptions> options, StageTimings* timings) {
  // Owned by this call, so its fields can be moved out one at a time. `sourcemap` is left in place
  // for the print stage.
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

  // The lambda limits the clock to this stage while its result still initialises an outer
  // variable. The arena is declared earlier and so is destroyed after the parse result that was
  // built with it.
  parser::ParserReturn parsed = [&] {
    StageClock clock(cell(timings, &StageTimings::parse));
    return parser::parse_source(arena, source_text, source_type, parse_options());
  }();
  // Starts the list that every later stage appends to. Parser diagnostics below error level stay
  // in it and reach the final result.
  std::vector<NuvDiagnostic> diagnostics = std::move(parsed.errors);
  if (has_error_diagnostic(diagnostics)) {
    return stage_failed(file_name, source_text, std::move(diagnostics));
  }

  // Semantic analysis with the early-error checks. Full node tables only
  // when the Vavuv compiler will walk them.
  const bool vavuv_enabled =
      std::get<VavuvCompilerDecision>(vavuv).enabled &&
      vavuv::may_find_functions(source_text, parsed.program->source_type,
                                std::get<VavuvCompilerDecision>(vavuv).options);
  // The same flag picks the kind of tables built here and decides below whether the Vavuv stage
  // runs, so that stage never sees tables built without it. An enabled decision is not enough:
  // may_find_functions must also agree.
  semantic::SemanticBuilderReturn analysed = [&] {
    StageClock clock(cell(timings, &StageTimings::semantic));
    return semantic_builder(vavuv_enabled, source_text.size()).build(*parsed.program);
  }();
  // Stricter than the parse check: any diagnostic from the analysis ends the call, whatever its
  // level.
  if (!analysed.errors.empty()) {
    for (NuvDiagnostic& error : analysed.errors) diagnostics.push_back(std::move(error));
    return stage_failed(file_name, source_text, std::move(diagnostics));
  }
  // Filled when the Vavuv stage supplies new scoping tables. They then take precedence over those
  // of the analysis.
  std::optional<semantic::Scoping> rebuilt;
  // A true result from the stage ends the call. The decision is moved only if the flag holds,
  // since the second operand is otherwise not evaluated.
  if (vavuv_enabled &&
      run_vavuv_stage(*parsed.program, analysed.semantic, rebuilt, arena,
                      std::move(std::get<VavuvCompilerDecision>(vavuv)), diagnostics)) {
    return stage_failed(file_name, source_text, std::move(diagnostics));
  }
  // The transformer takes these tables.
  semantic::Scoping scoping =
      rebuilt ? std::move(*rebuilt) : std::move(analysed.semantic).into_scoping();

  {
    // The block ends the clock's lifetime with the stage. The transformed tree is
    // `*parsed.program` itself, the one printed below.
    StageClock clock(cell(timings, &StageTimings::transform));
    transformer::TransformerReturn transformed =
        transformer::Transformer::new_(arena, file_name,
                                       transformer_options(std::move(std::get<TransformerJsxOptions>(jsx))))
            .build_with_scoping(std::move(scoping), *parsed.program);
    // Must be computed before the loop, which moves the diagnostics out of `transformed.errors`.
    const bool failed = has_error_diagnostic(transformed.errors);
    for (NuvDiagnostic& error : transformed.errors) diagnostics.push_back(std::move(error));
    if (failed) return stage_failed(file_name, source_text, std::move(diagnostics));
  }

  // `fatal` is not touched on this path; only fatal_result sets it.
  TransformResult result;
  {
    StageClock clock(cell(timings, &StageTimings::print));
    codegen::CodegenReturn printed =
        codegen::Codegen::new_()
            .with_options(codegen_options(file_name, parsed.program->source_type,
                                          opts.sourcemap.value_or(kDefaultSourcemap)))
            .build(*parsed.program);
    // Checked before the code is taken, so a failed print hands back no partial output.
    if (!printed.errors.empty()) {
      for (NuvDiagnostic& error : printed.errors) diagnostics.push_back(std::move(error));
      return stage_failed(file_name, source_text, std::move(diagnostics));
    }
    result.code = std::move(printed.code);
    // The map stays unset unless the printer produced one.
    if (printed.map.has_value()) result.map = to_source_map_object(std::move(*printed.map));
  }
  // What is left here did not end the call, so the caller can receive both code and diagnostics
  // and should tell failure by `fatal`, not by a non-empty list.
  result.errors = to_transform_errors(file_name, source_text, std::move(diagnostics));
  return result;
}

}  // namespace

TransformResult run_transform(std::string_view file_name, std::string_view source_text,
                              std::optional<TransformOptions> options) {
  return run_stages(file_name, source_text, std::move(options), nullptr);
}

// Stages after an early return create no clock, and no clock is started here for the Vavuv stage.
// `timings` needs to live only for the duration of the call.
TransformResult run_transform(std::string_view file_name, std::string_view source_text,
                              std::optional<TransformOptions> options, StageTimings& timings) {
  return run_stages(file_name, source_text, std::move(options), &timings);
}

}  // namespace nuv::pipeline
