#include "nuv_transformer/jsx/diagnostics.h"

namespace nuv::transformer {

std::string_view jsx_diagnostic_message(JsxDiagnostic diagnostic) {
  switch (diagnostic) {
#define JSX_DIAGNOSTIC(name, message) \
  case JsxDiagnostic::name:           \
    return message;
#include "nuv_transformer/jsx/diagnostics.def"
#undef JSX_DIAGNOSTIC
  }
  return {};
}

NuvDiagnostic jsx_warning(JsxDiagnostic diagnostic, Span span) {
  return NuvDiagnostic::warn(CowStr::borrowed(jsx_diagnostic_message(diagnostic))).with_label(span);
}

}  // namespace nuv::transformer
