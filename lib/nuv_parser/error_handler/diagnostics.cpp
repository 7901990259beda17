#include "nuv_parser/error_handler/diagnostics.h"

#include <array>
#include <bit>
#include <string>
#include <string_view>
#include <utility>

#include "nuv_diagnostics/diagnostic/shared_texts.h"

namespace nuv::parser {
namespace {

enum class LabelAt : uint8_t { None, S, S2, S3 };

struct LabelRow {
  LabelAt at = LabelAt::None;
  bool primary = false;
  std::string_view text;
};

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

struct ErrorRow {
  int number;
  uint32_t code;  // 0: none
  std::string_view message;
  HelpRow help;
  std::array<LabelRow, 3> labels;
};

// The code of ReservedDeclarationName depends on the declaration word it
// names.
constexpr uint32_t kCodeByDeclarationWord = UINT32_MAX;

#define CODE_BY_DECLARATION_WORD kCodeByDeclarationWord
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
#define L(at)              \
  LabelRow {               \
    LabelAt::at, false, {} \
  }
#define LT(at, text) \
  LabelRow { LabelAt::at, false, text }
#define LP(at, text) \
  LabelRow { LabelAt::at, true, text }

using namespace diagnostic_texts;

constexpr ErrorRow kRows[] = {
#define NUV_DEFERRED_ERROR(number, name, code, message, help, ...) \
  ErrorRow{number, code, message, help, {{__VA_ARGS__}}},
#include "nuv_parser/error_handler/deferred_error_kind.def"
#undef NUV_DEFERRED_ERROR
};

#undef CODE_BY_DECLARATION_WORD
#undef NO_HELP
#undef HELP
#undef HELP_IF_FLAG
#undef HELP_ALLOWED_MODIFIERS
#undef HELP_SETTER_PARAMETER_COUNT
#undef HELP_CONFLICT_MARKER
#undef L
#undef LT
#undef LP

constexpr bool rows_are_in_kind_order() {
  for (int i = 0; i < int(std::size(kRows)); ++i) {
    if (kRows[i].number != i) return false;
  }
  return true;
}
static_assert(std::size(kRows) == kDeferredErrorKindCount, "one row per kind");
static_assert(rows_are_in_kind_order(), "rows are numbered in kind order, without gaps");

constexpr std::string_view kConflictMarkerHelp =
    "Conflict markers indicate that a merge was started but could not be completed due to merge "
    "conflicts.\n"
    "To resolve a conflict, keep only the code you want and then delete the lines containing "
    "conflict markers.\n"
    "If you're having merge conflicts after pulling new code, the top section is the code you "
    "already had and the bottom section is the remote code.\n"
    "If you're in the middle of a rebase, the top section is the code being rebased onto and the "
    "bottom section is the code coming from the current commit being rebased.\n"
    "If you have nested conflicts, resolve the outermost conflict first.";
constexpr std::string_view kIncompleteConflictMarkerHelp =
    "This conflict marker appears to be incomplete (missing `=======` or `>>>>>>>`).\n"
    "Check if the conflict markers were accidentally modified or partially deleted.";

// A code point as UTF-8; what is no Unicode scalar value shows as U+FFFD.
void append_code_point(std::string& out, char32_t c) {
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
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

// Inserts the placeholder that starts `rest` (just after a `{`) and returns
// its length with the closing brace, or 0 when `rest` starts no placeholder.
size_t insert_placeholder(std::string& out, std::string_view rest, const DeferredParseError& e) {
  auto starts = [&](std::string_view name) {
    return rest.size() > name.size() && rest.substr(0, name.size()) == name &&
           rest[name.size()] == '}';
  };
  for (int i = 0; i < 3; ++i) {
    const char digit[2] = {char('0' + i), 0};
    if (starts(digit)) {
      out += e.text(i);
      return 2;
    }
  }
  if (starts("char")) {
    append_code_point(out, e.code_point());
    return 5;
  }
  if (starts("modifier")) {
    out += modifier_keyword(ModifierKind(e.byte()));
    return 9;
  }
  if (starts("other")) {
    out += modifier_keyword(ModifierKind(e.byte2()));
    return 6;
  }
  if (starts("in_or_of")) {
    out += e.flag() ? "in" : "of";
    return 9;
  }
  return 0;
}

// The text of a pattern for one record; a pattern without placeholders
// stays a view of the table.
CowStr format_text(std::string_view pattern, const DeferredParseError& e) {
  if (pattern.find('{') == std::string_view::npos) return CowStr(pattern);
  std::string out;
  out.reserve(pattern.size() + 16);
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '{') {
      const size_t used = insert_placeholder(out, pattern.substr(i + 1), e);
      if (used) {
        i += used;
        continue;
      }
    }
    out += pattern[i];
  }
  return CowStr(std::move(out));
}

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
  if (!help_flag) return diagnostic;
  switch (std::popcount(unsigned(allowed))) {
    case 0:
      return std::move(diagnostic).with_help("No modifiers are allowed here.");
    case 1: {
      std::string help = "Only '";
      help += modifier_keyword(ModifierKind(std::countr_zero(unsigned(allowed))));
      help += "' modifier is allowed here.";
      return std::move(diagnostic).with_help(std::move(help));
    }
    default:
      return std::move(diagnostic)
          .with_help("Allowed modifiers are: " + modifier_set_text(allowed));
  }
}

NuvDiagnostic deferred_error_to_diagnostic(DeferredParseError error) {
  const int kind = int(error.kind());
  if (error.kind() == DeferredErrorKind::Diagnostic) return std::move(error).take_diagnostic();
  if (kind >= kDeferredErrorKindCount) {
    return ts_error("1490", "File appears to be binary.");
  }
  const ErrorRow& row = kRows[kind];

  CowStr message = format_text(row.message, error);
  uint32_t code = row.code;
  if (code == kCodeByDeclarationWord) code = declaration_word_code(error.text(1));
  NuvDiagnostic diagnostic = code ? ts_error(std::to_string(code), std::move(message))
                                  : NuvDiagnostic::error(std::move(message));

  DiagnosticLabels labels;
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
    if (!label.text.empty()) text = format_text(label.text, error);
    labels.push_back(LabeledSpan{std::move(text), span, label.primary});
  }
  if (!labels.empty()) diagnostic = std::move(diagnostic).with_labels(std::move(labels));

  switch (row.help.rule) {
    case HelpRule::None:
      break;
    case HelpRule::Fixed:
      diagnostic = std::move(diagnostic).with_help(format_text(row.help.text, error));
      break;
    case HelpRule::IfFlag:
      if (error.flag()) {
        diagnostic = std::move(diagnostic).with_help(format_text(row.help.text, error));
      }
      break;
    case HelpRule::AllowedModifiers:
      diagnostic = allowed_modifiers_help(
          std::move(diagnostic), error.has(DeferredParseError::kHasAllowed), error.allowed());
      break;
    case HelpRule::SetterParameterCount:
      diagnostic =
          std::move(diagnostic)
              .with_help(error.value() == 0
                             ? std::string_view("Add a parameter here")
                             : std::string_view("Remove parameters except the first one here"));
      break;
    case HelpRule::ConflictMarker:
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
  diagnostics.reserve(diagnostics.size() + errors.size());
  for (DeferredParseError& error : errors) {
    diagnostics.push_back(deferred_error_to_diagnostic(std::move(error)));
  }
  errors.clear();
}

}  // namespace nuv::parser
