// Removes the hoisted declarations of context variables (code generation
// declares a scope's outputs ahead of the scope), turns a declaring store of
// a variable an enclosing scope declares into a reassignment, and refuses
// the hoisted-function uses it cannot rewrite.
#pragma once

#include <optional>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/reactive_function.h"

namespace nuv::vavuv {

std::optional<NuvDiagnostic> prune_hoisted_contexts(ReactiveFunction& fn, Environment& env);

// Whether the reactive function built straight from `function` (with its
// labels and lvalues pruned, nothing else) can hold what the pruning acts
// on or refuses: a context declaration or store. The build copies the
// lowered function's instruction values and adds only loads, primitives
// and value-block forms; without either kind among the instructions, the
// pruning would change nothing and find nothing.
bool may_hold_hoisted_contexts(const HIRFunction& function);

}  // namespace nuv::vavuv
