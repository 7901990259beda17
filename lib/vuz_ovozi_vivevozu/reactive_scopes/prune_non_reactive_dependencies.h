// Drops from every reactive scope the dependencies that cannot change from
// one render to the next, so that a scope with only stable inputs is
// computed once. Reactivity spreads forward through loads, stores and
// destructuring, and through the outputs of scopes that keep an input.
#pragma once

#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/reactive_function.h"

namespace nuv::vavuv {

void prune_non_reactive_dependencies(ReactiveFunction& fn, Environment& env);

}  // namespace nuv::vavuv
