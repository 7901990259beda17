#include "nuv_pipeline/driver/vavuv_stage.h"

#include <gtest/gtest.h>

#include <variant>

namespace nuv::pipeline {
namespace {

vavuv::PluginOptions plugin_options(VavuvCompilerOptions given) {
  auto decision = resolve_vavuv_compiler("src/a.js", VavuvCompilerChoice(std::move(given)));
  EXPECT_TRUE(std::holds_alternative<VavuvCompilerDecision>(decision));
  return to_plugin_options(std::move(std::get<VavuvCompilerDecision>(decision).settings));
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

}  // namespace
}  // namespace nuv::pipeline
