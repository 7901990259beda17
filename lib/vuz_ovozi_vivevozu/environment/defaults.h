// The process-wide default registries: built once, on first use, by a
// thread-safe one-time initialiser, and only read afterwards.
#pragma once

#include <cstdint>

#include "absl/container/flat_hash_map.h"
#include "vuz_ovozi_vivevozu/environment/shape_registry.h"

namespace nuv::vavuv {

using GlobalMap = absl::flat_hash_map<std::string_view, Type>;

struct DefaultRegistries {
  ShapeRegistry shapes{};  // no defaults of its own; owns its texts
  GlobalMap globals{};
};

const DefaultRegistries& default_registries();

// How many times the defaults were built in this process (at most once).
uint64_t default_registry_build_count();

}  // namespace nuv::vavuv
