/*
 * Checks the driver bottom up: first the functions that turn option texts into decisions, then
 * whole calls of `run_transform`. Many tests walk a table of inputs and expected outcomes,
 * streaming the row into each failure message. The resolve functions return variants, so the tests
 * look at the alternative held before reading it, or let `std::get` throw. The two tests about
 * kept state compare results field by field with those of calls made on new threads. The last test
 * swaps the chunk source of its own thread and must put the previous one back before it asserts.
 */
#include "nuv_pipeline/driver/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_pipeline/driver/guard.h"
#include "nuv_pipeline/options/option_texts.h"

namespace nuv::pipeline {
namespace {

using L = Language;
using M = ModuleKind;
using V = LanguageVariant;

// Each row gives the three inputs and the three parts of the derived type. The rows for `x.d.ts`
// show that `lang` is more than a shortcut for an extension: with "dts" the module kind is Module,
// while the same name without `lang` gives Unambiguous. For `a.mts` with "TS", the text is
// unknown, so the extension decides and yields a TypeScript module.
TEST(ResolveSourceType, LangThenFileNameThenSourceType) {
  const struct {
    const char* file;
    std::optional<std::string> lang;
    std::optional<std::string> source_type;
    Language language;
    ModuleKind module_kind;
    LanguageVariant variant;
  } cases[] = {
      {"src/a.js", std::nullopt, std::nullopt, L::JavaScript, M::Unambiguous, V::Standard},
      // A known `lang` fixes everything; the file name is not consulted.
      {"a.js", "tsx", std::nullopt, L::TypeScript, M::Unambiguous, V::Jsx},
      {"a.mts", "js", std::nullopt, L::JavaScript, M::Unambiguous, V::Standard},
      {"a.ts", "jsx", std::nullopt, L::JavaScript, M::Unambiguous, V::Jsx},
      {"a.js", "ts", std::nullopt, L::TypeScript, M::Unambiguous, V::Standard},
      {"x.d.ts", "dts", std::nullopt, L::TypeScriptDeclaration, M::Module, V::Standard},
      // An unknown `lang` (case matters) leaves it to the file name.
      {"a.mts", "TS", std::nullopt, L::TypeScript, M::Module, V::Standard},
      {"x.d.ts", std::nullopt, std::nullopt, L::TypeScriptDeclaration, M::Unambiguous, V::Standard},
      {"a.cjs", std::nullopt, std::nullopt, L::JavaScript, M::CommonJS, V::Standard},
      {"a.cts", std::nullopt, std::nullopt, L::TypeScript, M::CommonJS, V::Standard},
      {"a.mjs", std::nullopt, std::nullopt, L::JavaScript, M::Module, V::Standard},
      {"a.jsx", std::nullopt, std::nullopt, L::JavaScript, M::Unambiguous, V::Jsx},
      {"a.tsx", std::nullopt, std::nullopt, L::TypeScript, M::Unambiguous, V::Jsx},
      // No usable extension: JavaScript module.
      {"Makefile", std::nullopt, std::nullopt, L::JavaScript, M::Module, V::Standard},
      {"data.json", std::nullopt, std::nullopt, L::JavaScript, M::Module, V::Standard},
      {".ts", std::nullopt, std::nullopt, L::JavaScript, M::Module, V::Standard},
      {"dir.ts/", std::nullopt, std::nullopt, L::JavaScript, M::Module, V::Standard},
      {"", std::nullopt, std::nullopt, L::JavaScript, M::Module, V::Standard},
      // A directory that looks like a declaration file does not make one.
      {"/srv/app.d.v2/src/index.ts", std::nullopt, std::nullopt, L::TypeScript, M::Unambiguous,
       V::Standard},
      // `sourceType` replaces the module kind only; unknown texts are ignored.
      {"a.ts", std::nullopt, "script", L::TypeScript, M::Script, V::Standard},
      {"a.cjs", std::nullopt, "module", L::JavaScript, M::Module, V::Standard},
      {"a.mjs", std::nullopt, "unambiguous", L::JavaScript, M::Unambiguous, V::Standard},
      {"a.js", "tsx", "commonjs", L::TypeScript, M::CommonJS, V::Jsx},
      {"a.mjs", std::nullopt, "esm", L::JavaScript, M::Module, V::Standard},
      {"a.mjs", std::nullopt, "Script", L::JavaScript, M::Module, V::Standard},
  };
  for (const auto& c : cases) {
    const SourceType st = resolve_source_type(c.file, c.lang, c.source_type);
    // An absent `lang` prints as "-". The `sourceType` text is not printed, so rows such as the
    // ones for `a.mjs` are told apart by the expected value in the failure.
    EXPECT_EQ(st.language, c.language) << c.file << " " << c.lang.value_or("-");
    EXPECT_EQ(st.module_kind, c.module_kind) << c.file << " " << c.lang.value_or("-");
    EXPECT_EQ(st.variant, c.variant) << c.file << " " << c.lang.value_or("-");
  }
}

// The two builders put the rejected value into the text as given. Such an error belongs to the
// call and not to a place in the source, so it carries no label.
TEST(OptionErrors, Messages) {
  EXPECT_EQ(vavuv_compiler_option_error("compilationMode", "fast").message(),
            "Invalid Vavuv Compiler `compilationMode` option: `fast`.");
  const NuvDiagnostic jsx = jsx_option_error("vavuv");
  EXPECT_EQ(jsx.message(), "Invalid `jsx` option: `vavuv`.");
  EXPECT_EQ(jsx.severity(), Severity::Error);
  EXPECT_TRUE(jsx.labels().empty());
  EXPECT_FALSE(jsx.help().has_value());
  EXPECT_FALSE(jsx.code().has_value());
}

// Sets the source filter and leaves every other value absent. An empty vector is still a given
// filter, which differs from no filter at all.
VavuvCompilerOptions with_sources(std::vector<std::string> sources) {
  VavuvCompilerOptions o;
  o.sources = std::move(sources);
  return o;
}

// Without `sources`, an absent choice, `true` and an options object behave alike: the compiler
// runs unless the file name lies in node_modules. Given `sources` replace that rule, and one entry
// found anywhere in the name is enough. So "node_modules" admits `/app/node_modules/lib/index.js`,
// the empty text is found in every name, and an empty list has no entry that could match.
TEST(ResolveVavuvCompiler, WhetherItRuns) {
  const struct {
    const char* name;
    const char* file;
    std::optional<VavuvCompilerChoice> choice;
    bool enabled;
  } cases[] = {
      {"absent", "src/a.js", std::nullopt, true},
      {"absent in node_modules", "/app/node_modules/lib/index.js", std::nullopt, false},
      {"true", "src/a.js", VavuvCompilerChoice(true), true},
      {"true in node_modules", "node_modules/a.js", VavuvCompilerChoice(true), false},
      {"false", "src/a.js", VavuvCompilerChoice(false), false},
      {"empty object", "src/a.js", VavuvCompilerChoice(VavuvCompilerOptions{}), true},
      {"empty object in node_modules", "x/node_modules/a.js",
       VavuvCompilerChoice(VavuvCompilerOptions{}), false},
      {"sources admit node_modules", "/app/node_modules/lib/index.js",
       VavuvCompilerChoice(with_sources({"node_modules"})), true},
      {"empty sources admit nothing", "src/a.js", VavuvCompilerChoice(with_sources({})), false},
      {"an empty entry admits every name", "node_modules/a.js",
       VavuvCompilerChoice(with_sources({""})), true},
      {"no entry matches", "src/a.js", VavuvCompilerChoice(with_sources({"lib/", "app/"})), false},
      {"second entry matches", "src/a.js", VavuvCompilerChoice(with_sources({"lib/", "src/"})),
       true},
  };
  for (const auto& c : cases) {
    auto result = resolve_vavuv_compiler(c.file, c.choice);
    // A diagnostic here ends the test at this row, because the `std::get` below would throw on the
    // wrong alternative.
    ASSERT_TRUE(std::holds_alternative<VavuvCompilerDecision>(result)) << c.name;
    EXPECT_EQ(std::get<VavuvCompilerDecision>(result).enabled, c.enabled) << c.name;
  }
}

// The text is stored unchecked, so the same helper supplies values that must be rejected and
// values that must not be looked at.
VavuvCompilerOptions compilation_mode(const char* text) {
  VavuvCompilerOptions o;
  o.compilation_mode = text;
  return o;
}

// Validation has a fixed order and stops at the first bad value, so one call yields one
// diagnostic. The order the rows pin down is `compilationMode` before `panicThreshold`; the later
// rows put an accepted value in front of the bad one to show that the check moves on past it.
TEST(ResolveVavuvCompiler, RejectsTheFirstBadValueInOrder) {
  // A target comes either as a version text or as an object with a kind. The two forms are
  // reported under different names, `target` and `target.kind`, hence two helpers.
  const auto target_text = [](const char* text) {
    VavuvCompilerOptions o;
    o.target = TargetChoice(std::string(text));
    return o;
  };
  const auto target_kind = [](const char* kind) {
    VavuvCompilerOptions o;
    o.target = TargetChoice(VavuvCompilerMetaTarget{kind, std::nullopt});
    return o;
  };
  // Both values are bad, and the expected message names `compilationMode`. A validator that went
  // through the fields in another order would report `sometimes` instead.
  VavuvCompilerOptions two_bad = compilation_mode("fast");
  two_bad.panic_threshold = "sometimes";
  // "critical_errors" is accepted, so the check has to pass it before it reaches the bad
  // `outputMode`.
  VavuvCompilerOptions late_bad;
  late_bad.panic_threshold = "critical_errors";
  late_bad.output_mode = "server";
  VavuvCompilerOptions environment_bad;
  environment_bad.output_mode = "lint";
  // The environment is an optional member: `emplace` creates it and returns a reference to it, so
  // the field can be set in the same statement. "lint" above is an accepted output mode, which
  // leaves this text as the one to reject.
  environment_bad.environment.emplace().validate_exhaustive_effect_dependencies = "some";
  VavuvCompilerOptions panic_bad;
  panic_bad.panic_threshold = "None";

  const struct {
    const char* name;
    VavuvCompilerOptions options;
    const char* message;
  } cases[] = {
      {"compilationMode", compilation_mode("fast"),
       "Invalid Vavuv Compiler `compilationMode` option: `fast`."},
      {"first of two", two_bad, "Invalid Vavuv Compiler `compilationMode` option: `fast`."},
      {"panicThreshold is case-sensitive", panic_bad,
       "Invalid Vavuv Compiler `panicThreshold` option: `None`."},
      {"target text", target_text("20"), "Invalid Vavuv Compiler `target` option: `20`."},
      {"target text with spaces", target_text(" 19"),
       "Invalid Vavuv Compiler `target` option: ` 19`."},
      {"target kind", target_kind("x"), "Invalid Vavuv Compiler `target.kind` option: `x`."},
      {"outputMode", late_bad, "Invalid Vavuv Compiler `outputMode` option: `server`."},
      {"environment", environment_bad,
       "Invalid Vavuv Compiler `environment.validateExhaustiveEffectDependencies` option: "
       "`some`."},
  };
  for (const auto& c : cases) {
    auto result = resolve_vavuv_compiler("src/a.js", VavuvCompilerChoice(c.options));
    ASSERT_TRUE(std::holds_alternative<NuvDiagnostic>(result)) << c.name;
    EXPECT_EQ(std::get<NuvDiagnostic>(result).message(), c.message) << c.name;
  }
}

// The filter is applied before validation. The same text "fast" that is an error for `src/a.js`
// goes unreported when the file is excluded, whether by the node_modules rule or by a given
// `sources` list.
TEST(ResolveVavuvCompiler, ValuesAreNotExaminedWhenTheFilterExcludesTheFile) {
  auto in_node_modules =
      resolve_vavuv_compiler("node_modules/a.js", VavuvCompilerChoice(compilation_mode("fast")));
  ASSERT_TRUE(std::holds_alternative<VavuvCompilerDecision>(in_node_modules));
  EXPECT_FALSE(std::get<VavuvCompilerDecision>(in_node_modules).enabled);

  // The file name would pass the default rule, so the exclusion here comes from the "lib/" entry
  // alone.
  VavuvCompilerOptions filtered = compilation_mode("fast");
  filtered.sources = std::vector<std::string>{"lib/"};
  auto excluded = resolve_vavuv_compiler("src/a.js", VavuvCompilerChoice(filtered));
  ASSERT_TRUE(std::holds_alternative<VavuvCompilerDecision>(excluded));
  EXPECT_FALSE(std::get<VavuvCompilerDecision>(excluded).enabled);
}

// Sets many values at once and checks that each arrives decoded in the settings of the compiler,
// then repeats the target in its two remaining forms: a version text, and a kind with its own
// runtime name.
TEST(ResolveVavuvCompiler, DecodesAcceptedValues) {
  VavuvCompilerOptions o;
  o.compilation_mode = "annotation";
  o.panic_threshold = "all_errors";
  o.report_diagnostics = true;
  o.target = TargetChoice(VavuvCompilerMetaTarget{"donotuse_meta_internal", std::nullopt});
  o.output_mode = "client";
  o.no_emit = true;
  // A given empty list must survive as an empty list. If it were treated like an absent value, the
  // default would stay in force and a caller could not switch the rules off.
  o.eslint_suppression_rules = std::vector<std::string>{};
  o.environment.emplace().validate_exhaustive_effect_dependencies = "extra-only";
  // Uses `->` and not a second `emplace`, which would replace the environment and lose the text
  // set on the line before.
  o.environment->enable_forest = true;
  auto result = resolve_vavuv_compiler("src/a.js", VavuvCompilerChoice(o));
  ASSERT_TRUE(std::holds_alternative<VavuvCompilerDecision>(result));
  const auto& d = std::get<VavuvCompilerDecision>(result);
  EXPECT_TRUE(d.enabled);
  EXPECT_TRUE(d.report_diagnostics);
  EXPECT_EQ(d.options.compilation_mode, vavuv::CompilationMode::Annotation);
  EXPECT_EQ(d.options.panic_threshold, vavuv::PanicThreshold::AllErrors);
  EXPECT_EQ(d.options.target.kind, vavuv::CompilerTarget::Kind::MetaInternal);
  // The target object named no runtime, so its text falls back to "vavuv". With "my-runtime"
  // given, further down, that name is the text instead.
  EXPECT_EQ(d.options.target.text, "vavuv");
  EXPECT_EQ(d.options.output_mode, vavuv::OutputMode::Client);
  EXPECT_EQ(d.options.no_emit, true);
  ASSERT_TRUE(d.options.eslint_suppression_rules.has_value());
  EXPECT_TRUE(d.options.eslint_suppression_rules->empty());
  EXPECT_EQ(d.options.environment.validate_exhaustive_effect_dependencies,
            vavuv::ExhaustiveEffectDependencies::ExtraOnly);
  EXPECT_EQ(d.options.environment.enable_forest, true);
  // Not given: the compiler's default.
  EXPECT_EQ(d.options.flow_suppressions, vavuv::default_compiler_options().flow_suppressions);

  VavuvCompilerOptions versioned;
  versioned.target = TargetChoice(std::string("17"));
  auto v = resolve_vavuv_compiler("a.js", VavuvCompilerChoice(versioned));
  EXPECT_EQ(std::get<VavuvCompilerDecision>(v).options.target.kind,
            vavuv::CompilerTarget::Kind::Version);
  EXPECT_EQ(std::get<VavuvCompilerDecision>(v).options.target.text, "17");
  // This object did not set `report_diagnostics`, so the decision keeps its default, which is
  // false.
  EXPECT_FALSE(std::get<VavuvCompilerDecision>(v).report_diagnostics);

  VavuvCompilerOptions runtime;
  runtime.target = TargetChoice(VavuvCompilerMetaTarget{"donotuse_meta_internal", "my-runtime"});
  auto r = resolve_vavuv_compiler("a.js", VavuvCompilerChoice(runtime));
  EXPECT_EQ(std::get<VavuvCompilerDecision>(r).options.target.kind,
            vavuv::CompilerTarget::Kind::MetaInternal);
  EXPECT_EQ(std::get<VavuvCompilerDecision>(r).options.target.text, "my-runtime");
}

// Each text of each row lands in the field the compiler reads, as the
// row's own value: a row wired to the wrong field, or two rows swapped,
// shows here.
TEST(ResolveVavuvCompiler, EveryAcceptedTextReachesItsField) {
  // Returns the decoded settings of an accepted options object. The check is an `EXPECT` because
  // the fatal form returns without a value and cannot be used in a function that returns one; on a
  // diagnostic, `std::get` throws and the test still fails.
  const auto decoded = [](VavuvCompilerOptions o) {
    auto result = resolve_vavuv_compiler("src/a.js", VavuvCompilerChoice(std::move(o)));
    EXPECT_TRUE(std::holds_alternative<VavuvCompilerDecision>(result));
    return std::get<VavuvCompilerDecision>(std::move(result)).options;
  };
  // The loops go over the same tables that pair the option texts with their values, so a text
  // added to a table is covered here without a new case.
  for (const auto& choice : kCompilationModeOption.choices) {
    VavuvCompilerOptions o;
    o.compilation_mode = std::string(choice.text);
    EXPECT_EQ(decoded(std::move(o)).compilation_mode, choice.value) << choice.text;
  }
  for (const auto& choice : kPanicThresholdOption.choices) {
    VavuvCompilerOptions o;
    o.panic_threshold = std::string(choice.text);
    EXPECT_EQ(decoded(std::move(o)).panic_threshold, choice.value) << choice.text;
  }
  for (const auto& choice : kOutputModeOption.choices) {
    VavuvCompilerOptions o;
    o.output_mode = std::string(choice.text);
    EXPECT_EQ(decoded(std::move(o)).output_mode, choice.value) << choice.text;
  }
  // For this table the value is itself the text of the target, so the kind has to be checked as
  // well: a version text must not end up as the other kind of target.
  for (const auto& choice : kTargetOption.choices) {
    VavuvCompilerOptions o;
    o.target = TargetChoice(std::string(choice.text));
    const vavuv::PluginOptions options = decoded(std::move(o));
    EXPECT_EQ(options.target.kind, vavuv::CompilerTarget::Kind::Version);
    EXPECT_EQ(options.target.text, choice.value);
  }
  for (const auto& choice : kEffectDependenciesOption.choices) {
    VavuvCompilerOptions o;
    o.environment.emplace().validate_exhaustive_effect_dependencies = std::string(choice.text);
    EXPECT_EQ(decoded(std::move(o)).environment.validate_exhaustive_effect_dependencies,
              choice.value)
        << choice.text;
  }
  // Nothing given: the compiler's own defaults, untouched.
  const vavuv::PluginOptions defaults = vavuv::default_compiler_options();
  // An empty options object enables the compiler for this file but gives no value, so every field
  // compared below must equal the default.
  const vavuv::PluginOptions none = decoded({});
  EXPECT_EQ(none.compilation_mode, defaults.compilation_mode);
  EXPECT_EQ(none.panic_threshold, defaults.panic_threshold);
  EXPECT_EQ(none.output_mode, defaults.output_mode);
  EXPECT_EQ(none.target.text, defaults.target.text);
  EXPECT_EQ(none.environment.validate_exhaustive_effect_dependencies,
            defaults.environment.validate_exhaustive_effect_dependencies);
}

// An absent `jsx` means the same as an empty options object, not "no JSX handling". "preserve" is
// the one accepted text and switches every transformation of JSX off, leaving the names absent and
// the runtime at Automatic.
TEST(ResolveJsxOptions, AbsentPreserveAndRejectedTexts) {
  auto absent = resolve_jsx_options(std::nullopt);
  ASSERT_TRUE(std::holds_alternative<TransformerJsxOptions>(absent));
  EXPECT_EQ(std::get<TransformerJsxOptions>(absent), to_transformer_jsx_options(JsxOptions{}));

  auto preserve = resolve_jsx_options(JsxChoice(std::string("preserve")));
  ASSERT_TRUE(std::holds_alternative<TransformerJsxOptions>(preserve));
  const auto& p = std::get<TransformerJsxOptions>(preserve);
  EXPECT_FALSE(p.jsx_lowering || p.display_name || p.self_attribute || p.source_attribute);
  EXPECT_FALSE(p.development || p.throw_if_namespace || p.pure);
  EXPECT_EQ(p.runtime, JsxRuntime::Automatic);
  EXPECT_FALSE(p.refresh.has_value() || p.import_source.has_value() || p.pragma.has_value());

  // The empty text is rejected like any unknown one; it does not count as absent. "Preserve" shows
  // that case matters, and "classic" that a runtime name is not accepted in this place.
  for (const char* text : {"vavuv", "classic", "Preserve", ""}) {
    auto rejected = resolve_jsx_options(JsxChoice(std::string(text)));
    ASSERT_TRUE(std::holds_alternative<NuvDiagnostic>(rejected)) << text;
    EXPECT_EQ(std::get<NuvDiagnostic>(rejected).message(),
              std::string("Invalid `jsx` option: `") + text + "`.");
  }
}

TEST(ResolveJsxOptions, TextsThatBecomeCodeAreChecked) {
  // Refresh is given as an object in every case, even when both of its names are absent, so the
  // rows without refresh names also cover an empty refresh object.
  const auto jsx = [](OptionalText pragma, OptionalText frag, OptionalText reg, OptionalText sig) {
    JsxOptions options;
    options.pragma = std::move(pragma);
    options.pragma_frag = std::move(frag);
    VavuvRefreshOptions refresh;
    refresh.refresh_reg = std::move(reg);
    refresh.refresh_sig = std::move(sig);
    options.refresh = RefreshChoice(std::move(refresh));
    return JsxChoice(std::move(options));
  };
  const std::nullopt_t none = std::nullopt;
  const struct {
    JsxChoice options;
    const char* message;  // null: accepted
  } cases[] = {
      {jsx("h.x", "this.F", "import.meta.reg", "R.sig"), nullptr},
      {jsx("", "", none, "$sig"), nullptr},
      {jsx("a..b", none, none, none), "Invalid `jsx.pragma` option: `a..b`."},
      {jsx("h", "INJECT(),F", "a b", none), "Invalid `jsx.pragmaFrag` option: `INJECT(),F`."},
      {jsx(none, none, "a.b.c", "s;t"), "Invalid `jsx.refresh.refreshReg` option: `a.b.c`."},
      {jsx(none, none, none, ""), "Invalid `jsx.refresh.refreshSig` option: ``."},
  };
  for (const auto& c : cases) {
    auto result = resolve_jsx_options(c.options);
    if (c.message == nullptr) {
      EXPECT_TRUE(std::holds_alternative<TransformerJsxOptions>(result));
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<NuvDiagnostic>(result)) << c.message;
    const NuvDiagnostic& error = std::get<NuvDiagnostic>(result);
    EXPECT_EQ(error.message(), c.message);
    // Unlike the error for an unknown `jsx` text, these errors come with a help text.
    EXPECT_TRUE(error.help().has_value()) << c.message;
    EXPECT_TRUE(error.labels().empty()) << c.message;
  }

  VavuvCompilerOptions gated;
  // `if` is a reserved word and cannot be the name of an imported binding. Below, the same object
  // is used again with just this name changed to `isOn`, so the acceptance shows that "flags" was
  // not the reason for the refusal.
  gated.gating = VavuvCompilerGating{"flags", "if"};
  auto rejected = resolve_vavuv_compiler("src/a.js", VavuvCompilerChoice(gated));
  ASSERT_TRUE(std::holds_alternative<NuvDiagnostic>(rejected));
  EXPECT_EQ(std::get<NuvDiagnostic>(rejected).message(),
            "Invalid Vavuv Compiler `gating.importSpecifierName` option: `if`.");
  gated.gating->import_specifier_name = "isOn";
  EXPECT_TRUE(std::holds_alternative<VavuvCompilerDecision>(
      resolve_vavuv_compiler("src/a.js", VavuvCompilerChoice(gated))));
}

// The source is never judged here: a bad option value ends the call with an empty output, and with
// no map although one was asked for.
TEST(RunTransform, RejectedOptionValueIsOneFatalErrorWithItsCodeFrame) {
  TransformOptions options;
  options.jsx = JsxChoice(std::string("vavuv"));
  options.sourcemap = true;
  const TransformResult r = run_transform("a.jsx", "<a/>", std::move(options));
  EXPECT_TRUE(r.fatal);
  EXPECT_EQ(r.code, "");
  EXPECT_FALSE(r.map.has_value());
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].message, "Invalid `jsx` option: `vavuv`.");
  EXPECT_EQ(r.errors[0].severity, ErrorSeverity::Error);
  EXPECT_TRUE(r.errors[0].labels.empty());
  EXPECT_FALSE(r.errors[0].help_message.has_value());
  // With no label there is no source excerpt to draw, so the frame is the marked message between
  // two line breaks.
  EXPECT_EQ(r.errors[0].codeframe, "\n  x Invalid `jsx` option: `vavuv`.\n");
}

