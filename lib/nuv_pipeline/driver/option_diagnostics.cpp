/*
 * Builds the diagnostics for rejected option values and decides which option texts can be spelled
 * as code. The message and help tables expand the same `.def` list as the enums in the header, so
 * an enumerator is the index of its own text. The placeholders are checked against the arguments
 * at compile time, and `option_error` then fills them at run time.
 */
#include "nuv_pipeline/driver/option_diagnostics.h"

#include <optional>
#include <string>

#include "nuv_diagnostics/placeholder/placeholder.h"
#include "nuv_diagnostics/placeholder/row_macros.h"
#include "nuv_syntax/member_path/member_path.h"

namespace nuv::pipeline {
namespace {

// The arguments of every option error: the option's name and the text.
constexpr size_t kOptionErrorValues = 2;

template <typename... V>
constexpr size_t count_values(V...) {
  return sizeof...(V);
}

#define NUV_OPTION_VALUE_COUNT_TEXT(name) 0
constexpr std::string_view kMessages[] = {
#define NUV_OPTION_DIAGNOSTIC(id, kind, args, message, help) message,
#define NUV_OPTION_TEXT(id, text)
#include "nuv_pipeline/driver/option_diagnostics.def"
#undef NUV_OPTION_DIAGNOSTIC
#undef NUV_OPTION_TEXT
};

// A row must take exactly two values, and its message must have matching placeholders, because
// `option_error` passes the name and the value for every message.
#define NUV_OPTION_DIAGNOSTIC(id, kind, args, message, help)                                  \
  static_assert(                                                                              \
      count_values(NUV_ROW_EACH_OF(NUV_OPTION_VALUE_COUNT_, args)) == kOptionErrorValues &&   \
          row_placeholders_match(kOptionErrorValues, {kMessages[size_t(OptionMessage::id)]}), \
      "the option error " #id " inserts the option's name and the text");
#define NUV_OPTION_TEXT(id, text) \
  static_assert(placeholder_arity(text) == 0, "an option help inserts nothing");
#include "nuv_pipeline/driver/option_diagnostics.def"
#undef NUV_OPTION_DIAGNOSTIC
#undef NUV_OPTION_TEXT

// The leading empty text fills the slot of `OptionHelp::None` and keeps the later indexes aligned.
constexpr std::string_view kHelps[] = {
    "",
#define NUV_OPTION_DIAGNOSTIC(id, ...)
#define NUV_OPTION_TEXT(id, text) text,
#include "nuv_pipeline/driver/option_diagnostics.def"
#undef NUV_OPTION_DIAGNOSTIC
#undef NUV_OPTION_TEXT
};

}  // namespace

NuvDiagnostic option_error(OptionMessage message, std::string_view name, std::string_view value,
                           OptionHelp help) {
  NuvDiagnostic diagnostic =
      NuvDiagnostic::error(fill_text(kMessages[size_t(message)], {name, value}));
  if (help == OptionHelp::None) return diagnostic;
  return std::move(diagnostic).with_help(CowStr::borrowed(kHelps[size_t(help)]));
}

bool is_jsx_pragma_text(std::string_view text) {
  return text.empty() || parse_member_path(text).has_value();
}

// The limits differ because the leading identifier counts as a name and `import.meta` does not:
// `R.reg` has two names, `import.meta.sig` one. `R.a.b` is refused.
bool is_refresh_callee_text(std::string_view text) {
  const std::optional<MemberPath> path = parse_member_path(text);
  if (!path.has_value()) return false;
  switch (path->head) {
    case MemberPath::Head::Name:
      return path->names.size() <= 2;
    case MemberPath::Head::ImportMeta:
      return path->names.size() <= 1;
    case MemberPath::Head::This:
      return false;
  }
  return false;
}

}  // namespace nuv::pipeline
