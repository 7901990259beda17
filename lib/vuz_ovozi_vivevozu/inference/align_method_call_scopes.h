// Puts the load of a method into the scope of its call, so that the two
// are memoized together or not at all.
#pragma once

#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"
#include "vuz_ovozi_vivevozu/optimization/outline_functions.h"

namespace nuv::vavuv {

// In `fn` and every function nested in it.
void align_method_call_scopes(HIRFunction& fn, Environment& env);
// The same, and `nested` becomes the list of the functions nested in `fn`
// and of their method calls.
void align_method_call_scopes(HIRFunction& fn, Environment& env, NestedFunctions& nested);
// The same from the list outlining made for `fn` as it stands.
void align_method_call_scopes(HIRFunction& fn, Environment& env, const NestedFunctions& listed);

}  // namespace nuv::vavuv