// Both options are bad. The compiler settings are resolved first and end the call, so the `jsx`
// text is not reported in the same result.
TEST(RunTransform, CompilerValueIsReportedBeforeTheJsxText) {
  TransformOptions options;
  options.jsx = JsxChoice(std::string("vavuv"));
  options.vavuv_compiler = VavuvCompilerChoice(compilation_mode("fast"));
  const TransformResult r = run_transform("src/a.js", "", std::move(options));
  EXPECT_TRUE(r.fatal);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].message, "Invalid Vavuv Compiler `compilationMode` option: `fast`.");
}

// The filter result carries through to the whole call: the unexamined bad value leaves neither an
// error nor a fatal result.
TEST(RunTransform, ExcludedFileDoesNotReportCompilerValues) {
  TransformOptions options;
  options.vavuv_compiler = VavuvCompilerChoice(compilation_mode("fast"));
  const TransformResult r = run_transform("node_modules/a.js", "", std::move(options));
  EXPECT_FALSE(r.fatal);
  EXPECT_TRUE(r.errors.empty());
}

// Asking for a map must not change the printed code. The input spans two lines and is printed on
// one, which also shows that the output comes from the syntax tree and not from a copy of the
// text.
TEST(RunTransform, ParsesAndPrintsWithAMapOnlyWhenAsked) {
  const TransformResult plain = run_transform("a.js", "a +\n  b", std::nullopt);
  EXPECT_FALSE(plain.fatal);
  EXPECT_EQ(plain.code, "a + b;\n");
  EXPECT_TRUE(plain.errors.empty());
  EXPECT_FALSE(plain.map.has_value());

  TransformOptions options;
  options.sourcemap = true;
  const TransformResult mapped = run_transform("dir/a.js", "a +\n  b", std::move(options));
  EXPECT_EQ(mapped.code, plain.code);
  ASSERT_TRUE(mapped.map.has_value());
  EXPECT_EQ(mapped.map->version, 3);
  // The source is listed under the file name as passed in, directory included, and the content is
  // the input before any change.
  EXPECT_EQ(mapped.map->sources, std::vector<std::string>{"dir/a.js"});
  EXPECT_EQ(mapped.map->sources_content, std::vector<std::string>{"a +\n  b"});
}

