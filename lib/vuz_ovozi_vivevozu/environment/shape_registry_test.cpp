/*
 * Checks the registry against the real default tables and with small overlays built on top of
 * them. Most tests start from a fresh registry that points at the shared defaults, so what they
 * add stays in their own overlay. Together they cover property lookup, parsed signatures, overlay
 * isolation, hashing by characters, stable identities and the one-time build of the defaults. The
 * last test works on a bare shape without a registry.
 */
#include "vuz_ovozi_vivevozu/environment/shape_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "vuz_ovozi_vivevozu/environment/defaults.h"
#include "vuz_ovozi_vivevozu/environment/object_shape.h"

namespace nuv::vavuv {
namespace {

// Leaves the arena null, so texts added by a test are kept in the registry's own list. The
// defaults are only pointed to and are shared by all registries made here.
ShapeRegistry over_defaults() {
  ShapeRegistry registry;
  registry.defaults = &default_registries().shapes.overlay;
  return registry;
}

// Follows the two steps from a method to its signature: the object's property gives a function
// type, and that type's shape id leads to the callable shape. The reference points into the
// registry's maps and lives no longer than they do.
const FunctionSignature& method(const ShapeRegistry& shapes, ShapeId object,
                                std::string_view name) {
  const ObjectShape* shape = shapes.get(object);
  EXPECT_NE(shape, nullptr) << object;
  const Type* type = shape->property(name);
  EXPECT_NE(type, nullptr) << name;
  EXPECT_EQ(type->form, TypeForm::Function);
  const ObjectShape* callee = shapes.get(*type->shape_id);
  EXPECT_NE(callee, nullptr);
  EXPECT_TRUE(callee->function_signature.has_value());
  return *callee->function_signature;
}

// The rows cover exact names, wildcard entries, hook result pairs and names that must not resolve.
// "BuiltInMixedReadonly" answers an unlisted name with its own type through "*", while
// "BuiltInArray" has no such entry and gives nothing.
TEST(ShapeRegistryTest, PropertyLookups) {
  const ShapeRegistry shapes = over_defaults();
  struct Case {
    const char* shape;
    const char* property;
    // An empty display is not an absent one: "" is the text expected for a primitive.
    std::optional<const char*> display;  // absent: no type
    TypeForm form;
  } cases[] = {
      {"BuiltInArray", "length", "", TypeForm::Primitive},
      {"BuiltInArray", "notListed", std::nullopt, TypeForm::Poly},
      {"BuiltInMixedReadonly", "notListed", ":TObject<BuiltInMixedReadonly>", TypeForm::Object},
      {"BuiltInRefValue", "anything", ":TObject<BuiltInRefValue>", TypeForm::Object},
      {"BuiltInUseRefId", "current", ":TObject<BuiltInRefValue>", TypeForm::Object},
      {"BuiltInProps", "ref", ":TObject<BuiltInUseRefId>", TypeForm::Object},
      {"BuiltInUseState", "0", ":TPoly", TypeForm::Poly},
      {"BuiltInUseState", "1", ":TFunction<BuiltInSetState>()", TypeForm::Function},
      {"BuiltInUseTransition", "0", "", TypeForm::Primitive},
      {"BuiltInSet", "symmetricalDifference", std::nullopt, TypeForm::Function},
      {"BuiltInSet", "symmetricDifference", std::nullopt, TypeForm::Poly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.shape) + "." + c.property);
    const auto type = get_property_type(shapes, Type::object(c.shape), c.property);
    // A Function row without a display still expects a type. The method's shape id contains a
    // generated number, so only the form is compared.
    if (c.form == TypeForm::Function && !c.display) {
      ASSERT_TRUE(type.has_value());
      EXPECT_EQ(type->form, TypeForm::Function);
      continue;
    }
    if (!c.display) {
      EXPECT_FALSE(type.has_value());
      continue;
    }
    ASSERT_TRUE(type.has_value());
    EXPECT_EQ(type->form, c.form);
    EXPECT_EQ(type_display(*type), *c.display);
  }
  // Types without shapes, and shapes the registry does not hold, give none.
  EXPECT_FALSE(get_property_type(shapes, Type::object(std::nullopt), "length"));
  // An object type with an unknown id ends at the failed shape lookup, whereas the Poly type below
  // is turned away by its form.
  EXPECT_FALSE(get_property_type(shapes, Type::object("NoSuchShape"), "length"));
  EXPECT_FALSE(get_property_type(shapes, Type::poly(), "length"));
  EXPECT_EQ(shapes.get("NoSuchShape"), nullptr);
}

// Samples signatures whose notation uses flags, aliasing effects, holes, positional lists or an
// empty rest, so a parsing slip in any of these shows up here.
TEST(ShapeRegistryTest, DefaultSignatures) {
  const ShapeRegistry shapes = over_defaults();
  const FunctionSignature& map = method(shapes, "BuiltInArray", "map");
  EXPECT_TRUE(map.no_alias);
  EXPECT_TRUE(map.mutable_only_if_operands_are_mutable);
  EXPECT_EQ(map.rest_param, Effect::ConditionallyMutate);
  ASSERT_TRUE(map.aliasing.has_value());
  EXPECT_EQ(map.aliasing->temporaries.size(), 3u);
  ASSERT_EQ(map.aliasing->effects.size(), 5u);
  const AliasingSignatureEffect& apply = map.aliasing->effects[3];
  // Kind 10 is Apply, the fourth of the five effects. Effects keep the order of their rows, which
  // is why it can be picked by index.
  EXPECT_EQ(apply.kind, 10);
  ASSERT_EQ(apply.list.size(), 3u);
  EXPECT_EQ(apply.list[0], "@item");
  // The middle entry is a hole, written "_" in the table. It must stay in the list, or "@receiver"
  // would move from position 2 to position 1.
  EXPECT_FALSE(apply.list[1].has_value());
  EXPECT_EQ(apply.list[2], "@receiver");

  const FunctionSignature& read_only_map = method(shapes, "BuiltInMixedReadonly", "map");
  EXPECT_TRUE(read_only_map.no_alias);
  EXPECT_FALSE(read_only_map.mutable_only_if_operands_are_mutable);
  // An empty aliasing key in the notation means no aliasing signature, not an empty one.
  EXPECT_FALSE(read_only_map.aliasing.has_value());

  const FunctionSignature& set = method(shapes, "BuiltInMap", "set");
  EXPECT_EQ(set.positional_params, (std::vector<Effect>{Effect::Capture, Effect::Capture}));
  EXPECT_EQ(set.callee_effect, Effect::Store);
  // An empty rest text leaves the rest parameter unset instead of choosing a default effect.
  EXPECT_FALSE(set.rest_param.has_value());

  const ObjectShape* start = shapes.get("BuiltInStartTransition");
  ASSERT_NE(start, nullptr);
  EXPECT_FALSE(start->function_signature->rest_param.has_value());
  EXPECT_EQ(shapes.get("BuiltInSetState")->function_signature->rest_param, Effect::Freeze);
  ASSERT_NE(shapes.get("BuiltInEffectEventFunction"), nullptr);
  ASSERT_NE(shapes.get("ReanimatedSharedValueId"), nullptr);
}

TEST(ShapeRegistryTest, OverlaySitsInFrontAndStaysPrivate) {
  ShapeRegistry first = over_defaults();
  ShapeRegistry second = over_defaults();
  // Without an id the registry generates one, so the test can recognise it only by its prefix,
  // which is 11 characters long.
  const Type added = first.add_function({{"x", Type::poly()}}, FunctionSignature{},
                                        Type::primitive(), std::nullopt, false);
  ASSERT_TRUE(added.shape_id.has_value());
  EXPECT_EQ(added.shape_id->substr(0, 11), "<generated_");
  EXPECT_NE(first.get(*added.shape_id), nullptr);
  EXPECT_EQ(second.get(*added.shape_id), nullptr);
  const Type other = second.add_hook(FunctionSignature{}, Type::poly(), std::nullopt);
  // The registries share no overlay, yet their generated ids differ, because the numbers come from
  // one counter for the whole process.
  EXPECT_NE(*other.shape_id, *added.shape_id);

  // An overlay entry replaces a default of the same id for this registry only.
  first.add_shape("BuiltInArray", {{"length", Type::poly()}}, std::nullopt);
  EXPECT_EQ(get_property_type(first, Type::object("BuiltInArray"), "length")->form,
            TypeForm::Poly);
  // The second registry still reads the default, which shows that the replacement went into the
  // first overlay and not into the shared map.
  EXPECT_EQ(get_property_type(second, Type::object("BuiltInArray"), "length")->form,
            TypeForm::Primitive);
  // A later duplicate property replaces the earlier one.
  first.add_shape("Dup", {{"a", Type::poly()}, {"a", Type::primitive()}}, std::nullopt);
  EXPECT_EQ(first.get("Dup")->properties.at("a").form, TypeForm::Primitive);
}

// Ids and property names reach the maps as views into whatever text holds
// them (the arena, the tables, a literal): a lookup through a copy of the
// characters elsewhere finds the same entry, in the defaults and in an
// overlay, and a near name finds none.
TEST(ShapeRegistryTest, LookupsGoByTheCharactersNotTheirPlace) {
  ShapeRegistry shapes = over_defaults();
  // The names are long enough to be hashed by their first and last eight bytes, while "length",
  // with six characters, takes the branch for four to seven.
  shapes.add_shape("MineShapeWithALongId", {{"someLongPropertyName", Type::primitive()}},
                   std::nullopt);
  struct Case {
    std::string_view id;
    std::string_view property;
    TypeForm form;
  };
  const Case cases[] = {
      {"BuiltInArray", "length", TypeForm::Primitive},
      {"BuiltInUseState", "", TypeForm::Poly},
      {"MineShapeWithALongId", "someLongPropertyName", TypeForm::Primitive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Puts the same characters at another address. A hash or comparison by pointer would miss the
    // entry.
    const std::string id_copy(c.id);
    const ObjectShape* shape = shapes.get(id_copy);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape, shapes.get(c.id));
    std::string near = id_copy;
    // Changes only the last character and keeps the length: "BuiltInArray" becomes "BuiltInArraz".
    // The check after it shortens the id to "BuiltInArra" instead.
    near.back() = char(near.back() + 1);
    EXPECT_EQ(shapes.get(near), nullptr);
    EXPECT_EQ(shapes.get(id_copy.substr(0, id_copy.size() - 1)), nullptr);
    // A row without a property tests the id alone, and its form is not read.
    if (c.property.empty()) continue;
    const std::string property_copy(c.property);
    const Type* type = shape->property(property_copy);
    ASSERT_NE(type, nullptr);
    // Equal pointers show that both lookups reached the same entry, not merely an equal type.
    EXPECT_EQ(type, shape->property(c.property));
    EXPECT_EQ(type->form, c.form);
  }
}

// Crosses ids with forms: a setter id on an object type, or the ref id on a function type, is not
// stable. "BuiltInUseRef" is there because it differs from the accepted id only by its missing
// suffix.
TEST(ShapeRegistryTest, StableShapes) {
  struct Case {
    Type type;
    bool stable;
  } cases[] = {
      {Type::object("BuiltInUseRefId"), true},
      {Type::object("BuiltInUseRef"), false},
      {Type::function(Type::primitive(), "BuiltInSetState", false), true},
      {Type::function(Type::primitive(), "BuiltInDispatch", false), true},
      {Type::function(Type::primitive(), "BuiltInSetActionState", false), true},
      {Type::function(Type::primitive(), "BuiltInStartTransition", false), true},
      {Type::function(Type::primitive(), "BuiltInSetOptimistic", false), true},
      {Type::object("BuiltInSetState"), false},
      {Type::function(Type::primitive(), "BuiltInUseRefId", false), false},
      {Type::function(Type::primitive(), std::nullopt, false), false},
      {Type::poly(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(has_stable_shape(c.type), c.stable) << type_display(c.type);
}

TEST(ShapeRegistryTest, DefaultsAreBuiltOnceAcrossThreads) {
  std::vector<std::thread> threads;
  // Sized before the threads start, so the vector never reallocates under them and each thread
  // writes its own slot.
  std::vector<const DefaultRegistries*> seen(16);
  for (size_t i = 0; i < seen.size(); ++i) {
    // The index is captured by value, because the loop changes it while the threads run.
    threads.emplace_back([&seen, i] { seen[i] = &default_registries(); });
  }
  // All threads must be joined before the slots are read, otherwise the reads would race with the
  // writes.
  for (auto& thread : threads) thread.join();
  for (const auto* registries : seen) EXPECT_EQ(registries, seen[0]);
  // Still one build, although other tests in the same process may have asked for the defaults
  // before.
  EXPECT_EQ(default_registry_build_count(), 1u);
}

TEST(ObjectShapeTest, WildcardFallback) {
  ObjectShape shape;
  shape.properties.emplace("length", Type::primitive());
  ASSERT_NE(shape.property("length"), nullptr);
  EXPECT_EQ(shape.property("length")->form, TypeForm::Primitive);
  EXPECT_EQ(shape.property("other"), nullptr);
  // Adding the wildcard may move the map's values, so the lookups below fetch their pointers
  // again.
  shape.properties.emplace("*", Type::poly());
  ASSERT_NE(shape.property("other"), nullptr);
  EXPECT_EQ(shape.property("other")->form, TypeForm::Poly);
  // The listed entry still wins once a wildcard exists.
  EXPECT_EQ(shape.property("length")->form, TypeForm::Primitive);
  EXPECT_EQ(hook_kind_text(HookKind::UseOptimistic), "useOptimistic");
  EXPECT_EQ(hook_kind_text(HookKind::Custom), "Custom");
}

}  // namespace
}  // namespace nuv::vavuv
