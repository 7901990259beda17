#include "nuv_pipeline/result/transform_error.h"

#include <algorithm>
#include <utility>

#include "nuv_diagnostics/graphical/graphical.h"

namespace nuv::pipeline {
namespace {

ErrorSeverity error_severity(Severity severity) {
  switch (severity) {
    case Severity::Error:
      return ErrorSeverity::Error;
    case Severity::Warning:
      return ErrorSeverity::Warning;
    case Severity::Advice:
      return ErrorSeverity::Advice;
  }
  return ErrorSeverity::Error;
}

}  // namespace

TransformError error_fields_from_diagnostic(const NuvDiagnostic& diagnostic) {
  TransformError error;
  error.message = std::string(diagnostic.message());
  const auto labels = diagnostic.labels();
  error.labels.reserve(labels.size());
  for (const LabeledSpan& label : labels) {
    ErrorLabel out;
    if (label.label.has_value()) out.message = std::string(label.label->as_str());
    out.start = label.span.start;
    out.end = label.span.end;
    error.labels.push_back(std::move(out));
  }
  if (auto help = diagnostic.help()) error.help_message = std::string(*help);
  error.severity = error_severity(diagnostic.severity());
  return error;
}

TransformError to_transform_error(const std::shared_ptr<const NamedSource>& source,
                                  NuvDiagnostic diagnostic) {
  TransformError error = error_fields_from_diagnostic(diagnostic);
  const DiagnosticWithSource paired(std::move(diagnostic), source);
  error.codeframe = render_report(paired);
  return error;
}

std::vector<TransformError> to_transform_errors(std::string_view file_name,
                                                std::string_view source_text,
                                                std::vector<NuvDiagnostic> diagnostics) {
  std::vector<TransformError> errors;
  if (diagnostics.empty()) return errors;
  const auto source = NamedSource::shared(std::string(file_name), std::string(source_text));
  errors.reserve(diagnostics.size());
  // Frames of far-apart labels merge into one, so a file of many repeated
  // declarations renders frames whose total grows with the square of the
  // file. Past a budget proportional to the source, the remaining
  // diagnostics keep every field but render without their frames.
  const size_t budget = std::max(kMinCodeFrameBudget, source_text.size() * kCodeFrameBudgetPerByte);
  size_t rendered = 0;
  for (NuvDiagnostic& diagnostic : diagnostics) {
    if (rendered < budget) {
      errors.push_back(to_transform_error(source, std::move(diagnostic)));
      rendered += errors.back().codeframe->size();
    } else {
      TransformError error = error_fields_from_diagnostic(diagnostic);
      error.codeframe = render_report(diagnostic);
      errors.push_back(std::move(error));
    }
  }
  return errors;
}

}  // namespace nuv::pipeline
