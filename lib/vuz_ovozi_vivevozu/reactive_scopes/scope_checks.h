// Three checks and prunings of the reactive scopes as a whole: operands read
// after the scope that produces them has closed are reported; scopes that
// produce nothing for the code after them, and scopes whose inputs are new
// on every render, stop being memoized (they become pruned scopes, whose
// statements run unguarded).
#pragma once

#include <optional>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/reactive_function.h"

namespace nuv::vavuv {

// Reports the last operand, in walk order, that belongs to a scope of the
// tree and is read inside that scope's range but outside its block.
std::optional<NuvDiagnostic> assert_instructions_within_scope_ranges(ReactiveFunction& fn,
                                                                     Environment& env);
// A scope without a `Return` inside, without reassignments and without a
// declaration of its own becomes a pruned scope. Never fails.
std::optional<NuvDiagnostic> prune_scopes_without_outputs(ReactiveFunction& fn, Environment& env);
// A scope depending on an object, array or JSX value made outside every
// scope becomes a pruned scope, and such values it declares count as made
// outside for the scopes after it. Never fails.
std::optional<NuvDiagnostic> prune_scopes_invalidated_every_render(ReactiveFunction& fn,
                                                                   Environment& env);

}  // namespace nuv::vavuv
