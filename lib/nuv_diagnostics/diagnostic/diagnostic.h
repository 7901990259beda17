// The diagnostic record every stage reports input problems with, its
// builders, and the accessor interface the renderer and the binding read.
//
// A `NuvDiagnostic` is one owning pointer to a heap record, so lists of
// diagnostics stay one word per entry and moving one is a pointer copy. Its
// texts are static or owned (`CowStr`); nothing refers into the arena.
// Problems in the input are never exceptions: stages return lists of these.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "absl/container/inlined_vector.h"
#include "nuv_str/cow_str/cow_str.h"
#include "nuv_span/span/span.h"

namespace nuv {

class NamedSource;

enum class Severity : uint8_t { Advice = 0, Warning = 1, Error = 2 };

struct NuvCode {
  // "TS" for TypeScript-compatible codes, "vavuv-compiler", ...
  std::optional<CowStr> scope;
  // "2528", or a category name.
  std::optional<CowStr> number;

  bool is_some() const { return scope.has_value() || number.has_value(); }
  // "TS(2528)" with both parts, the present part alone, "" with neither.
  std::string display_text() const;
};

struct LabeledSpan {
  std::optional<CowStr> label;
  Span span;
  bool primary = false;

  // Not primary, no text.
  static LabeledSpan underline(Span span) { return {std::nullopt, span, false}; }
  // Not primary, with text.
  static LabeledSpan at(Span span, CowStr label) { return {std::move(label), span, false}; }
  static LabeledSpan primary_underline(Span span) { return {std::nullopt, span, true}; }
  static LabeledSpan primary_at(Span span, CowStr label) { return {std::move(label), span, true}; }
};

// Two labels fit inline; a third moves the labels to the heap.
using DiagnosticLabels = absl::InlinedVector<LabeledSpan, 2>;

// The read-only view of a diagnostic that rendering and conversion use. A
// virtual interface: it is read once per diagnostic, at the end of a call.
class Diagnostic {
 public:
  virtual ~Diagnostic() = default;

  // The generic error operations: no underlying source or cause.
  const Diagnostic* source() const { return nullptr; }
  std::string_view description() const { return "description() is deprecated; use Display"; }
  const Diagnostic* cause() const { return nullptr; }

  // The display text of the code; none when neither part is set.
  virtual std::optional<std::string> code() const = 0;
  virtual Severity severity() const = 0;
  virtual std::optional<std::string_view> help() const = 0;
  virtual std::optional<std::string_view> note() const = 0;
  virtual std::optional<std::string_view> url() const = 0;
  // The source to render against; null when the diagnostic is not paired
  // with one.
  virtual const NamedSource* source_code() const = 0;
  // In insertion order.
  virtual std::span<const LabeledSpan> labels() const = 0;
  // The display text.
  virtual std::string_view message() const = 0;

  std::string display_text() const { return std::string(message()); }

 protected:
  Diagnostic() = default;
  Diagnostic(const Diagnostic&) = default;
  Diagnostic(Diagnostic&&) = default;
  Diagnostic& operator=(const Diagnostic&) = default;
  Diagnostic& operator=(Diagnostic&&) = default;
};

// Writes the message, honouring the stream's width, fill and alignment.
std::ostream& operator<<(std::ostream& os, const Diagnostic& diagnostic);

// The fields, in the order of the debug text.
struct NuvDiagnosticInner {
  CowStr message;
  DiagnosticLabels labels;
  std::optional<CowStr> help;
  std::optional<CowStr> note;
  Severity severity = Severity::Error;
  NuvCode code;
  std::optional<CowStr> url;  // a documentation link
};

namespace diagnostic_detail {
// The heap record: the fields plus the accessor interface over them.
class Record final : public Diagnostic {
 public:
  explicit Record(NuvDiagnosticInner inner_) : inner(std::move(inner_)) {}

  std::optional<std::string> code() const override;
  Severity severity() const override { return inner.severity; }
  std::optional<std::string_view> help() const override;
  std::optional<std::string_view> note() const override;
  std::optional<std::string_view> url() const override;
  const NamedSource* source_code() const override { return nullptr; }
  std::span<const LabeledSpan> labels() const override { return inner.labels; }
  std::string_view message() const override { return inner.message; }

