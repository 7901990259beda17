// Globals: the types of names a compiled function reads without a local
// binding, in a per-environment overlay over the process-wide defaults.
#pragma once

#include <optional>
#include <string_view>

#include "vuz_ovozi_vivevozu/environment/defaults.h"
#include "vuz_ovozi_vivevozu/environment/shape_registry.h"

namespace nuv::vavuv {

struct GlobalRegistry {
  GlobalMap overlay{};
  const GlobalMap* defaults = nullptr;  // absent while the defaults are built

  bool contains(std::string_view name) const { return get(name) != nullptr; }
  // The overlay first, then the defaults.
  const Type* get(std::string_view name) const;
};

// "use" followed by an ASCII capital letter or digit, then anything.
bool is_hook_name(std::string_view name);

// The default globals, built over the default shapes into `globals`.
void build_default_globals(ShapeRegistry& shapes, GlobalMap& globals);

}  // namespace nuv::vavuv