// The transformer runs between the analysis and the printer, and the printer
// prints the program as the transformer left it: TypeScript comes out as
// JavaScript, where `a < b > (c)` needs no guard against a call with type
// arguments.
TEST(RunTransform, TypeScriptIsStrippedAndPrintedAsJavaScript) {
  const struct {
    const char* file;
    const char* source;
    const char* code;
  } rows[] = {
      {"a.ts", "let x: number = 1; (a < b) > (c);", "let x = 1;\na < b > c;\n"},
      {"a.ts", "import type { T } from \"m\"; export type U = T;", "export {};\n"},
      {"a.mts", "export const f = <T,>(x: T) => x as T;", "export const f = (x) => x;\n"},
      {"a.tsx", "const e = <div>{x as any}</div>;",
       "var _vavuvJsxRuntime = require(\"vavuv/jsx-runtime\");\n"
       "const e = /* @__PURE__ */ _vavuvJsxRuntime.jsx(\"div\", { children: x });\n"},
      {"x.d.ts", "declare const x: number;", ""},
      {"/srv/app.d.v2/src/index.ts", "let a: number = 1;", "let a = 1;\n"},
  };
  for (const auto& row : rows) {
    TransformOptions options;
    // The compiler is off so that the expected text reflects the transformer and the printer
    // alone. The rows show some less obvious results: a file whose imports and exports are all
    // types keeps `export {};` and so stays a module, a declaration file prints nothing, and the
    // `.tsx` row, having no import or export, loads the JSX runtime with `require`.
    options.vavuv_compiler = false;
    const TransformResult result = run_transform(row.file, row.source, std::move(options));
    EXPECT_FALSE(result.fatal) << row.source;
    EXPECT_TRUE(result.errors.empty()) << row.source;
    EXPECT_EQ(result.code, row.code) << row.source;
  }
}

