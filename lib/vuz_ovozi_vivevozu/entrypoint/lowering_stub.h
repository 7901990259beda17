// The lowering row of the pipeline while the lowering is not built: it gives
// the function's shell (its name, location, flags and directives, and one
// entry block that ends unreachable) and no instructions, so that the rest
// of the table runs and nothing is compiled. The real lowering replaces
// `lower_function_shell` at its one call in pipeline.cpp.
#pragma once

#include <variant>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "nuv_semantic/builder/builder.h"
#include "vuz_ovozi_vivevozu/entrypoint/finder.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

std::variant<HIRFunction, NuvDiagnostic> lower_function_shell(const FunctionNode& node,
                                                              const semantic::Semantic& semantic,
                                                              Environment& env);

}  // namespace nuv::vavuv
