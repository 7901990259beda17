// Method calls on a component's props object become plain calls of the
// loaded property.
#pragma once

#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

// `props.f(x)` no longer passes props as `this`; nested functions are left.
void optimize_props_method_calls(HIRFunction& fn, Environment& env);

}  // namespace nuv::vavuv
