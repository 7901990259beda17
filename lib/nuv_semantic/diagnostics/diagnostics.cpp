#include "nuv_semantic/diagnostics/diagnostics.h"

#include <array>
#include <iterator>
#include <string>
#include <utility>

#include "nuv_diagnostics/diagnostic/shared_texts.h"

namespace nuv::semantic {
namespace {

using namespace diagnostic_texts;

enum class LabelAt : uint8_t { None, S, S2 };

struct LabelRow {
  LabelAt at = LabelAt::None;
  bool message = false;  // the label's text is the message
  std::string_view text;
};

struct ErrorRow {
  uint32_t code;  // 0: none
  std::string_view message;
  std::string_view help;  // empty: none
  std::string_view note;  // empty: none
  std::array<LabelRow, 2> labels;
};

#define NUV_SEMANTIC_TEXT(name, text) constexpr std::string_view name = text;
#include "nuv_semantic/diagnostics/semantic_error_kind.def"
#undef NUV_SEMANTIC_TEXT

#define NO_HELP \
  std::string_view {}
#define HELP(text) std::string_view(text)
#define NO_NOTE \
  std::string_view {}
#define NOTE(text) std::string_view(text)
#define L(at)              \
  LabelRow {               \
    LabelAt::at, false, {} \
  }
#define LT(at, text) \
  LabelRow { LabelAt::at, false, text }
#define LM(at)            \
  LabelRow {              \
    LabelAt::at, true, {} \
  }

constexpr ErrorRow kRows[] = {
#define NUV_SEMANTIC_ERROR(name, code, message, help, note, ...) \
  ErrorRow{code, message, help, note, {{__VA_ARGS__}}},
#include "nuv_semantic/diagnostics/semantic_error_kind.def"
#undef NUV_SEMANTIC_ERROR
};

static_assert(std::size(kRows) == kSemanticErrorCount, "NestingTooDeep is the last row");

#undef NO_HELP
#undef HELP
#undef NO_NOTE
#undef NOTE
#undef L
#undef LT
#undef LM

// Which text a placeholder at the start of `rest` (just after a `{`)
// inserts: 0 or 1, or -1 when `rest` starts no placeholder.
int placeholder_at(std::string_view rest) {
  if (rest.size() < 2 || rest[1] != '}') return -1;
  if (rest[0] == '0') return 0;
  if (rest[0] == '1') return 1;
  return -1;
}

// The text of a pattern; none when it inserts an absent text. A pattern
// without placeholders stays a view of the table.
std::optional<CowStr> format_text(std::string_view pattern, const ErrorTexts& texts) {
  if (pattern.find('{') == std::string_view::npos) return CowStr(pattern);
  std::string out;
  out.reserve(pattern.size() + 16);
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '{') {
      const int which = placeholder_at(pattern.substr(i + 1));
      if (which >= 0) {
        const ErrorText& text = which == 0 ? texts.first : texts.second;
        if (!text) return std::nullopt;
        out.append(*text);
        i += 2;
        continue;
      }
    }
    out += pattern[i];
  }
  return CowStr(std::move(out));
}

// An absent text in a message or a label inserts nothing.
CowStr format_required(std::string_view pattern, const ErrorTexts& texts) {
  if (std::optional<CowStr> text = format_text(pattern, texts)) return std::move(*text);
  ErrorTexts filled{texts.first.value_or(""), texts.second.value_or("")};
  return std::move(*format_text(pattern, filled));
}

NuvDiagnostic build(SemanticError kind, Span span, Span span2, const ErrorTexts& texts) {
  const ErrorRow& row = kRows[size_t(kind)];
  CowStr message = format_required(row.message, texts);
  NuvDiagnostic d = row.code != 0 ? ts_error(std::to_string(row.code), std::move(message))
                                  : NuvDiagnostic::error(std::move(message));
  if (!row.help.empty()) {
    if (std::optional<CowStr> help = format_text(row.help, texts)) {
      d = std::move(d).with_help(std::move(*help));
    }
  }
  if (!row.note.empty()) d = std::move(d).with_note(format_required(row.note, texts));
  for (const LabelRow& label : row.labels) {
    if (label.at == LabelAt::None) continue;
    const Span at = label.at == LabelAt::S ? span : span2;
    if (label.message) {
      d = std::move(d).and_label(LabeledSpan::at(at, format_required(row.message, texts)));
    } else if (label.text.empty()) {
      d = std::move(d).and_label(LabeledSpan::underline(at));
    } else {
      d = std::move(d).and_label(LabeledSpan::at(at, format_required(label.text, texts)));
    }
  }
  return d;
}

}  // namespace

NuvDiagnostic semantic_error(SemanticError kind, Span span, ErrorTexts texts) {
  return build(kind, span, Span(), texts);
}

NuvDiagnostic semantic_error(SemanticError kind, Span span, Span span2, ErrorTexts texts) {
  return build(kind, span, span2, texts);
}

}  // namespace nuv::semantic
