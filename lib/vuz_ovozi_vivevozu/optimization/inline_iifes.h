// Splices the body of a function expression that is called at once, with no
// arguments and no parameters, into the caller's graph.
#pragma once

#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

// A body with a single return jumps straight on; any other body becomes a
// labelled block that assigns the result on each return. Named function
// expressions stay: the name may be the function's own binding.
void inline_iifes(HIRFunction& fn, Environment& env);

}  // namespace nuv::vavuv
