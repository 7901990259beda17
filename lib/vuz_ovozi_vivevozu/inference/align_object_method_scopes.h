// Gives an object literal and the methods defined in it one scope: a
// method closes over its object, so they are created together.
#pragma once

#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

// In `fn` and every function nested in it. An object or method without a
// scope (none are inferred for server output) is left alone.
void align_object_method_scopes(HIRFunction& fn, Environment& env);

}  // namespace nuv::vavuv
