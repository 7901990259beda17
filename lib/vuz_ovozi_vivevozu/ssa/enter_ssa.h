// Puts a function and the functions nested in it into SSA form, then drops
// the phis that merge nothing.
#pragma once

#include <optional>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

// Every definition of a local gets an identifier of its own, every use the
// one that reaches it, and merges get phis. The first Todo or Invariant
// stops it; no phi is attached then.
std::optional<NuvDiagnostic> enter_ssa(HIRFunction& fn, Environment& env);

// Removes phis whose operands name one identifier besides the phi itself,
// renaming their uses, in this function and the nested ones.
void eliminate_redundant_phi(HIRFunction& fn, Environment& env);

}  // namespace nuv::vavuv
