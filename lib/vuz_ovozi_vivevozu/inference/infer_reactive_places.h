// Marks the places whose value may differ from one render to the next:
// parameters, hook and `use` results and tagged templates, and what is
// computed from them, mutated with them or decided by them.
#pragma once

#include <optional>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

// The values a stabilising hook hands out beside its stable parts, such as
// the pair `useState` returns.
bool has_stable_container_shape(const Type& type);

// Sets the reactive flag on the places of `fn` and of its nested
// functions. On a diagnostic no flag has been set.
std::optional<NuvDiagnostic> infer_reactive_places(HIRFunction& fn, Environment& env);

}  // namespace nuv::vavuv
