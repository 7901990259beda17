// Gives every named variable of a reactive function, and of the functions
// nested in it, a name unique among the live levels and clear of the globals
// the function reads; promoted temporaries become t0, t1, ... and T0, ...
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/reactive_function.h"

namespace nuv::vavuv {

// The names of every `LoadGlobal` in the tree and in its nested functions
// (each nested function read once), without duplicates.
std::vector<std::string_view> collect_referenced_globals(ReactiveFunction& fn, Environment& env);

// Renames the identifiers in the environment's table in place and answers
// the chosen names together with the globals read, each once. With
// `names_before`, it is first filled with every identifier's name as it was
// (by identifier index; absent for an unnamed one).
std::vector<std::string_view> rename_variables(
    ReactiveFunction& fn, Environment& env,
    std::vector<std::optional<std::string_view>>* names_before = nullptr);

}  // namespace nuv::vavuv
