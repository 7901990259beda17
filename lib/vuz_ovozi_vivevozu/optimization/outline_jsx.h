// Moves a tree of JSX elements built in a callback into a new module-level
// component: the tree becomes one element of that component, whose props
// carry the values the tree used.
#pragma once

#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

// The new components wait in the environment's outlined list. A group with
// a spread attribute, or with a `key` below its root, stays as written.
void outline_jsx(HIRFunction& fn, Environment& env);

}  // namespace nuv::vavuv
