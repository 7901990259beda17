/*
 * Stores shapes by id and resolves property types through them, and fills the default registry
 * from a compiled-in row table. Writes go to the overlay, while reads try the overlay and then the
 * shared defaults. A function type carries just a shape id, so finding its signature takes a
 * second lookup with that id. Ids and property names pass through keep before they become map
 * keys, because the maps hold views and not the characters. The default build walks the rows in
 * order and carries state from one row to the next.
 */
#include "vuz_ovozi_vivevozu/environment/shape_registry.h"

#include <array>

#include "nuv_allocator/check/internal_error.h"
#include "vuz_ovozi_vivevozu/environment/table_notation.h"

namespace nuv::vavuv {

// The result points into a flat hash map, so a later insertion into that map can invalidate it;
// finish with the shape before adding another.
const ObjectShape* ShapeRegistry::get(ShapeId id) const {
  // Most environments add no shape: the id is hashed for the defaults only.
  if (!overlay.empty()) {
    if (auto it = overlay.find(id); it != overlay.end()) return &it->second;
  }
  if (defaults != nullptr) {
    if (auto it = defaults->find(id); it != defaults->end()) return &it->second;
  }
  return nullptr;
}

std::string_view ShapeRegistry::keep(std::string_view text) {
  if (arena != nullptr) return arena->alloc_str(text);
  // Returns a view of the stored node. List nodes do not move, which matters because a short
  // string may hold its characters inside the object itself.
  return owned_texts.emplace_back(text);
}

namespace {
// Stores a shape under an id that is already kept.
void store_shape(ShapeRegistry& shapes, ShapeId kept_id, const PropertyList& properties,
                 std::optional<FunctionSignature> signature) {
  decltype(ObjectShape::properties) map;
  map.reserve(properties.size());
  // Each name is copied first, so the caller's property list may die after the call.
  for (const auto& [name, type] : properties) map.insert_or_assign(shapes.keep(name), type);
  // The whole shape is replaced: properties and signature of an earlier overlay entry with this id
  // are not merged in.
  shapes.overlay.insert_or_assign(kept_id, ObjectShape{std::move(signature), std::move(map)});
}
}  // namespace

void ShapeRegistry::add_shape(ShapeId id, const PropertyList& properties,
                              std::optional<FunctionSignature> signature) {
  store_shape(*this, keep(id), properties, std::move(signature));
}

ShapeId ShapeRegistry::fresh_shape_id() {
  return keep(generated_shape_id_text(take_generated_shape_number()));
}

Type ShapeRegistry::add_function(const PropertyList& properties, FunctionSignature signature,
                                 Type return_type, std::optional<ShapeId> id,
                                 bool is_constructor) {
  // One kept id serves as both the map key and the id in the returned type, so neither depends on
  // the caller's text.
  const ShapeId shape_id = id ? keep(*id) : fresh_shape_id();
  store_shape(*this, shape_id, properties, std::move(signature));
  return Type::function(std::move(return_type), shape_id, is_constructor);
}

Type ShapeRegistry::add_hook(FunctionSignature signature, Type return_type,
                             std::optional<ShapeId> id) {
  return add_function({}, std::move(signature), std::move(return_type), id, false);
}

Type ShapeRegistry::add_object(ShapeId id, const PropertyList& properties) {
  const ShapeId kept = keep(id);
  store_shape(*this, kept, properties, std::nullopt);
  return Type::object(kept);
}

std::optional<Type> get_property_type(const ShapeRegistry& shapes, const Type& type,
                                      std::string_view name) {
  // Other forms give no type here even if they carry a shape id.
  if (type.form != TypeForm::Function && type.form != TypeForm::Object) return std::nullopt;
  if (!type.shape_id) return std::nullopt;
  const ObjectShape* shape = shapes.get(*type.shape_id);
  if (shape == nullptr) return std::nullopt;
  const Type* property = shape->property(name);
  if (property == nullptr) return std::nullopt;
  // Returns a copy, which stays usable after the shape's map changes.
  return *property;
}

// Form and id must both match: "BuiltInSetState" counts on a function type but not on an object
// type.
bool has_stable_shape(const Type& type) {
  if (!type.shape_id) return false;
  const std::string_view id = *type.shape_id;
  if (type.form == TypeForm::Object) return id == "BuiltInUseRefId";
  if (type.form == TypeForm::Function) {
    return id == "BuiltInSetState" || id == "BuiltInDispatch" || id == "BuiltInSetActionState" ||
           id == "BuiltInStartTransition" || id == "BuiltInSetOptimistic";
  }
  return false;
}

Type parse_type_notation(std::string_view text) {
  if (text == "Primitive") return Type::primitive();
  if (text == "Poly") return Type::poly();
  if (text == "Object") return Type::object(std::nullopt);
  constexpr std::string_view kFunction = "Function:";
  // substr clamps its length, so a text shorter than the prefix simply compares unequal.
  // "Function:BuiltInSetState" gives the id "BuiltInSetState", passed on as a view into the
  // notation and not through keep.
  if (text.substr(0, kFunction.size()) == kFunction) {
    return Type::function(Type::poly(), text.substr(kFunction.size()), false);
  }
  constexpr std::string_view kObject = "Object:";
  NUV_CHECK(text.substr(0, kObject.size()) == kObject, "unknown type notation in a default table");
  return Type::object(text.substr(kObject.size()));
}

namespace {

enum class ShapeRow : uint8_t { Aliasing, AliasEffect, Object, Property, Method, End, Setter,
                                HookResult, FunctionShape };

// One layout for all row kinds, so the table can be a constant array. What each slot means depends
// on the kind, and slots a macro does not fill stay null or zero.
struct Row {
  ShapeRow kind;
  std::array<const char*, 9> text{};
  std::array<int, 3> number{};
};

// Each macro ends in a comma, so the entries of the included table form an initializer list
// without separators of their own.
#define VAVUV_ALIASING(key, receiver, params, returns, temporaries, rest) \
  Row{ShapeRow::Aliasing, {key, receiver, params, returns, temporaries, rest}},
#define VAVUV_ALIAS_EFFECT(kind, reason, value_kind, n0, n1, n2, list) \
  Row{ShapeRow::AliasEffect, {n0, n1, n2, list}, {kind, reason, value_kind}},
#define VAVUV_OBJECT(id) Row{ShapeRow::Object, {id}},
#define VAVUV_PROPERTY(name, type) Row{ShapeRow::Property, {name, type}},
#define VAVUV_METHOD(name, result, params, rest, callee, value, flags, canonical, aliasing) \
  Row{ShapeRow::Method, {name, result, params, rest, callee, value, flags, canonical, aliasing}},
#define VAVUV_END() Row{ShapeRow::End},
#define VAVUV_SETTER(id, rest) Row{ShapeRow::Setter, {id, rest}},
#define VAVUV_HOOK_RESULT(id, value) Row{ShapeRow::HookResult, {id, value}},
#define VAVUV_FUNCTION_SHAPE(id, result, params, rest, callee, value) \
  Row{ShapeRow::FunctionShape, {id, result, params, rest, callee, value}},
constexpr Row kShapeRows[] = {
#include "vuz_ovozi_vivevozu/environment/default_shapes.def"
};
#undef VAVUV_ALIASING
#undef VAVUV_ALIAS_EFFECT
#undef VAVUV_OBJECT
#undef VAVUV_PROPERTY
#undef VAVUV_METHOD
#undef VAVUV_END
#undef VAVUV_SETTER
#undef VAVUV_HOOK_RESULT
#undef VAVUV_FUNCTION_SHAPE

}  // namespace

// Row order matters: an aliasing signature comes before its effects and before the functions that
// name it, an object's members stand between its Object and End rows, and a setter precedes the
// hook results that use it.
void build_default_shapes(ShapeRegistry& shapes) {
  // Needed only during the build. Functions receive copies of its signatures, and the names in
  // them view the row table's text, so they outlive this local.
  AliasingTable aliasing;
  std::optional<ShapeId> object_id;
  PropertyList properties;
  std::optional<Type> last_setter;
  for (const Row& row : kShapeRows) {
    // Each case reads only the slots its macro fills; building a string view from a null slot
    // would be undefined.
    const auto& t = row.text;
    switch (row.kind) {
      case ShapeRow::Aliasing:
        aliasing.begin(t[0], t[1], t[2], t[3], t[4], t[5]);
        break;
      case ShapeRow::AliasEffect:
        aliasing.add_effect(row.number[0], row.number[1], row.number[2], t[0], t[1], t[2], t[3]);
        break;
      case ShapeRow::Object:
        object_id = t[0];
        // Drops the members of the previous object, which End leaves in place.
        properties.clear();
        break;
      case ShapeRow::Property:
        properties.emplace_back(t[0], parse_type_notation(t[1]));
        break;
      case ShapeRow::Method: {
        FunctionNotation notation{t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]};
        // The method's own shape goes into the registry at once under a generated id; the open
        // object receives just the function type that refers to it.
        properties.emplace_back(t[0], add_notated_function(shapes, aliasing, notation,
                                                           std::nullopt, false, {}));
        break;
      }
      case ShapeRow::End:
        NUV_CHECK(object_id.has_value(), "unbalanced default shape table");
        shapes.add_object(*object_id, properties);
        // Closing the object makes a second End without a new Object row fail the check above.
        object_id.reset();
        break;
      case ShapeRow::Setter: {
        // The row supplies only the id and the rest effect; a setter otherwise returns a
        // primitive, lists no positional parameters and has its callee read.
        FunctionNotation notation{"Primitive", "", t[1], "read", "Primitive", "", "", ""};
        last_setter = add_notated_function(shapes, aliasing, notation, t[0], false, {});
        break;
      }
      case ShapeRow::HookResult:
        NUV_CHECK(last_setter.has_value(), "hook result without a setter");
        // Models a pair: for "BuiltInUseState", "0" is the Poly state and "1" the
        // "BuiltInSetState" function. The setter is not cleared, so following results can share
        // it.
        shapes.add_object(t[0], {{"0", parse_type_notation(t[1])}, {"1", *last_setter}});
        break;
      case ShapeRow::FunctionShape: {
        FunctionNotation notation{t[1], t[2], t[3], t[4], t[5], "", "", ""};
        // The returned type is not needed, since the shape can be found under the row's own id.
        add_notated_function(shapes, aliasing, notation, t[0], false, {});
        break;
      }
    }
  }
}

}  // namespace nuv::vavuv
