// Texts that name a value in generated code: a dotted path such as
// `Vavuv.createElement`, `this.h` or `import.meta.reg`, and a plain binding
// name. Options and pragma comments supply them and the output spells them
// as they are, so any other text would write arbitrary code into it: the
// driver admits only these forms, and the JSX factory is read with the same
// parser.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace nuv {

struct MemberPath {
  enum class Head : uint8_t {
    Name,        // an identifier reference: `h`, `Vavuv.createElement`
    This,        // `this`, `this.h`
    ImportMeta,  // `import.meta`, `import.meta.h`
  };

  Head head = Head::Name;
  // The identifier names in order: for `Name` every part, the first being
  // the reference; for the other heads only the members after the head.
  // Views into the parsed text.
  std::vector<std::string_view> names;
};

// `text` split at every "." into parts that are all identifier names, the
// first either `this`, `import` followed by `meta`, or an identifier that is
// no reserved word (strict-mode ones, `await` and `yield` included, since
// the path may land in module code). None otherwise, the empty text and
// empty parts included.
std::optional<MemberPath> parse_member_path(std::string_view text);

// An identifier that may be declared in strict code: an identifier name that
// is no reserved word, nor `eval` or `arguments`.
bool is_strict_binding_name(std::string_view text);

}  // namespace nuv