  NuvDiagnosticInner inner;
};
}  // namespace diagnostic_detail

class NuvDiagnostic {
 public:
  static NuvDiagnostic new_(Severity severity, CowStr message);
  static NuvDiagnostic error(CowStr message) { return new_(Severity::Error, std::move(message)); }
  static NuvDiagnostic warn(CowStr message) { return new_(Severity::Warning, std::move(message)); }

  // Builders take the diagnostic by value (`&&`) and return it, so they chain:
  //   NuvDiagnostic::error("...").with_help("...").with_label(span)
  NuvDiagnostic with_help(CowStr help) &&;
  NuvDiagnostic with_note(CowStr note) &&;
  // Replaces all labels by this one.
  NuvDiagnostic with_label(Span span) &&;
  NuvDiagnostic with_label(LabeledSpan label) &&;
  // Replaces all labels by these, in order.
  NuvDiagnostic with_labels(LabeledSpan first, LabeledSpan second) &&;
  NuvDiagnostic with_labels(Span first, Span second) &&;
  NuvDiagnostic with_labels(std::initializer_list<LabeledSpan> labels) &&;
  template <typename R>
  requires requires(R& r) {
    std::begin(r);
    std::end(r);
  }
  NuvDiagnostic with_labels(R&& labels) && {
    DiagnosticLabels fresh;
    for (auto&& label : labels) fresh.push_back(LabeledSpan(std::forward<decltype(label)>(label)));
    return std::move(*this).replace_labels(std::move(fresh));
  }
  // Appends one label after the existing ones.
  NuvDiagnostic and_label(LabeledSpan label) &&;
  NuvDiagnostic and_label(Span span) && {
    return std::move(*this).and_label(LabeledSpan::underline(span));
  }
  // Sets each part of the code only if it is still absent: the first code wins.
  NuvDiagnostic with_error_code(CowStr scope, CowStr number) &&;

  NuvDiagnostic(NuvDiagnostic&&) noexcept = default;
  NuvDiagnostic& operator=(NuvDiagnostic&&) noexcept = default;
  ~NuvDiagnostic();
  NuvDiagnostic clone() const;

  // The fields, for producers that set severity, code or url directly.
  NuvDiagnosticInner& inner() { return record_->inner; }
  const NuvDiagnosticInner& inner() const { return record_->inner; }

  // The accessor interface; a bare diagnostic has no source code.
  const Diagnostic& as_diagnostic() const { return *record_; }
  operator const Diagnostic&() const { return *record_; }

  std::string_view message() const { return record_->inner.message; }
  Severity severity() const { return record_->inner.severity; }
  std::span<const LabeledSpan> labels() const { return record_->inner.labels; }
  std::optional<std::string_view> help() const { return record_->help(); }
  std::optional<std::string_view> note() const { return record_->note(); }
  std::optional<std::string_view> url() const { return record_->url(); }
  std::optional<std::string> code() const { return record_->code(); }
  const NamedSource* source_code() const { return nullptr; }
  std::string display_text() const { return std::string(message()); }

 private:
  explicit NuvDiagnostic(std::unique_ptr<diagnostic_detail::Record> record)
      : record_(std::move(record)) {}
  NuvDiagnostic replace_labels(DiagnosticLabels labels) &&;

  std::unique_ptr<diagnostic_detail::Record> record_;
};

static_assert(sizeof(NuvDiagnostic) == sizeof(void*));

// An error with the code scope "TS" and the given number.
NuvDiagnostic ts_error(CowStr number, CowStr message);

std::ostream& operator<<(std::ostream& os, const NuvDiagnostic& diagnostic);

// Structure-form debug texts:
//   NuvDiagnostic { inner: NuvDiagnosticInner { message: "…", labels: [...],
//   help: None, note: None, severity: Error, code: NuvCode { scope: None,
//   number: None }, url: None } }
std::string debug_text(Severity severity);
std::string debug_text(const NuvCode& code);
std::string debug_text(const LabeledSpan& label);
std::string debug_text(const NuvDiagnosticInner& inner);
std::string debug_text(const NuvDiagnostic& diagnostic);

}  // namespace nuv
