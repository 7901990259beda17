// The one diagnostic of the nesting policy (nuv_allocator/nesting): a walk
// reports it once, at the first subtree nested past the budget, and the call
// is fatal.
#pragma once

#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "nuv_span/span/span.h"

namespace nuv {

inline NuvDiagnostic nesting_too_deep_error(Span span) {
  return NuvDiagnostic::error(CowStr::borrowed(kNestingTooDeep)).with_label(span);
}

}  // namespace nuv