// Two results of one call are equal in every field the host sees.
void expect_same_result(const TransformResult& a, const TransformResult& b, std::string_view what) {
  EXPECT_EQ(a.fatal, b.fatal) << what;
  EXPECT_EQ(a.code, b.code) << what;
  // A fatal assertion returns from this helper but not from the calling test. It has to come
  // before the block below, which reads both maps after testing just the first.
  ASSERT_EQ(a.map.has_value(), b.map.has_value()) << what;
  if (a.map) {
    EXPECT_EQ(a.map->mappings, b.map->mappings) << what;
    EXPECT_EQ(a.map->names, b.map->names) << what;
    EXPECT_EQ(a.map->sources, b.map->sources) << what;
    EXPECT_EQ(a.map->sources_content, b.map->sources_content) << what;
    EXPECT_EQ(a.map->file, b.map->file) << what;
    EXPECT_EQ(a.map->source_root, b.map->source_root) << what;
    EXPECT_EQ(a.map->ignore_list, b.map->ignore_list) << what;
  }
  // The loop indexes both lists by the size of the first, so unequal sizes must stop here.
  ASSERT_EQ(a.errors.size(), b.errors.size()) << what;
  for (size_t i = 0; i < a.errors.size(); i++) {
    EXPECT_EQ(a.errors[i].message, b.errors[i].message) << what;
    EXPECT_EQ(a.errors[i].severity, b.errors[i].severity) << what;
    EXPECT_EQ(a.errors[i].labels, b.errors[i].labels) << what;
    EXPECT_EQ(a.errors[i].help_message, b.errors[i].help_message) << what;
    EXPECT_EQ(a.errors[i].codeframe, b.errors[i].codeframe) << what;
  }
}

