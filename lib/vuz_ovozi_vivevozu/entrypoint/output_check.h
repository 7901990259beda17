// The last checks of the generated code before it replaces the source
// function. Each guards against a fault of an earlier pass; one that fails
// leaves the function as written, with an internal error naming the check.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "vuz_ovozi_vivevozu/codegen/codegen_function.h"
#include "vuz_ovozi_vivevozu/entrypoint/finder.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/reactive_function.h"

namespace nuv::vavuv {

// A name the generated code reads that nothing binds, unless the source
// read that name unbound too. A pass that drops a binding still read, e.g.
// from copied syntax it cannot see into, would otherwise emit code that
// reads a missing variable. `provided`: names the program supplies to
// compiled code (the memo-cache import, the hook guard).
std::optional<std::string_view> unbound_generated_name(
    const FunctionNode& source, const CodegenFunction& code,
    std::span<const std::string_view> provided);

// Whether the function's memoization can be trusted: a function with
// reactive scopes must have had its reactive places inferred (a parameter
// of a function that takes any is reactive), or a scope could keep a value
// computed from inputs that changed.
bool memoization_has_inputs(ReactiveFunction& fn, Environment& env);

// Whether every value the source memoized by hand (useMemo, useCallback) is
// memoized again: the value must come from a reactive scope (made inside
// one, or a copy of a value made there), and no part of its computation may
// run outside one. Otherwise the value would be made afresh on every render,
// whatever depends on its identity (effect dependencies) would see it
// change, and work the source did once would be done on every render.
bool manual_memoization_kept(ReactiveFunction& fn, Environment& env);

// Whether every temporary the tree reads is written somewhere in it. Code
// generation finds a temporary's code by its declaration, so a read counts
// as written when any version of its declaration is.
bool temporaries_defined(ReactiveFunction& fn, Environment& env);

// Both answers above: those the renaming kept on the tree, else from one
// walk of it (see `output_tree_checks`).
OutputTreeChecks check_output_tree(ReactiveFunction& fn, Environment& env);

}  // namespace nuv::vavuv
