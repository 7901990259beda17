// The shape registry: shapes by id, a per-environment overlay in front of
// the process-wide defaults, and the builders the default tables use.
#pragma once

#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nuv_allocator/arena/allocator.h"
#include "vuz_ovozi_vivevozu/environment/object_shape.h"

namespace nuv::vavuv {

using ShapeMap = ShapeTextMap<ObjectShape>;
using PropertyList = std::vector<std::pair<std::string_view, Type>>;

struct ShapeRegistry {
  ShapeMap overlay{};
  const ShapeMap* defaults = nullptr;  // absent while the defaults are built
  Allocator* arena = nullptr;
  // Texts made without an arena (the process-wide defaults, tests); a list
  // keeps them in place and, unlike a deque, allocates nothing while empty,
  // as it stays in every environment with an arena.
  std::list<std::string> owned_texts{};

  // The overlay first, then the defaults.
  const ObjectShape* get(ShapeId id) const;
  // Stores a shape under `id`, replacing one stored there; a later duplicate
  // property name replaces the earlier one.
  void add_shape(ShapeId id, const PropertyList& properties,
                 std::optional<FunctionSignature> signature);
  // "<generated_" N ">" from the process-wide counter.
  ShapeId fresh_shape_id();
  // Stores a callable shape under `id` (or a fresh one) and returns its
  // function type.
  Type add_function(const PropertyList& properties, FunctionSignature signature,
                    Type return_type, std::optional<ShapeId> id, bool is_constructor);
  // A hook has no properties and is never a constructor.
  Type add_hook(FunctionSignature signature, Type return_type, std::optional<ShapeId> id);
  // Stores an object shape without a signature and returns its object type.
  Type add_object(ShapeId id, const PropertyList& properties);
  // Copies a text into the arena, or into the registry without one.
  std::string_view keep(std::string_view text);
};

// The type of property `name` of a function or object type whose shape
// exists: the listed entry, else the "*" entry; otherwise none.
std::optional<Type> get_property_type(const ShapeRegistry& shapes, const Type& type,
                                      std::string_view name);

// A ref object or one of the state setters, whose identity is stable
// between renders.
bool has_stable_shape(const Type& type);

// The default shapes, built into `shapes` (a registry without defaults).
void build_default_shapes(ShapeRegistry& shapes);

// Parses the type notation of the default tables: "Primitive", "Poly",
// "Object", "Object:<id>" or "Function:<id>" (a function returning Poly).
Type parse_type_notation(std::string_view text);

}  // namespace nuv::vavuv
