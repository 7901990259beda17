#include "nuv_pipeline/driver/vavuv_stage.h"

#include <gtest/gtest.h>

#include <string_view>
#include <variant>

#include "nuv_parser/parser/parser.h"
#include "nuv_pipeline/stage_options/stage_options.h"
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

}  // namespace
}  // namespace nuv::pipeline
