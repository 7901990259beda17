// Server-rendering output: state hooks become their initial values, effects
// and closures that set state become undefined, and event handlers and refs
// leave host elements.
#pragma once

#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

void optimize_for_ssr(HIRFunction& fn, Environment& env);

}  // namespace nuv::vavuv
