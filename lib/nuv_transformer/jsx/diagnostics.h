// The warnings of the JSX transforms, their texts in diagnostics.def.
#pragma once

#include <cstdint>
#include <string_view>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "nuv_span/span/span.h"

namespace nuv::transformer {

enum class JsxDiagnostic : uint8_t {
#define JSX_DIAGNOSTIC(name, ...) name,
#include "nuv_transformer/jsx/diagnostics.def"
#undef JSX_DIAGNOSTIC
};

std::string_view jsx_diagnostic_message(JsxDiagnostic diagnostic);

// The warning with one label on `span`.
NuvDiagnostic jsx_warning(JsxDiagnostic diagnostic, Span span);

}  // namespace nuv::transformer
