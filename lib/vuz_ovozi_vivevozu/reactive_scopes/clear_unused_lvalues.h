// Drops the lvalue of every instruction whose result is a temporary that
// nothing reads afterwards, so that code generation emits it as a plain
// expression statement instead of keeping its value for a later use.
#pragma once

#include <cstdint>

#include "absl/container/flat_hash_set.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/kept_storage.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/reactive_function.h"

namespace nuv::vavuv {

// Raw `DeclarationId`s of unnamed lvalues that no later place reads.
using UnusedLvalues = absl::flat_hash_set<uint32_t>;

UnusedLvalues collect_unused_lvalues(ReactiveFunction& fn, Environment& env);
// Removes every lvalue whose declaration is in `unused`, in every block and
// value-block form.
void clear_lvalues(ReactiveFunction& fn, Environment& env, const UnusedLvalues& unused);
// Both steps; the second only when the first found something. The same
// walk counts the reads `clear_unused_lvalues_counting_reads` counts into
// `fn.unnamed_reads` (and sets `fn.reads_counted`), for code generation.
// The passes between this one and code generation keep the count: a
// promotion names every unnamed identifier of the declarations it promotes,
// and `promote_used_temporaries` clears their counts; no other pass names an
// unnamed identifier or adds or drops a read of one (the destructuring split
// reads named temporaries, the hoisted-context pruning drops declarations,
// which read nothing).
void clear_unused_lvalues(ReactiveFunction& fn, Environment& env);
// The same, adding to `unnamed_reads` in the same walk, by declaration
// index, the reads of unnamed identifiers that code generation counts:
// every place a value or terminal reads (lvalues are not reads), but not
// the receiver of a method call, whose code reads the method through its
// property load alone. Clearing lvalues changes none of them.
void clear_unused_lvalues_counting_reads(ReactiveFunction& fn, Environment& env,
                                         DenseTable<uint32_t>& unnamed_reads);

}  // namespace nuv::vavuv
