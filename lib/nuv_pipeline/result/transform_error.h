// The native half of the result conversion: each diagnostic of a call becomes
// a plain `TransformError` record with its code frame rendered.
//
// Runs wherever the driver runs (a worker thread for `transform`); the records
// hold only owned data, so they can cross to the JavaScript thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "nuv_diagnostics/named_source/named_source.h"

namespace nuv::pipeline {

// The order JavaScript sees; the reverse of `nuv::Severity`.
enum class ErrorSeverity : uint8_t { Error = 0, Warning = 1, Advice = 2 };

struct ErrorLabel {
  std::optional<std::string> message;
  // Byte offsets into the UTF-8 source text, end exclusive.
  uint32_t start = 0;
  uint32_t end = 0;

  friend bool operator==(const ErrorLabel&, const ErrorLabel&) = default;
};

struct TransformError {
  std::string message;
  std::vector<ErrorLabel> labels;
  std::optional<std::string> help_message;
  std::optional<std::string> codeframe;
  ErrorSeverity severity = ErrorSeverity::Error;
};

// The fields of `diagnostic`, without the code frame.
TransformError error_fields_from_diagnostic(const NuvDiagnostic& diagnostic);

// One diagnostic with its code frame rendered against `source`.
TransformError to_transform_error(const std::shared_ptr<const NamedSource>& source,
                                  NuvDiagnostic diagnostic);

// The code frames of one call render in full until their total size reaches
// the larger of these two bounds; later diagnostics render without frames.
inline constexpr size_t kMinCodeFrameBudget = size_t{16} << 20;
inline constexpr size_t kCodeFrameBudgetPerByte = 8;

// Every diagnostic in order, rendered against one shared named source made
// from copies of the file name and text (none for an empty list).
std::vector<TransformError> to_transform_errors(std::string_view file_name,
                                                std::string_view source_text,
                                                std::vector<NuvDiagnostic> diagnostics);

}  // namespace nuv::pipeline
