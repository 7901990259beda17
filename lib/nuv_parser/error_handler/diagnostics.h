// The conversion of the parser's error records into diagnostics.
//
// Records are converted once, when parsing ends, and only those that
// survived the parse's rewinds; all formatting happens here. The texts,
// codes, labels and helps come from the rows of deferred_error_kind.def.
#pragma once

#include <vector>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "nuv_parser/error_handler/deferred_parse_error.h"
#include "nuv_parser/modifiers/modifier_kind.h"

namespace nuv::parser {

// The diagnostic of one record (severity Error). A boxed diagnostic comes
// back unchanged; a kind without a row gives the binary-file diagnostic.
// Never fails.
NuvDiagnostic deferred_error_to_diagnostic(DeferredParseError error);

// With `help_flag` set, adds the help that lists `allowed`: none, exactly
// one, or all of them in kind order.
NuvDiagnostic allowed_modifiers_help(NuvDiagnostic diagnostic, bool help_flag,
                                     ModifierFlags allowed);

// Converts every record of `errors`, front to back, onto the end of
// `diagnostics`; `errors` is left empty with its storage kept.
void extend_diagnostics_from_errors(DeferredErrorList& errors,
                                    std::vector<NuvDiagnostic>& diagnostics);

}  // namespace nuv::parser
