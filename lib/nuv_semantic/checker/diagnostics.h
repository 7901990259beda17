// The early-error diagnostics of semantic analysis: one constructor per
// message, so that each wording, code and label set is written once.
//
// Constructors only build the diagnostic; callers report it through
// `SemanticBuilder::report_error`.
#pragma once

#include <string_view>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "nuv_span/span/span.h"

namespace nuv::semantic {

// "Identifier `name` has already been declared", labelled at the first
// declaration and at the second.
NuvDiagnostic redeclaration(std::string_view name, Span first, Span second);

// TS2804: a static and an instance element share the private name `#name`.
NuvDiagnostic private_name_static_instance_clash(std::string_view name, Span first, Span second);

// The walk's nesting budget is used up at `span`: the subtree there is not
// analysed, and the call cannot go on.
NuvDiagnostic nesting_too_deep(Span span);

}  // namespace nuv::semantic
