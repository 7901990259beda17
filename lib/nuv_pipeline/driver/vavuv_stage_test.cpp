#include "nuv_pipeline/driver/vavuv_stage.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "nuv_parser/parser/parser.h"
#include "nuv_pipeline/stage_options/stage_options.h"
#include "nuv_pipeline/testing/semantic_description.h"
#include "vuz_ovozi_vivevozu/entrypoint/finder.h"
#include "vuz_ovozi_vivevozu/entrypoint/program.h"

namespace nuv::pipeline {
namespace {

vavuv::PluginOptions plugin_options(VavuvCompilerOptions given) {
  auto decision = resolve_vavuv_compiler("src/a.js", VavuvCompilerChoice(std::move(given)));
  EXPECT_TRUE(std::holds_alternative<VavuvCompilerDecision>(decision));
  return std::move(std::get<VavuvCompilerDecision>(decision).options);
}

TEST(VavuvStage, OptionsLayOverTheDefaults) {
  const vavuv::PluginOptions defaults = plugin_options({});
  EXPECT_EQ(defaults.target.text, "19");
  EXPECT_EQ(defaults.compilation_mode, vavuv::CompilationMode::Infer);
  EXPECT_FALSE(defaults.output_mode.has_value());
  EXPECT_TRUE(defaults.flow_suppressions);

  VavuvCompilerOptions given;
  given.compilation_mode = "all";
  given.panic_threshold = "critical_errors";
  given.target = TargetChoice(VavuvCompilerMetaTarget{"donotuse_meta_internal", std::nullopt});
  given.output_mode = "ssr";
  given.no_emit = true;
  given.flow_suppressions = false;
  given.eslint_suppression_rules = std::vector<std::string>{};
  given.gating = VavuvCompilerGating{"flags", "isOn"};
  given.dynamic_gating = VavuvCompilerDynamicGating{"dyn"};
  const vavuv::PluginOptions options = plugin_options(std::move(given));
  EXPECT_EQ(options.compilation_mode, vavuv::CompilationMode::All);
  EXPECT_EQ(options.panic_threshold, vavuv::PanicThreshold::CriticalErrors);
  EXPECT_EQ(options.target.kind, vavuv::CompilerTarget::Kind::MetaInternal);
  EXPECT_EQ(vavuv::runtime_module_name(options.target), "vavuv");
  EXPECT_EQ(options.output_mode, vavuv::OutputMode::Ssr);
  EXPECT_TRUE(options.no_emit);
  EXPECT_FALSE(options.flow_suppressions);
  ASSERT_TRUE(options.eslint_suppression_rules.has_value());
  EXPECT_TRUE(options.eslint_suppression_rules->empty());
  ASSERT_TRUE(options.gating.has_value());
  EXPECT_EQ(options.gating->source, "flags");
  EXPECT_EQ(options.gating->import_name, "isOn");
  EXPECT_EQ(options.dynamic_gating->source, "dyn");
}

// Every key of the one table reaches the configuration: each flag given as
// the opposite of its default comes out so, and keys not given keep theirs.
TEST(VavuvStage, EveryEnvironmentKeyReachesTheConfiguration) {
  const vavuv::EnvironmentConfig defaults;
  VavuvCompilerOptions given;
  given.environment.emplace();
  VavuvCompilerEnvironmentOptions& env = *given.environment;
  int flags = 0;
#define VAVUV_ENVIRONMENT_KEY(key, field, kind, default_value) set_##kind(env.field, defaults.field);
  auto set_Flag = [&](OptionalBool& to, bool base) {
    to = !base;
    ++flags;
  };
  auto set_OptionalFlag = [](OptionalBool& to, const std::optional<bool>&) { to = true; };
  auto set_TextList = [](OptionalTextList& to, const OptionalTextList&) {
    to = std::vector<std::string>{"x"};
  };
  auto set_EffectMode = [](OptionalText& to, vavuv::ExhaustiveEffectDependencies) {
    to = "extra-only";
  };
#include "vuz_ovozi_vivevozu/environment/environment_config.def"
#undef VAVUV_ENVIRONMENT_KEY
  EXPECT_GT(flags, 25);
  const vavuv::EnvironmentConfig config = plugin_options(std::move(given)).environment;
#define VAVUV_ENVIRONMENT_KEY(key, field, kind, default_value) \
  check_##kind(#key, config.field, defaults.field);
  auto check_Flag = [](const char* key, bool got, bool base) { EXPECT_EQ(got, !base) << key; };
  auto check_OptionalFlag = [](const char* key, const std::optional<bool>& got,
                               const std::optional<bool>&) { EXPECT_EQ(got, true) << key; };
  auto check_TextList = [](const char* key, const OptionalTextList& got, const OptionalTextList&) {
    EXPECT_EQ(got, std::vector<std::string>{"x"}) << key;
  };
  auto check_EffectMode = [](const char* key, vavuv::ExhaustiveEffectDependencies got,
                             vavuv::ExhaustiveEffectDependencies) {
    EXPECT_EQ(got, vavuv::ExhaustiveEffectDependencies::ExtraOnly) << key;
  };
#include "vuz_ovozi_vivevozu/environment/environment_config.def"
#undef VAVUV_ENVIRONMENT_KEY
}

// The compiler's whole run over `source`: whether it found anything to
// compile or to report.
bool compiler_finds_anything(std::string_view file, std::string_view source,
                             const vavuv::PluginOptions& options) {
  Allocator arena;
  const SourceType type = *SourceType::from_path(file);
  parser::ParserReturn parsed = parser::parse_source(arena, source, type, parse_options());
  EXPECT_TRUE(parsed.errors.empty()) << source;
  semantic::SemanticBuilderReturn analysed =
      semantic_builder(true, source.size()).build(*parsed.program);
  vavuv::CompileProgramResult result =
      vavuv::compile_program(*parsed.program, analysed.semantic, arena, options);
  return result.fatal || result.compiled != nullptr || !result.diagnostics.empty() ||
         !vavuv::find_functions_to_compile(*parsed.program, options).empty();
}

// The text check that skips the compiler says "no" only where the compiler
// itself finds no function: around each edge of a hook name and of a
// directive, and for the settings that make it look further.
TEST(VavuvStage, SkipsOnlySourcesWhereTheCompilerFindsNothing) {
  const vavuv::PluginOptions infer = vavuv::default_compiler_options();
  vavuv::PluginOptions all = infer;
  all.compilation_mode = vavuv::CompilationMode::All;
  vavuv::PluginOptions annotation = infer;
  annotation.compilation_mode = vavuv::CompilationMode::Annotation;
  vavuv::PluginOptions blocklist = infer;
  blocklist.environment.validate_blocklisted_imports = std::vector<std::string>{"bad"};
  struct Case {
    std::string_view file;
    std::string_view source;
    const vavuv::PluginOptions* options;
    bool may_compile;
  };
  const Case cases[] = {
      {"a.js", "function useFoo() { return useState(0); }", &infer, true},
      {"a.js", "function useFoo() { return Vavuv.useState(0); }", &infer, true},
      {"a.ts", "function f() { 'use memo'; return 1; }", &infer, true},
      {"a.ts", "function f() { \"use vevari\"; return 1; }", &annotation, true},
      {"a.js", "function use0() { return use0(); }", &infer, true},
      {"a.js", "function \\u0075seFoo() { return \\u0075seState(0); }", &infer, true},
      {"a.jsx", "function A() { return <div/>; }", &infer, true},
      {"a.js", "function f() { return 1; }", &all, true},
      {"a.js", "import x from 'bad';", &blocklist, true},
      {"a.js", "'use strict'; function useful() { return reuseState(_useX(user)); }", &infer, false},
      {"a.ts", "// we use the because clause\nconst use = 1; export { use };", &infer, false},
      {"a.js", "function f() { 'use strict'; return used; }", &annotation, false},
      {"a.js", "x = 'use'", &infer, false},
  };
  for (const Case& c : cases) {
    const SourceType type = *SourceType::from_path(c.file);
    EXPECT_EQ(vavuv::may_find_functions(c.source, type, *c.options), c.may_compile) << c.source;
    if (!c.may_compile) {
      EXPECT_FALSE(compiler_finds_anything(c.file, c.source, *c.options)) << c.source;
    }
  }
  // The first group is what the check exists for: the compiler does find those.
  EXPECT_TRUE(compiler_finds_anything("a.js", cases[0].source, infer));
  EXPECT_TRUE(compiler_finds_anything("a.ts", cases[2].source, infer));
}

// The rebuild after the compiled functions went in reserves its tables from
// the first build instead of counting the new tree. Whether the compiled
// code outgrows that guess (many memoized values from little source), fits
// it, or replaces nothing, the tables must come out as from a counted
// build of the changed tree.
TEST(VavuvStage, RebuildSizedFromTheFirstBuildHoldsWhatACountedRebuildHolds) {
  // Each value its own memoized scope on its own input: two references in
  // the source, many more through the cache in the compiled code.
  std::string params, values, children;
  for (int i = 0; i < 30; ++i) {
    const std::string n = std::to_string(i);
    params += (i ? ", a" : "a") + n;
    values += " const x" + n + " = [a" + n + "];";
    children += "{x" + n + "}";
  }
  const std::string outgrows =
      "function C({" + params + "}) {" + values + " return <div>" + children + "</div>; }";
  const struct {
    const char* name;
    std::string source;
    bool outgrows_guess;
  } cases[] = {
      {"outgrows", outgrows, true},
      {"fits", "let n = 0; function C({a, b}) { const x = [a]; return <div>{x}{b}{n}</div>; }\n"
               "export function useH(v) { const [s] = useState(v); return s; }",
       false},
      {"enums and classes",
       "enum E { A = 1, B = A << 1 } class K { #p = E.B; m() { return this.#p; } }\n"
       "export default function C(props: { k: K }) { return <i>{props.k.m()}{E.A}</i>; }",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Allocator arena;
    const SourceType type = *SourceType::from_path("a.tsx");
    parser::ParserReturn parsed = parser::parse_source(arena, c.source, type, parse_options());
    ASSERT_TRUE(parsed.errors.empty()) << parsed.errors[0].message();
    const semantic::SemanticBuilderReturn first =
        semantic_builder(true, c.source.size()).build(*parsed.program);
    ASSERT_TRUE(first.errors.empty());
    const semantic::Stats guess = rebuild_stats(first.semantic);

    VavuvCompilerDecision decision;
    decision.enabled = true;
    std::optional<semantic::Scoping> rebuilt;
    std::vector<NuvDiagnostic> diagnostics;
    ASSERT_FALSE(run_vavuv_stage(*parsed.program, first.semantic, rebuilt, arena,
                                 std::move(decision), diagnostics));
    ASSERT_TRUE(rebuilt.has_value()) << "nothing compiled";

    semantic::SemanticBuilder counted = semantic::SemanticBuilder::new_();
    counted.evaluate_enum_members = true;
    const semantic::SemanticBuilderReturn expected = std::move(counted).build(*parsed.program);
    EXPECT_EQ(testing::describe(*rebuilt), testing::describe(expected.semantic.scoping));
    const bool outgrown = rebuilt->references_len() > guess.references ||
                          rebuilt->symbols_len() > guess.symbols ||
                          rebuilt->scopes_len() > guess.scopes;
    EXPECT_EQ(outgrown, c.outgrows_guess)
        << rebuilt->scopes_len() << "/" << guess.scopes << " " << rebuilt->symbols_len() << "/"
        << guess.symbols << " " << rebuilt->references_len() << "/" << guess.references;
  }
}

}  // namespace
}  // namespace nuv::pipeline
