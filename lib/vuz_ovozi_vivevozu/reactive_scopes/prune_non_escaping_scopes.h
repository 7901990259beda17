// Dissolves the reactive scopes whose values never need a cache slot: only a
// value that escapes the function (returned or handed to a hook), a value it
// is built from, or an input of a scope producing such a value stays
// memoized. The statements of a dissolved scope take its place in the
// enclosing block; manual-memoization ends whose value lost its scope are
// flagged as pruned.
#pragma once

#include <cstdint>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/reactive_function.h"

namespace nuv::vavuv {

// How readily a value is memoized, from always to never; joining two levels
// takes the lower one.
enum class MemoizationLevel : uint8_t { Memoized = 0, Conditional = 1, Unmemoized = 2, Never = 3 };

inline MemoizationLevel join_memoization_levels(MemoizationLevel a, MemoizationLevel b) {
  return uint8_t(a) < uint8_t(b) ? a : b;
}

std::optional<NuvDiagnostic> prune_non_escaping_scopes(ReactiveFunction& fn, Environment& env);

}  // namespace nuv::vavuv
