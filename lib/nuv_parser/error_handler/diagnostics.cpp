/*
 * Turns compact error records into full diagnostics by means of a constexpr table with one row per
 * error kind. A record's kind number selects the row; the row names which payload values fill its
 * `{n}` placeholders, which spans become labels, and which rule picks the help. The table is
 * expanded from the .def file, and static assertions check its size and its placeholders at
 * compile time. Boxed diagnostics bypass the table, and a kind number beyond it is converted as
 * BinaryFile.
 */
#include "nuv_parser/error_handler/diagnostics.h"

#include <array>
#include <bit>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "nuv_diagnostics/diagnostic/shared_texts.h"
#include "nuv_diagnostics/placeholder/placeholder.h"

namespace nuv::parser {
namespace {

// Which span of the record a label points at. None marks an unfilled label slot and is skipped
// during conversion.
enum class LabelAt : uint8_t { None, S, S2, S3 };

struct LabelRow {
  LabelAt at = LabelAt::None;
  bool primary = false;
  std::string_view text;
};

// How the help is chosen. Fixed and IfFlag use the text stored in the row; the last three rules
// leave that text empty and pick one from the record's payload.
enum class HelpRule : uint8_t {
  None,
  Fixed,
  IfFlag,
  AllowedModifiers,
  SetterParameterCount,
  ConflictMarker,
};

struct HelpRow {
  HelpRule rule = HelpRule::None;
  std::string_view text;
};

// What of a record fills a placeholder.
enum class Arg : uint8_t { Text0, Text1, Text2, CodePoint, Modifier, OtherModifier, InOrOf };

struct ArgList {
  std::array<Arg, 4> args{};
  uint8_t count = 0;
};

// Lets a row write its arguments as a parenthesized list: `(TEXT(0), CODE_POINT)` placed after
// `arg_list` becomes a call that yields two entries and count 2. Entries past the count are
// value-initialized and must not be read.
template <typename... A>
constexpr ArgList arg_list(A... args) {
  static_assert(sizeof...(A) <= 4, "a row inserts at most four values");
  return ArgList{{args...}, uint8_t(sizeof...(A))};
}

struct ErrorRow {
  uint32_t code;  // 0: none
  ArgList args;
  std::string_view message;
  HelpRow help;
  std::array<LabelRow, 3> labels;
};

// The code of ReservedDeclarationName depends on the declaration word it
// names.
constexpr uint32_t kCodeByDeclarationWord = UINT32_MAX;

// The macros from here to LP are the vocabulary of the .def rows. They have to be defined when
// kRows is expanded and are removed right after it.
#define CODE_BY_DECLARATION_WORD kCodeByDeclarationWord
#define TEXT(n) Arg::Text##n
#define CODE_POINT Arg::CodePoint
#define MODIFIER Arg::Modifier
#define OTHER_MODIFIER Arg::OtherModifier
#define IN_OR_OF Arg::InOrOf
#define NO_HELP \
  HelpRow {}
#define HELP(text) \
  HelpRow { HelpRule::Fixed, text }
#define HELP_IF_FLAG(text) \
  HelpRow { HelpRule::IfFlag, text }
#define HELP_ALLOWED_MODIFIERS     \
  HelpRow {                        \
    HelpRule::AllowedModifiers, {} \
  }
#define HELP_SETTER_PARAMETER_COUNT    \
  HelpRow {                            \
    HelpRule::SetterParameterCount, {} \
  }
#define HELP_CONFLICT_MARKER     \
  HelpRow {                      \
    HelpRule::ConflictMarker, {} \
  }
// L makes a label without text, LT one with text, and LP one with text that is also marked
// primary. `L(S2)` expands to a row holding LabelAt::S2.
#define L(at)              \
  LabelRow {               \
    LabelAt::at, false, {} \
  }
#define LT(at, text) \
  LabelRow { LabelAt::at, false, text }
#define LP(at, text) \
  LabelRow { LabelAt::at, true, text }

using namespace diagnostic_texts;

// These shared texts are filled with a single value below, so a second placeholder in one of them
// would have nothing to insert.
#define NUV_DEFERRED_TEXT(name, text)     \
  constexpr std::string_view name = text; \
  static_assert(placeholder_arity(name) <= 1, #name " takes at most one value");
#include "nuv_parser/error_handler/deferred_error_kind.def"
#undef NUV_DEFERRED_TEXT

// Indexed directly by kind number, so the position of a row decides which kind it serves. A row
// with fewer than three labels leaves the rest at LabelAt::None.
constexpr ErrorRow kRows[] = {
#define NUV_DEFERRED_ERROR(name, code, args, message, help, ...) \
  ErrorRow{code, arg_list args, message, help, {{__VA_ARGS__}}},
#include "nuv_parser/error_handler/deferred_error_kind.def"
#undef NUV_DEFERRED_ERROR
};

#undef CODE_BY_DECLARATION_WORD
#undef TEXT
#undef CODE_POINT
#undef MODIFIER
#undef OTHER_MODIFIER
#undef IN_OR_OF
#undef NO_HELP
#undef HELP
#undef HELP_IF_FLAG
#undef HELP_ALLOWED_MODIFIERS
#undef HELP_SETTER_PARAMETER_COUNT
#undef HELP_CONFLICT_MARKER
#undef L
#undef LT
#undef LP

static_assert(std::size(kRows) == kDeferredErrorKindCount, "one row per kind");

// Message, help and labels are checked together because they share one argument list: a value may
// appear in a label alone and still count as inserted.
constexpr bool fills_its_arguments(const ErrorRow& row) {
  return row_placeholders_match(row.args.count, {row.message, row.help.text, row.labels[0].text,
                                                 row.labels[1].text, row.labels[2].text});
}
// Expands the rows a second time for their names alone. The other columns are swallowed by `...`,
// so the vocabulary macros are no longer needed.
#define NUV_DEFERRED_ERROR(name, ...)                                        \
  static_assert(fills_its_arguments(kRows[size_t(DeferredErrorKind::name)]), \
                "the placeholders of " #name                                 \
                " must be its arguments, `{0}` first, each "                 \
                "inserted somewhere");
#include "nuv_parser/error_handler/deferred_error_kind.def"
#undef NUV_DEFERRED_ERROR

// A code point as UTF-8; what is no Unicode scalar value shows as U+FFFD.
void append_code_point(std::string& out, char32_t c) {
  // Surrogates and values above U+10FFFF have no valid UTF-8 form and must be replaced before the
  // length is chosen.
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // For example U+2603 gives 0xE2 0x98 0x83: the top 4 bits, then two groups of 6.
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// The values a row inserts, taken from the record.
class RowValues {
 public:
  // Resolves every argument once, up front, so that message, labels and help insert the same
  // values.
  RowValues(const ArgList& list, const DeferredParseError& e) : count_(list.count) {
    for (size_t i = 0; i < count_; ++i) values_[i] = value(list.args[i], e);
  }
  // A copy would hold a view into the code_point_ of the object it was copied from.
  RowValues(const RowValues&) = delete;
  RowValues& operator=(const RowValues&) = delete;
  // `pattern` filled; a pattern without placeholders stays a view of the
  // table.
  CowStr fill(std::string_view pattern) const {
    return fill_text(pattern, std::span<const std::string_view>(values_.data(), count_));
  }

 private:
  std::string_view value(Arg arg, const DeferredParseError& e) {
    switch (arg) {
      case Arg::Text0:
        return e.text(0);
      case Arg::Text1:
        return e.text(1);
      case Arg::Text2:
        return e.text(2);
      case Arg::CodePoint:
        append_code_point(code_point_, e.code_point());
        return code_point_;
      case Arg::Modifier:
        return modifier_keyword(ModifierKind(e.byte()));
      case Arg::OtherModifier:
        return modifier_keyword(ModifierKind(e.byte2()));
      case Arg::InOrOf:
        return e.flag() ? kIn : kOf;
    }
    return {};
  }

  // Holds the UTF-8 of the code point; a row inserts it at most once, so
  // the view into it stays valid.
  std::string code_point_;
  std::array<std::string_view, 4> values_{};
  size_t count_;
};

// Matches the exact spelling, capital letter included; any other word, "Class" among them, gets
// 2414.
uint32_t declaration_word_code(std::string_view word) {
  if (word == "Interface") return 2427;
  if (word == "Enum") return 2431;
  if (word == "Type alias") return 2457;
  if (word == "Type parameter") return 2368;
  return 2414;
}

}  // namespace

NuvDiagnostic allowed_modifiers_help(NuvDiagnostic diagnostic, bool help_flag,
                                     ModifierFlags allowed) {
  // The flag separates "no set was recorded" from "the recorded set is empty"; the latter does get
  // a help.
  if (!help_flag) return diagnostic;
  switch (std::popcount(unsigned(allowed))) {
    case 0:
      return std::move(diagnostic).with_help(kNoModifiersAllowed);
    case 1:
      // Bit n of the set stands for ModifierKind n. With `allowed` 0x0100, popcount is 1 and
      // countr_zero is 8, so the keyword of kind 8 is inserted.
      return std::move(diagnostic)
          .with_help(
              fill_text(kOnlyModifierAllowed,
                        {modifier_keyword(ModifierKind(std::countr_zero(unsigned(allowed))))}));
    default:
      return std::move(diagnostic)
          .with_help(fill_text(kAllowedModifiers, {modifier_set_text(allowed)}));
  }
}

NuvDiagnostic deferred_error_to_diagnostic(DeferredParseError error) {
  const int kind = int(error.kind());
  if (error.kind() == DeferredErrorKind::Diagnostic) return std::move(error).take_diagnostic();
  // Indexing kRows with such a number would read past its end. The recursion stops after one step,
  // since BinaryFile is number 2 and has a row.
  if (kind >= kDeferredErrorKindCount) {
    return deferred_error_to_diagnostic(
        DeferredParseError::at(DeferredErrorKind::BinaryFile, Span()));
  }
  const ErrorRow& row = kRows[kind];

  const RowValues values(row.args, error);
  CowStr message = values.fill(row.message);
  uint32_t code = row.code;
  // The declaration word is the second text of the record: "Enum" there gives 2431.
  if (code == kCodeByDeclarationWord) code = declaration_word_code(error.text(1));
  NuvDiagnostic diagnostic = code ? ts_error(std::to_string(code), std::move(message))
                                  : NuvDiagnostic::error(std::move(message));

  DiagnosticLabels labels;
  // Labels come out in row order, not in source order. `continue` inside the switch goes on with
  // the next label, so an optional span that is absent drops its label instead of producing one at
  // an empty span.
  for (const LabelRow& label : row.labels) {
    Span span;
    switch (label.at) {
      case LabelAt::None:
        continue;
      case LabelAt::S:
        span = error.span();
        break;
      case LabelAt::S2:
        if (!error.has(DeferredParseError::kHasSpan2)) continue;
        span = error.span2();
        break;
      case LabelAt::S3:
        if (!error.has(DeferredParseError::kHasSpan3)) continue;
        span = error.span3();
        break;
    }
    std::optional<CowStr> text;
    // A label without text stays nullopt, which differs from a label with an empty string.
    if (!label.text.empty()) text = values.fill(label.text);
    labels.push_back(LabeledSpan{std::move(text), span, label.primary});
  }
  if (!labels.empty()) diagnostic = std::move(diagnostic).with_labels(std::move(labels));

  switch (row.help.rule) {
    case HelpRule::None:
      break;
    case HelpRule::Fixed:
      diagnostic = std::move(diagnostic).with_help(values.fill(row.help.text));
      break;
    case HelpRule::IfFlag:
      if (error.flag()) {
        diagnostic = std::move(diagnostic).with_help(values.fill(row.help.text));
      }
      break;
    case HelpRule::AllowedModifiers:
      diagnostic = allowed_modifiers_help(
          std::move(diagnostic), error.has(DeferredParseError::kHasAllowed), error.allowed());
      break;
    case HelpRule::SetterParameterCount:
      // value() is the number of parameters found; zero asks for one, anything else asks for the
      // extras to go.
      diagnostic =
          std::move(diagnostic)
              .with_help(error.value() == 0 ? kAddSetterParameter : kRemoveSetterParameters);
      break;
    case HelpRule::ConflictMarker:
      // The second span is present when a further marker was found; without it the conflict is
      // described as incomplete.
      diagnostic =
          std::move(diagnostic)
              .with_help(error.has(DeferredParseError::kHasSpan2) ? kConflictMarkerHelp
                                                                  : kIncompleteConflictMarkerHelp);
      break;
  }
  return diagnostic;
}

void extend_diagnostics_from_errors(DeferredErrorList& errors,
                                    std::vector<NuvDiagnostic>& diagnostics) {
  // One diagnostic is appended per record, so a single reservation covers the whole loop.
  diagnostics.reserve(diagnostics.size() + errors.size());
  for (DeferredParseError& error : errors) {
    diagnostics.push_back(deferred_error_to_diagnostic(std::move(error)));
  }
  errors.clear();
}

}  // namespace nuv::parser
