// Gives an object literal and the methods defined in it one scope: a
// method closes over its object, so they are created together.
#pragma once

#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"
#include "vuz_ovozi_vivevozu/inference/align_method_call_scopes.h"

namespace nuv::vavuv {

// In `fn` and every function nested in it. An object or method without a
// scope (none are inferred for server output) is left alone.
void align_object_method_scopes(HIRFunction& fn, Environment& env);
// The same, with the nested functions the method-call alignment listed for
// `fn` instead of a walk to find them.
void align_object_method_scopes(HIRFunction& fn, Environment& env, const NestedFunctions& listed);

}  // namespace nuv::vavuv
