// Splits a destructuring that both declares new variables and assigns ones
// already declared (scope outputs are declared ahead of their scope): the
// declared targets become fresh temporaries, each stored back after the
// destructuring. One whose targets are all declared becomes a reassignment.
#pragma once

#include <optional>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/reactive_function.h"

namespace nuv::vavuv {

std::optional<NuvDiagnostic> extract_scope_declarations_from_destructuring(ReactiveFunction& fn,
                                                                           Environment& env);

}  // namespace nuv::vavuv
