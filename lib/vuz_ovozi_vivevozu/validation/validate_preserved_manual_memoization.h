// Every useMemo/useCallback region of the source must stay memoized: the
// scopes completing inside it may depend only on what its list names, what
// it lists must not still be under construction, and its value must belong
// to a scope that has completed by its end.
#pragma once

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/reactive_function.h"

namespace nuv::vavuv {

void validate_preserved_manual_memoization(ReactiveFunction& fn, Environment& env);

}  // namespace nuv::vavuv
