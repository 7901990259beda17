// Module types that the environment builds itself.
#pragma once

#include "vuz_ovozi_vivevozu/environment/shape_registry.h"

namespace nuv::vavuv {

// The type of the animation library "vavuv-native-reanimated", built into
// the environment's own overlay.
Type build_reanimated_module_type(ShapeRegistry& shapes);

}  // namespace nuv::vavuv
