/*
 * Builds diagnostics and writes them out as display text and debug text. A factory puts the fields
 * into one heap record; the `&&` builders then edit that record in place and hand the owning
 * pointer on, so a chain of calls keeps a single record. The label setters end in replace_labels,
 * while and_label appends. The debug texts of structures come from append helpers that add to one
 * shared string, so nested parts land in field order.
 */
#include "nuv_diagnostics/diagnostic/diagnostic.h"

#include <cstdio>
#include <ostream>

namespace nuv {

namespace {

// The result borrows from `text`, so it may be used only while that optional lives and keeps its
// value.
std::optional<std::string_view> view_of(const std::optional<CowStr>& text) {
  if (!text) return std::nullopt;
  return text->as_str();
}

// A quoted string literal with the escapes of the debug form.
void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (char ch : text) {
    switch (ch) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (uint8_t(ch) < 0x20 || ch == 0x7F) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", unsigned(uint8_t(ch)));
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

void append_optional(std::string& out, const std::optional<CowStr>& text) {
  if (!text) {
    out += "None";
    return;
  }
  out += "Some(";
  append_quoted(out, text->as_str());
  out += ')';
}

void append_code(std::string& out, const NuvCode& code) {
  out += "NuvCode { scope: ";
  append_optional(out, code.scope);
  out += ", number: ";
  append_optional(out, code.number);
  out += " }";
}

void append_label(std::string& out, const LabeledSpan& label) {
  out += "LabeledSpan { label: ";
  append_optional(out, label.label);
  out += ", span: ";
  out += debug_text(label.span);
  out += ", primary: ";
  out += label.primary ? "true" : "false";
  out += " }";
}

void append_inner(std::string& out, const NuvDiagnosticInner& inner) {
  out += "NuvDiagnosticInner { message: ";
  append_quoted(out, inner.message.as_str());
  out += ", labels: [";
  for (size_t i = 0; i < inner.labels.size(); ++i) {
    if (i != 0) out += ", ";
    append_label(out, inner.labels[i]);
  }
  out += "], help: ";
  append_optional(out, inner.help);
  out += ", note: ";
  append_optional(out, inner.note);
  out += ", severity: ";
  out += debug_text(inner.severity);
  out += ", code: ";
  append_code(out, inner.code);
  out += ", url: ";
  append_optional(out, inner.url);
  out += " }";
}

}  // namespace

std::string NuvCode::display_text() const {
  std::string out;
  // Presence decides, not length: a scope that is set but empty with number "5" gives "(5)".
  if (scope && number) {
    out.append(scope->as_str());
    out += '(';
    out.append(number->as_str());
    out += ')';
  } else if (scope) {
    out.append(scope->as_str());
  } else if (number) {
    out.append(number->as_str());
  }
  return out;
}

std::ostream& operator<<(std::ostream& os, const Diagnostic& diagnostic) {
  return os << diagnostic.message();
}

std::ostream& operator<<(std::ostream& os, const NuvDiagnostic& diagnostic) {
  return os << diagnostic.message();
}

namespace diagnostic_detail {

std::optional<std::string> Record::code() const {
  // display_text gives "" when neither part is set; this test turns that case into an absent code
  // instead.
  if (!inner.code.is_some()) return std::nullopt;
  return inner.code.display_text();
}
std::optional<std::string_view> Record::help() const { return view_of(inner.help); }
std::optional<std::string_view> Record::note() const { return view_of(inner.note); }
std::optional<std::string_view> Record::url() const { return view_of(inner.url); }

}  // namespace diagnostic_detail

NuvDiagnostic::~NuvDiagnostic() = default;

NuvDiagnostic NuvDiagnostic::new_(Severity severity, CowStr message) {
  NuvDiagnosticInner inner;
  inner.message = std::move(message);
  inner.severity = severity;
  return NuvDiagnostic(std::make_unique<diagnostic_detail::Record>(std::move(inner)));
}

// The handle is move-only, so a second diagnostic has to be asked for by name. The fields are
// copied into a new record, and later edits to one do not show in the other.
NuvDiagnostic NuvDiagnostic::clone() const {
  return NuvDiagnostic(std::make_unique<diagnostic_detail::Record>(record_->inner));
}

// Like the other builders, this moves the pointer out, which leaves the diagnostic it was called
// on with a null record. Use the returned one: `d = std::move(d).with_help(...)`.
NuvDiagnostic NuvDiagnostic::with_help(CowStr help) && {
  record_->inner.help = std::move(help);
  return std::move(*this);
}

NuvDiagnostic NuvDiagnostic::with_note(CowStr note) && {
  record_->inner.note = std::move(note);
  return std::move(*this);
}

// The old labels end up in the by-value parameter and are destroyed with it.
NuvDiagnostic NuvDiagnostic::replace_labels(DiagnosticLabels labels) && {
  // Swapping (rather than assigning) drops the old heap storage with the old
  // labels, so a diagnostic that had three labels is back to inline storage.
  record_->inner.labels.swap(labels);
  return std::move(*this);
}

NuvDiagnostic NuvDiagnostic::with_label(Span span) && {
  return std::move(*this).with_label(LabeledSpan::underline(span));
}

NuvDiagnostic NuvDiagnostic::with_label(LabeledSpan label) && {
  DiagnosticLabels labels;
  labels.push_back(std::move(label));
  return std::move(*this).replace_labels(std::move(labels));
}

NuvDiagnostic NuvDiagnostic::with_labels(LabeledSpan first, LabeledSpan second) && {
  DiagnosticLabels labels;
  labels.push_back(std::move(first));
  labels.push_back(std::move(second));
  return std::move(*this).replace_labels(std::move(labels));
}

NuvDiagnostic NuvDiagnostic::with_labels(Span first, Span second) && {
  return std::move(*this).with_labels(LabeledSpan::underline(first),
                                      LabeledSpan::underline(second));
}

NuvDiagnostic NuvDiagnostic::with_labels(std::initializer_list<LabeledSpan> labels) && {
  // Elements of an initializer_list are const, so the labels are copied here, not moved.
  return std::move(*this).replace_labels(DiagnosticLabels(labels));
}

NuvDiagnostic NuvDiagnostic::and_label(LabeledSpan label) && {
  // Growing the vector can move its elements, so a span taken earlier from labels() must not be
  // used after this.
  record_->inner.labels.push_back(std::move(label));
  return std::move(*this);
}

NuvDiagnostic NuvDiagnostic::with_error_code(CowStr scope, CowStr number) && {
  NuvCode& code = record_->inner.code;
  // The two parts are tested separately, so a code can be mixed: with number "17004" already set,
  // a call with "TS" and "1" gives TS(17004).
  if (!code.scope) code.scope = std::move(scope);
  if (!code.number) code.number = std::move(number);
  return std::move(*this);
}

NuvDiagnostic ts_error(CowStr number, CowStr message) {
  // The new error has no code yet, so both parts are taken, and a later with_error_code cannot
  // change them.
  return NuvDiagnostic::error(std::move(message)).with_error_code("TS", std::move(number));
}

std::string debug_text(Severity severity) {
  switch (severity) {
    case Severity::Advice:
      return "Advice";
    case Severity::Warning:
      return "Warning";
    case Severity::Error:
      return "Error";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer: 7 gives
  // "Severity(7)".
  return "Severity(" + std::to_string(int(severity)) + ")";
}

std::string debug_text(const NuvCode& code) {
  std::string out;
  append_code(out, code);
  return out;
}

std::string debug_text(const LabeledSpan& label) {
  std::string out;
  append_label(out, label);
  return out;
}

std::string debug_text(const NuvDiagnosticInner& inner) {
  std::string out;
  append_inner(out, inner);
  return out;
}

std::string debug_text(const NuvDiagnostic& diagnostic) {
  std::string out = "NuvDiagnostic { inner: ";
  append_inner(out, diagnostic.inner());
  out += " }";
  return out;
}

}  // namespace nuv
