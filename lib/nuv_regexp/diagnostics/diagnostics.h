// The diagnostics of the flags reader and the pattern parser. Each builder
// returns an error whose message starts with the prefix below, with one
// unlabelled, non-primary label (two for duplicated group names); the texts
// live in diagnostics.def, and most builders are expanded from their rows.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "nuv_diagnostics/placeholder/row_macros.h"
#include "nuv_span/span/span.h"
#include "nuv_str/atom/atom.h"

namespace nuv::regexp {

inline constexpr std::string_view REGEXP_ERROR_PREFIX = "Invalid regular expression:";

namespace diagnostics {

// The builders expanded from their rows: the span, then the row's value
// (a row has at most one). A builder with a picked help is declared below
// instead. The signature macros stay defined: diagnostics.cpp expands the
// same rows.
#define NUV_REGEXP_VALUE_PARAM_TEXT(name) , std::string_view name
#define NUV_REGEXP_SIGNATURE(builder, args) \
  NuvDiagnostic builder(Span span NUV_ROW_EACH_OF(NUV_REGEXP_VALUE_PARAM_, args))
#define NUV_REGEXP_BY_HELP_NO_HELP NUV_REGEXP_DECLARE
#define NUV_REGEXP_BY_HELP_HELP(text) NUV_REGEXP_DECLARE
#define NUV_REGEXP_BY_HELP_PICKED_HELP(text) NUV_REGEXP_HAND_WRITTEN
#define NUV_REGEXP_DECLARE(builder, args) NUV_REGEXP_SIGNATURE(builder, args);
#define NUV_REGEXP_HAND_WRITTEN(builder, args)
#define NUV_REGEXP_DIAGNOSTIC(builder, kind, args, message, help) \
  NUV_REGEXP_BY_HELP_##help(builder, args)
#define NUV_REGEXP_TEXT(name, text)
#include "nuv_regexp/diagnostics/diagnostics.def"
#undef NUV_REGEXP_DIAGNOSTIC
#undef NUV_REGEXP_TEXT
#undef NUV_REGEXP_DECLARE
#undef NUV_REGEXP_HAND_WRITTEN
#undef NUV_REGEXP_BY_HELP_NO_HELP
#undef NUV_REGEXP_BY_HELP_HELP
#undef NUV_REGEXP_BY_HELP_PICKED_HELP

// "hex" digits of `\u{...}` or "decimal" digits of a quantifier.
NuvDiagnostic number_too_large_in_digits(Span span, std::string_view kind);
// `names` in the order their groups first appear.
NuvDiagnostic invalid_named_reference(Span span, std::span<const Atom> names);
NuvDiagnostic invalid_indexed_reference(Span span, uint32_t capture_count);
// One label per occurrence, the earlier name first.
NuvDiagnostic duplicated_capturing_group_names(std::span<const Span> spans);

}  // namespace diagnostics
}  // namespace nuv::regexp
