// The call's source, paired with each diagnostic for rendering.
//
// One `NamedSource` (file name and full text) is made per call and shared by
// every diagnostic of that call; `DiagnosticWithSource` offers a diagnostic
// together with it through the accessor interface, which is what the code
// frame renderer reads.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "nuv_data_structures/line_index/line_index.h"
#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "nuv_diagnostics/source_span/source_span.h"

namespace nuv {

class NamedSource {
 public:
  NamedSource(std::string name, std::string text)
      : name_(std::move(name)), text_(std::move(text)) {}

  static std::shared_ptr<const NamedSource> shared(std::string name, std::string text) {
    return std::make_shared<const NamedSource>(std::move(name), std::move(text));
  }

  std::string_view name() const { return name_; }
  std::string_view text() const { return text_; }

  // Every line start of the text (LF, CR, CR LF), found on first use and
  // shared by all the diagnostics rendered against this source (a file with
  // thousands of errors is scanned once, not once per error); none for a
  // text past 32-bit offsets, which the renderer scans instead.
  const LineIndex* line_index() const {
    if (text_.size() > UINT32_MAX) return nullptr;
    std::call_once(lines_once_, [this] { lines_.emplace(text_, LineEnds::LineFeedOrReturn); });
    return &*lines_;
  }

 private:
  std::string name_;
  std::string text_;
  mutable std::once_flag lines_once_;
  mutable std::optional<LineIndex> lines_;
};

class DiagnosticWithSource final : public Diagnostic {
 public:
  DiagnosticWithSource(NuvDiagnostic diagnostic, std::shared_ptr<const NamedSource> source)
      : diagnostic_(std::move(diagnostic)), source_(std::move(source)) {}

  DiagnosticWithSource(DiagnosticWithSource&&) = default;
  DiagnosticWithSource& operator=(DiagnosticWithSource&&) = default;

  const NuvDiagnostic& diagnostic() const { return diagnostic_; }
  NuvDiagnostic into_diagnostic() && { return std::move(diagnostic_); }
  const std::shared_ptr<const NamedSource>& named_source() const { return source_; }

  // The source is the shared one; everything else is the diagnostic's.
  std::optional<std::string> code() const override { return diagnostic_.code(); }
  Severity severity() const override { return diagnostic_.severity(); }
  std::optional<std::string_view> help() const override { return diagnostic_.help(); }
  std::optional<std::string_view> note() const override { return diagnostic_.note(); }
  std::optional<std::string_view> url() const override { return diagnostic_.url(); }
  const NamedSource* source_code() const override { return source_.get(); }
  std::span<const LabeledSpan> labels() const override { return diagnostic_.labels(); }
  std::string_view message() const override { return diagnostic_.message(); }

 private:
  NuvDiagnostic diagnostic_;
  std::shared_ptr<const NamedSource> source_;
};

// The wrapper presents itself as the diagnostic: "NuvDiagnostic { inner: … }",
// the source left out.
std::string debug_text(const DiagnosticWithSource& diagnostic);

}  // namespace nuv
