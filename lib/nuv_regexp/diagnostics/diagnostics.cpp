#include "nuv_regexp/diagnostics/diagnostics.h"

#include <string>
#include <vector>

#include "nuv_diagnostics/diagnostic/shared_texts.h"
#include "nuv_diagnostics/placeholder/placeholder.h"

namespace nuv::regexp::diagnostics {
namespace {

#define NO_HELP std::string_view()
#define NUV_REGEXP_HELP(name, text)
#define NUV_REGEXP_DIAGNOSTIC(builder, arg, message, help)    \
  constexpr std::string_view k_##builder##_message = message; \
  constexpr std::string_view k_##builder##_help = help;
#include "nuv_regexp/diagnostics/diagnostics.def"
#undef NUV_REGEXP_DIAGNOSTIC
#undef NUV_REGEXP_HELP
#define NUV_REGEXP_DIAGNOSTIC(builder, arg, message, help)
#define NUV_REGEXP_HELP(name, text) constexpr std::string_view k_help_##name = text;
#include "nuv_regexp/diagnostics/diagnostics.def"
#undef NUV_REGEXP_DIAGNOSTIC
#undef NUV_REGEXP_HELP
#undef NO_HELP

// `text` with its {0} filled by `argument`.
std::string fill(std::string_view text, std::string_view argument) {
  return fill_placeholders(text, {argument});
}

NuvDiagnostic make(std::string_view message, std::string_view argument, std::string help) {
  std::string full(REGEXP_ERROR_PREFIX);
  full += ' ';
  full += fill(message, argument);
  NuvDiagnostic d = NuvDiagnostic::error(CowStr::owned(std::move(full)));
  if (!help.empty()) d = std::move(d).with_help(CowStr::owned(std::move(help)));
  return d;
}

}  // namespace

#define NUV_REGEXP_DEFINE_NONE(builder)                                                       \
  NuvDiagnostic builder(Span span) {                                                          \
    return make(k_##builder##_message, {}, std::string(k_##builder##_help)).with_label(span); \
  }
#define NUV_REGEXP_DEFINE_TEXT(builder)                                              \
  NuvDiagnostic builder(Span span, std::string_view argument) {                      \
    return make(k_##builder##_message, argument, fill(k_##builder##_help, argument)) \
        .with_label(span);                                                           \
  }
#define NUV_REGEXP_DEFINE_SPECIAL(builder)
#define NUV_REGEXP_DIAGNOSTIC(builder, arg, message, help) NUV_REGEXP_DEFINE_##arg(builder)
#define NUV_REGEXP_HELP(name, text)
#include "nuv_regexp/diagnostics/diagnostics.def"
#undef NUV_REGEXP_DIAGNOSTIC
#undef NUV_REGEXP_HELP

NuvDiagnostic number_too_large_in_digits(Span span, std::string_view kind) {
  const std::string_view help =
      kind == "hex" ? k_help_hex_digits : k_number_too_large_in_digits_help;
  return make(k_number_too_large_in_digits_message, kind, std::string(help)).with_label(span);
}

NuvDiagnostic invalid_named_reference(Span span, std::span<const Atom> names) {
  if (names.empty()) {
    return make(k_invalid_named_reference_message, {}, std::string(k_invalid_named_reference_help))
        .with_label(span);
  }
  std::string list;
  for (const Atom& name : names) {
    if (!list.empty()) list += ", ";
    list += name.as_str();
  }
  return make(k_invalid_named_reference_message, {}, fill(k_help_valid_group_names, list))
      .with_label(span);
}

NuvDiagnostic invalid_indexed_reference(Span span, uint32_t capture_count) {
  std::string help;
  if (capture_count == 0) {
    help = std::string(k_invalid_indexed_reference_help);
  } else if (capture_count == 1) {
    help = std::string(k_help_one_capturing_group);
  } else {
    help = fill(k_help_capturing_groups, std::to_string(capture_count));
  }
  return make(k_invalid_indexed_reference_message, {}, std::move(help)).with_label(span);
}

static std::vector<LabeledSpan> labels(std::span<const Span> spans) {
  std::vector<LabeledSpan> out;
  for (const Span& span : spans) out.push_back(LabeledSpan::underline(span));
  return out;
}

NuvDiagnostic duplicated_capturing_group_names(std::span<const Span> spans) {
  return make(k_duplicated_capturing_group_names_message, {},
              std::string(k_duplicated_capturing_group_names_help))
      .with_labels(labels(spans));
}

}  // namespace nuv::regexp::diagnostics
