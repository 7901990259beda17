// Makes the reactive scopes of a function nest: two scopes that overlap
// without one holding the other, or an inner scope that mutates a value of
// an enclosing one, become one scope.
#pragma once

#include <vector>

#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"
#include "vuz_ovozi_vivevozu/inference/align_reactive_scopes_to_block_scopes_hir.h"

namespace nuv::vavuv {

// Each merged set's first scope takes the union of the ranges; the
// identifiers met that named a merged scope name it instead.
void merge_overlapping_reactive_scopes_hir(HIRFunction& fn, Environment& env);
// The same, and `scopes` becomes the list `collect_reactive_scopes` gives
// for the function after the merge, for a caller that keeps it for the
// rows after.
void merge_overlapping_reactive_scopes_hir(HIRFunction& fn, Environment& env,
                                           std::vector<ReactiveScopeId>& scopes);
// The same from the places alignment listed for the function as it stands
// (scope ranges aside), instead of a walk of its own.
void merge_overlapping_reactive_scopes_hir(HIRFunction& fn, Environment& env,
                                           std::vector<ReactiveScopeId>& scopes,
                                           const ScopedPlaces& listed);

}  // namespace nuv::vavuv
