// Every option whose value is one of a fixed set of texts: the name its
// error gives, what an unknown text does, and each accepted text with the
// value of the stage's own type it stands for. The driver and the JSX
// settings decode through these rows only, so a text is written once and
// lands in the type the stage reads, with no number in between.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "nuv_span/source_type/source_type.h"
#include "nuv_transformer/common/transformer_options.h"
#include "vuz_ovozi_vivevozu/diagnostics/compiler_diagnostic.h"
#include "vuz_ovozi_vivevozu/entrypoint/options.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/environment/environment_config.h"

namespace nuv::pipeline {

// What a text outside an option's set does.
// A rejected text ends the call with the option's error before anything is
// parsed.
enum class UnknownText : uint8_t {
  Ignore,         // the option is as if not given
  RejectCompiler, // "Invalid Vavuv Compiler `{name}` option: `{value}`."
  RejectJsx,      // "Invalid `jsx` option: `{value}`."
};

template <typename T>
struct TextChoice {
  std::string_view text;
  T value;
};

template <typename T, size_t N>
struct TextOption {
  // The option as its error names it.
  std::string_view name;
  UnknownText unknown;
  TextChoice<T> choices[N];

  std::optional<T> find(std::string_view text) const {
    for (const TextChoice<T>& choice : choices) {
      if (choice.text == text) return choice.value;
    }
    return std::nullopt;
  }
};

// A `lang` text fixes the language, the variant and the module kind.
struct LangChoice {
  Language language;
  ModuleKind module_kind;
  LanguageVariant variant;
};

// The one text `jsx` may be instead of an object.
enum class JsxText : uint8_t { Preserve };

// `lang`: an unknown text leaves the file name to decide.
inline constexpr TextOption<LangChoice, 5> kLangOption = {
    "lang",
    UnknownText::Ignore,
    {{"js", {Language::JavaScript, ModuleKind::Unambiguous, LanguageVariant::Standard}},
     {"jsx", {Language::JavaScript, ModuleKind::Unambiguous, LanguageVariant::Jsx}},
     {"ts", {Language::TypeScript, ModuleKind::Unambiguous, LanguageVariant::Standard}},
     {"tsx", {Language::TypeScript, ModuleKind::Unambiguous, LanguageVariant::Jsx}},
     {"dts", {Language::TypeScriptDeclaration, ModuleKind::Module, LanguageVariant::Standard}}}};

// `sourceType`: an unknown text keeps the module kind `lang` or the file
// name gave.
inline constexpr TextOption<ModuleKind, 4> kSourceTypeOption = {
    "sourceType",
    UnknownText::Ignore,
    {{"script", ModuleKind::Script},
     {"module", ModuleKind::Module},
     {"unambiguous", ModuleKind::Unambiguous},
     {"commonjs", ModuleKind::CommonJS}}};

inline constexpr TextOption<JsxText, 1> kJsxTextOption = {
    "jsx", UnknownText::RejectJsx, {{"preserve", JsxText::Preserve}}};

// `jsx.runtime`: anything but "classic" is the automatic runtime, the
// default.
inline constexpr TextOption<transformer::JsxRuntime, 2> kJsxRuntimeOption = {
    "jsx.runtime",
    UnknownText::Ignore,
    {{"classic", transformer::JsxRuntime::Classic},
     {"automatic", transformer::JsxRuntime::Automatic}}};

inline constexpr TextOption<vavuv::CompilationMode, 4> kCompilationModeOption = {
    "compilationMode",
    UnknownText::RejectCompiler,
    {{"infer", vavuv::CompilationMode::Infer},
     {"syntax", vavuv::CompilationMode::Syntax},
     {"annotation", vavuv::CompilationMode::Annotation},
     {"all", vavuv::CompilationMode::All}}};

inline constexpr TextOption<vavuv::PanicThreshold, 3> kPanicThresholdOption = {
    "panicThreshold",
    UnknownText::RejectCompiler,
    {{"none", vavuv::PanicThreshold::None},
     {"critical_errors", vavuv::PanicThreshold::CriticalErrors},
     {"all_errors", vavuv::PanicThreshold::AllErrors}}};

// `target` as a text: the version, kept as the compiler's target text.
inline constexpr TextOption<std::string_view, 3> kTargetOption = {
    "target", UnknownText::RejectCompiler, {{"17", "17"}, {"18", "18"}, {"19", "19"}}};

// `target.kind`: the one kind of the object form.
inline constexpr TextOption<vavuv::CompilerTarget::Kind, 1> kTargetKindOption = {
    "target.kind",
    UnknownText::RejectCompiler,
    {{"donotuse_meta_internal", vavuv::CompilerTarget::Kind::MetaInternal}}};

inline constexpr TextOption<vavuv::OutputMode, 3> kOutputModeOption = {
    "outputMode",
    UnknownText::RejectCompiler,
    {{"ssr", vavuv::OutputMode::Ssr},
     {"client", vavuv::OutputMode::Client},
     {"lint", vavuv::OutputMode::Lint}}};

inline constexpr TextOption<vavuv::ExhaustiveEffectDependencies, 4> kEffectDependenciesOption = {
    "environment.validateExhaustiveEffectDependencies",
    UnknownText::RejectCompiler,
    {{"off", vavuv::ExhaustiveEffectDependencies::Off},
     {"all", vavuv::ExhaustiveEffectDependencies::All},
     {"missing-only", vavuv::ExhaustiveEffectDependencies::MissingOnly},
     {"extra-only", vavuv::ExhaustiveEffectDependencies::ExtraOnly}}};

}  // namespace nuv::pipeline
