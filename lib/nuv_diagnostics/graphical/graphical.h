// The plain-text rendering of a diagnostic: the `codeframe` text that every
// diagnostic returned to JavaScript carries.
//
// A rendering is a header line (severity mark, code, message), the code
// frames of the labels against the diagnostic's source, and the help and
// note lines. One fixed configuration is used: 80 columns, ASCII drawing
// characters, no colours or hyperlinks, so the text holds no terminal escape
// sequences of its own. Rendering never fails outward: when a step cannot be
// completed, what was written up to then is the result.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "nuv_diagnostics/diagnostic/diagnostic.h"

namespace nuv {

// The drawing characters of code frames.
struct ThemeCharacters {
  char horizontal_bar = '-';
  char vertical_bar = '|';
  char vertical_gap = ':';
  char empty_span_mark = '^';
  char arrow_right = '>';
  char corner_top = ',';
  char corner_bottom = '`';
  char join_left = '|';
  char join_right = '|';
  char label_mark = '|';
  char underline_fill = '^';
};

// The renderer's configuration. Default-constructed it is the one the system
// uses.
struct GraphicalReportHandler {
  // Total columns: the header wraps at width - 2, help and note at width - 4.
  size_t width = 80;
  std::string_view error_mark = "x";
  std::string_view warning_mark = "!";
  std::string_view advice_mark = ">";
  ThemeCharacters characters;

  std::string render_report(const Diagnostic& diagnostic) const;
};

// The `codeframe` text of `diagnostic`, read against its source_code().
std::string render_report(const Diagnostic& diagnostic);

// True when some diagnostic of the list is an Error.
bool has_error_diagnostic(std::span<const NuvDiagnostic> diagnostics);

}  // namespace nuv
