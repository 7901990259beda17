/*
 * Builds the report in one string, top to bottom: a blank line, the header, the code frames, then
 * help and note. A header or help text short enough in bytes is copied directly; otherwise
 * wrap_text lays it out with a first and a continuation prefix. The frames append to the same
 * string, so their failure ends the report there.
 */
#include "nuv_diagnostics/graphical/graphical.h"

#include "nuv_diagnostics/graphical/code_frame.h"
#include "nuv_diagnostics/graphical/text_wrap.h"
#include "nuv_diagnostics/named_source/named_source.h"

namespace nuv {

namespace {

std::string_view trim_trailing_spaces(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return text.substr(0, n);
}

// Keeps a width below 2 or 4 at 0 columns; plain size_t subtraction would wrap to a huge width.
size_t saturating_sub(size_t a, size_t b) { return a > b ? a - b : 0; }

bool has_newline(std::string_view text) { return text.find('\n') != std::string_view::npos; }

}  // namespace

std::string GraphicalReportHandler::render_report(const Diagnostic& diagnostic) const {
  std::string out = "\n";

  std::string_view mark;
  switch (diagnostic.severity()) {
    case Severity::Error:
      mark = error_mark;
      break;
    case Severity::Warning:
      mark = warning_mark;
      break;
    case Severity::Advice:
      mark = advice_mark;
      break;
  }

  std::string header;
  if (const std::optional<std::string> code = diagnostic.code()) {
    header = *code;
    header += ": ";
  }
  header += diagnostic.message();

  const size_t header_width = saturating_sub(width, 2);
  // The 3 is the two leading spaces and the one after the mark: 74 bytes with a one-byte mark make
  // 78 and stay whole, 75 wrap.
  if (!has_newline(header) && mark.size() + header.size() + 3 <= header_width) {
    out += "  ";
    out += mark;
    out += ' ';
    out += trim_trailing_spaces(header);
  } else {
    std::string first_prefix = "  ";
    first_prefix += mark;
    first_prefix += ' ';
    std::string rest_prefix = "  ";
    rest_prefix += characters.vertical_bar;
    rest_prefix += ' ';
    out += wrap_text(header, header_width, first_prefix, rest_prefix);
  }
  out += '\n';

  const NamedSource* source = diagnostic.source_code();
  const std::span<const LabeledSpan> labels = diagnostic.labels();
  if (source != nullptr && !labels.empty()) {
    // On false, help and note are dropped too, and a header row begun by the frame stays in the
    // text.
    if (!render_code_frames(*this, out, labels, source->text(), source->name(),
                            source->line_index()))
      return out;
  }

  const size_t section_width = saturating_sub(width, 4);
  if (const std::optional<std::string_view> help = diagnostic.help()) {
    // "  help: " takes 8 columns, leaving 68 of 76.
    if (!has_newline(*help) && help->size() + 8 <= section_width) {
      out += "  help: ";
      out += trim_trailing_spaces(*help);
    } else {
      out += wrap_text(*help, section_width, "  help: ", "        ");
    }
    out += '\n';
  }

  if (const std::optional<std::string_view> note = diagnostic.note()) {
    out += wrap_text(*note, section_width, "  note: ", "           ");
    out += '\n';
  }
  return out;
}

std::string render_report(const Diagnostic& diagnostic) {
  return GraphicalReportHandler().render_report(diagnostic);
}

bool has_error_diagnostic(std::span<const NuvDiagnostic> diagnostics) {
  for (const NuvDiagnostic& diagnostic : diagnostics) {
    if (diagnostic.severity() == Severity::Error) return true;
  }
  return false;
}

}  // namespace nuv
