/*
 * Splits a dotted path at its dots, checks each part as an identifier name, and then classifies
 * the first part as `this`, `import.meta` or a plain reference.
 */
#include "nuv_syntax/member_path/member_path.h"

#include "nuv_syntax/identifier/identifier.h"
#include "nuv_syntax/keyword/keyword.h"

namespace nuv {

std::optional<MemberPath> parse_member_path(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t dot = text.find('.');
    // Without a dot this takes the whole rest; after "a." that rest is empty and fails.
    const std::string_view part = text.substr(0, dot);
    if (!is_identifier_name(part)) return std::nullopt;
    parts.push_back(part);
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  MemberPath path;
  size_t members_from = 0;
  // `import` and `this` are reserved words themselves, so they are matched before the general
  // rejection.
  if (parts[0] == "import") {
    if (parts.size() < 2 || parts[1] != "meta") return std::nullopt;
    path.head = MemberPath::Head::ImportMeta;
    members_from = 2;
  } else if (parts[0] == "this") {
    path.head = MemberPath::Head::This;
    members_from = 1;
  } else if (is_reserved_keyword(parts[0])) {
    return std::nullopt;
  }
  path.names.assign(parts.begin() + std::ptrdiff_t(members_from), parts.end());
  return path;
}

bool is_strict_binding_name(std::string_view text) {
  return is_identifier_name(text) && !is_reserved_keyword(text) && text != "eval" &&
         text != "arguments";
}

}  // namespace nuv
