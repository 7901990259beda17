// The factory expression of the classic JSX runtime (`Vavuv.createElement`,
// `h`, `this.h`, `import.meta.h`, ...), parsed once per file from the option
// or pragma text and built anew at every element.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_allocator/vec/arena_vec.h"
#include "nuv_ast/ast/ast.h"
#include "nuv_transformer/common/module_imports.h"

namespace nuv::transformer {

struct JsxPragma {
  enum class Kind : uint8_t {
    MemberPair,      // object.property
    SingleName,      // name
    NamePath,        // three or more names
    ThisPath,        // this.member...
    ImportMetaPath,  // import.meta.member...
  };

  Kind kind = Kind::MemberPair;
  // The names in order; for the two paths only the members after `this` or
  // `import.meta`. Texts in the arena.
  ArenaVec<Ident> parts;

  // An absent, empty or unusable text gives the factory `default_text`
  // names (the option's default, a valid one).
  static JsxPragma parse(const std::optional<std::string>& text, std::string_view default_text,
                         Allocator& allocator);

  // The expression, its first name read from the current scope.
  ast::Expression build_expression(TraverseCtx& ctx) const;
};

}  // namespace nuv::transformer
