// Moves every anonymous function expression that captures nothing out of
// the compiled function, to be emitted as a module-level function.
#pragma once

#include <cstdint>

#include "absl/container/flat_hash_set.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

// Inner functions go first. `excluded`: lvalue identifiers of macro
// operands, whose functions stay in place. The outlined copies wait in the
// environment's list; the expression becomes a load of the new global.
void outline_functions(HIRFunction& fn, Environment& env,
                       const absl::flat_hash_set<uint32_t>& excluded);

}  // namespace nuv::vavuv
