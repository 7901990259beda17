// Puts the load of a method into the scope of its call, so that the two
// are memoized together or not at all.
#pragma once

#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

// In `fn` and every function nested in it.
void align_method_call_scopes(HIRFunction& fn, Environment& env);

}  // namespace nuv::vavuv
