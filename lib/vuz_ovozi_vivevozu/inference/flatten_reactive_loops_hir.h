// Memoization happens around loops, not inside them: a scope that begins in
// a loop's body is pruned (its code stays, with no cache check).
#pragma once

#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

void flatten_reactive_loops_hir(HIRFunction& fn);

}  // namespace nuv::vavuv
