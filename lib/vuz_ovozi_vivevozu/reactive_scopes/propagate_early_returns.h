// Moves every `return` inside a reactive scope out of it: when the scope's
// cached values are reused its statements do not run, so the return would
// be skipped. The return becomes an assignment to the scope's early-return
// variable and a break out of a label around the outermost such scope's
// body; the variable starts as a sentinel, and code generation returns it
// after the scope when it holds anything else.
#pragma once

#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/reactive_function.h"

namespace nuv::vavuv {

void propagate_early_returns(ReactiveFunction& fn, Environment& env);

}  // namespace nuv::vavuv
