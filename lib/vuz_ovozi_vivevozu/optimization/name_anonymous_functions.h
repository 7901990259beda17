// Gives each anonymous function expression of a compiled component or hook
// a name hint from where it is used, such as Foo[useEffect()] or
// Foo[<Button>.onClick], for outlined names and for printing.
#pragma once

#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

// A function without a name of its own gets no hints.
void name_anonymous_functions(HIRFunction& fn, Environment& env);

}  // namespace nuv::vavuv
