#include "nuv_pipeline/driver/option_diagnostics.h"

#include <optional>
#include <string>

#include "nuv_syntax/member_path/member_path.h"

namespace nuv::pipeline {
namespace {

constexpr std::string_view kMessages[] = {
#define NUV_OPTION_MESSAGE(id, text) text,
#define NUV_OPTION_HELP(id, text)
#include "nuv_pipeline/driver/option_diagnostics.def"
#undef NUV_OPTION_MESSAGE
#undef NUV_OPTION_HELP
};

constexpr std::string_view kHelps[] = {
    "",
#define NUV_OPTION_MESSAGE(id, text)
#define NUV_OPTION_HELP(id, text) text,
#include "nuv_pipeline/driver/option_diagnostics.def"
#undef NUV_OPTION_MESSAGE
#undef NUV_OPTION_HELP
};

// `text` with {0} and {1} replaced, each where it stands; inserted texts are
// not scanned again.
std::string expand(std::string_view text, std::string_view first, std::string_view second) {
  std::string out;
  out.reserve(text.size() + first.size() + second.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{' && i + 2 < text.size() && text[i + 2] == '}' &&
        (text[i + 1] == '0' || text[i + 1] == '1')) {
      out.append(text[i + 1] == '0' ? first : second);
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

NuvDiagnostic option_error(OptionMessage message, std::string_view name, std::string_view value,
                           OptionHelp help) {
  NuvDiagnostic diagnostic =
      NuvDiagnostic::error(CowStr::owned(expand(kMessages[size_t(message)], name, value)));
  if (help == OptionHelp::None) return diagnostic;
  return std::move(diagnostic).with_help(CowStr::borrowed(kHelps[size_t(help)]));
}

bool is_jsx_pragma_text(std::string_view text) {
  return text.empty() || parse_member_path(text).has_value();
}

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