// What one call leaves in the thread's reused arena memory never shows in the
// next: each call in a sequence on one thread equals the same call on a fresh
// thread, whose arena starts from nothing.
TEST(RunTransform, CallsInSequenceOnOneThreadGiveTheResultsOfFreshCalls) {
  std::string big = "/* \u00e9t\u00e9 */\n";
  // Round 7 adds `export function f7(a, { b = 7 } = {})` and a body. The 3000 functions make a
  // source of about 270 kB, enough to leave a lot of used arena memory behind for the small calls
  // that follow. The accented comment at the top makes byte offsets differ from character offsets
  // in everything after it.
  for (int i = 0; i < 3000; i++) {
    big += "export function f" + std::to_string(i) + "(a, { b = " + std::to_string(i) +
           " } = {}) { return `x${a + b}` ?? [a, b].map((x) => x); }\n";
  }
  const struct {
    const char* file;
    std::string source;
    bool sourcemap;
  } calls[] = {
      {"big.js", big, true},
      {"a.ts", "let x: number = 1; /* c */ export { x as y };\n", true},
      {"b.js", "1 +;\n", false},
      {"c.js", "var \u00fc = 'caf\u00e9'; label: for (;;) break label;\n", true},
      {"big.js", big, false},
      {"d.js", "let a; let a;\n", false},
      {"e.tsx", "const e = <div>{x}</div>;\n", true},
  };
  // The parameter is generic because the rows have an unnamed type.
  const auto run = [](const auto& c) {
    TransformOptions options;
    options.sourcemap = c.sourcemap;
    return run_transform(c.file, c.source, std::move(options));
  };
  std::vector<TransformResult> sequence;
  // One thread makes all the calls in table order, so a big call is followed by small ones, and
  // failing calls by successful ones. Joining at once means that `sequence` is not touched by two
  // threads at a time.
  std::thread([&] {
    for (const auto& c : calls) sequence.push_back(run(c));
  }).join();
  for (size_t i = 0; i < std::size(calls); i++) {
    TransformResult fresh;
    std::thread([&] { fresh = run(calls[i]); }).join();
    expect_same_result(sequence[i], fresh, calls[i].file);
  }
  // Equal results would prove little if every call had failed the same way, so one call is checked
  // to succeed and one to fail.
  EXPECT_FALSE(sequence[0].fatal);
  EXPECT_TRUE(sequence[2].fatal);
}

