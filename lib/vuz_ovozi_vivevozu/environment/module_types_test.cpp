#include <gtest/gtest.h>

#include "vuz_ovozi_vivevozu/diagnostics/compiler_diagnostic.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"

namespace nuv::vavuv {
namespace {

NonLocalBinding binding(NonLocalBindingKind kind, std::string_view name,
                        std::string_view module = {}, std::string_view imported = {}) {
  return NonLocalBinding{kind, name, module, imported};
}

std::shared_ptr<const TypeConfig> share(TypeConfig config) {
  return std::make_shared<const TypeConfig>(std::move(config));
}

TypeConfig object_of(std::string name, TypeConfig property) {
  TypeConfig config;
  config.kind = TypeConfigKind::Object;
  config.properties.emplace();
  config.properties->emplace_back(std::move(name), share(std::move(property)));
  return config;
}

TypeConfig plain_function() {
  TypeConfig config;
  config.kind = TypeConfigKind::Function;
  config.return_type = share(TypeConfig{});
  return config;
}

TEST(ResolveBindingTypeTest, GlobalsHooksAndUntypedModules) {
  Environment env = Environment::new_(nullptr, {});
  const Type use_state = *env.globals.get("useState");
  struct Case {
    NonLocalBinding binding;
    const char* expect;  // "state", "custom", "none", or "math"
  } cases[] = {
      {binding(NonLocalBindingKind::ImportSpecifier, "useState", "Vavuv", "useState"), "state"},
      {binding(NonLocalBindingKind::ImportSpecifier, "s", "vavuv-DOM", "useState"), "state"},
      {binding(NonLocalBindingKind::ImportSpecifier, "useFoo", "vavuv", "useFoo"), "custom"},
      // Names one letter or one byte away from the library are other modules.
      {binding(NonLocalBindingKind::ImportSpecifier, "useState", "vavuw", "useState"), "custom"},
      {binding(NonLocalBindingKind::ImportSpecifier, "useState", "vavuv-do", "useState"), "custom"},
      {binding(NonLocalBindingKind::ImportSpecifier, "useState", "vavuv-doms", "useState"),
       "custom"},
      {binding(NonLocalBindingKind::ImportSpecifier, "useThing", "lib", "useThing"), "custom"},
      {binding(NonLocalBindingKind::ImportSpecifier, "useLocal", "lib", "other"), "custom"},
      {binding(NonLocalBindingKind::ImportSpecifier, "helper", "lib", "helper"), "none"},
      {binding(NonLocalBindingKind::ImportDefault, "useLib", "lib"), "custom"},
      {binding(NonLocalBindingKind::ImportNamespace, "lib", "lib"), "none"},
      {binding(NonLocalBindingKind::Global, "Math"), "math"},
      {binding(NonLocalBindingKind::Global, "useGlobal"), "custom"},
      {binding(NonLocalBindingKind::Global, "window"), "none"},
      {binding(NonLocalBindingKind::ModuleLocal, "useLocal"), "custom"},
      {binding(NonLocalBindingKind::ModuleLocal, "Math"), "none"},
      // Without the option the animation library has no type.
      {binding(NonLocalBindingKind::ImportSpecifier, "useSharedValue", "vavuv-native-reanimated",
               "useSharedValue"),
       "custom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.binding.name) + " from " + std::string(c.binding.module));
    auto result = env.resolve_binding_type(c.binding, std::nullopt);
    EXPECT_FALSE(result.fatal.has_value());
    const std::string_view expect = c.expect;
    if (expect == "none") {
      EXPECT_FALSE(result.type.has_value());
      continue;
    }
    ASSERT_TRUE(result.type.has_value());
    if (expect == "state") {
      EXPECT_EQ(result.type->shape_id, use_state.shape_id);
    }
    if (expect == "custom") {
      EXPECT_EQ(result.type->shape_id, "DefaultNonmutatingHook");
    }
    if (expect == "math") {
      EXPECT_EQ(type_display(*result.type), ":TObject<Math>");
    }
  }
  EXPECT_TRUE(env.errors.list.empty());

  EnvironmentConfig mutating;
  mutating.enable_assume_hooks_follow_rules_of_vavuv = false;
  Environment m = Environment::new_(nullptr, std::move(mutating));
  auto result = m.resolve_binding_type(
      binding(NonLocalBindingKind::ImportSpecifier, "useThing", "lib", "useThing"), std::nullopt);
  ASSERT_TRUE(result.type.has_value());
  EXPECT_EQ(result.type->shape_id, "DefaultMutatingHook");
}

TEST(ResolveBindingTypeTest, HookLikeModuleWithNonHookDefault) {
  EnvironmentConfig config;
  config.module_type_config.emplace();
  config.module_type_config->emplace_back("useLibrary", object_of("default", plain_function()));
  Environment env = Environment::new_(nullptr, std::move(config));
  const auto def = binding(NonLocalBindingKind::ImportDefault, "lib", "useLibrary");
  auto first = env.resolve_binding_type(def, Span(3, 9));
  ASSERT_TRUE(first.type.has_value());  // the configured type is still used
  EXPECT_EQ(first.type->form, TypeForm::Function);
  ASSERT_EQ(env.errors.list.size(), 1u);
  const NuvDiagnostic& error = env.errors.list[0];
  EXPECT_EQ(error.message(), "Invalid type configuration for module");
  EXPECT_TRUE(has_category(error, ErrorCategory::Config));
  EXPECT_NE(std::string(error.help().value_or("")).find("to be a hook"), std::string::npos);
}

TEST(ResolveBindingTypeTest, ConfigurationErrorsReportedOncePerEnvironment) {
  // A hook-like property that is no hook, then a hook under a plain name.
  TypeConfig hook;
  hook.kind = TypeConfigKind::Hook;
  hook.return_type = share(TypeConfig{});
  TypeConfig module;
  module.kind = TypeConfigKind::Object;
  module.properties.emplace();
  module.properties->emplace_back("useBad", share(plain_function()));
  module.properties->emplace_back("plain", share(hook));
  EnvironmentConfig config;
  config.module_type_config.emplace();
  config.module_type_config->emplace_back("lib", module);
  auto make = [&] {
    EnvironmentConfig copy = config;
    return Environment::new_(nullptr, std::move(copy));
  };
  Environment env = make();
  auto a = env.resolve_binding_type(
      binding(NonLocalBindingKind::ImportSpecifier, "useBad", "lib", "useBad"), std::nullopt);
  auto b = env.resolve_binding_type(
      binding(NonLocalBindingKind::ImportSpecifier, "plain", "lib", "plain"), std::nullopt);
  ASSERT_TRUE(a.type.has_value());
  EXPECT_EQ(a.type->form, TypeForm::Function);  // the property's own type, unchecked
  ASSERT_TRUE(b.type.has_value());
  ASSERT_EQ(env.errors.list.size(), 1u);
  EXPECT_EQ(env.errors.list[0].message(), "Invalid type configuration for module");
  EXPECT_NE(std::string(env.errors.list[0].help().value_or(""))
                .find("Expected type for object property 'useBad' from module 'lib' to be a hook "
                      "based on the property name"),
            std::string::npos);
  // The next environment reports it again, once.
  Environment next = make();
  (void)next.resolve_binding_type(binding(NonLocalBindingKind::ImportNamespace, "lib", "lib"),
                                  std::nullopt);
  (void)next.resolve_binding_type(binding(NonLocalBindingKind::ImportNamespace, "lib", "lib"),
                                  std::nullopt);
  EXPECT_EQ(next.errors.list.size(), 1u);
}

TEST(ResolveBindingTypeTest, BuiltInModules) {
  EnvironmentConfig config;
  config.enable_custom_type_definition_for_reanimated = true;
  Environment env = Environment::new_(nullptr, std::move(config));
  auto shared = env.resolve_binding_type(
      binding(NonLocalBindingKind::ImportSpecifier, "useSharedValue", "vavuv-native-reanimated",
              "useSharedValue"),
      std::nullopt);
  ASSERT_TRUE(shared.type.has_value());
  EXPECT_EQ(type_display(shared.type->return_type()), ":TObject<ReanimatedSharedValueId>");
  auto timing = env.resolve_binding_type(
      binding(NonLocalBindingKind::ImportSpecifier, "withTiming", "vavuv-native-reanimated",
              "withTiming"),
      std::nullopt);
  ASSERT_TRUE(timing.type.has_value());
  EXPECT_TRUE(env.shapes.get(*timing.type->shape_id)->function_signature->no_alias);

  auto table = env.resolve_binding_type(
      binding(NonLocalBindingKind::ImportSpecifier, "useVavuvTable", "@tanstack/vavuv-table",
              "useVavuvTable"),
      std::nullopt);
  ASSERT_TRUE(table.type.has_value());
  const FunctionSignature& sig = *env.shapes.get(*table.type->shape_id)->function_signature;
  EXPECT_EQ(sig.known_incompatible,
            "TanStack Table's `useVavuvTable()` API returns functions that cannot be memoized "
            "safely");
  EXPECT_EQ(sig.rest_param, Effect::Read);
  auto form = env.resolve_binding_type(
      binding(NonLocalBindingKind::ImportSpecifier, "useForm", "vavuv-hook-form", "useForm"),
      std::nullopt);
  ASSERT_TRUE(form.type.has_value());
  const auto watch = env.get_property_type(form.type->return_type(), "watch");
  ASSERT_TRUE(watch.has_value());
  EXPECT_TRUE(env.shapes.get(*watch->shape_id)->function_signature->known_incompatible);
  // Names are exact: another case is no known library.
  EXPECT_FALSE(env.module_type("Vavuv-Hook-Form").has_value());
  EXPECT_TRUE(env.errors.list.empty());
}

// A plain lookup may be made later than its turn: it records nothing and
// gives what it gave before. Each row looks up one binding in the state the
// rows above left, which is how a module gets installed or its errors left
// pending.
TEST(ResolveBindingTypeTest, PlainLookupsRecordNothingAndGiveTheSameAgain) {
  TypeConfig bad = object_of("useBad", plain_function());  // installs with an error
  TypeConfig lib = object_of("helper", plain_function());
  lib.properties->emplace_back("default", share(plain_function()));
  EnvironmentConfig config;
  config.enable_custom_type_definition_for_reanimated = true;
  config.module_type_config.emplace();
  config.module_type_config->emplace_back("lib", lib);
  config.module_type_config->emplace_back("bad", bad);
  Environment env = Environment::new_(nullptr, std::move(config));
  using K = NonLocalBindingKind;
  struct Row {
    NonLocalBinding binding;
    bool plain;
    bool install_bad_first = false;  // leaves the errors of "bad" pending
  } rows[] = {
      {binding(K::Global, "useState"), true},
      {binding(K::ModuleLocal, "useLocal"), true},
      {binding(K::ImportSpecifier, "s", "vavuv", "useState"), true},
      {binding(K::ImportSpecifier, "x", "other", "x"), true},
      {binding(K::ImportDefault, "useOther", "other"), true},
      {binding(K::ImportNamespace, "ns", "elsewhere"), true},
      // Configured: the first lookup installs the type.
      {binding(K::ImportSpecifier, "helper", "lib", "helper"), false},
      {binding(K::ImportSpecifier, "helper", "lib", "helper"), true},
      // A default or namespace import of a typed module checks its hook-ness.
      {binding(K::ImportDefault, "lib", "lib"), false},
      {binding(K::ImportNamespace, "lib", "lib"), false},
      {binding(K::ImportSpecifier, "useForm", "vavuv-hook-form", "useForm"), false},
      {binding(K::ImportSpecifier, "useForm", "vavuv-hook-form", "useForm"), true},
      {binding(K::ImportSpecifier, "useSharedValue", "vavuv-native-reanimated",
               "useSharedValue"),
       true},
      {binding(K::ImportDefault, "r", "vavuv-native-reanimated"), false},
      {binding(K::ImportSpecifier, "useBad", "bad", "useBad"), false},
      // While an installation outside a lookup leaves errors pending, no
      // import's lookup is plain; the module's next lookup reports them.
      {binding(K::Global, "Math"), true, true},
      {binding(K::ImportSpecifier, "helper", "lib", "helper"), false},
      {binding(K::ImportSpecifier, "useBad", "bad", "useBad"), false},
      {binding(K::ImportSpecifier, "x", "other", "x"), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.binding.name) + " from " + std::string(row.binding.module));
    if (row.install_bad_first) {
      env.module_types.erase("bad");
      env.module_type("bad");
      ASSERT_FALSE(env.module_type_errors.empty());
    }
    EXPECT_EQ(env.binding_type_is_plain(row.binding), row.plain);
    const size_t errors = env.errors.list.size();
    const size_t pending = env.module_type_errors.size();
    auto first = env.resolve_binding_type(row.binding, std::nullopt);
    if (!row.plain) continue;
    EXPECT_EQ(env.errors.list.size(), errors);
    EXPECT_EQ(env.module_type_errors.size(), pending);
    auto again = env.resolve_binding_type(row.binding, std::nullopt);
    ASSERT_EQ(first.type.has_value(), again.type.has_value());
    if (first.type) {
      EXPECT_EQ(first.type->form, again.type->form);
      EXPECT_EQ(first.type->shape_id, again.type->shape_id);
    }
    EXPECT_EQ(env.errors.list.size(), errors);
  }
  // The installation errors of "bad", reported by its two lookups.
  EXPECT_EQ(env.errors.list.size(), 2u);
}

}  // namespace
}  // namespace nuv::vavuv
