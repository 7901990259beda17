#include "vuz_ovozi_vivevozu/environment/globals.h"

#include <gtest/gtest.h>

namespace nuv::vavuv {
namespace {

struct Defaults {
  ShapeRegistry shapes;
  GlobalRegistry globals;
  Defaults() {
    shapes.defaults = &default_registries().shapes.overlay;
    globals.defaults = &default_registries().globals;
  }
  const FunctionSignature* signature(const Type& type) const {
    if (type.form != TypeForm::Function || !type.shape_id) return nullptr;
    const ObjectShape* shape = shapes.get(*type.shape_id);
    if (shape == nullptr || !shape->function_signature) return nullptr;
    return &*shape->function_signature;
  }
};

TEST(GlobalsTest, HookNames) {
  struct Case {
    const char* name;
    bool hook;
  } cases[] = {{"use", false},    {"user", false}, {"use1", true},  {"useX", true},
               {"useState", true}, {"Use1", false}, {"us", false},   {"", false},
               {"use_", false},    {"useé", false}};
  for (const Case& c : cases) EXPECT_EQ(is_hook_name(c.name), c.hook) << c.name;
}

TEST(GlobalsTest, DefaultGlobalTypes) {
  const Defaults d;
  struct Case {
    const char* name;
    const char* display;
  } cases[] = {
      {"useState", ":TFunction<<generated_"},  // prefix: the hook's id is generated
      {"useContext", ":TFunction<BuiltInUseContextHook>():  :TPoly"},
      {"useEffect", ":TFunction<BuiltInUseEffectHook>()"},
      {"use", ":TFunction<BuiltInUseOperator>():  :TPoly"},
      {"useEffectEvent",
       ":TFunction<BuiltInUseEffectEvent>():  :TFunction<BuiltInEffectEventFunction>():  :TPoly"},
      {"Object", ":TObject<Object>"},  // the typed entry replaces the untyped one
      {"console", ":TObject<console>"},
      {"WeakMap", ":TFunction<<generated_"},
      {"JSON", ":TPoly"},
      {"Infinity", ""},
      {"Date", ":TFunction<Date>():  :TPoly"},
      {"globalThis", ":TObject<globalThis>"},
      {"global", ":TObject<global>"},
  };
  for (const Case& c : cases) {
    const Type* type = d.globals.get(c.name);
    ASSERT_NE(type, nullptr) << c.name;
    EXPECT_EQ(type_display(*type).substr(0, std::string_view(c.display).size()), c.display)
        << c.name;
  }
  EXPECT_FALSE(d.globals.contains("window"));
  EXPECT_TRUE(d.globals.get("Map")->is_constructor);
  EXPECT_FALSE(d.globals.get("Date")->is_constructor);
}

TEST(GlobalsTest, Signatures) {
  const Defaults d;
  const auto random = get_property_type(d.shapes, *d.globals.get("Math"), "random");
  ASSERT_TRUE(random.has_value());
  const FunctionSignature* sig = d.signature(*random);
  ASSERT_NE(sig, nullptr);
  EXPECT_TRUE(sig->impure);
  EXPECT_EQ(sig->canonical_name, "Math.random");
  EXPECT_FALSE(sig->rest_param.has_value());

  const FunctionSignature* date = d.signature(*d.globals.get("Date"));
  ASSERT_NE(date, nullptr);
  EXPECT_TRUE(date->impure);
  EXPECT_TRUE(date->impure_only_without_arguments);
  EXPECT_EQ(date->canonical_name, "Date");
  const FunctionSignature* now =
      d.signature(*get_property_type(d.shapes, *d.globals.get("Date"), "now"));
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->canonical_name, "Date.now");
  EXPECT_FALSE(now->impure_only_without_arguments);

  const FunctionSignature* state = d.signature(*d.globals.get("useState"));
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->hook_kind, HookKind::UseState);
  EXPECT_EQ(state->return_value_reason, 1);
  EXPECT_EQ(state->rest_param, Effect::Freeze);
  EXPECT_EQ(type_display(d.globals.get("useState")->return_type()), ":TObject<BuiltInUseState>");
  EXPECT_FALSE(d.signature(*d.globals.get("useTransition"))->rest_param.has_value());
  EXPECT_FALSE(d.signature(*d.globals.get("use"))->hook_kind.has_value());
  const FunctionSignature* effect = d.signature(*d.globals.get("useEffect"));
  ASSERT_TRUE(effect->aliasing.has_value());
  EXPECT_EQ(effect->aliasing->effects.size(), 4u);
  EXPECT_EQ(effect->aliasing->effects[0].reason, 4);
}

TEST(GlobalsTest, NamespaceAndGlobalScopes) {
  const Defaults d;
  const Type& vavuv = *d.globals.get("Vavuv");
  // The namespace's hooks are the very globals of the same name.
  for (const char* name : {"useState", "useRef", "use", "useEffectEvent", "useOptimistic"}) {
    const auto member = get_property_type(d.shapes, vavuv, name);
    ASSERT_TRUE(member.has_value()) << name;
    EXPECT_EQ(member->shape_id, d.globals.get(name)->shape_id) << name;
  }
  EXPECT_TRUE(get_property_type(d.shapes, vavuv, "createRef").has_value());
  EXPECT_FALSE(get_property_type(d.shapes, vavuv, "Math").has_value());
  for (const char* scope : {"globalThis", "global"}) {
    const Type& object = *d.globals.get(scope);
    const auto math = get_property_type(d.shapes, object, "Math");
    ASSERT_TRUE(math.has_value()) << scope;
    EXPECT_EQ(math->shape_id, d.globals.get("Math")->shape_id);
    EXPECT_TRUE(get_property_type(d.shapes, object, "_jsx").has_value());
    // Untyped and hook globals are not in the scopes.
    EXPECT_FALSE(get_property_type(d.shapes, object, "JSON").has_value());
    EXPECT_FALSE(get_property_type(d.shapes, object, "useState").has_value());
    EXPECT_FALSE(get_property_type(d.shapes, object, "globalThis").has_value());
  }
}

TEST(GlobalsTest, OverlayIsPerRegistry) {
  Defaults a;
  const Defaults b;
  a.globals.overlay.insert_or_assign("useThing", Type::poly());
  a.globals.overlay.insert_or_assign("Math", Type::primitive());
  EXPECT_TRUE(a.globals.contains("useThing"));
  EXPECT_FALSE(b.globals.contains("useThing"));
  EXPECT_EQ(a.globals.get("Math")->form, TypeForm::Primitive);
  EXPECT_EQ(b.globals.get("Math")->form, TypeForm::Object);
}

}  // namespace
}  // namespace nuv::vavuv
