// Mutable ranges from the aliasing effects: a graph of which value flowed
// into which, each link and mutation ordered by an event index, then every
// mutation replayed against the whole graph. Also gives every place its
// `Effect` and returns the effects a nested function has as seen from
// outside.
#pragma once

#include <variant>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

// The function's outside effects (made for a nested function only: the
// compiled function's own are read by nobody, so it gets none), or the
// Invariant of a leftover `Apply`,
// or a Todo when the mutations' walks together go past a bound linear in
// the function's size (the function is then left as written).
// Mutations of frozen or global values found earlier go to the error list
// of `env` for the compiled function; a nested one (`is_function_expression`)
// keeps them in its list.
std::variant<AliasingEffects, NuvDiagnostic> infer_mutation_aliasing_ranges(
    HIRFunction& fn, Environment& env, bool is_function_expression);

}  // namespace nuv::vavuv
