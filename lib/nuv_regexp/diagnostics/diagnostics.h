// The diagnostics of the flags reader and the pattern parser. Each builder
// returns an error whose message starts with the prefix below, with one
// unlabelled, non-primary label (two for duplicated group names); the texts
// live in diagnostics.def.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "nuv_span/span/span.h"
#include "nuv_str/atom/atom.h"

namespace nuv::regexp {

inline constexpr std::string_view REGEXP_ERROR_PREFIX = "Invalid regular expression:";

namespace diagnostics {

#define NUV_REGEXP_DECL_NONE(builder) NuvDiagnostic builder(Span span);
#define NUV_REGEXP_DECL_TEXT(builder) NuvDiagnostic builder(Span span, std::string_view argument);
#define NUV_REGEXP_DECL_SPECIAL(builder)
#define NUV_REGEXP_DIAGNOSTIC(builder, arg, message, help) NUV_REGEXP_DECL_##arg(builder)
#define NUV_REGEXP_HELP(name, text)
#include "nuv_regexp/diagnostics/diagnostics.def"
#undef NUV_REGEXP_DIAGNOSTIC
#undef NUV_REGEXP_HELP
#undef NUV_REGEXP_DECL_NONE
#undef NUV_REGEXP_DECL_TEXT
#undef NUV_REGEXP_DECL_SPECIAL

// "hex" digits of `\u{...}` or "decimal" digits of a quantifier.
NuvDiagnostic number_too_large_in_digits(Span span, std::string_view kind);
// `names` in the order their groups first appear.
NuvDiagnostic invalid_named_reference(Span span, std::span<const Atom> names);
NuvDiagnostic invalid_indexed_reference(Span span, uint32_t capture_count);
// One label per occurrence, the earlier name first.
NuvDiagnostic duplicated_capturing_group_names(std::span<const Span> spans);

}  // namespace diagnostics
}  // namespace nuv::regexp
