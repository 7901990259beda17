// Gives every named variable of a reactive function, and of the functions
// nested in it, a name unique among the live levels and clear of the globals
// the function reads; promoted temporaries become t0, t1, ... and T0, ...
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/kept_storage.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/reactive_function.h"

namespace nuv::vavuv {

// The names of every `LoadGlobal` in the tree and in its nested functions
// (each nested function read once), without duplicates, in the order first
// read. A tree with `value_notes_known` answers from its notes instead of a
// walk: the promotion of temporaries notes its values, and no pass from
// there to the renaming adds, drops or moves a global read or a function
// value.
std::vector<std::string_view> collect_referenced_globals(ReactiveFunction& fn, Environment& env);

// An identifier the renaming gave a different name, with the name it had.
struct RenamedIdentifier {
  uint32_t index;  // of the identifier
  std::string_view before;
};

// What a renaming gives back, in lists kept per thread: every function
// renames, and its answer lives until its code is generated.
struct Renaming {
  // The chosen names together with the globals read, each once.
  KeptVector<std::string_view> names{};
  // The identifiers whose name changed, by rising index.
  KeptVector<RenamedIdentifier> changed{};
};

// Renames the identifiers in the environment's table in place. It finds the
// globals as `collect_referenced_globals` does and uses the tree's notes up.
Renaming rename_variables(ReactiveFunction& fn, Environment& env);

}  // namespace nuv::vavuv