// With no argument this gives the default options plus a map, which leaves the Vavuv compiler in
// its default state.
TransformOptions with_map(TransformOptions options = {}) {
  options.sourcemap = true;
  return options;
}

// Turns the Vavuv compiler off, so the output shows the effect of the JSX settings without its
// rewriting.
TransformOptions with_jsx(JsxOptions jsx, bool sourcemap = false) {
  TransformOptions options;
  options.jsx = JsxChoice(std::move(jsx));
  options.vavuv_compiler = false;
  options.sourcemap = sourcemap;
  return options;
}

// Diagnostics of a successful compiler run are dropped unless this flag is set, so without it the
// calls that look for them would see an empty list.
TransformOptions reporting_compiler(VavuvCompilerOptions compiler) {
  compiler.report_diagnostics = true;
  TransformOptions options;
  options.vavuv_compiler = VavuvCompilerChoice(std::move(compiler));
  return options;
}

// Calls of different kinds on many threads at once, each thread in its own
// order: every result equals the one a fresh call on an idle thread gives, so
// nothing a thread or the process keeps between calls (arena memory, caches,
// counters, the compiler's registries, the code-frame renderer) reaches
// another call's result.
TEST(RunTransform, InterleavedCallsOnManyThreadsGiveTheResultsOfFreshCalls) {
  std::string js = "/* \u00e9t\u00e9 */\n";
  // The source is much shorter than in the sequence test, because each call is repeated 24 times
  // here: three rounds on eight threads.
  for (int i = 0; i < 150; i++) {
    js += "export function f" + std::to_string(i) + "(a, { b = " + std::to_string(i) +
          " } = {}) { return `x${a + b}` ?? [a, b].map((x) => x?.y); }\n";
  }
  JsxOptions development;
  development.development = true;
  JsxOptions classic;
  classic.runtime = "classic";
  classic.pragma = "h";
  classic.pragma_frag = "F";
  JsxOptions refresh;
  refresh.refresh = RefreshChoice(true);
  VavuvCompilerOptions blocklist;
  blocklist.environment.emplace().validate_blocklisted_imports = std::vector<std::string>{"bad"};
  VavuvCompilerOptions all;
  all.compilation_mode = "all";
  // Copied after the blocklist was filled in, so both objects forbid the same import. What differs
  // is the threshold: the same finding is a diagnostic of a successful run for `src/blocked.jsx`
  // and ends the call for `src/strict.jsx`.
  VavuvCompilerOptions strict = blocklist;
  strict.panic_threshold = "all_errors";

  const struct {
    const char* file;
    std::string source;
    TransformOptions options;
  } calls[] = {
      {"big.js", js, with_map()},
      {"a.ts",
       "enum E { A = 1, B = A << 1 }\nnamespace N { export const x = E.B; }\n"
       "class P { constructor(private readonly a: number, public b?: string) {} }\n"
       "export type T = { [k: string]: P };\nexport const id = <U,>(x: U): U => x as U;\n",
       with_map()},
      {"e.tsx", "const e = <div className=\"a\" {...(p as any)}><span>{x!}</span><>t</></div>;\n",
       with_jsx(development, true)},
      {"k.jsx", "const k = <><a href=\"#\">{n}</a></>;\n", with_jsx(classic)},
      {"r.jsx", "export function App() { const [s] = useState(0); return <b>{s}</b>; }\n",
       with_jsx(refresh)},
      // Fatal in the parser, and in semantic analysis, with code frames over
      // wide and combining characters.
      {"bad.js", "const \u540d = '\u00e9\u0301';\nfunction (a, { return 1 +; }\n", with_map()},
      {"twice.js", "let \u00e4 = 1; // \U0001f600\nlet \u00e4 = 2;\n", {}},
      {"u.js",
       "const \u540d\u524d = '\U0001f600 caf\u00e9';\n"
       "export const \u00df = `${\u540d\u524d}\u2028`; // \u00fc\n",
       with_map()},
      // The Vavuv compiler, on by default.
      {"c.jsx", "function C(props) { const x = [props.a]; return <div>{x}</div>; }\n", with_map()},
      {"h.ts",
       "export function useCounter(n: number) {\n  const [c, setC] = useState<number>(n);\n"
       "  const inc = () => setC(c + 1);\n  return { c, inc };\n}\n",
       {}},
      // Its diagnostics: advice on a successful run, lowering problems, and
      // a fatal run under the strict threshold.
      {"src/blocked.jsx", "import x from \"bad\";\nfunction Foo() { return <div>{x}</div>; }\n",
       reporting_compiler(blocklist)},
      {"src/lowered.js",
       "const Foo = (a) => a ? this : 1n;\nfunction Bar() { var x = 1; return x; }\n",
       reporting_compiler(all)},
      {"src/strict.jsx", "import x from \"bad\";\nfunction Foo() { return <i>{x}</i>; }\n",
       reporting_compiler(strict)},
  };
  constexpr size_t kCalls = std::size(calls);
  // The options are copied for every call, since `run_transform` takes them by value. The threads
  // share `calls` for reading and nothing writes to it.
  const auto run = [&](size_t i) {
    return run_transform(calls[i].file, calls[i].source, calls[i].options);
  };

  std::vector<TransformResult> fresh(kCalls);
  // Each thread is joined before the next one starts, so the reference results are made with no
  // other call running. That also makes capturing `i` by reference sound, as the thread ends
  // within its own round of the loop.
  for (size_t i = 0; i < kCalls; i++) std::thread([&] { fresh[i] = run(i); }).join();
  // Looks a result up by file name, which is unique in the table, so the checks below do not
  // depend on the order of the rows. An unknown name is recorded as a failure and gets the first
  // result, because a reference must be returned.
  const auto result_of = [&](std::string_view file) -> const TransformResult& {
    for (size_t i = 0; i < kCalls; i++) {
      if (calls[i].file == file) return fresh[i];
    }
    ADD_FAILURE() << file;
    return fresh[0];
  };
  // The calls reach the paths they are here for.
  EXPECT_FALSE(result_of("big.js").fatal);
  EXPECT_TRUE(result_of("u.js").map.has_value() && !result_of("u.js").map->mappings.empty());
  for (const char* file : {"bad.js", "twice.js", "src/strict.jsx"}) {
    const TransformResult& r = result_of(file);
    EXPECT_TRUE(r.fatal) << file;
    ASSERT_FALSE(r.errors.empty()) << file;
    EXPECT_TRUE(r.errors[0].codeframe.has_value() && !r.errors[0].codeframe->empty()) << file;
  }
  for (const char* file : {"c.jsx", "h.ts"}) {
    // The import of the compiler runtime appears in the output when the compiler has rewritten a
    // function. It shows that these two calls went through the compiler and did not merely pass
    // it.
    EXPECT_NE(result_of(file).code.find("compiler-runtime"), std::string::npos) << file;
  }
  EXPECT_FALSE(result_of("src/blocked.jsx").errors.empty());
  EXPECT_GE(result_of("src/lowered.js").errors.size(), 2u);
  EXPECT_NE(result_of("e.tsx").code.find("jsxDEV"), std::string::npos);
  EXPECT_NE(result_of("k.jsx").code.find("h(F"), std::string::npos);
  EXPECT_NE(result_of("r.jsx").code.find("$RefreshReg$"), std::string::npos);

  constexpr unsigned kThreads = 8;
  constexpr size_t kRounds = 3;
  // There is one list per thread, created before any thread starts. A thread appends to its own
  // list alone, so no lock is needed and the outer vector never moves.
  std::vector<std::vector<std::pair<size_t, TransformResult>>> results(kThreads);
  // Holds every thread until all eight have built their order. Otherwise the first ones could be
  // done before the last one starts, and the calls would hardly overlap.
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < kThreads; t++) {
    // `t` is captured by value, because the loop changes it while the threads are running.
    threads.emplace_back([&, t] {
      std::vector<size_t> order;
      for (size_t round = 0; round < kRounds; round++) {
        for (size_t i = 0; i < kCalls; i++) order.push_back(i);
      }
      // The seed is the thread number, so the orders differ between threads but repeat from one
      // run of the test to the next. All rounds are shuffled together, so the same call may come
      // twice in a row.
      std::shuffle(order.begin(), order.end(), std::mt19937(t));
      start.arrive_and_wait();
      for (size_t i : order) results[t].emplace_back(i, run(i));
    });
  }
  // The results are compared after all threads have ended, so the assertions run on the test's own
  // thread and the lists are no longer written.
  for (std::thread& thread : threads) thread.join();
  for (unsigned t = 0; t < kThreads; t++) {
    ASSERT_EQ(results[t].size(), kCalls * kRounds);
    for (const auto& [i, result] : results[t]) {
      expect_same_result(result, fresh[i],
                         std::string(calls[i].file) + " on thread " + std::to_string(t));
    }
  }
}

