/*
 * Builds the errors of the regular expression parser from the rows of diagnostics.def. The rows
 * are expanded three times with different macros: into constant Row values, into extra help texts,
 * and into builder functions for the rows whose help is fixed. Rows with a picked help have
 * hand-written builders instead, which choose the help from their arguments. Both kinds pass
 * through make(), which adds the prefix, fills the message and attaches the help, before the label
 * is set.
 */
#include "nuv_regexp/diagnostics/diagnostics.h"

#include <initializer_list>
#include <string>
#include <vector>

#include "nuv_diagnostics/diagnostic/shared_texts.h"
#include "nuv_diagnostics/placeholder/placeholder.h"

namespace nuv::regexp::diagnostics {
namespace {

// The rows as constant data, so that the build checks each one.
struct Row {
  // How many values the message and help may refer to. The static_assert below compares it with
  // the placeholders of both texts.
  uint8_t value_count;
  std::string_view message;
  std::string_view help;  // the default of a picked help
};

template <typename... V>
constexpr uint8_t count_values(V...) {
  // Only the number of arguments counts. A row with one value expands to a single 0 and gives 1,
  // and a row without values gives an empty call and 0.
  return uint8_t(sizeof...(V));
}

#define NUV_REGEXP_VALUE_COUNT_TEXT(name) 0
#define NO_HELP std::string_view()
#define HELP(text) std::string_view(text)
#define PICKED_HELP(text) std::string_view(text)
// This pass wants the diagnostic rows only, so the text rows expand to nothing. The next pass
// swaps the two roles.
#define NUV_REGEXP_TEXT(name, text)
#define NUV_REGEXP_DIAGNOSTIC(builder, kind, args, message_text, help_text)               \
  constexpr Row k_##builder{count_values(NUV_ROW_EACH_OF(NUV_REGEXP_VALUE_COUNT_, args)), \
                            message_text, help_text};                                     \
  static_assert(k_##builder.value_count <= 1 &&                                           \
                    row_placeholders_match(k_##builder.value_count,                       \
                                           {k_##builder.message, k_##builder.help}),      \
                "the placeholders of " #builder " must be its value");
#include "nuv_regexp/diagnostics/diagnostics.def"
#undef NUV_REGEXP_DIAGNOSTIC
#undef NUV_REGEXP_TEXT
#define NUV_REGEXP_DIAGNOSTIC(builder, kind, args, message, help)
#define NUV_REGEXP_TEXT(name, text)                    \
  constexpr std::string_view k_text_##name = text;     \
  static_assert(placeholder_arity(k_text_##name) <= 1, \
                "a help of the hand-written builders takes at most one value");
#include "nuv_regexp/diagnostics/diagnostics.def"
#undef NUV_REGEXP_DIAGNOSTIC
#undef NUV_REGEXP_TEXT
#undef NO_HELP
#undef HELP
#undef PICKED_HELP

// The error of `row` with its message filled by `values`, and `help` unless
// it is empty.
NuvDiagnostic make(const Row& row, std::initializer_list<std::string_view> values, CowStr help) {
  std::string full(REGEXP_ERROR_PREFIX);
  full += ' ';
  full += fill_placeholders(row.message, values);
  NuvDiagnostic d = NuvDiagnostic::error(CowStr::owned(std::move(full)));
  // Empty help text means that the row has none. The text is inspected before it is moved from.
  if (!help.as_str().empty()) d = std::move(d).with_help(std::move(help));
  return d;
}

}  // namespace

#define NUV_REGEXP_VALUE_ARG_TEXT(name) name
#define NUV_REGEXP_BY_HELP_NO_HELP NUV_REGEXP_DEFINE
#define NUV_REGEXP_BY_HELP_HELP(text) NUV_REGEXP_DEFINE
#define NUV_REGEXP_BY_HELP_PICKED_HELP(text) NUV_REGEXP_HAND_WRITTEN
#define NUV_REGEXP_HAND_WRITTEN(builder, args)
#define NUV_REGEXP_DEFINE(builder, args)                                                     \
  NUV_REGEXP_SIGNATURE(builder, args) {                                                      \
    return make(k_##builder, {NUV_ROW_EACH_OF(NUV_REGEXP_VALUE_ARG_, args)},                 \
                fill_text(k_##builder.help, {NUV_ROW_EACH_OF(NUV_REGEXP_VALUE_ARG_, args)})) \
        .with_label(span);                                                                   \
  }
// Pasting the help column onto the prefix selects the macro. A row with HELP(text) becomes
// NUV_REGEXP_BY_HELP_HELP(text), which turns into NUV_REGEXP_DEFINE and then consumes the
// (builder, args) behind it. PICKED_HELP leads to the empty NUV_REGEXP_HAND_WRITTEN, so no
// function is defined twice.
#define NUV_REGEXP_DIAGNOSTIC(builder, kind, args, message, help) \
  NUV_REGEXP_BY_HELP_##help(builder, args)
#define NUV_REGEXP_TEXT(name, text)
#include "nuv_regexp/diagnostics/diagnostics.def"
#undef NUV_REGEXP_DIAGNOSTIC
#undef NUV_REGEXP_TEXT
#undef NUV_REGEXP_DEFINE
#undef NUV_REGEXP_HAND_WRITTEN
#undef NUV_REGEXP_BY_HELP_NO_HELP
#undef NUV_REGEXP_BY_HELP_HELP
#undef NUV_REGEXP_BY_HELP_PICKED_HELP

NuvDiagnostic number_too_large_in_digits(Span span, std::string_view kind) {
  // Any kind other than "hex" gets the default help of the row, while `kind` itself fills the
  // message in both cases.
  const std::string_view help =
      kind == "hex" ? k_text_hex_digits : k_number_too_large_in_digits.help;
  return make(k_number_too_large_in_digits, {kind}, help).with_label(span);
}

NuvDiagnostic invalid_named_reference(Span span, std::span<const Atom> names) {
  // With no names to offer, the default help is used, since a list of valid names would be empty.
  if (names.empty()) {
    return make(k_invalid_named_reference, {}, k_invalid_named_reference.help).with_label(span);
  }
  std::string list;
  for (const Atom& name : names) {
    // The separator goes in front of each name but the first, so `a` and `b` give "a, b".
    if (!list.empty()) list += ", ";
    list += name.as_str();
  }
  return make(k_invalid_named_reference, {}, fill_placeholders(k_text_valid_group_names, {list}))
      .with_label(span);
}

NuvDiagnostic invalid_indexed_reference(Span span, uint32_t capture_count) {
  if (capture_count == 0) {
    return make(k_invalid_indexed_reference, {}, k_invalid_indexed_reference.help).with_label(span);
  }
  // One group has a fixed text of its own. From two on, the count is written into the shared text.
  if (capture_count == 1) {
    return make(k_invalid_indexed_reference, {}, k_text_one_capturing_group).with_label(span);
  }
  const std::string count = std::to_string(capture_count);
  return make(k_invalid_indexed_reference, {}, fill_placeholders(k_text_capturing_groups, {count}))
      .with_label(span);
}

static std::vector<LabeledSpan> labels(std::span<const Span> spans) {
  std::vector<LabeledSpan> out;
  // Labels keep the order of the spans, so the caller decides which occurrence comes first.
  for (const Span& span : spans) out.push_back(LabeledSpan::underline(span));
  return out;
}

NuvDiagnostic duplicated_capturing_group_names(std::span<const Span> spans) {
  return make(k_duplicated_capturing_group_names, {}, k_duplicated_capturing_group_names.help)
      .with_labels(labels(spans));
}

}  // namespace nuv::regexp::diagnostics
