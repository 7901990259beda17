/*
 * Debug text of a wrapped diagnostic, forwarded to the inner diagnostic's overload.
 */
#include "nuv_diagnostics/named_source/named_source.h"

namespace nuv {

std::string debug_text(const DiagnosticWithSource& diagnostic) {
  return debug_text(diagnostic.diagnostic());
}

}  // namespace nuv