TEST(RunTransform, SyntaxErrorIsFatalWithTheParsersDiagnosticsAndNoMap) {
  TransformOptions options;
  options.sourcemap = true;
  const TransformResult r = run_transform("a.js", "1 +;\n", std::move(options));
  EXPECT_TRUE(r.fatal);
  EXPECT_EQ(r.code, "");
  EXPECT_FALSE(r.map.has_value());
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].message, "Unexpected token");
  // In `1 +;` the semicolon is at offset 3, so the label covers 3 up to but not including 4. It
  // has no text of its own.
  EXPECT_EQ(r.errors[0].labels, (std::vector<ErrorLabel>{{std::nullopt, 3, 4}}));
}

// A timed call gives the same result and times the stages that ran.
TEST(RunTransform, TimingsCoverTheStagesThatRan) {
  std::string source = "let a = 1;\n";
  // The 2000 statements give every stage enough work for the clock to show a time above zero.
  for (int i = 0; i < 2000; ++i) source += "a = a + 1;\n";
  TransformOptions options;
  options.sourcemap = true;
  StageTimings timings;
  const TransformResult timed = run_transform("a.ts", source, options, timings);
  const TransformResult untimed = run_transform("a.ts", source, options);
  EXPECT_FALSE(timed.fatal);
  EXPECT_EQ(timed.code, untimed.code);
  ASSERT_TRUE(timed.map.has_value() && untimed.map.has_value());
  EXPECT_EQ(timed.map->mappings, untimed.map->mappings);
  EXPECT_GT(timings.parse, 0);
  EXPECT_GT(timings.semantic, 0);
  EXPECT_GT(timings.transform, 0);
  EXPECT_GT(timings.print, 0);

  // Times add up over calls; a call that ends in the parser adds nothing to
  // the later stages.
  const StageTimings first = timings;
  // The bad statement stands at the end, so the parser first works through the whole source and
  // its time grows measurably. The later stages are compared for exact equality, which holds
  // because nothing at all is added to them.
  EXPECT_TRUE(run_transform("a.js", source + "1 +;", std::nullopt, timings).fatal);
  EXPECT_GT(timings.parse, first.parse);
  EXPECT_EQ(timings.semantic, first.semantic);
  EXPECT_EQ(timings.transform, first.transform);
  EXPECT_EQ(timings.print, first.print);
  // So does a call ended by an early error, for the printer.
  EXPECT_TRUE(run_transform("a.js", source + "let a;", std::nullopt, timings).fatal);
  EXPECT_GT(timings.semantic, first.semantic);
  EXPECT_EQ(timings.print, first.print);
}

