// Turns the control-flow graph of an HIR function, its reactive scopes
// marked by scope terminals, into the reactive function tree: each terminal
// becomes a statement whose children are built by nested walks, each goto a
// break or continue whose target is looked up on a stack of scheduled
// targets, and value blocks fold into single values. The HIR is not changed.
#pragma once

#include <variant>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/reactive_function.h"

namespace nuv::vavuv {

// The tree in `env`'s arena, or the first diagnostic the build raised.
std::variant<ReactiveFunction, NuvDiagnostic> build_reactive_function(HIRFunction& fn,
                                                                      Environment& env);

}  // namespace nuv::vavuv
