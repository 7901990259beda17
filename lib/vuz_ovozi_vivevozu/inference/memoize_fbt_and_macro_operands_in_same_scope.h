// Keeps the operands of translation macros (fbt, fbs and the configured
// macros) in the scope of the macro use, since the macro must see them as
// written rather than as memoized values of their own.
#pragma once

#include <cstdint>

#include "absl/container/flat_hash_set.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

// Moves macro operands into the macro's scope, widening the scope's start,
// and returns the indices of every identifier that holds a macro or one of
// its operands, for outlining and code generation.
absl::flat_hash_set<uint32_t> memoize_fbt_and_macro_operands_in_same_scope(HIRFunction& fn,
                                                                           Environment& env);

}  // namespace nuv::vavuv