// Grants the first `grants` chunks of this thread's arenas, then refuses.
struct RationedChunks {
  // One counter for the whole process, without a lock. That suffices because the test installs the
  // source for its own thread.
  static inline int grants = 0;
  static void* allocate(size_t size, size_t align) {
    // A null result is how the source tells the arena that no memory is left.
    if (grants <= 0) return nullptr;
    --grants;
    return Allocator::default_chunk_source().allocate(size, align);
  }
  static void deallocate(void* block, size_t size, size_t align) {
    // Chunks go back to the default source they were taken from. The counter is not raised again,
    // so it limits the chunks handed out in total, not those held at one time.
    Allocator::default_chunk_source().deallocate(block, size, align);
  }
};

// The arena runs out in the middle of parsing: the call ends with the
// arena's internal error, and every chunk it already had is released (the
// sanitizer build checks for leaks).
TEST(RunTransform, ArenaExhaustionMidParseIsAnInternalErrorAndFreesTheCall) {
  static const ChunkSource rationed{&RationedChunks::allocate, &RationedChunks::deallocate};
  std::string source = "a";
  // Builds `a+a+a…` with 20000 additions, about 40 kB of text. Its syntax tree needs more than the
  // two chunks granted below, so the refusal comes while the parser is still at work.
  for (int i = 0; i < 20000; ++i) source += "+a";
  RationedChunks::grants = 2;
  const ChunkSource* previous = Allocator::set_thread_chunk_source(&rationed);
  auto outcome = catch_internal_errors([&] { return run_transform("a.js", source, std::nullopt); });
  // The previous source is restored before any assertion, since a failing `ASSERT` would leave the
  // test and the thread would keep the rationed source. This line is reached because the wrapper
  // above turns the raised error into a value.
  Allocator::set_thread_chunk_source(previous);
  ASSERT_TRUE(std::holds_alternative<InternalFailure>(outcome));
  EXPECT_EQ(std::get<InternalFailure>(outcome).message, "out of memory");
  // Shows that the ration was really used up, from 2 down to 0, so the error comes from the
  // refused chunk and not from some other cause.
  EXPECT_LE(RationedChunks::grants, 0);

  // The next call on the same thread is unaffected.
  EXPECT_FALSE(run_transform("a.js", source, std::nullopt).fatal);
}

}  // namespace
}  // namespace nuv::pipeline
