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

// Returns at once for a tree that holds no context declaration or store
// (see `may_hold`), which it would leave as it is.
std::optional<NuvDiagnostic> prune_hoisted_contexts(ReactiveFunction& fn, Environment& env);

}  // namespace nuv::vavuv
