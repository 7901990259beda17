// The early-error diagnostics of semantic analysis. Each kind's message,
// code, help, note and labels are one row of semantic_error_kind.def; this
// builds the diagnostic of a row.
//
// Constructors only build the diagnostic; callers report it through
// `SemanticBuilder::report_error`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "nuv_span/span/span.h"

namespace nuv::semantic {

enum class SemanticError : uint8_t {
#define NUV_SEMANTIC_ERROR(name, ...) name,
#include "nuv_semantic/diagnostics/semantic_error_kind.def"
#undef NUV_SEMANTIC_ERROR
};

inline constexpr size_t kSemanticErrorCount = size_t(SemanticError::NestingTooDeep) + 1;

// A text for a row's {0} or {1}; absent, it inserts nothing, and a help that
// inserts it is left out (a "Did you mean" without a suggestion).
using ErrorText = std::optional<std::string_view>;
inline constexpr size_t kMaxErrorTexts = 2;

struct ErrorTexts {
  ErrorTexts() = default;
  ErrorTexts(ErrorText first_text, ErrorText second_text = std::nullopt)
      : first(first_text), second(second_text) {}

  ErrorText first;
  ErrorText second;
};

// The diagnostic of `kind`, its labels at `span` (S) and `span2` (S2).
NuvDiagnostic semantic_error(SemanticError kind, Span span, ErrorTexts texts = {});
NuvDiagnostic semantic_error(SemanticError kind, Span span, Span span2, ErrorTexts texts = {});

}  // namespace nuv::semantic
