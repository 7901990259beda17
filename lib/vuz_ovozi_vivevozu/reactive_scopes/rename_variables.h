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
//
// Its walk of the tree also answers the output tree checks, kept in
// `fn.output_checks` when the tree holds no context declaration: the rows
// after the renaming then change nothing the checks read. The pruning of
// hoisted contexts drops only context declarations and rewrites only the
// kind of a context store, which no check reads; the validation of kept
// memoization and code generation read the tree; the renaming itself
// names only identifiers that have a name, and the checks read only
// whether one has a name and its declaration.
Renaming rename_variables(ReactiveFunction& fn, Environment& env);

// The output tree checks by a walk of their own (the checks themselves are
// described in entrypoint/output_check.h): whether every hand-written memo
// is kept, and whether every temporary the tree reads is written in it.
OutputTreeChecks output_tree_checks(ReactiveFunction& fn, Environment& env);

}  // namespace nuv::vavuv
