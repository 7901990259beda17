// A last check of the generated code before it replaces the source
// function: it may read no name that nothing binds unless the source read
// that name unbound too. A pass that drops a binding still read, e.g. from
// copied syntax it cannot see into, then leaves the function as written
// instead of emitting code that reads a missing variable.
#pragma once

#include <string_view>

#include "vuz_ovozi_vivevozu/entrypoint/compiled_function.h"
#include "vuz_ovozi_vivevozu/entrypoint/finder.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/reactive_function.h"

namespace nuv::vavuv {

// `provided`: names the program supplies to compiled code (the memo-cache
// import, the hook guard).
bool generated_names_resolve(const FunctionNode& source, const CodegenFunction& code,
                             std::span<const std::string_view> provided);

// Whether the function's memoization can be trusted: a function with
// reactive scopes must have had its reactive places inferred (a parameter
// of a function that takes any is reactive), or a scope could keep a value
// computed from inputs that changed.
bool memoization_has_inputs(ReactiveFunction& fn, Environment& env);

// Whether every value the source memoized by hand (useMemo, useCallback) is
// memoized again by a reactive scope: with the manual memoization dropped
// and no scope around its value, the value would be made afresh on every
// render, and whatever depends on its identity (effect dependencies) would
// see it change.
bool manual_memoization_kept(ReactiveFunction& fn, Environment& env);

// Whether every temporary the tree reads is written somewhere in it. Code
// generation finds a temporary's code by its declaration; a read of one the
// tree never writes would pick up the code of another version.
bool temporaries_defined(ReactiveFunction& fn, Environment& env);

}  // namespace nuv::vavuv
