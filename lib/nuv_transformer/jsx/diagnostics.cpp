/*
 * Turns the rows of diagnostics.def into message texts and ready warnings, with a compile-time
 * check on the rows.
 */
#include "nuv_transformer/jsx/diagnostics.h"

#include "nuv_diagnostics/placeholder/placeholder.h"

namespace nuv::transformer {

// `args` must be spelled `()`: its text is compared by size, and anything between the parentheses
// makes it longer.
#define JSX_DIAGNOSTIC(name, kind, args, message, help, details)                       \
  static_assert(sizeof(#args) == sizeof("()") && row_placeholders_match(0, {message}), \
                "a JSX warning inserts nothing");
#include "nuv_transformer/jsx/diagnostics.def"
#undef JSX_DIAGNOSTIC

std::string_view jsx_diagnostic_message(JsxDiagnostic diagnostic) {
  switch (diagnostic) {
#define JSX_DIAGNOSTIC(name, kind, args, message, help, details) \
  case JsxDiagnostic::name:                                      \
    return message;
#include "nuv_transformer/jsx/diagnostics.def"
#undef JSX_DIAGNOSTIC
  }
  // Reached only by a value that is no enumerator, since the cases come from the same rows as the
  // enum.
  return {};
}

// The message is borrowed, so a row's text has to outlive the warning.
NuvDiagnostic jsx_warning(JsxDiagnostic diagnostic, Span span) {
  return NuvDiagnostic::warn(CowStr::borrowed(jsx_diagnostic_message(diagnostic))).with_label(span);
}

}  // namespace nuv::transformer
