/*
 * Turns an error kind, its spans and up to two texts into a finished diagnostic. The rows are
 * expanded at compile time from a shared definition list into kRows, which is indexed by the kind,
 * and static assertions check their count and placeholders. Both semantic_error overloads go
 * through build, which fills the message and then adds help, notes and labels.
 */
#include "nuv_semantic/diagnostics/diagnostics.h"

#include <array>
#include <iterator>
#include <span>
#include <string>
#include <utility>

#include "nuv_diagnostics/diagnostic/shared_texts.h"
#include "nuv_diagnostics/placeholder/placeholder.h"

namespace nuv::semantic {
namespace {

using namespace diagnostic_texts;

enum class LabelAt : uint8_t { None, S, S2 };

// A note, or a label: bare, with a text, or with the message as its text.
struct DetailRow {
  // With the defaults, no note and no label position, an entry is unused and build skips it.
  bool note = false;
  LabelAt at = LabelAt::None;
  bool message = false;  // the label's text is the message
  std::string_view text;
};

struct ErrorRow {
  uint32_t code;  // 0: none
  uint8_t arg_count;
  std::string_view message;
  std::string_view help;  // empty: none
  std::array<DetailRow, 3> details;
};

// The row's argument list comes in parentheses, so `count_args args` expands to a call: two TEXT
// entries, each replaced by 0, give 2.
template <typename... A>
constexpr uint8_t count_args(A...) {
  return uint8_t(sizeof...(A));
}

#define NUV_SEMANTIC_TEXT(name, text) constexpr std::string_view name = text;
#include "nuv_semantic/diagnostics/semantic_error_kind.def"
#undef NUV_SEMANTIC_TEXT

// A text the caller passes; the name only says what it is.
#define TEXT(name) 0
#define NO_HELP \
  std::string_view {}
#define HELP(text) std::string_view(text)
#define NOTE(text) \
  DetailRow { true, LabelAt::None, false, text }
#define L(at)                     \
  DetailRow {                     \
    false, LabelAt::at, false, {} \
  }
#define LT(at, text) \
  DetailRow { false, LabelAt::at, false, text }
#define LM(at)                   \
  DetailRow {                    \
    false, LabelAt::at, true, {} \
  }

// The SemanticError enum expands the same list, so row order and enumerator values agree. Details
// a row does not give keep their defaults.
constexpr ErrorRow kRows[] = {
#define NUV_SEMANTIC_ERROR(name, code, args, message, help, ...) \
  ErrorRow{code, count_args args, message, help, {{__VA_ARGS__}}},
#include "nuv_semantic/diagnostics/semantic_error_kind.def"
#undef NUV_SEMANTIC_ERROR
};

static_assert(std::size(kRows) == kSemanticErrorCount, "NestingTooDeep is the last row");
static_assert(kMaxErrorTexts == 2, "ErrorTexts holds two texts");

#undef TEXT
#undef NO_HELP
#undef HELP
#undef NOTE
#undef L
#undef LT
#undef LM

constexpr bool fills_its_arguments(const ErrorRow& row) {
  return row.arg_count <= kMaxErrorTexts &&
         row_placeholders_match(row.arg_count, {row.message, row.help, row.details[0].text,
                                                row.details[1].text, row.details[2].text});
}
// One assertion for each row, so that a failed build names the row at fault.
#define NUV_SEMANTIC_ERROR(name, ...)                                    \
  static_assert(fills_its_arguments(kRows[size_t(SemanticError::name)]), \
                "the placeholders of " #name                             \
                " must be its arguments, `{0}` first, each "             \
                "inserted somewhere");
#include "nuv_semantic/diagnostics/semantic_error_kind.def"
#undef NUV_SEMANTIC_ERROR

NuvDiagnostic build(SemanticError kind, Span span, Span span2, const ErrorTexts& texts) {
  const ErrorRow& row = kRows[size_t(kind)];
  // An absent text inserts nothing; a help that inserts one is left out.
  const std::string_view values[kMaxErrorTexts] = {texts.first.value_or(""),
                                                   texts.second.value_or("")};
  // Cut to the row's own count, so a surplus text passed by the caller is ignored.
  const std::span<const std::string_view> args(values, row.arg_count);
  // Bit 0 marks a missing first text and bit 1 a missing second. For {"foo", none} the mask is 2,
  // which drops a help that inserts `{1}` but keeps one that uses only `{0}`.
  const unsigned absent = (texts.first ? 0u : 1u) | (texts.second ? 0u : 2u);
  NuvDiagnostic d = row.code != 0 ? ts_error(std::to_string(row.code), fill_text(row.message, args))
                                  : NuvDiagnostic::error(fill_text(row.message, args));
  if (!row.help.empty() && (placeholder_set(row.help) & absent) == 0) {
    d = std::move(d).with_help(fill_text(row.help, args));
  }
  // Labels are added in row order, which need not follow the positions of the spans.
  for (const DetailRow& detail : row.details) {
    if (detail.note) {
      d = std::move(d).with_note(fill_text(detail.text, args));
      continue;
    }
    if (detail.at == LabelAt::None) continue;
    const Span at = detail.at == LabelAt::S ? span : span2;
    if (detail.message) {
      d = std::move(d).and_label(LabeledSpan::at(at, fill_text(row.message, args)));
    } else if (detail.text.empty()) {
      d = std::move(d).and_label(LabeledSpan::underline(at));
    } else {
      d = std::move(d).and_label(LabeledSpan::at(at, fill_text(detail.text, args)));
    }
  }
  return d;
}

}  // namespace

NuvDiagnostic semantic_error(SemanticError kind, Span span, ErrorTexts texts) {
  // The second span is a default one here, so this form suits rows whose labels are all at S.
  return build(kind, span, Span(), texts);
}

NuvDiagnostic semantic_error(SemanticError kind, Span span, Span span2, ErrorTexts texts) {
  return build(kind, span, span2, texts);
}

}  // namespace nuv::semantic
