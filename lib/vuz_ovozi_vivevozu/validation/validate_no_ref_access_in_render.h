// Reading or writing a ref during render: reading `ref.current`, passing a
// ref or its value where it may be read, writing it outside the null-check
// lazy initialisation, and calling during render a function that reads one.
// Functions that touch refs may be created and handed to hooks and JSX.
#pragma once

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

void validate_no_ref_access_in_render(HIRFunction& fn, Environment& env);

}  // namespace nuv::vavuv
